// The shell with the update package: the login window runs the auto-update thread while it
// lives, and the about box runs a real manual check against the loopback update service and
// reports what came of it, never "latest" for a check that failed or could not run.
#include "ShellFixture.h"

#include "platform/qtui/QtDispatcher.h"
#include "shell/dlgAbout.h"
#include "shell/formLogin.h"
#include "shell/formMain.h"
#include "shell/unitShellDefaults.h"
#include "testsupport/Screens.h"
#include "update/package/threadAutoUpdate.h"

#include <QLabel>
#include <QTimer>

#include <chrono>

using namespace vexa;
using namespace vexa::shelltest;

namespace {

// Points the client's update service at the loopback server and installs a Qt dispatcher for work
// sent to the main thread. The tests then drive updates from two sides, the login window's
// background thread and the about box's button, and judge them by the requests the server counted,
// the message boxes and the about box's label. The dispatcher, the program version and the update
// settings are shared by the process, so TearDown stops the thread before it restores the
// dispatcher and the version.
class ShellUpdates : public ShellServiceFixture {
protected:
    void SetUp() override {
        ShellServiceFixture::SetUp();
        previous_ = dispatch::SetMainThreadDispatcher(&dispatcher_);
        savedVersion_ = VexaGlobals->MainProgramVersion;
        VexaSystemConfig->SetVexaServiceURLSupport(server.Url(""));
        EnsureBuiltInLocalUser();
        ApplyInstallationSeed();
    }
    void TearDown() override {
        // Stalled replies are released first, so a thread still waiting for one can finish when it
        // is stopped below.
        server.ReleaseStalls();
        login_.reset();
        main_.reset();
        StopAutoUpdate();
        VexaSystemConfig->SetAutoUpdate(false);
        // The condition never holds, so events are pumped for the whole wait; work already posted
        // to the main thread is delivered while dispatcher_ is still installed.
        PumpUntil([] { return false; }, 50);
        dispatch::SetMainThreadDispatcher(previous_);
        VexaGlobals->MainProgramVersion = savedVersion_;
        ShellServiceFixture::TearDown();
    }
    // Replaces both windows and their global pointers. Reset login_ before a second call, as the
    // first test does, or the old login window is still alive when its main window is replaced.
    TVexaLoginForm& Login() {
        main_ = std::make_unique<TVexaMainForm>();
        VexaMainForm = main_.get();
        login_ = std::make_unique<TVexaLoginForm>();
        VexaLoginForm = login_.get();
        return *login_;
    }
    // Clicks the about box's button (the progress window runs modally) and waits for the box.
    void CheckFrom(TVexaAboutDialog& About) {
        const std::size_t before = boxes.Shown.size();
        // The click is queued so that it runs inside PumpUntil's event loop. The count taken
        // before it tells the new box from those of earlier checks.
        QTimer::singleShot(0, &About, [&About] { About.btnCheckUpdateClick(); });
        ASSERT_TRUE(PumpUntil([&] { return boxes.Shown.size() > before; }, 10000));
        EXPECT_EQ(boxes.Shown.back().Caption, "系统更新");
    }
    // A successful reply that names 12 as the current version. The test sets the client's update
    // version to 12 as well, so the check finds nothing newer.
    static std::string CurrentAnswer() {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><service><handler>"
               "vexa.updateService</handler><replyCode>0</replyCode><replyMsg></replyMsg>"
               "</service></head><body><response><items><item name=\"UpdateEntity\"><errCode>0"
               "</errCode><currentVersion>12</currentVersion></item></items></response></body>"
               "</root>";
    }

    qtui::TQtMainThreadDispatcher dispatcher_{qApp};
    dispatch::TMainThreadDispatcher* previous_ = nullptr;
    std::string savedVersion_;
    std::unique_ptr<TVexaMainForm> main_;
    std::unique_ptr<TVexaLoginForm> login_;
};

} // namespace

TEST_F(ShellUpdates, TheLoginWindowRunsTheAutoUpdateWhileItLives) {
    server.Serve(kCorePath, test::THttpReply::WithStatus(500));
    Login().show();
    EXPECT_EQ(AutoUpdateThread, nullptr) << "SYSTEM.AUTOUPDATE is off";
    login_.reset();

    VexaSystemConfig->SetAutoUpdate(true);
    TVexaLoginForm& login = Login();
    login.show();
    ASSERT_NE(AutoUpdateThread, nullptr);
    TAutoUpdateThread* running = AutoUpdateThread;
    // Waits for the one request and for UpdateOver, so the first pass is finished and the thread
    // is between passes when the window is hidden and destroyed below.
    EXPECT_TRUE(PumpUntil([&] { return server.RequestCount(kCorePath) == 1 && UpdateOver; }));
    login.hide();
    login.show();
    EXPECT_EQ(AutoUpdateThread, running) << "one thread per login window";

    // Times the destruction alone: it has to wake the waiting thread, not sit out the wait.
    const auto stopping = std::chrono::steady_clock::now();
    login_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(2))
        << "the wait between passes ends at once";
    EXPECT_EQ(AutoUpdateThread, nullptr);
    EXPECT_TRUE(UpdateOver);
    // Still the single request of the first pass: neither showing the window again nor stopping
    // the thread caused another check.
    EXPECT_EQ(server.RequestCount(kCorePath), 1);
}

TEST_F(ShellUpdates, TheAboutBoxReportsTheCheckItRan) {
    VexaGlobals->MainProgramVersion = "3.0";
    VexaSystemConfig->SetGlobalValue("SYSTEM.CURRENTSOFTWAREVERSION", "3.0");
    VexaSystemConfig->SetCurrentUpadteVersion(12);
    VexaSystemConfig->SetUIAboutTitle("维克萨企业所得税申报客户端");
    TVexaAboutDialog about;
    about.show(); // showing hides the update label: the checks come after
    // The two-part version 3.0 is kept whole and the update version 12 is appended: 3.0.12.
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("V3.0.12"));

    server.Serve(kCorePath, test::THttpReply::WithStatus(500));
    CheckFrom(about);
    EXPECT_EQ(boxes.Shown.back().Text, "检查更新失败，请稍后再试。");
    EXPECT_EQ(about.lblUpdateInfo->text(), QStringLiteral("检查更新失败(3.0.12)"));

    server.Serve(kCorePath, CoreReply(CurrentAnswer()));
    CheckFrom(about);
    EXPECT_EQ(boxes.Shown.back().Text, "您正在使用的是最新版本的软件。");
    EXPECT_EQ(about.lblUpdateInfo->text(), QStringLiteral("目前是最新版本(3.0.12)"));
    testsupport::SaveScreen(about, "TVexaAboutDialog_checked");

    // a manual check while the automatic pass still waits for the service runs no check of
    // its own and claims nothing
    server.Serve(kCorePath, test::THttpReply::Ok("<stalled/>", test::THttpReply::TFault::Stall));
    // Cleared of the previous result, so an empty label after the click proves that this check
    // wrote nothing.
    about.lblUpdateInfo->clear();
    const int asked = server.RequestCount(kCorePath);
    StartAutoUpdate();
    // The click must come only after the automatic request has reached the server and stalled;
    // before that, no check would be under way to refuse it.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount(kCorePath) == asked + 1; }));
    CheckFrom(about);
    EXPECT_EQ(boxes.Shown.back().Text, "系统正在检查更新，请稍候再试。");
    EXPECT_TRUE(about.lblUpdateInfo->text().isEmpty());
    EXPECT_EQ(server.RequestCount(kCorePath), asked + 1);
}

TEST_F(ShellUpdates, OneVersionFromTheBuildAndNoCheckWithoutAServer) {
    VexaGlobals->MainProgramVersion = "1.0.0.0";
    VexaSystemConfig->SetGlobalValue("SYSTEM.CURRENTSOFTWAREVERSION", "");
    VexaSystemConfig->SetCurrentUpadteVersion(7);
    TVexaAboutDialog about;
    about.show();
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("V1.0.0.7"))
        << "the build's version without its build number, then the update version";

    // SetUp had set the loopback address. The server itself keeps running, so an unchanged request
    // count shows that the client did not ask.
    VexaSystemConfig->SetVexaServiceURLSupport("");
    const int asked = server.RequestCount(kCorePath);
    CheckFrom(about);
    EXPECT_EQ(boxes.Shown.back().Text,
              "尚未设置更新服务地址（支持服务地址），无法检查更新。请在“系统配置”中设置后再试。");
    EXPECT_EQ(about.lblUpdateInfo->text(), QStringLiteral("未设置更新服务地址(1.0.0.7)"));
    EXPECT_EQ(server.RequestCount(kCorePath), asked) << "nobody to ask";
}
