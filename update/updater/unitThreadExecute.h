// The updater's worker thread: runs one step off the main thread and hands the completion to
// the main thread through the process's main-thread dispatcher. The owner's destructor stops
// and joins it, so the step never outlives the window whose methods it runs, and calls it
// handed over but that have not run yet are dropped with it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace vexa {

class TThreadExecute {
public:
    using TThreadMethod = std::function<void(TThreadExecute&)>;

    // A suspended worker until Resume unless createSuspended is false.
    explicit TThreadExecute(bool createSuspended);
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

    // Hands Call to the main thread and returns at once; the call is dropped when this worker
    // is gone by the time it would run.
    void Queue(std::function<void()> call);

    TThreadMethod OnExecute; // runs on the worker
    TThreadMethod OnDone;    // runs on the main thread after OnExecute, unless terminated

private:
    void Execute();

    std::atomic<bool> terminated_{false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // expires with the worker
    std::thread thread_;
};

} // namespace vexa
