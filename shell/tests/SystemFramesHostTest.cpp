// What the shell hands the system pages: its page count, logout, the way back to the login
// screen, the exit, the login window's password box and the security service's user
// operations, each on the real windows and through the loopback security service.
#include "ShellFixture.h"

#include "core/windows/frameCustom.h"
#include "core/windows/unitSystemFramesHost.h"
#include "shell/formLogin.h"
#include "shell/formMain.h"
#include "shell/unitShellDefaults.h"
#include "shell/unitShellServices.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace vexa;
using namespace vexa::shelltest;

namespace {

// An empty page class: the tests look only at the page count and at whether a module holds a
// Frame, so it needs no content. Modules name it by the string "TShellHostedFrame", which is why
// SetUp registers it.
class TShellHostedFrame : public TVexaCustomFrame {
    Q_OBJECT
};

// Builds a real main and login window, publishes both through the global pointers and installs the
// shell's host functions, so each test calls the host as a system page would.
class SystemFramesHostTest : public ShellServiceFixture {
protected:
    void SetUp() override {
        ShellServiceFixture::SetUp();
        // SetUp runs once per test, and an earlier test in the same process may have registered
        // the class already.
        if (!classreg::IsClassRegistered("TShellHostedFrame"))
            RegisterWindowClass<TShellHostedFrame>();
        Category("SYSTEM", 1, 1, 0);
        Category("SYSTEM_TOOLS", 2, 1, 0, "SYSTEM");
        for (const char* name : {"BACKUP", "PREFS"})
            Module({"SYSTEM_TOOLS", name, 1, "", "TShellHostedFrame"});
        EnsureBuiltInLocalUser();
        main_ = std::make_unique<TVexaMainForm>();
        VexaMainForm = main_.get();
        login_ = std::make_unique<TVexaLoginForm>();
        VexaLoginForm = login_.get();
        // The host is one process-wide object; this copy is taken before the install overwrites
        // it, so TearDown can put it back.
        saved_ = SystemFramesHost();
        InstallSystemFramesHost();
    }
    void TearDown() override {
        // The host goes back first, so it no longer leads to the windows when they are destroyed.
        // The login window then goes before the main window, the reverse of their creation.
        SystemFramesHost() = saved_;
        login_.reset();
        main_.reset();
        ShellServiceFixture::TearDown();
    }
    void LogInOffline() {
        login_->show();
        login_->chbOffineLogin->setChecked(true);
        login_->edtUserName->setText(QStringLiteral("sa"));
        login_->edtPassword->setText(QStringLiteral("123456"));
        // Calls the click handler directly, without the event loop. A failed ASSERT below leaves
        // only this helper, and the calling test runs on.
        login_->btnLogInClick();
        ASSERT_TRUE(login_->LoggedIn());
    }

    TSystemFramesHost saved_;
    std::unique_ptr<TVexaMainForm> main_;
    std::unique_ptr<TVexaLoginForm> login_;
};

} // namespace

TEST_F(SystemFramesHostTest, TheWindowsServeThePages) {
    const TSystemFramesHost& host = SystemFramesHost();
    LogInOffline();
    EXPECT_EQ(host.ModulePageCount(), 0);
    main_->ActiveModule("BACKUP");
    main_->ActiveModule("PREFS");
    EXPECT_EQ(host.ModulePageCount(), 2);

    host.SetLoginPasswordBox("新口令2026");
    EXPECT_EQ(login_->edtPassword->text(), QStringLiteral("新口令2026"));

    // system reset: every page closes, the login screen comes back, the user is logged out
    host.CloseMainWindow();
    EXPECT_EQ(host.ModulePageCount(), 0);
    EXPECT_FALSE(ModuleNamed("BACKUP")->Frame);
    EXPECT_FALSE(main_->isVisible());
    EXPECT_TRUE(login_->isVisible());
    host.LogOut();
    EXPECT_FALSE(login_->LoggedIn());
    EXPECT_FALSE(VexaGlobals->LoggedIn);

    // restore: logged out first, so the exit asks nothing and ends the client
    LogInOffline();
    main_->ActiveModule("BACKUP");
    host.LogOut();
    // The box count before the exit; an equal count afterwards shows that no question was asked.
    const std::size_t asked = boxes.Shown.size();
    host.ExitApplication();
    EXPECT_EQ(boxes.Shown.size(), asked);
    // The count covers the whole test, so one also means that CloseMainWindow and LogOut above did
    // not end the client.
    EXPECT_EQ(terminations_, 1);
    EXPECT_FALSE(ModuleNamed("BACKUP")->Frame);
}

TEST_F(SystemFramesHostTest, UserOperationsGoToTheSecurityService) {
    const TSystemFramesHost& host = SystemFramesHost();
    server.Serve(kCorePath, CoreReply(ReplyBean("0", "")));
    const auto changed = host.ModifyPassword("1000123", "OLD", "NEW");
    EXPECT_TRUE(ReplySucceeded(changed.get()));
    EXPECT_NE(server.Requests().back().Body.find("modifyPassword"), std::string::npos);
    VexaUser user;
    user.userName = "1000123";
    user.name = "张三";
    // The same path now answers with code 1 instead of 0: the reply still arrives as an object,
    // and its own text is reported rather than the text passed to ReplyMessage.
    server.Serve(kCorePath, CoreReply(ReplyBean("1", "用户不存在")));
    const auto refused = host.ModifyUser(user);
    EXPECT_FALSE(ReplySucceeded(refused.get()));
    EXPECT_EQ(ReplyMessage(refused.get(), "修改用户信息错误!"), "用户不存在");
    EXPECT_NE(server.Requests().back().Body.find("modifyUser"), std::string::npos);

    server.Serve(kCorePath, test::THttpReply::WithStatus(500));
    EXPECT_EQ(host.ModifyUser(user), nullptr) << "no reply is never success";
}

#include "SystemFramesHostTest.moc"
