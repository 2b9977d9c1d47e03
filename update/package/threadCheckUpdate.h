// A thread that checks for updates and records them, without downloading, and then tells
// whether some recorded version is not installed yet.
#pragma once

#include "platform/thread/Thread.h"

#include <atomic>

namespace vexa {

class TCheckUpdateTread : public thread::TThread {
public:
    TCheckUpdateTread() = default;
    ~TCheckUpdateTread() override;

    // Set once the thread is finished: some recorded version is not installed.
    std::atomic<bool> HasUninstalledPackages{false};

protected:
    void Execute() override;

private:
    // Set when the thread is freed: a step waiting for the main thread gives up.
};

} // namespace vexa
