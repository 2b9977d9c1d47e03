// The online login over the loopback security service: every outcome of the check as the user
// sees it, the local password rewritten only after a verified success, new users from the
// service, and the single-user replacement that never deletes without a Yes.
#include "ShellFixture.h"

#include "core/service/unitVexaProxy.h"
#include "shell/formLogin.h"
#include "shell/formMain.h"
#include "shell/unitShellDefaults.h"
#include "testsupport/LoopbackHttpServer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

using namespace vexa;
using namespace vexa::shelltest;
using test::THttpReply;
using test::THttpRequest;
using test::TLoopbackHttpServer;

namespace {

// The windows are real objects, built anew for each test and published through the globals
// VexaMainForm and VexaLoginForm. A test sets the service's replies with Answer, drives the form
// with LogInOnline, then reads the result from the form, from the recorded boxes and from the User
// table.
class OnlineLogin : public ShellServiceFixture {
protected:
    void SetUp() override {
        // Must come first: it opens the fresh database the seed is loaded into and points the
        // security URL at the loopback server.
        ShellServiceFixture::SetUp();
        server.Serve("/", THttpReply::Ok("security service"));
        // Reads the scripts below VEXA_SOURCE_DIR, so that variable must be set. The seed goes in
        // before the windows are built.
        ApplyInstallationSeed();
        VexaLoginWinClassName = "TVexaLoginForm_KORVANPLUS";
        main_ = std::make_unique<TVexaMainForm>();
        VexaMainForm = main_.get();
        login_ = std::make_unique<TVexaLoginForm>();
        VexaLoginForm = login_.get();
    }
    void TearDown() override {
        // The windows go in reverse order of creation, and before the base fixture takes away the
        // module helper and the database under them.
        login_.reset();
        main_.reset();
        ShellServiceFixture::TearDown();
    }

    // Answers loginCheck with LoginReply and getUserInfo with UserReply.
    void Answer(const std::string& LoginReply, const std::string& UserReply = "") {
        // Both operations post to the same path, so the handler tells them apart by looking for
        // the operation's name in the body. It captures the replies by value because it runs after
        // Answer has returned.
        server.Serve(kCorePath, [LoginReply, UserReply](const THttpRequest& request) {
            if (request.Body.find("getUserInfo") != std::string::npos)
                return CoreReply(UserReply);
            return CoreReply(LoginReply);
        });
    }

    // Types the login and clicks, online; waits for the reply handling.
    void LogInOnline(const std::string& User, const std::string& Password) {
        login_->chbOffineLogin->setChecked(false);
        login_->edtUserName->setText(QString::fromStdString(User));
        login_->edtPassword->setText(QString::fromStdString(Password));
        bool finished = false;
        QObject::connect(login_.get(), &TVexaLoginForm::LoginFinished, [&] { finished = true; });
        login_->btnLogInClick();
        // Ten seconds is well above the fixture's 3000 ms transport limit, so a timed-out call
        // still ends as a normal outcome. A failed ASSERT leaves only this helper, not the calling
        // test.
        ASSERT_TRUE(PumpUntil([&] { return finished; }, 10000)) << "the check never finished";
    }

    // Gives the column as stored, so compare it with TUserDM::EncryptPassword of the expected
    // text, not with the text itself.
    std::string StoredPassword(int UserID) {
        return Sqlite("SELECT Password FROM \"User\" WHERE ID = " + std::to_string(UserID));
    }

    std::unique_ptr<TVexaMainForm> main_;
    std::unique_ptr<TVexaLoginForm> login_;
};

} // namespace

TEST_F(OnlineLogin, EveryOutcomeOfTheCheck) {
    const int zhang = User("1000123", "old-password", true);
    struct TCase {
        const char* name;
        std::function<void()> serve;
        const char* password;
        const char* message; // nullptr: logged in without a box
    };
    // Three different failures share one message: an HTTP error, a SOAP answer whose content is no
    // bean, and code 1. Code 222 has a message of its own. Other codes append the reply's text to
    // a fixed prefix, so code 9 shows its reason and a blank reply shows the prefix alone.
    const TCase cases[] = {
        {"no reply", [&] { server.Serve(kCorePath, THttpReply::WithStatus(500)); }, "x",
         "服务器连接失败，无法为您登录服务器，请稍候再试。"},
        {"not a bean", [&] { server.Serve(kCorePath, CoreReply("维护中")); }, "x",
         "服务器连接失败，无法为您登录服务器，请稍候再试。"},
        {"code 1", [&] { Answer(ReplyBean("1", "系统维护中")); }, "x",
         "服务器连接失败，无法为您登录服务器，请稍候再试。"},
        {"wrong password", [&] { Answer(ReplyBean("222", "密码错误")); }, "x",
         "登录密码错误，请重新输入密码"},
        {"other code", [&] { Answer(ReplyBean("9", "账户已停用")); }, "x", "登录失败：账户已停用"},
        {"blank code", [&] { Answer(ReplyBean("", "")); }, "x", "登录失败："},
    };
    // The same form serves all six rounds, so each round also shows that the previous failure left
    // it able to log in again.
    for (const TCase& c : cases) {
        // The recorder accumulates; without this the count of one would fail from the second case
        // on.
        boxes.Shown.clear();
        c.serve();
        LogInOnline("1000123", c.password);
        EXPECT_FALSE(login_->LoggedIn()) << c.name;
        ASSERT_EQ(boxes.Shown.size(), 1u) << c.name;
        EXPECT_EQ(boxes.Shown[0].Text, c.message) << c.name;
        EXPECT_EQ(boxes.Shown[0].Caption, "系统登录");
        // isVisibleTo asks whether the button would show if the form did, so the check works
        // without showing the window.
        EXPECT_TRUE(login_->imgLogin->isVisibleTo(login_.get())) << "usable again: " << c.name;
        EXPECT_TRUE(login_->edtUserName->isEnabled()) << c.name;
        EXPECT_EQ(StoredPassword(zhang), TUserDM::EncryptPassword("old-password"))
            << "no success, no password change: " << c.name;
    }

    // A verified success rewrites the local password and logs in.
    boxes.Shown.clear();
    // No user reply is given: the user already exists locally, and the login succeeds without one.
    // The customerName of the Customer item ends up in the user's Company column.
    Answer(ReplyBean(
        "0", "",
        "<item name=\"Customer\"><customerName>北京某某科技有限公司</customerName></item>"));
    LogInOnline("1000123", "new-password");
    EXPECT_TRUE(login_->LoggedIn());
    EXPECT_TRUE(boxes.Shown.empty());
    // The row held "old-password" until now, so only a rewrite from the typed password can match.
    EXPECT_EQ(StoredPassword(zhang), TUserDM::EncryptPassword("new-password"));
    EXPECT_EQ(Sqlite("SELECT Company FROM \"User\" WHERE ID = " + std::to_string(zhang)),
              "北京某某科技有限公司");
    EXPECT_FALSE(VexaGlobals->OfflineLogin);
    EXPECT_EQ(main_->FilterString().substr(0, 7), "0000001");
}

TEST_F(OnlineLogin, AnUnreachableServiceSaysSo) {
    // Borrows a port number from a server that is destroyed when the lambda returns, leaving the
    // URL below without a listener. This differs from the HTTP 500 case, where a server does
    // answer, and it has its own message.
    const int port = [] {
        TLoopbackHttpServer closed;
        return closed.Port();
    }();
    VexaSystemConfig->SetVexaServiceURLSecurity("http://127.0.0.1:" + std::to_string(port));
    User("1000123", "pw", true);
    LogInOnline("1000123", "pw");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "网络连接失败，无法为您登录服务器，请稍候再试。");
    EXPECT_FALSE(login_->ServerAvailable);
}

TEST_F(OnlineLogin, ANewUserComesFromTheService) {
    // The first bean answers loginCheck, the second getUserInfo. The test creates no local user,
    // so the name must come from the second; that item carries no password, so the stored one can
    // only derive from what was typed.
    Answer(ReplyBean("0", ""),
           ReplyBean("0", "",
                     "<item name=\"VexaUser\"><geuserId>7</geuserId>"
                     "<userName>1000456</userName><name>李四</name>"
                     "<email>li@example.cn</email><enabled>true</enabled></item>"));
    LogInOnline("1000456", "口令-456");
    EXPECT_TRUE(login_->LoggedIn());
    EXPECT_EQ(Sqlite("SELECT Name || '|' || RegInServ || '|' || Password FROM \"User\" WHERE "
                     "UserName = '1000456'"),
              "李四|1|" + TUserDM::EncryptPassword("口令-456"))
        << "created with the stored form of the typed password";
    const auto requests = server.Requests();
    // Searches every recorded request, not just the login check.
    for (const auto& request : requests)
        EXPECT_EQ(request.Body.find("口令-456"), std::string::npos)
            << "the typed password never leaves";
}

TEST_F(OnlineLogin, SingleUserReplacementNeedsAYes) {
    VexaSystemConfig->SetSingleUser(true);
    const int old = User("wang", "pw");
    // Gives the old user an account to lose, so the count tells the outcomes apart: 1 after No, 0
    // after Yes.
    Sql("INSERT INTO Account (ID, FullName, TaxPayerID) VALUES (5, '上海某某贸易有限公司', "
        "'310101000000001')");
    Sql("INSERT INTO UserAccount (UserID, AccountID) VALUES (" + std::to_string(old) + ", 5)");
    Answer(ReplyBean("0", ""), ReplyBean("0", "",
                                         "<item name=\"VexaUser\"><userName>1000789</userName>"
                                         "<name>赵六</name><enabled>true</enabled></item>"));

    // The answer is set beforehand because the box appears while LogInOnline is still pumping
    // events.
    boxes.Answer(IDNO);
    LogInOnline("1000789", "pw789");
    EXPECT_FALSE(login_->LoggedIn());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("您原先的用户数据将被新建的用户数据替换"),
              std::string::npos);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account"), "1") << "No keeps everything";
    EXPECT_EQ(Sqlite("SELECT UserName FROM \"User\""), "wang");

    // The service still gives the same replies, so the different answer to the box is all that
    // changes the outcome.
    boxes.Answer(IDYES);
    LogInOnline("1000789", "pw789");
    EXPECT_TRUE(login_->LoggedIn());
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account"), "0");
    // The row is taken over rather than added: the new name stands under the old user's ID.
    EXPECT_EQ(Sqlite("SELECT ID || '|' || Name FROM \"User\""), std::to_string(old) + "|赵六");
    VexaSystemConfig->SetSingleUser(false);
}
