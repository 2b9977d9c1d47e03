// The status window through its progress messages, the system-update page with its versions
// and its manual check, and the auto-update thread: its interval, its passes and a stop
// during its wait. Windows are rendered into build/screens/.
#include "core/globals/unitVexaSystem.h"
#include "core/service/FormShowProgress.h"
#include "core/tests/ServiceTestTools.h"
#include "core/tests/VexaDBFixture.h"
#include "platform/qtui/QtDispatcher.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/MessageBoxRecorder.h"
#include "testsupport/Screens.h"
#include "update/package/formUpdateStatus.h"
#include "update/package/frameSystemUpdate.h"
#include "update/package/threadAutoUpdate.h"
#include "update/package/unitVexaUpdate.h"
#include "update/package/unitVexaVersion.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>

using namespace vexa;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until Done or a few seconds passed.
void ProcessUntil(const std::function<bool()>& Done) {
    // A condition that never holds ends the loop after 10 seconds without failing the test, so
    // callers must assert the expected state afterwards.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!Done() && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Each test gets its own loopback server as the support service and a dispatcher that runs work
// queued for the main thread. Such work runs only while the test pumps events, which is what
// ProcessUntil is for.
class UpdateWindows : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        servicetest::ClearProxyEnvironment();
        dispatcher = std::make_unique<qtui::TQtMainThreadDispatcher>(qApp);
        VexaSystemConfig->LoadGlobalConfig();
        // Requests to the support service now go to the loopback server, so a test chooses the
        // reply and can count the requests.
        VexaSystemConfig->SetVexaServiceURLSupport(server.Url(""));
    }
    void TearDown() override {
        // Stopping waits for the thread to end, so this comes first, while the dispatcher and the
        // rest of the fixture still exist.
        StopAutoUpdate();
        ProcessUntil([] { return true; });
        dispatcher.reset();
        VexaDBFixture::TearDown();
    }
    test::TLoopbackHttpServer server;
    std::unique_ptr<qtui::TQtMainThreadDispatcher> dispatcher;
};

} // namespace

TEST_F(UpdateWindows, StatusWindowFollowsTheDownload) {
    TUpdateStatusForm form;
    // Constructing the form does not show it; the first progress message does.
    EXPECT_FALSE(form.isVisible());
    form.WMUPDATESTS(0, 3);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.ProgressBar->isVisible());
    EXPECT_EQ(form.lblStatusMsg2->text(), "已下载0个文件, 还剩3个文件");
    form.WMUPDATESTS(1, 3);
    form.WMUPDATESTS(2, 3);
    // The remaining number is the total less the files done: 3 - 2 = 1.
    EXPECT_EQ(form.lblStatusMsg2->text(), "已下载2个文件, 还剩1个文件");
    testsupport::SaveScreen(form, "TUpdateStatusForm");
    // Done equal to Total is the end of the download: the bar goes away and the first label gives
    // the total.
    form.WMUPDATESTS(3, 3);
    EXPECT_FALSE(form.ProgressBar->isVisible());
    EXPECT_EQ(form.lblStatusMsg1->text(), "系统已经成功下载3个升级包");
    testsupport::SaveScreen(form, "TUpdateStatusForm_done");
    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(UpdateWindows, SystemUpdatePageShowsVersionsAndReportsItsCheck) {
    VexaGlobals->MainProgramVersion = "6.1.2.345";
    auto frame = std::unique_ptr<TSystemUpdateFrame>(
        TVexaCustomFrame::CreateRegisterInstance<TSystemUpdateFrame>(nullptr,
                                                                     "TSystemUpdateFrame"));
    ASSERT_NE(frame, nullptr);
    frame->resize(640, 420);
    frame->SetActive(true);
    // The tree is read by position: item 0 holds the main program as child 0 and the form
    // templates as child 1. The version text is in column 1 of the main program's second child, so
    // a reordered tree breaks these lines.
    const QTreeWidgetItem* system = frame->cxvgVersionInfo->topLevelItem(0);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->text(0), "系统版本信息");
    EXPECT_EQ(system->child(0)->text(0), "主程序");
    EXPECT_EQ(system->child(0)->child(1)->text(1).toStdString(), SoftwareVersionText())
        << "the one version the about box shows too";
    EXPECT_EQ(system->child(0)->child(1)->text(1).left(6), "6.1.2.");
    EXPECT_EQ(system->child(1)->text(0), "表单模板");
    testsupport::SaveScreen(*frame, "TSystemUpdateFrame");

    // the service does not answer: the page cannot say that nothing is new
    testsupport::TMessageBoxRecorder boxes;
    server.Serve("/services/CoreService", test::THttpReply::WithStatus(500));
    // The click is queued so that it runs inside the event loop that ProcessUntil drives. With the
    // frame as context, the timer is dropped if the frame goes first.
    QTimer::singleShot(0, frame.get(), [&] { frame->btnCheckUpdateClick(); });
    ProcessUntil([&] { return !boxes.Shown.empty(); });
    // This has to be an ASSERT, since the next lines index the first box.
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "系统更新");
    EXPECT_EQ(boxes.Shown[0].Text, "检查更新失败，请稍后再试。");
    EXPECT_FALSE(ShowProgressForm->isVisible());
    // The completion handler is called directly from here on, which tests the text for each count
    // without a server reply. Zero means the latest version, which is why the failed check above
    // needed a different message.
    frame->OnUpdateCompleted(0);
    EXPECT_EQ(boxes.Shown.back().Text, "您正在使用的是最新版本的软件。");

    // while another check runs the page does not claim the latest version
    frame->OnUpdateCompleted(UpdateCheckBusy);
    EXPECT_EQ(boxes.Shown.back().Text, "系统正在检查更新，请稍候再试。");
    frame->OnUpdateCompleted(2);
    EXPECT_EQ(boxes.Shown.back().Text,
              "系统已经自动下载2个升级包，建议您立即重新启动软件以安装更新。");
}

TEST_F(UpdateWindows, AutoUpdateIntervalPassesAndStop) {
    struct {
        int setting;
        long seconds;
    } const intervals[] = {{1800, 1800}, {1799, 7200}, {0, 7200}, {-5, 7200}, {3600, 3600}};
    // 1800 is the smallest setting kept as it is; 1799, one below, already falls back to 7200.
    for (const auto& c : intervals)
        EXPECT_EQ(TAutoUpdateThread::CheckInterval(c.setting).count(), c.seconds) << c.setting;

    // one pass right after the start, then the long wait, which a stop ends at once
    server.Serve("/services/CoreService", test::THttpReply::WithStatus(500));
    EXPECT_TRUE(UpdateOver);
    StartAutoUpdate();
    EXPECT_FALSE(UpdateOver);
    ASSERT_NE(AutoUpdateThread, nullptr);
    // The test's configuration gives a wait of 7200 seconds, so a second pass cannot start by
    // itself while the test runs.
    EXPECT_EQ(AutoUpdateThread->Interval().count(), 7200);
    // Both conditions are needed: the request is counted while the pass is still running, and
    // UpdateOver turns true only after it.
    ProcessUntil([&] { return server.RequestCount("/services/CoreService") == 1 && UpdateOver; });
    EXPECT_TRUE(UpdateOver);
    const auto stopping = std::chrono::steady_clock::now();
    StopAutoUpdate();
    // The thread is in its two-hour wait by now, so ending within 2 seconds shows that the stop
    // wakes it.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
    EXPECT_EQ(AutoUpdateThread, nullptr);
    // Still one request: waking the thread for the stop did not begin another pass.
    EXPECT_EQ(server.RequestCount("/services/CoreService"), 1);
    // nothing to download: the status window stayed hidden
    ASSERT_NE(UpdateStatusForm, nullptr);
    EXPECT_FALSE(UpdateStatusForm->isVisible());
}
