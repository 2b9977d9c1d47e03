// The thread of one manual check for updates (the system-update page and the about box): it
// checks and downloads once and hands the count to the main thread.
#pragma once

#include "platform/thread/Thread.h"

#include <functional>

namespace vexa {

// The number of package versions recorded; UpdateCheckBusy when another check was running.
using TOnUpdateCompleted = std::function<void(int Count)>;

class TManualUpdateThread : public thread::TThread {
public:
    // Made on the main thread: reads the version records. Start runs it.
    TManualUpdateThread();
    ~TManualUpdateThread() override;

    // Runs on the main thread with the count once the check is over.
    TOnUpdateCompleted OnUpdateCompleted;

protected:
    void Execute() override;

private:
    // Set when the thread is freed: a step waiting for the main thread gives up.
    int count_ = 0;
};

} // namespace vexa
