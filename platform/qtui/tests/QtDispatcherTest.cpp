/*
 * Checks that calls handed over by worker threads run in the event loop of the main thread. Each
 * test creates a dispatcher, which installs itself as the process's dispatcher until the end of
 * its scope, so dispatch::Queue and dispatch::Synchronize reach it without naming it. The QTRY
 * macros process events while they wait, which is what lets queued calls run; a QCoreApplication
 * has to exist beforehand.
 */
#include "platform/qtui/QtDispatcher.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

using namespace vexa;

TEST(QtDispatcherTest, WorkerCallsRunInTheEventLoopOfTheMainThread) {
    qtui::TQtMainThreadDispatcher dispatcher(QCoreApplication::instance());
    EXPECT_EQ(&dispatch::MainThreadDispatcher(), &dispatcher);
    EXPECT_TRUE(dispatcher.InMainThread());
    std::atomic<int> ran{0};
    std::atomic<bool> inMain{false};
    std::thread worker([&] {
        EXPECT_FALSE(dispatch::MainThreadDispatcher().InMainThread());
        dispatch::Queue([&] {
            inMain = dispatch::MainThreadDispatcher().InMainThread();
            ++ran;
        });
    });
    // Joining does not process events, so the count is still 0 here although the call has been
    // queued.
    worker.join();
    EXPECT_EQ(ran, 0) << "queued, not run by the worker";
    QTRY_COMPARE_WITH_TIMEOUT(ran.load(), 1, 5000);
    EXPECT_TRUE(inMain);
}

TEST(QtDispatcherTest, SynchronizeFromAWorkerWaitsForTheEventLoop) {
    qtui::TQtMainThreadDispatcher dispatcher(QCoreApplication::instance());
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        dispatch::Synchronize([&] { ranOn = std::this_thread::get_id(); });
        done = true;
    });
    // Joining before this wait would deadlock: the worker waits for the event loop, and the loop
    // would be blocked in join.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
    worker.join();
    // ranOn needs no atomic, because it is read only after the join.
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(QtDispatcherTest, ARaisingCallReachesTheHandlerNotTheEventLoop) {
    qtui::TQtMainThreadDispatcher dispatcher(QCoreApplication::instance());
    std::string caught;
    // Post copies the handler into the queued call, so it has to be set first.
    dispatcher.OnException = [&](const std::exception& e) { caught = e.what(); };
    dispatcher.Post([] { throw std::runtime_error("no reply"); });
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(caught), QStringLiteral("no reply"), 5000);
}

TEST(QtDispatcherTest, TheDestroyedDispatcherPutsThePreviousBack) {
    dispatch::TMainThreadDispatcher* before = &dispatch::MainThreadDispatcher();
    {
        qtui::TQtMainThreadDispatcher dispatcher(QCoreApplication::instance());
        EXPECT_NE(&dispatch::MainThreadDispatcher(), before);
    }
    EXPECT_EQ(&dispatch::MainThreadDispatcher(), before);
}

TEST(QtDispatcherTest, CallsForAGoneContextAreDropped) {
    auto* context = new QObject;
    qtui::TQtMainThreadDispatcher dispatcher(context);
    bool ran = false;
    delete context;
    dispatcher.Post([&] { ran = true; });
    // Had the call been queued, it would run here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(dispatcher.InMainThread());
}
