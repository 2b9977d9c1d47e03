// The main-thread dispatcher: worker threads hand calls to the main thread through it. The Qt
// application installs a dispatcher that queues the calls into its event loop; without one,
// calls wait in a plain queue that the main thread (or a test) pumps.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vexa::dispatch {

// Runs calls on the main thread, in the order they were queued.
class TMainThreadDispatcher {
public:
    virtual ~TMainThreadDispatcher();
    // Queues Call to run on the main thread and returns at once; callable from any thread.
    virtual void Post(std::function<void()> Call) = 0;
    // True when the calling thread is the main thread.
    virtual bool InMainThread() const = 0;
};

// A dispatcher of its own queue: calls wait until the main thread pumps them. Used when no
// application runs (tests, tools) and as the default dispatcher.
class TPumpedDispatcher : public TMainThreadDispatcher {
public:
    // MainThread is the thread that pumps; by default the creating thread.
    explicit TPumpedDispatcher(std::thread::id MainThread = std::this_thread::get_id());

    void Post(std::function<void()> Call) override;
    bool InMainThread() const override;

    // Runs the calls queued so far (and those they queue) until the queue is empty; returns
    // how many ran. A call that raises stops the pumping and the exception passes to the
    // caller; the calls after it stay queued.
    int ProcessPending();
    // Waits up to Timeout for a call to arrive, then runs every pending call; returns how many
    // ran (0 after a timeout).
    int WaitAndProcess(std::chrono::milliseconds Timeout);
    // The number of calls waiting.
    std::size_t PendingCount() const;

private:
    std::thread::id mainThread_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> queue_;
};

// The dispatcher in use: the one installed last, else the process-wide TPumpedDispatcher whose
// main thread is the thread that loaded the program.
TMainThreadDispatcher& MainThreadDispatcher();

// Installs Dispatcher (not owned; it must outlive its use) and returns the previous one;
// nullptr goes back to the default dispatcher.
TMainThreadDispatcher* SetMainThreadDispatcher(TMainThreadDispatcher* Dispatcher);

// The default dispatcher, for tests and tools that pump it themselves.
TPumpedDispatcher& DefaultDispatcher();

// Queues Call on the main thread and returns at once.
void Queue(std::function<void()> Call);

// Runs Call on the main thread and waits for it: at once when called there, else queued and
// awaited; an exception of Call passes to the caller. The main thread must not be waiting for
// the calling thread meanwhile, unless it sets Stop: when Stop is set before the main thread
// took the call, the call is dropped and false is returned, so a thread being stopped from the
// main thread never deadlocks on it.
bool Synchronize(const std::function<void()>& Call, const std::atomic<bool>* Stop = nullptr);

} // namespace vexa::dispatch
