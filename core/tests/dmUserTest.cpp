// Local users: log-in by each name kind, the password forms, the input checks with their
// messages, the profile cache, the removal of a user's data, and path macros.
#include "VexaDBFixture.h"

#include "core/database/dmUser.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Codec.h"
#include "platform/crypto/Des.h"
#include "platform/rtl/Encoding.h"

#include <filesystem>
#include <fstream>

using namespace vexa;

namespace {

// The helper is shared by most tests here. Several tests compare IDs such as 1 and 2 literally, or
// expect no user at all at first, so each test relies on starting with an empty User table.
class UserTest : public VexaDBFixture {
protected:
    // A user with the four log-in texts; returns its ID.
    int AddUser(const std::string& userName, const std::string& password, const std::string& email,
                const std::string& mobile, const std::string& taxNo) {
        // The profile overload of CreateUser stores the password text as given, so it must already
        // be in the stored form. The tax number is held as GBK, unlike the other texts; for plain
        // ASCII such as "T001" the conversion changes nothing.
        TVexaUserProfile profile;
        profile.userName = userName;
        profile.password = TUserDM::EncryptPassword(password);
        profile.email = email;
        profile.mobile = mobile;
        profile.taxNO = rtl::Utf8ToGbk(taxNo);
        return VexaUserHelper->CreateUser(profile);
    }
};

// The login type selects the one column that the name is compared with: 0 user name, 1 e-mail, 2
// mobile, 3 tax number. A mobile log-in therefore fails when given an e-mail address, and the
// types 4 and -1 are refused even with a right name and password. Name and password both compare
// case-sensitively.
TEST_F(UserTest, LogInByEachNameKindWithRightAndWrongPasswords) {
    const int id = AddUser("alice", "secret", "a@x.cn", "13800000000", "T001");
    struct Case {
        int loginType;
        std::string name, password;
        bool ok;
    };
    const Case cases[] = {
        {0, "alice", "secret", true},       {1, "a@x.cn", "secret", true},
        {2, "13800000000", "secret", true}, {3, "T001", "secret", true},
        {0, "alice", "Secret", false},      {1, "a@x.cn", "", false},
        {0, "ALICE", "secret", false},      {0, "nobody", "secret", false},
        {4, "alice", "secret", false},      {-1, "alice", "secret", false},
        {2, "a@x.cn", "secret", false},
    };
    for (const Case& c : cases) {
        // The value -7 is neither a real ID nor the usual -1, so a failed log-in that wrote
        // anything to the output argument would show up.
        int userID = -7;
        EXPECT_EQ(VexaUserHelper->Login(c.name, c.password, userID, false, c.loginType), c.ok)
            << c.loginType << " " << c.name << " " << c.password;
        EXPECT_EQ(userID, c.ok ? id : -7) << "a failed log-in leaves UserID untouched";
    }
}

// With the fourth argument true, Login compares the given text directly with the stored form, so
// the plain "pw" fails although it is the right password.
TEST_F(UserTest, HashedLogInTakesOnlyTheStoredFormAndNeverAnEmptyOne) {
    const int id = AddUser("bob", "pw", "", "", "");
    int userID = -1;
    EXPECT_TRUE(VexaUserHelper->Login("bob", TUserDM::EncryptPassword("pw"), userID, true, 0));
    EXPECT_EQ(userID, id);
    EXPECT_FALSE(VexaUserHelper->Login("bob", "pw", userID, true, 0));

    // The true here stores the text unhashed, which leaves an empty stored form. An empty input
    // would then be equal to it, so Login has to refuse the empty form explicitly instead of
    // relying on the comparison.
    VexaUserHelper->ChangePassword(id, "", true);
    EXPECT_FALSE(VexaUserHelper->Login("bob", "", userID, true, 0));
}

// Only name and password are set, so this pins the default of the enabled flag: a profile that
// doesn't mention it must be stored as 1, or users created this way could not log in.
TEST_F(UserTest, AUserMadeFromAFreshProfileCanLogIn) {
    TVexaUserProfile profile;
    profile.userName = "fresh";
    profile.password = TUserDM::EncryptPassword("pw");
    const int id = VexaUserHelper->CreateUser(profile);
    EXPECT_EQ(Sqlite("SELECT Enabled FROM User WHERE ID = " + std::to_string(id) + ";"), "1");
    int userID = -1;
    EXPECT_TRUE(VexaUserHelper->Login("fresh", "pw", userID, false, 0));
    EXPECT_EQ(userID, id);
}

// The flag must block both password forms. The second attempt passes exactly the stored text, so
// only the disabled state can be the reason for its refusal.
TEST_F(UserTest, DisabledUsersCannotLogIn) {
    TVexaUserProfile profile;
    profile.userName = "off";
    profile.password = TUserDM::EncryptPassword("pw");
    profile.enabled = false;
    VexaUserHelper->CreateUser(profile);
    int userID = -1;
    EXPECT_FALSE(VexaUserHelper->Login("off", "pw", userID, false, 0));
    EXPECT_FALSE(VexaUserHelper->Login("off", profile.password, userID, true, 0));
    EXPECT_EQ(userID, -1);
}

// E-mail addresses are not unique. The lookup settles on the first match, u1, and doesn't go on to
// u2 when the password differs, so u2 can't log in by this address even with its own right
// password.
TEST_F(UserTest, OnlyTheFirstUserOfASharedEmailIsChecked) {
    AddUser("u1", "one", "same@x.cn", "", "");
    AddUser("u2", "two", "same@x.cn", "", "");
    int userID = -1;
    EXPECT_TRUE(VexaUserHelper->Login("same@x.cn", "one", userID, false, 1));
    EXPECT_FALSE(VexaUserHelper->Login("same@x.cn", "two", userID, false, 1));
}

TEST_F(UserTest, LegacyFormUsesTheKeyOfTheLegacyPassphrase) {
    // lmdkey8 "Tall Geese!" -> fd53d96e0a23b3cf
    const crypto::TKey64 key = {0xfd, 0x53, 0xd9, 0x6e, 0x0a, 0x23, 0xb3, 0xcf};
    // The expected text is built from the literal key, independently of the passphrase, so a
    // change in how the key is derived makes the next check fail.
    const std::string legacy = crypto::DESEncryptStringEx("old-pw", key, true);
    EXPECT_EQ(TUserDM::EncryptPasswordLMD("old-pw"), legacy);
    // The current form is the MD5 digest written as 32 upper-case hex digits. Because stored forms
    // are compared as text, changing the letter case would lock out existing users.
    EXPECT_EQ(TUserDM::EncryptPassword("abc"), "90DAD17FCFF9DC007EECF3757E79146E");

    const int id = AddUser("carol", "x", "", "", "");
    // The legacy text replaces the stored form of "x". Login then accepts the plain password by
    // way of the legacy form, whereas CheckPassword compares with the current form only and
    // reports a mismatch for the same user.
    VexaUserHelper->ChangePassword(id, legacy, true);
    int userID = -1;
    EXPECT_TRUE(VexaUserHelper->Login("carol", "old-pw", userID, false, 0));
    EXPECT_FALSE(VexaUserHelper->CheckPassword(id, "old-pw"));
    EXPECT_EQ(VexaUserHelper->ErrorMessage, "旧密码不正确，密码未修改。");

    // Another passphrase gives another key, so the stored legacy text no longer matches. The
    // setting isn't tied to this test's objects and must be put back for later tests; the check
    // between is an EXPECT, not an ASSERT, so that the restoring line runs even after a failure.
    SetLegacyPasswordPassphrase("another");
    EXPECT_FALSE(VexaUserHelper->Login("carol", "old-pw", userID, false, 0));
    SetLegacyPasswordPassphrase(DefaultLegacyPasswordPassphrase);
}

TEST_F(UserTest, InputChecksGiveTheirMessages) {
    AddUser("taken", "pw", "", "", "");
    using Check = bool (TVexaUserHelper::*)(const std::string&);
    // A pointer to a member function lets one table drive all the checks, since they share the
    // same signature.
    struct Case {
        Check check;
        std::string text;
        std::string message; // "" when the check passes
    };
    // The rows sit on the limits: 10 characters pass as a user name and 11 fail, 4 to 20 pass as a
    // login name, and a mobile number needs exactly 11. Only the length of a mobile number counts,
    // so "abcdefghijk" passes. "TAKEN" collides with "taken" because the duplicate check ignores
    // letter case, unlike Login. In "t%en" the percent sign must count as a plain character; as a
    // LIKE wildcard it would match "taken".
    const Case cases[] = {
        {&TVexaUserHelper::NameValid, "   ", "姓名不能为空。"},
        {&TVexaUserHelper::NameValid, "张三", ""},
        {&TVexaUserHelper::EmailValid, "", "电子邮箱地址不能为空。"},
        {&TVexaUserHelper::EmailValid, "a@b", "电子邮箱地址格式错误。"},
        {&TVexaUserHelper::EmailValid, "a.b-c@mail.x-y.com", ""},
        {&TVexaUserHelper::EmailValid, "a@b.toolong", "电子邮箱地址格式错误。"},
        {&TVexaUserHelper::MobileValid, " ", "手机号码不能为空。"},
        {&TVexaUserHelper::MobileValid, "1380000000", "手机号码不足11位。"},
        {&TVexaUserHelper::MobileValid, "138000000000", "手机号码超出11位。"},
        {&TVexaUserHelper::MobileValid, "abcdefghijk", ""},
        {&TVexaUserHelper::UserNameValid, "", "用户名不能为空。"},
        {&TVexaUserHelper::UserNameValid, "  ab", ""},
        {&TVexaUserHelper::UserNameValid, "abcdefghij", ""},
        {&TVexaUserHelper::UserNameValid, "abcdefghijk", "用户名不能超过10位，请选择稍短的用户名"},
        {&TVexaUserHelper::UserNameValid, "张", "用户名不能含有中文字符"},
        {&TVexaUserHelper::LoginNameValid, "  ", "登录名不能为空。"},
        {&TVexaUserHelper::LoginNameValid, "abc", "登录名不能小与4位，请输入稍长的登录名"},
        {&TVexaUserHelper::LoginNameValid, "abcd", ""},
        {&TVexaUserHelper::LoginNameValid, std::string(20, 'a'), ""},
        {&TVexaUserHelper::LoginNameValid, std::string(21, 'a'),
         "登录名不能超过20位，请输入稍短的登录名"},
        {&TVexaUserHelper::LoginNameValid, "ab张三", "登录名不能含有中文字符"},
        {&TVexaUserHelper::LoginNameValid, "taken", "输入的登录名已存在，请输入其他登录名。"},
        {&TVexaUserHelper::LoginNameValid, "TAKEN", "输入的登录名已存在，请输入其他登录名。"},
        {&TVexaUserHelper::LoginNameValid, "t%en", ""},
        {&TVexaUserHelper::LoginNameValid, "tak_", ""},
    };
    for (const Case& c : cases) {
        // The marker shows whether a check wrote the message: a passing check must leave it alone,
        // so callers can't read the message to learn that a check succeeded.
        VexaUserHelper->ErrorMessage = "unchanged";
        EXPECT_EQ((VexaUserHelper->*c.check)(c.text), c.message.empty()) << c.text;
        EXPECT_EQ(VexaUserHelper->ErrorMessage, c.message.empty() ? "unchanged" : c.message)
            << c.text;
    }
}

// Two equal, non-empty passwords pass without a question. Two empty ones mean clearing the
// password, which needs a yes from OnAskQuestion.
TEST_F(UserTest, PasswordConfirmationAndClearing) {
    EXPECT_FALSE(VexaUserHelper->PasswordValid("a", "A"));
    EXPECT_EQ(VexaUserHelper->ErrorMessage, "两次输入的密码不符，请确认后重新输入。");
    EXPECT_TRUE(VexaUserHelper->PasswordValid("a", "a"));

    std::string asked;
    bool answer = false;
    // The lambda captures by reference, so changing answer later changes its reply without
    // installing it again. It must not be called once this test's locals are gone.
    VexaUserHelper->OnAskQuestion = [&](const std::string& text, const std::string& caption) {
        asked = text + "|" + caption;
        return answer;
    };
    EXPECT_FALSE(VexaUserHelper->PasswordValid("", ""));
    EXPECT_EQ(asked, "是否确定清空密码|提示");
    answer = true;
    EXPECT_TRUE(VexaUserHelper->PasswordValid("", ""));
    // Without a handler nobody can confirm, and that counts as a no.
    VexaUserHelper->OnAskQuestion = nullptr;
    EXPECT_FALSE(VexaUserHelper->PasswordValid("", ""));
}

TEST_F(UserTest, NewUsersAfterTheFirstReceiveItsSettings) {
    const std::string count = "SELECT COUNT(*) FROM SystemConfig WHERE UserID = ";
    // The delivered database already holds settings for user ID 1 before any user exists, so the
    // first user finds its rows waiting and must not get a second set. The second user receives a
    // copy of equal size.
    const std::string patternRows = Sqlite(count + "1;");
    EXPECT_EQ(VexaUserHelper->CreateUser("first", "pw", "One", "1@x.cn"), 1);
    EXPECT_EQ(Sqlite(count + "1;"), patternRows);
    EXPECT_EQ(VexaUserHelper->CreateUser("second", "pw", "Two", "2@x.cn"), 2);
    EXPECT_EQ(Sqlite(count + "2;"), patternRows);
    // Without this check the test would also pass if there were no settings to copy, as every
    // count would be "0".
    EXPECT_NE(patternRows, "0");
}

TEST_F(UserTest, ProfilesRoundTripAndTheCurrentProfileFollowsTheCurrentUser) {
    // With no users the profile lookup gives null and the highest ID is -1, so callers must test
    // for null before using the result.
    EXPECT_EQ(VexaUserHelper->GetDefaultUserProfile(), nullptr);
    EXPECT_EQ(VexaUserHelper->QueryMaxUserID(), -1);
    VexaUser service;
    service.userName = "svc";
    service.name = "王五";
    service.password = "HASH";
    service.taxNO = rtl::Utf8ToGbk("91110000号");
    service.birthday = soap::TXSDateTime(1000);
    // The profile takes over the fields of the service record, including the password, which is
    // stored as it stands: "HASH" comes back unchanged.
    TVexaUserProfile profile(service);
    profile.Supervisor = true;
    const int first = VexaUserHelper->CreateUser(profile);
    const int second = AddUser("next", "pw", "", "", "");

    auto read = VexaUserHelper->GetUserProfile(first);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name, "王五");
    EXPECT_EQ(read->password, "HASH");
    EXPECT_EQ(read->taxNO, service.taxNO);
    EXPECT_TRUE(read->Supervisor);
    EXPECT_TRUE(VexaUserHelper->UserIsSupervisor(first));
    EXPECT_FALSE(VexaUserHelper->UserIsSupervisor(-1));
    EXPECT_EQ(VexaUserHelper->QueryUserName(first), "王五");
    // An unknown column and an unknown user both give an empty text instead of an exception, so
    // the caller can't tell these cases from an empty value.
    EXPECT_EQ(VexaUserHelper->QueryUserString(first, "nosuchcolumn"), "");
    EXPECT_EQ(VexaUserHelper->QueryUserString(99, "Name"), "");
    // The lookup takes UTF-8 although the stored field is GBK. The last character, 号, is there
    // because digits alone would match without any conversion.
    EXPECT_EQ(VexaUserHelper->GetUserInfoByTaxPayerID("91110000号")->userId, first);
    EXPECT_EQ(VexaUserHelper->GetDefaultUserProfile()->userId, second);

    read->name = "改名";
    // An update writes the name but skips the password, so a changed profile can't overwrite the
    // stored form by accident; that takes ChangePassword.
    read->password = "ignored";
    VexaUserHelper->UpdateUserProfile(first, *read);
    EXPECT_EQ(VexaUserHelper->GetUserProfile(first)->name, "改名");
    EXPECT_EQ(VexaUserHelper->GetUserProfile(first)->password, "HASH");

    EXPECT_EQ(VexaUserHelper->GetCurrentUserProfile(), nullptr);
    VexaGlobals->CurrentUserID = first;
    TVexaUserProfile* cached = VexaUserHelper->GetCurrentUserProfile();
    ASSERT_NE(cached, nullptr);
    // Comparing pointers proves that the second call reuses the cached object. The cache belongs
    // to one user ID: once CurrentUserID changes, the next call must deliver the other user's
    // profile, and the earlier pointer should not be used any more.
    EXPECT_EQ(VexaUserHelper->GetCurrentUserProfile(), cached);
    VexaGlobals->CurrentUserID = second;
    EXPECT_EQ(VexaUserHelper->GetCurrentUserProfile()->userId, second);
    // Clearing the cache keeps this test's profile from being held beyond its database.
    VexaUserHelper->SetCurrentUserProfile(nullptr);
}

// The account "Own" is linked to the owner alone and goes with its properties, forms and files.
// "Shared" is also linked to the other user, so only the owner's link to it is removed.
TEST_F(UserTest, DeletingAUsersDataKeepsAccountsOtherUsersStillUse) {
    const int owner = AddUser("owner", "pw", "", "", "");
    const int other = AddUser("other", "pw", "", "", "");
    const int own = VexaAccountHelper->InsertAccount("Own", "T1", "", "", "0");
    const int shared = VexaAccountHelper->InsertAccount("Shared", "T2", "", "", "0");
    VexaAccountHelper->LinkUserAccount(owner, own);
    VexaAccountHelper->LinkUserAccount(owner, shared);
    VexaAccountHelper->LinkUserAccount(other, shared);
    VexaAccountHelper->SaveAccountProp(own, "TAX", "INFO", "A", "1");
    // The form row holds just the file name; the folder is data/ followed by the account ID, so
    // deleting the file depends on that ID.
    std::filesystem::create_directories(root_ / "data" / std::to_string(own));
    std::ofstream(root_ / "data" / std::to_string(own) / "f.vfd") << "x";
    Sqlite("INSERT INTO Form (AccountID, FormType, CreateUser, URL) VALUES (" +
           std::to_string(own) + ", 1, 1, 'f.vfd');");

    VexaUserHelper->DeleteUserRelatedInfo(99, true); // no links: nothing happens
    VexaUserHelper->DeleteUserRelatedInfo(owner, true);

    EXPECT_EQ(Sqlite("SELECT FullName FROM Account;"), "Shared");
    EXPECT_EQ(Sqlite("SELECT UserID || ':' || AccountID FROM UserAccount;"),
              std::to_string(other) + ":" + std::to_string(shared));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM AccountProp;") + Sqlite("SELECT COUNT(*) FROM Form;"),
              "00");
    EXPECT_FALSE(std::filesystem::exists(root_ / "data" / std::to_string(own) / "f.vfd"));
    // Both user rows remain: the call removes what belongs to a user, not the user itself.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM \"User\";"), "2");
}

TEST_F(UserTest, AnAccountWhoseDeletionFailsKeepsItsForms) {
    const int owner = AddUser("owner", "pw", "", "", "");
    const int account = VexaAccountHelper->InsertAccount("Own", "T1", "", "", "0");
    VexaAccountHelper->LinkUserAccount(owner, account);
    Sqlite("INSERT INTO Form (AccountID, FormType, CreateUser, URL) VALUES (" +
           std::to_string(account) + ", 1, 1, 'f.vfd');");
    // The trigger makes SQLite refuse each DELETE on Account, which stands in for any failure in
    // the middle of the removal. The call must not let the error escape, and account, form and
    // link must all survive, one row each, hence "111".
    Sqlite("CREATE TRIGGER KeepAccounts BEFORE DELETE ON Account BEGIN SELECT RAISE(ABORT, "
           "'refused'); END;");
    VexaUserHelper->DeleteUserRelatedInfo(owner, true);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account;") + Sqlite("SELECT COUNT(*) FROM Form;") +
                  Sqlite("SELECT COUNT(*) FROM UserAccount;"),
              "111");
}

TEST_F(UserTest, PathMacrosExpand) {
    const std::string root = VexaGlobals->RootPath; // ends with "/"
    VexaSystemConfig->SetGlobalValue("SYSTEM.NAMEKEY", "REGIONID");
    VexaSystemConfig->SetGlobalValue("SYSTEM.REGIONID", "R1");
    VexaSystemConfig->SetGlobalValue("SYSTEM.SELF", "<GC:SYSTEM.SELF>");
    VexaSystemConfig->SetGlobalValue("SYSTEM.GROW", "x<GC:SYSTEM.GROW>");
    struct Case {
        std::string text, expanded;
    };
    // The search starts at size - 2 to skip the closing slash. For "/tmp/t/" it starts at index 5,
    // finds the slash at 4 and keeps "/tmp/".
    const std::string parent = root.substr(0, root.rfind('/', root.size() - 2) + 1);
    // Inner macros expand first: NAMEKEY gives REGIONID, and SYSTEM.REGIONID then gives R1. Steps
    // with ".." are resolved only in texts that use ROOTPATH, so "/a/../b" stays. Unknown kinds
    // and keys become empty, and prefixes are case-sensitive. An inner text under four GBK bytes
    // leaves the whole text unexpanded, even a valid macro before it: 中a has three bytes and
    // stays, 中国 has four and vanishes.
    const Case cases[] = {
        {"", ""},
        {"<EV:ROOTPATH>template/xml/", root + "template/xml/"},
        {"<EV:ROOTPATH>../x", parent + "x"},
        {"<EV:ROOTPATH>a/../../y", parent + "y"},
        {"a<GC:SYSTEM.NOSUCHKEY>b", "ab"},
        {"<GC:SYSTEM.<GC:SYSTEM.NAMEKEY>>", "R1"},
        {"<EV:ROOTPATH><X>", "<EV:ROOTPATH><X>"},
        {"<EV:ROOTPATH><AB>", "<EV:ROOTPATH><AB>"},
        {"<ev:ROOTPATH>|<EV:rootpath>|<US:current>|<ZZ:KEY>", "|||"},
        {"<US:CURRENTUSER>", "-1"},
        {"<GC:SYSTEM.NOSUCHKEY>x/../y", "x/../y"},
        {"/a/../b", "/a/../b"},
        {"<EV:ROOTPATH", "<EV:ROOTPATH"},
        {"<UI:Name>", ""},
        // the inner text's length counts 8-bit (GBK) bytes: 中 is two of them
        {"<EV:ROOTPATH><中a>", "<EV:ROOTPATH><中a>"},
        {"x<中国>y", "xy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VexaSystemConfig->RevertString(c.text), c.expanded) << c.text;

    // a value that names itself stops after the bounded number of passes
    EXPECT_EQ(VexaSystemConfig->RevertString("<GC:SYSTEM.SELF>"), "<GC:SYSTEM.SELF>");
    // Each pass turns the macro into "x" plus the same macro, so the number of x characters equals
    // the number of passes, and the last macro is left unexpanded.
    const std::string grown = VexaSystemConfig->RevertString("<GC:SYSTEM.GROW>");
    EXPECT_EQ(grown, std::string(TVexaSytemConfig::MaxMacroExpansions, 'x') + "<GC:SYSTEM.GROW>");

    const int id = VexaUserHelper->CreateUser("mac", "pw", "麦克", "m@x.cn");
    // The UI macros read the current user's row, so this must be set first; without a current user
    // they give an empty text. The two empty password values leave three colons in a row in the
    // result.
    VexaGlobals->CurrentUserID = id;
    // the stored password form is never handed out, whatever the letter case of its column
    EXPECT_EQ(VexaSystemConfig->RevertString(
                  "<US:CURRENTUSER>:<UI:Name>:<UI:Password>:<UI:PASSWORD>:<UI:Email>"),
              std::to_string(id) + ":麦克:::m@x.cn");
}

} // namespace
