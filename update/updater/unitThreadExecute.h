// The updater's worker thread: runs one step off the main thread and hands the completion to
// the main thread. The owner's destructor stops and joins it, so the step never outlives the
// window whose methods it runs.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace vexa {

class TThreadExecute {
public:
    using TThreadMethod = std::function<void(TThreadExecute&)>;
    // Runs a call on the main thread, later (queued). It must drop the call once the owner of
    // this worker is gone: the call refers to the worker.
    using TMainThreadPost = std::function<void(std::function<void()>)>;

    // A suspended worker until Resume unless createSuspended is false.
    TThreadExecute(bool createSuspended, TMainThreadPost postToMainThread);
    // Asks the worker to terminate and waits for it.
    ~TThreadExecute();
    TThreadExecute(const TThreadExecute&) = delete;
    TThreadExecute& operator=(const TThreadExecute&) = delete;

    // Starts a suspended worker; a started one is left alone.
    void Resume();
    // Asks the worker to stop: long steps watch Terminated, and OnDone is skipped.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // The flag itself, for transfers that stop on it.
    const std::atomic<bool>& TerminatedFlag() const { return terminated_; }

    TThreadMethod OnExecute; // runs on the worker
    TThreadMethod OnDone;    // runs on the main thread after OnExecute, unless terminated

private:
    void Execute();

    TMainThreadPost postToMainThread_;
    std::atomic<bool> terminated_{false};
    std::thread thread_;
};

} // namespace vexa
