// The login window on a fresh installation: local logins, the built-in user's question, the
// remembered and automatic login and what is stored, the road into the main window and back,
// and the restore request of a second client start over the local socket.
#include "ShellFixture.h"

#include "platform/winmsg/WindowMessage.h"
#include "shell/formLogin.h"
#include "shell/formMain.h"
#include "shell/unitShellDefaults.h"
#include "testsupport/Screens.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

using namespace vexa;
using namespace vexa::shelltest;

namespace {

// Types Chinese or other text into a box as an input method would.
void Type(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus();
    // A commit string is inserted at the cursor, so old text would otherwise stay in the box
    // beside the new.
    Edit->clear();
    QInputMethodEvent event;
    event.setCommitString(Text);
    // sendEvent delivers before it returns, so the text is in the box when the caller goes on.
    QApplication::sendEvent(Edit, &event);
}

class LoginWindow : public ShellFixture {
protected:
    // The built-in user and the seed must be in the database before a window is built, since the
    // tests expect both to act as on a first start.
    void SetUp() override {
        ShellFixture::SetUp();
        EnsureBuiltInLocalUser();
        ApplyInstallationSeed();
        VexaLoginWinClassName = "TVexaLoginForm_KORVANPLUS";
    }
    void TearDown() override {
        // The windows go in the reverse order of their making, and both before the base fixture
        // takes down what they work on.
        login_.reset();
        main_.reset();
        ShellFixture::TearDown();
    }
    // The host's order: the main window first, then the login window.
    TVexaLoginForm& Windows() {
        // Assigning over a living window would build the new one before the old one is destroyed,
        // so a test that calls this twice resets both pointers first.
        main_ = std::make_unique<TVexaMainForm>();
        VexaMainForm = main_.get();
        login_ = std::make_unique<TVexaLoginForm>();
        VexaLoginForm = login_.get();
        return *login_;
    }
    std::unique_ptr<TVexaMainForm> main_;
    std::unique_ptr<TVexaLoginForm> login_;
};

} // namespace

TEST_F(LoginWindow, AFreshInstallationLogsInAsSaOffline) {
    TVexaLoginForm& login = Windows();
    login.show();
    testsupport::SaveScreen(login, "TVexaLoginForm");
    Type(login.edtUserName, QStringLiteral("sa"));
    Type(login.edtPassword, QStringLiteral("123456"));
    EXPECT_FALSE(login.edtUserName->toolTip().isEmpty()) << "the first-use hint while it holds sa";

    // The answer is set before the click, because the question is asked and answered inside
    // btnLogInClick().
    boxes.Answer(IDCANCEL);
    login.btnLogInClick();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text,
              "您尚未注册，请先注册或选择离线登录。点击“是”开始注册，点击“否”离线登录。");
    EXPECT_EQ(boxes.Shown[0].Caption, "系统登录");
    EXPECT_FALSE(login.LoggedIn()) << "Cancel ends the click";

    boxes.Answer(IDNO);
    login.btnLogInClick();
    // Answering No ticks the offline box and carries on with the login in the same click; no
    // second click is needed.
    EXPECT_TRUE(login.chbOffineLogin->isChecked());
    EXPECT_TRUE(login.LoggedIn());
    EXPECT_TRUE(VexaGlobals->LoggedIn);
    EXPECT_EQ(VexaGlobals->CurrentUserID, 1);
    EXPECT_FALSE(login.isVisible());
    EXPECT_TRUE(main_->isVisible());
    EXPECT_EQ(main_->lbUserName->text(), QStringLiteral("系统管理员"));
    // Places count from 1 at the left, and only the first seven are compared, so a longer filter
    // string does not disturb the check.
    EXPECT_EQ(main_->FilterString().substr(0, 7), "0000101")
        << "not registered online (5) and no current account (7)";
    EXPECT_TRUE(VexaGlobals->OfflineLogin);
    ASSERT_NE(ModuleNamed("SYS_ABOUT"), nullptr);
    EXPECT_TRUE(ModuleNamed("SYS_ABOUT")->Visible());
    testsupport::SaveScreen(*main_, "TVexaMainForm_afterLogin");

    // Logout returns to the login window.
    main_->actLogoutExecute();
    EXPECT_FALSE(VexaGlobals->LoggedIn);
    EXPECT_EQ(VexaGlobals->CurrentUserID, -1);
    EXPECT_TRUE(login.isVisible());
    EXPECT_FALSE(main_->isVisible());
}

TEST_F(LoginWindow, LocalPasswordsAreChecked) {
    User("zhangsan", "right-口令");
    TVexaLoginForm& login = Windows();
    // With the offline box ticked the registration question stays away, so the one box counted for
    // each failing row is the failure message itself.
    login.chbOffineLogin->setChecked(true);
    struct TCase {
        QString user, password;
        bool loggedIn;
        const char* message;
    };
    // Blanks alone count as empty, for the name and for the password. An unknown name and a wrong
    // password get the same text. The successful row must come last, because the rows before it
    // expect nobody to be logged in.
    const TCase cases[] = {
        {QStringLiteral(" "), QStringLiteral("x"), false, "用户名不能为空，请填写。"},
        {QStringLiteral("zhangsan"), QStringLiteral("  "), false, "密码不能为空，请填写。"},
        {QStringLiteral("zhangsan"), QStringLiteral("wrong"), false,
         "登录失败，请确认用户名和密码正确无误。"},
        {QStringLiteral("nobody"), QStringLiteral("right-口令"), false,
         "登录失败，请确认用户名和密码正确无误。"},
        {QStringLiteral("zhangsan"), QStringLiteral("right-口令"), true, nullptr},
    };
    for (const TCase& c : cases) {
        // Emptied for each row, so that index 0 is this row's message and not an earlier one.
        boxes.Shown.clear();
        login.edtUserName->setText(c.user);
        Type(login.edtPassword, c.password);
        login.btnLogInClick();
        EXPECT_EQ(login.LoggedIn(), c.loggedIn) << c.user.toStdString();
        if (c.message != nullptr) {
            ASSERT_EQ(boxes.Shown.size(), 1u) << c.user.toStdString();
            EXPECT_EQ(boxes.Shown[0].Text, c.message);
            // The mask picks the icon bits out of the flags; the button bits are left unchecked.
            EXPECT_EQ(boxes.Shown[0].Flags & MB_ICONMASK, MB_ICONWARNING);
        }
    }
}

TEST_F(LoginWindow, RememberedLoginIsSealedAndLogsInByItself) {
    User("lisi", "口令-2024");
    {
        // The inner block ends this reference before the window behind it is destroyed below.
        TVexaLoginForm& login = Windows();
        login.chbOffineLogin->setChecked(true);
        login.edtUserName->setText(QStringLiteral("lisi"));
        Type(login.edtPassword, QStringLiteral("口令-2024"));
        login.chbAutoLogin->setChecked(true);
        // setChecked() emits no clicked signal, so the test calls the click handler itself, here
        // and for the password box further down.
        login.chbAutoLoginClick();
        EXPECT_TRUE(login.chbRemberPwd->isChecked()) << "automatic login needs the password";
        login.btnLogInClick();
        ASSERT_TRUE(login.LoggedIn());
    }
    // Read straight from the table, so the test sees the stored form and not a value the
    // configuration has already opened. The login is kept under user 0, not under the id of lisi,
    // since it is needed before anyone has logged in.
    const std::string stored = Sqlite("SELECT Value FROM SystemConfig WHERE UserID = 0 AND "
                                      "Category = 'LOGIN' AND Name = 'LOGINPASSWORD'");
    // rfind() from position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(stored.rfind("VXP1:", 0), 0u) << "sealed, never in the clear: " << stored;
    EXPECT_EQ(stored.find("口令"), std::string::npos);
    EXPECT_EQ(Sqlite("SELECT Value FROM SystemConfig WHERE UserID = 0 AND Category = 'LOGIN' AND "
                     "Name = 'AUTOLOGIN'"),
              "1");

    // The next start: the boxes are filled and the login runs by itself after 100 ms.
    main_->actLogoutExecute();
    // Both old windows must be gone before Windows() runs again, so that the filled boxes can come
    // only from the configuration.
    login_.reset();
    main_.reset();
    VexaSystemConfig->LoadGlobalConfig();
    TVexaLoginForm& again = Windows();
    EXPECT_TRUE(again.chbOffineLogin->isChecked())
        << "the offline choice comes back with the login (else sa's automatic login stops at "
           "the registration question)";
    EXPECT_EQ(again.edtPassword->text(), QStringLiteral("口令-2024"));
    // The timer is checked before any events run: the login is still pending here and happens only
    // while PumpUntil() handles events.
    EXPECT_TRUE(again.tmrAutoLogin->isActive());
    EXPECT_TRUE(PumpUntil([&] { return again.LoggedIn(); }));

    // Unticking "记住我的密码" empties the password and clears the automatic login.
    again.chbRemberPwd->setChecked(false);
    // One click undoes three things, as automatic login cannot work without the stored password.
    again.chbRemberPwdClick();
    EXPECT_TRUE(again.edtPassword->text().isEmpty());
    EXPECT_FALSE(again.chbAutoLogin->isChecked());
    EXPECT_FALSE(VexaSystemConfig->RemenberPassword());
}

TEST_F(LoginWindow, LoginTypesChangeTheCaption) {
    TVexaLoginForm& login = Windows();
    login.ChangeLoginType(LoginTypeEmail, true);
    EXPECT_EQ(login.btnDown->text(), QStringLiteral("用户名(电子邮件)："));
    // The button takes a fixed width for each login type, so a new caption needs a width that fits
    // it: 131 for e-mail, 145 for the longer taxpayer text.
    EXPECT_EQ(login.btnDown->width(), 131);
    login.ChangeLoginType(LoginTypeTaxNo, false);
    EXPECT_EQ(login.btnDown->text(), QStringLiteral("用户名(纳税人识别号)："));
    EXPECT_EQ(login.btnDown->width(), 145);
    EXPECT_EQ(login.CurrentLoginType, LoginTypeTaxNo);
}

TEST_F(LoginWindow, TheTestBuildShowsItsLabelAndTheStartupNoticeShowsOnce) {
    VexaSystemConfig->SetMainVersionName("KORVANPLUS_TEST");
    VexaSystemConfig->SetGlobalValue("UI.STARTUPINFORMATION", "本期申报截止日为15日");
    TVexaLoginForm& login = Windows();
    login.show();
    EXPECT_TRUE(login.lblVersionInfo->isVisible());
    // The text is replaced by "nil" once it has been used, so the next start finds no notice to
    // show.
    EXPECT_EQ(VexaSystemConfig->GetGlobalValue("UI.STARTUPINFORMATION"), "nil");
    VexaSystemConfig->SetMainVersionName("KORVANPLUS_test");
    // The window is hidden and shown again so that it takes up the changed version name; the test
    // for the suffix heeds upper and lower case.
    login.hide();
    login.show();
    EXPECT_FALSE(login.lblVersionInfo->isVisible()) << "\"_test\" is not a test build";
}

TEST_F(LoginWindow, ASecondStartAsksTheRunningClientToComeToTheFront) {
    TVexaLoginForm& login = Windows();
    ASSERT_TRUE(login.FirstInstance());
    login.hide();
    // The target is named by installation path and window class, not by a pointer, so a sender in
    // another process can reach it. The call only posts; the window appears once events are
    // handled.
    ASSERT_TRUE(winmsg::PostWindowMessage(VexaGlobals->RootPath, VexaLoginWinClassName,
                                          WM_RESTORE_REQUEST, 0, 0));
    EXPECT_TRUE(PumpUntil([&] { return login.isVisible(); }))
        << "no user logged in: the login window comes to the front";

    // A second client of the same installation finds the first, asks, and does not show.
    TVexaLoginForm second;
    // The first window is still alive and holds the place, so this one learns at construction that
    // it comes second. Its show() then ends the client, which the fixture counts instead of
    // quitting.
    EXPECT_FALSE(second.FirstInstance());
    second.show();
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(terminations_, 1);
}

TEST_F(LoginWindow, ClosingWithoutATrayEndsTheClientInsteadOfHidingIt) {
    TVexaLoginForm& login = Windows();
    login.show();
    login.close();
    // The result depends on the desktop, so the count is checked only where there is no tray to
    // hide into.
    if (TrayAvailable())
        GTEST_SKIP() << "this desktop has a tray: the window hides into it";
    EXPECT_EQ(terminations_, 1);
}
