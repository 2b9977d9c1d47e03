// The worker thread against the default main-thread queue: the termination event follows the
// body on the main thread (also after the body raised), a freed thread drops its queued
// event, and freeing a running thread asks it to stop and waits.
#include "platform/thread/Thread.h"
#include "platform/dispatch/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace vexa;

namespace {

// Runs a function as its body and passes itself in, so that the body can watch Terminated.
class TBodyThread : public thread::TThread {
public:
    explicit TBodyThread(std::function<void(TBodyThread&)> body) : body_(std::move(body)) {}
    ~TBodyThread() override {
        // The body runs out of body_, which is destroyed before the base destructor starts, so the
        // thread has to be joined here.
        Terminate();
        WaitFor();
    }
    using thread::TThread::Terminated;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(TBodyThread&)> body_;
};

dispatch::TPumpedDispatcher& Queue() {
    return dispatch::DefaultDispatcher();
}

// Runs queued calls until Done or a few seconds passed.
void PumpUntil(const std::function<bool()>& Done) {
    // The limit turns a lost event into a failed expectation instead of a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Done() && std::chrono::steady_clock::now() < deadline)
        Queue().WaitAndProcess(std::chrono::milliseconds(50));
}

TEST(Thread, TheTerminationEventRunsOnTheMainThreadAfterTheBody) {
    struct TCase {
        const char* name;
        bool raises;
        std::string fatal;
    };
    for (const TCase& c : {TCase{"returns", false, ""}, TCase{"raises", true, "body failed"}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> bodyDone{false};
        TBodyThread worker([&](TBodyThread&) {
            // Set before the throw, so that both cases reach the same expectations.
            bodyDone = true;
            if (c.raises)
                throw std::runtime_error("body failed");
        });
        std::thread::id eventThread;
        bool bodyDoneAtEvent = false;
        int events = 0;
        worker.OnTerminate = [&](thread::TThread& sender) {
            ++events;
            eventThread = std::this_thread::get_id();
            bodyDoneAtEvent = bodyDone && sender.Finished();
        };
        worker.Start();
        worker.Start(); // a second start is ignored
        PumpUntil([&] { return events > 0; });
        // PumpUntil stops at the first event; this further pass would bring out a second one.
        Queue().ProcessPending();
        EXPECT_EQ(events, 1);
        EXPECT_EQ(eventThread, std::this_thread::get_id());
        EXPECT_TRUE(bodyDoneAtEvent);
        EXPECT_EQ(worker.FatalException(), c.fatal);
    }
}

TEST(Thread, AFreedThreadDropsItsQueuedEventAndAHandlerMayFreeItsThread) {
    int events = 0;
    auto dropped = std::make_unique<TBodyThread>([](TBodyThread&) {});
    dropped->OnTerminate = [&](thread::TThread&) { ++events; };
    dropped->Start();
    // Run queues the event before its thread ends, so after the join the event is in the queue.
    dropped->WaitFor();
    // The destructor clears the pointer in the shared link, and the queued call then finds no
    // thread to notify.
    dropped.reset(); // its event is queued by now
    Queue().ProcessPending();
    EXPECT_EQ(events, 0);

    auto freed = std::make_unique<TBodyThread>([](TBodyThread&) {});
    freed->OnTerminate = [&](thread::TThread&) {
        ++events;
        // This destroys the stored handler while it is being called. It works because DoTerminate
        // calls a copy and does not touch the thread afterwards.
        freed.reset();
    };
    freed->Start();
    PumpUntil([&] { return freed == nullptr; });
    EXPECT_EQ(events, 1);
}

TEST(Thread, FreeingARunningThreadAsksItToStopAndWaits) {
    std::mutex mutex;
    std::condition_variable started;
    bool running = false;
    std::atomic<bool> sawStop{false};
    {
        TBodyThread worker([&](TBodyThread& self) {
            {
                std::lock_guard lock(mutex);
                running = true;
            }
            started.notify_all();
            // Only the stop request ends this loop, so the worker's destructor could not return
            // without making it.
            while (!self.Terminated())
                std::this_thread::yield();
            sawStop = true;
        });
        worker.Start();
        std::unique_lock lock(mutex);
        // Waiting for running makes sure that the destructor meets a body already at work. The
        // predicate also covers a notification sent before the wait began.
        started.wait(lock, [&] { return running; });
    }
    // The worker was joined at the end of the block, so the flag has its final value.
    EXPECT_TRUE(sawStop);
    // Empties the shared queue of this worker's event before another test uses it.
    Queue().ProcessPending();
}

} // namespace
