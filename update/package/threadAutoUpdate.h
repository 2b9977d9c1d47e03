// The auto-update thread: checks for updates and downloads them in passes, one right after it
// starts and then one every SYSTEM.CHECKUPDATEINTERVAL seconds, until it is stopped. The
// login window runs it through StartAutoUpdate and StopAutoUpdate.
#pragma once

#include "platform/thread/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vexa {

class TAutoUpdateThread : public thread::TThread {
public:
    // Made on the main thread: makes the status window (owned by the application), reads the
    // version records and the interval. Start runs it.
    TAutoUpdateThread();
    // Stops the thread and waits for it.
    ~TAutoUpdateThread() override;

    // Ends the wait between passes at once, and the current pass at its next step.
    void Stop();
    // Posts WM_UPDATESTS (Done, Total) to the status window.
    void DoUpdateChange(int Done, int Total);

    // The wait between passes for a SYSTEM.CHECKUPDATEINTERVAL value: below 1800 seconds
    // (0 and negative values too) means 7200.
    static std::chrono::seconds CheckInterval(int Seconds);
    // The wait this thread uses.
    std::chrono::seconds Interval() const { return interval_; }

protected:
    void Execute() override;

private:
    std::chrono::seconds interval_;
    std::mutex mutex_;
    std::condition_variable wake_;
};

// The running auto-update thread; nullptr when none runs. Main thread only.
extern TAutoUpdateThread* AutoUpdateThread;
// False while the auto-update thread checks or downloads, true between passes and before the
// first thread starts.
extern std::atomic<bool> UpdateOver;

// Starts the auto-update thread unless one runs (UpdateOver goes false at once). Main thread.
void StartAutoUpdate();
// Stops the auto-update thread, waits for it and frees it; nothing when none runs. Main thread.
void StopAutoUpdate();
// Shows the status window, when there is one.
void ShowUpdateStatus();

} // namespace vexa
