// The taxpayer-code login over the loopback bureau: no answer is a failure that stores nothing,
// the stored password changes only after the bureau accepted the typed one, the offline check
// against the stored password, and a new taxpayer's account downloaded with its local user.
#include "WorkspaceFixture.h"

#include "shell/formMain.h"
#include "shell/unitShellDefaults.h"
#include "workspace/formTaxLogin.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace vexa;
using shelltest::CoreReply;
using shelltest::kCorePath;
using shelltest::PumpUntil;
using test::THttpReply;
using test::THttpRequest;

namespace {

// Logs in through the tax login window against a local server that plays the bureau, then checks
// what reached the database and the globals. Bean builds the replies, Bureau hands them out by the
// service named in the request, and LogIn fills in the window and waits for its finished signal. A
// test first arranges accounts and replies, then logs in, and reads the message boxes and tables
// last. The cases differ in whether the account is already stored, whether the bureau answers and
// whether the login is offline.
std::string Bean(const std::string& Handler, const std::string& Code, const std::string& Message,
                 const std::string& Body = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><service><handler>" + Handler +
           "</handler><replyCode>" + Code + "</replyCode><replyMsg>" + Message +
           "</replyMsg></service></head><body>" + Body + "</body></root>";
}

class TaxLoginTest : public worktest::WorkspaceFixture {
protected:
    // The base fixture leaves a user logged in; resetting the ID to -1 makes sure that a user
    // found after the login was set by it. The main window is made before the login window, and
    // both are also published through the global pointers.
    void SetUp() override {
        WorkspaceFixture::SetUp();
        VexaGlobals->CurrentUserID = -1;
        VexaLoginWinClassName = "TTaxLoginForm_TEST";
        main_ = std::make_unique<TVexaMainForm>();
        VexaMainForm = main_.get();
        login_ = std::make_unique<TTaxLoginForm>();
        VexaLoginForm = login_.get();
        login_->ChangeLoginType(LoginTypeTaxNo, true);
    }
    // The login window goes first and the main window after it, the reverse of how they were made.
    void TearDown() override {
        login_.reset();
        main_.reset();
        WorkspaceFixture::TearDown();
    }
    // The bureau answers authentication and download as given; the security service refuses
    // every registration.
    void Bureau(const std::string& Authentication, const std::string& Download = "") {
        // The strings are captured by copy because the handler runs after Bureau has returned. A
        // request for the account with no Download given falls through to status 503, like every
        // service not named here. Calling Bureau again replaces the previous answers.
        server.Serve(kCorePath, [=](const THttpRequest& Request) {
            if (Request.Body.find("Vexa.TaxpayerAuthenticationService") != std::string::npos)
                return CoreReply(Authentication);
            if (Request.Body.find("Vexa.TaxpayerAccountService") != std::string::npos &&
                !Download.empty())
                return CoreReply(Download);
            return THttpReply::WithStatus(503);
        });
    }
    void LogIn(const std::string& Name, const std::string& Password, bool Offline) {
        login_->chbOffineLogin->setChecked(Offline);
        login_->edtUserName->setText(QString::fromStdString(Name));
        login_->edtPassword->setText(QString::fromStdString(Password));
        bool finished = false;
        QObject::connect(login_.get(), &TTaxLoginForm::TaxLoginFinished, [&] { finished = true; });
        login_->btnLogInClick();
        // The login completes through events, so the loop is pumped for up to 10000 milliseconds.
        // A timeout fails the test but leaves only this helper.
        ASSERT_TRUE(PumpUntil([&] { return finished; }, 10000)) << "the login never finished";
    }
    // The table name is quoted so that "User" is read as an identifier.
    std::string Count(const char* Table) {
        return Sqlite(std::string("SELECT COUNT(*) FROM \"") + Table + "\"");
    }

    std::unique_ptr<TVexaMainForm> main_;
    std::unique_ptr<TTaxLoginForm> login_;
};

// Nothing is served on the bureau's path, so the login gets no usable reply. The user message is
// the same as for a wrong password.
TEST_F(TaxLoginTest, WithoutAnAnswerOfTheBureauNothingIsStored) {
    LogIn("nanyue", "bureau-pw", false);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"登录失败，用户名或密码错误！"});
    EXPECT_EQ(boxes.Shown[0].Caption, "系统登录");
    EXPECT_FALSE(login_->LoggedIn());
    EXPECT_EQ(Count("Account"), "0");
    // The one user is the fixture's own; a login that failed must not add a second.
    EXPECT_EQ(Count("User"), "1");
    EXPECT_FALSE(login_->TaxLoginRunning());
}

// Three attempts on one account: a wrong password, the right password with another user type than
// the stored "1", and then both right. No replies are set up, as the offline check needs the
// stored data only.
TEST_F(TaxLoginTest, OfflineTheTypedPasswordMustBeTheStoredOne) {
    const int account = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe", "pw-1");
    VexaAccountHelper->SaveAccountProp(account, "TAX", "INFO", "USER_TYPE", "1");
    LogIn("xinghe", "wrong", true);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"登录失败，密码错误！"});
    EXPECT_FALSE(login_->LoggedIn());
    boxes.Shown.clear();
    login_->TaxUserType = "2";
    LogIn("xinghe", "pw-1", true);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"用户类型（登录方式）选择错误！"});
    boxes.Shown.clear();
    login_->TaxUserType = "1";
    LogIn("xinghe", "pw-1", true);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(boxes.Shown.empty()) << Boxes().front();
    EXPECT_TRUE(login_->LoggedIn());
    // The login finds the existing user through the account and makes no new one.
    EXPECT_EQ(VexaGlobals->CurrentUserID, user_);
    EXPECT_EQ(VexaGlobals->CurrentAccountID, account);
    EXPECT_EQ(VexaGlobals->TaxLoginState, 1);
    EXPECT_EQ(VexaGlobals->LoginType, LoginTypeTaxNo);
    EXPECT_EQ(login_->LoggedAccountID, account);
}

TEST_F(TaxLoginTest, TheStoredPasswordChangesOnlyAfterTheBureauAcceptedIt) {
    const int account = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe", "old-pw");
    VexaAccountHelper->SaveAccountProp(account, "TAX", "INFO", "USER_TYPE", "1");
    // Reply code "1" is a refusal. The bureau's own message is shown, and the stored password
    // stays "old-pw" although another one was typed.
    Bureau(Bean("Vexa.TaxpayerAuthenticationService", "1", "纳税人密码错误"));
    LogIn("xinghe", "new-pw", false);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"纳税人密码错误"});
    EXPECT_EQ(Sqlite("SELECT TaxPayerPWD FROM Account"), "old-pw");
    boxes.Shown.clear();
    // The account is already stored, so no download is arranged: a request for it would get a 503.
    // Code "0" alone is enough to log in and to store the typed password.
    Bureau(Bean("Vexa.TaxpayerAuthenticationService", "0", ""));
    LogIn("xinghe", "new-pw", false);
    EXPECT_TRUE(login_->LoggedIn());
    EXPECT_EQ(Sqlite("SELECT TaxPayerPWD FROM Account"), "new-pw");
    const THttpRequest& request = server.Requests().front();
    EXPECT_NE(request.Body.find("xinghe"), std::string::npos);
}

// Starts without any account. The download supplies the taxpayer number, the company name, the
// contact and the phone; the login name and the password come from what was typed, since the reply
// does not contain them.
TEST_F(TaxLoginTest, ANewTaxpayerGetsTheDownloadedAccountAndALocalUser) {
    Bureau(Bean("Vexa.TaxpayerAuthenticationService", "0", ""),
           Bean("Vexa.TaxpayerAccountService", "0", "",
                "<TAX><INFO><NSRSBH>440106199912345</NSRSBH><NSRMC>广州南粤食品有限公司</NSRMC>"
                "<BSRMC>陈晓梅</BSRMC><BSRDH>020-87654321</BSRDH></INFO></TAX>"));
    LogIn("nanyue", "bureau-pw", false);
    EXPECT_TRUE(login_->LoggedIn());
    EXPECT_EQ(Sqlite("SELECT FullName, TaxPayerID, TaxPayerPWD, TaxPayerLoginName FROM Account"),
              "广州南粤食品有限公司|440106199912345|bureau-pw|nanyue");
    // The join through UserAccount also proves that the new user is linked to the account. Its
    // login name is the typed one and its display name is the downloaded contact.
    EXPECT_EQ(Sqlite("SELECT u.UserName, u.Name FROM \"User\" u JOIN UserAccount l ON l.UserID = "
                     "u.ID"),
              "nanyue|陈晓梅");
    // This phone has 12 characters with its hyphen, so it counts as a work phone.
    EXPECT_EQ(login_->UserInfo.WorkPhone, "020-87654321");
    EXPECT_EQ(VexaGlobals->CurrentAccountID, std::stoi(Sqlite("SELECT ID FROM Account")));
}

// Lengths 10, 11 and 12 are tried, one on each side of the limit. Exactly one of the two fields is
// filled each time, and the other stays empty.
TEST_F(TaxLoginTest, APhoneOfElevenCharactersIsTheMobileNumber) {
    int serial = 0;
    for (const std::string phone : {"1380013800", "13800138000", "138001380001"}) {
        // The serial number gives each account a taxpayer number of its own.
        const int account = AddAccount("企业" + phone, "11010120180000" + std::to_string(++serial),
                                       "login" + phone);
        VexaAccountHelper->SaveAccountProp(account, "TAX", "INFO", "BSRDH", phone);
        const TTaxUserInfo info = TaxUserInfoFromAccount(account);
        const bool mobile = phone.size() == 11;
        EXPECT_EQ(info.Mobile, mobile ? phone : "") << phone;
        EXPECT_EQ(info.WorkPhone, mobile ? "" : phone) << phone;
        // No contact name was stored, so the company's name takes its place.
        EXPECT_EQ(info.ContactName, "企业" + phone) << "no contact: the company";
    }
}

} // namespace
