// The worker-thread class: a body that runs on a thread of its own, a stop request the body
// watches, and a termination event that runs on the main thread once the body has returned.
// The event travels through the main-thread dispatcher; a thread object freed before the main
// thread gets to it takes its event along, so a queued event never reaches a freed object.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace vexa::thread {

class TThread {
public:
    // Made suspended: Start runs the body.
    TThread();
    // Asks the body to stop and waits for it. Classes that derive from TThread call Terminate
    // and WaitFor first in their own destructors, so that the body never sees their members
    // destroyed.
    // Threads are freed on the main thread, where their termination events run.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs the body on a new thread; a thread that was started once is left alone.
    void Start();
    // Asks the body to stop; a body that watches Terminated ends early.
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // True once the body has returned (or raised).
    bool Finished() const { return finished_; }
    // Waits until the body has returned; at once when it never started. Not for the body's own
    // thread.
    void WaitFor();

    // The message of what the body raised; "" when it returned normally or still runs.
    std::string FatalException() const;

    // Runs on the main thread after the body has returned, also after it raised. Set it before
    // Start.
    std::function<void(TThread& Sender)> OnTerminate;

protected:
    // The body.
    virtual void Execute() = 0;
    // The stop request as a flag, for the body to hand to work that watches it.
    const std::atomic<bool>* TerminatedFlag() const { return &terminated_; }

private:
    struct TLink; // what a queued termination event knows of its thread
    void Run();
    void DoTerminate();

    std::shared_ptr<TLink> link_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::exception_ptr fatal_;
    std::thread thread_;
};

} // namespace vexa::thread
