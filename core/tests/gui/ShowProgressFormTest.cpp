// The progress window of online requests, with the Qt application's main-thread dispatcher:
// shown modally while the worker runs, closed before the completion event, hidden afterwards,
// the same window for the next request, and the cancel button of a request that offers one.
#include "core/service/FormShowProgress.h"
#include "core/service/unitVexaThreadExecutor.h"
#include "platform/qtui/QtDispatcher.h"
#include "testsupport/Screens.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace vexa;

namespace {

// Lets the worker's method go once the test has looked at the shown window.
class TGate {
public:
    // Opens the gate for good, so a Wait that comes later returns at once. A gate serves one run
    // only.
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        // Notified after the lock is released, so that the woken thread can take the mutex
        // straight away.
        opened_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        // The predicate covers an Open that came before the Wait, and wake-ups without a
        // notification. After ten seconds the worker goes on regardless, so a window that never
        // appears ends in a failed check and not in a hang.
        opened_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    // Read and written only with mutex_ held.
    bool open_ = false;
};

TEST(ShowProgressFormTest, ShownWhileTheWorkerRunsClosedBeforeTheCompletionAndReused) {
    qtui::TQtMainThreadDispatcher dispatcher(QCoreApplication::instance());
    TVexaCommonThreadExecutor executor;
    std::vector<std::string> events;
    // A QPointer turns null when its window is deleted, so a window destroyed and built anew
    // between the runs fails the comparison, even at the same address.
    QPointer<TShowProgressForm> firstWindow;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // A new, closed gate for each run. Left over from the first run, it would be open and let
        // the second worker finish before the window was looked at.
        TGate gate;
        executor.Method = [&gate](TObject*) { gate.Wait(); };
        // Records whether the window is still visible when the completion event arrives. It must
        // be hidden by then.
        executor.OnCompleted = [&](TObject*) {
            events.push_back(ShowProgressForm && ShowProgressForm->isVisible() ? "completed, shown"
                                                                               : "completed");
        };
        // Queued before Execute, which blocks until the request is done. The event loop running
        // under the modal window then fires it.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            events.push_back(modal != nullptr && modal == ShowProgressForm ? "shown" : "not shown");
            if (run == 0 && ShowProgressForm) {
                EXPECT_EQ(ShowProgressForm->size(), QSize(222, 88));
                EXPECT_EQ(ShowProgressForm->lblInfo->text(),
                          QStringLiteral("正在访问服务，请稍候..."));
                EXPECT_TRUE(ShowProgressForm->windowFlags() & Qt::FramelessWindowHint);
                testsupport::SaveScreen(*ShowProgressForm, "TShowProgressForm");
            }
            // Outside the condition, because the worker waits for its gate in both runs.
            gate.Open();
        });
        executor.Execute();
        events.push_back("returned");
        ASSERT_TRUE(ShowProgressForm);
        EXPECT_FALSE(ShowProgressForm->isVisible());
        if (run == 0)
            firstWindow = ShowProgressForm;
        // Trivially true in the first run. In the second it shows that the window was reused.
        EXPECT_EQ(ShowProgressForm, firstWindow);
    }
    // Each run must give its three events in this order: completion comes after the window was
    // seen and before Execute returns.
    EXPECT_EQ(events, (std::vector<std::string>{"shown", "completed", "returned", "shown",
                                                "completed", "returned"}));
}

TEST(ShowProgressFormTest, ACancellableRequestShowsCancelAndClosesOnceTheWorkerStopped) {
    qtui::TQtMainThreadDispatcher dispatcher(QCoreApplication::instance());
    TVexaCommonThreadExecutor executor;
    TGate stop;
    int cancels = 0;
    bool completed = false;
    // The worker ends only when OnCancel opens the gate, so a prompt return from Execute depends
    // on the cancel getting through.
    executor.Method = [&stop](TObject*) { stop.Wait(); };
    executor.OnCancel = [&] {
        ++cancels;
        stop.Open();
    };
    executor.OnCompleted = [&](TObject*) { completed = true; };
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(ShowProgressForm);
        EXPECT_TRUE(ShowProgressForm->btnCancel->isVisible());
        testsupport::SaveScreen(*ShowProgressForm, "TShowProgressForm_cancel");
        // Esc and the button both ask for a cancel, but together they may call OnCancel only once.
        QTest::keyClick(ShowProgressForm, Qt::Key_Escape);
        ShowProgressForm->btnCancel->click(); // once is enough
        // The window remains with this text while the worker winds down.
        EXPECT_EQ(ShowProgressForm->lblInfo->text(), QStringLiteral("正在取消，请稍候..."));
    });
    executor.Execute();
    // A cancelled request still gets its completion event.
    EXPECT_TRUE(completed);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(ShowProgressForm->isVisible());

    // The next request that cannot be cancelled shows no button.
    executor.OnCancel = nullptr;
    executor.Method = [](TObject*) {};
    // The window comes from the cancellable request before, where the button was visible, so it
    // has to be hidden again.
    QTimer::singleShot(0, [] { EXPECT_FALSE(ShowProgressForm->btnCancel->isVisible()); });
    executor.Execute();
}

} // namespace
