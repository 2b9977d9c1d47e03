/*
 * Checks the pumped dispatcher and the free functions built on it, with the test's own thread as
 * the main thread, since a TPumpedDispatcher takes its creating thread for that. Workers post or
 * synchronize, and nothing they hand over runs until the test pumps. Tests that go through Queue
 * or Synchronize first install their local dispatcher, because those functions reach only the
 * installed one; the others post to it directly. The installed pointer is shared by the whole
 * process, so each test that changes it puts the earlier one back.
 */
#include "platform/dispatch/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vexa::dispatch;
using namespace std::chrono_literals;

namespace {

// Installs a dispatcher for one test and puts the previous one back.
struct TInstalled {
    explicit TInstalled(TMainThreadDispatcher& dispatcher)
        : previous(SetMainThreadDispatcher(&dispatcher)) {}
    // Runs before the dispatcher declared ahead of it is destroyed, so the global pointer is not
    // left on a dead object, even when a test ends early.
    ~TInstalled() { SetMainThreadDispatcher(previous); }
    TMainThreadDispatcher* previous;
};

} // namespace

TEST(PumpedDispatcherTest, CallsFromWorkersRunOnThePumpingThreadInOrder) {
    TPumpedDispatcher dispatcher;
    TInstalled installed(dispatcher);
    std::vector<std::string> ran;
    std::vector<std::thread::id> threads;
    std::thread worker([&] {
        for (const char* name : {"a", "b", "c"})
            Queue([&, name] {
                ran.emplace_back(name);
                threads.push_back(std::this_thread::get_id());
            });
    });
    worker.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the main thread pumps";
    EXPECT_EQ(dispatcher.ProcessPending(), 3);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    for (std::thread::id id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(dispatcher.ProcessPending(), 0);
}

TEST(PumpedDispatcherTest, CallsQueuedWhilePumpingRunInTheSamePump) {
    TPumpedDispatcher dispatcher;
    int ran = 0;
    dispatcher.Post([&] {
        ++ran;
        dispatcher.Post([&] { ++ran; });
    });
    // The inner call is posted while the outer one runs, so the count of 2 also shows that the
    // queue's mutex is not held during a call.
    EXPECT_EQ(dispatcher.ProcessPending(), 2);
    EXPECT_EQ(ran, 2);
}

TEST(PumpedDispatcherTest, ARaisingCallStopsThePumpAndKeepsTheRest) {
    TPumpedDispatcher dispatcher;
    bool later = false;
    dispatcher.Post([] { throw std::runtime_error("boom"); });
    dispatcher.Post([&] { later = true; });
    EXPECT_THROW(dispatcher.ProcessPending(), std::runtime_error);
    EXPECT_FALSE(later);
    // Two were posted: the raising one left the queue before it ran, the other still waits.
    EXPECT_EQ(dispatcher.PendingCount(), 1u);
    dispatcher.ProcessPending();
    EXPECT_TRUE(later);
}

TEST(PumpedDispatcherTest, WaitAndProcessReturnsWhenACallArrivesOrTheTimeEnds) {
    TPumpedDispatcher dispatcher;
    EXPECT_EQ(dispatcher.WaitAndProcess(1ms), 0);
    std::atomic<bool> ran{false};
    std::thread worker([&] { dispatcher.Post([&] { ran = true; }); });
    // The ten seconds are only an upper bound; the wait ends as soon as the worker posts.
    EXPECT_EQ(dispatcher.WaitAndProcess(10s), 1);
    EXPECT_TRUE(ran);
    worker.join();
}

TEST(SynchronizeTest, RunsAtOnceOnTheMainThread) {
    TPumpedDispatcher dispatcher;
    TInstalled installed(dispatcher);
    bool ran = false;
    // Nobody pumps in this test, so a queued call would block here for good.
    Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(dispatcher.PendingCount(), 0u);
}

TEST(SynchronizeTest, AWorkerWaitsForTheMainThreadAndGetsItsException) {
    TPumpedDispatcher dispatcher;
    TInstalled installed(dispatcher);
    std::thread::id ranOn;
    std::string caught;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        Synchronize([&] { ranOn = std::this_thread::get_id(); });
        try {
            Synchronize([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        finished = true;
    });
    // The worker posts its second call only after the first has returned, so one pump is not
    // enough. The short timeout lets the loop look at finished again when no call comes.
    while (!finished)
        dispatcher.WaitAndProcess(10ms);
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(caught, "refused");
}

TEST(MainThreadDispatcherTest, InstallingAndRemovingADispatcher) {
    TPumpedDispatcher mine;
    TMainThreadDispatcher* before = SetMainThreadDispatcher(&mine);
    EXPECT_EQ(&MainThreadDispatcher(), &mine);
    EXPECT_EQ(SetMainThreadDispatcher(before), &mine);
    SetMainThreadDispatcher(nullptr);
    EXPECT_EQ(&MainThreadDispatcher(), &DefaultDispatcher());
    EXPECT_TRUE(DefaultDispatcher().InMainThread());
    SetMainThreadDispatcher(before);
}
