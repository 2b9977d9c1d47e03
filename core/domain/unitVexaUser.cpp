// The local users' facade: checks, profile cache and removal of a user's data.
#include "core/domain/unitVexaUser.h"

#include "core/database/dmAccount.h"
#include "core/database/dmUser.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "platform/rtl/Encoding.h"

// Must stand before pcre2.h is included: it makes the unsuffixed names such as pcre2_compile mean
// the 8-bit functions, which take the bytes of a std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace vexa {

namespace {

TVexaUserHelper userHelperInstance;

// True for the empty text as well, since nothing but spaces is found in it. Only the space
// character counts; a text holding a tab is not blank here.
bool IsAllSpaces(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// True when the text has a character outside ASCII (a GBK byte of 0x80 or above).
bool HasWideCharacter(const std::string& text) {
    // The cast matters where char is signed: the byte 0xB0 would be negative there and never reach
    // 0x80.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// True when the whole text matches the e-mail pattern (ASCII word characters).
bool MatchesEmailPattern(const std::string& text) {
    // A domain such as mail.site.org is split into "mail.site." for the repeated labels and "org"
    // for the ending. The ending takes 2 to 4 letters, so "info" passes and "museum" does not.
    static const char Pattern[] = R"(^([\w\-\.]+)@(([\w\-]+\.)+)([a-zA-Z]{2,4})$)";
    struct TCode {
        pcre2_code* Code;
        TCode() {
            int error = 0;
            PCRE2_SIZE offset = 0;
            Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern), PCRE2_ZERO_TERMINATED, 0,
                                 &error, &offset, nullptr);
        }
        ~TCode() { pcre2_code_free(Code); }
    };
    // Compiled on the first call and shared by later ones; the destructor frees the pattern at
    // program exit.
    static const TCode compiled;
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(compiled.Code, nullptr);
    const int result = pcre2_match(compiled.Code, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                   text.size(), 0, 0, match, nullptr);
    pcre2_match_data_free(match);
    // pcre2_match gives a negative number for no match and for errors alike, so a matching error
    // also counts as an invalid address.
    return result >= 0;
}

} // namespace

TVexaUserHelper* VexaUserHelper = &userHelperInstance;

// Copies field by field, so a field added to VexaUser reaches a profile made here only when a line
// is added for it.
TVexaUserProfile::TVexaUserProfile(const VexaUser& User) {
    userId = User.userId;
    userName = User.userName;
    name = User.name;
    password = User.password;
    userType = User.userType;
    enabled = User.enabled;
    company = User.company;
    address = User.address;
    mobile = User.mobile;
    workPhone = User.workPhone;
    postCode = User.postCode;
    fax = User.fax;
    region = User.region;
    email = User.email;
    taxNO = User.taxNO;
    ntaxNO = User.ntaxNO;
}

// Returns false so that a check can end in "condition || Fail(...)". A check that passes leaves
// ErrorMessage as it was, so the text is meaningful only right after a failure.
bool TVexaUserHelper::Fail(const char* Message) {
    ErrorMessage = Message;
    return false;
}

bool TVexaUserHelper::CheckPassword(int ID, const std::string& Password) {
    return UserDM->CheckPassword(ID, Password) || Fail("旧密码不正确，密码未修改。");
}

void TVexaUserHelper::ChangePassword(int ID, const std::string& Password, bool Hashed) {
    UserDM->ChangePassword(ID, Password, Hashed);
}

namespace {

// A new user above the first receives the first user's settings rows.
int WithSettings(int userID) {
    // An ID of 1 or below is handed back without touching the settings.
    if (userID > 1)
        VexaSystemConfig->InitSystemConfig(userID);
    return userID;
}

} // namespace

int TVexaUserHelper::CreateUser(const std::string& UserName, const std::string& Password,
                                const std::string& Name, const std::string& Email) {
    return WithSettings(UserDM->CreateUser(UserName, Password, Name, Email));
}

int TVexaUserHelper::CreateUser(const TVexaUserProfile& Profile) {
    return WithSettings(UserDM->CreateUser(Profile));
}

// Passes the values straight on; the ...Valid checks of this class are not run here.
void TVexaUserHelper::UpdateUserSAM(int ID, const std::string& UserName,
                                    const std::string& Password, const std::string& Name,
                                    const std::string& Email) {
    UserDM->UpdateUserSAM(ID, UserName, Password, Name, Email);
}

bool TVexaUserHelper::NameValid(const std::string& Text) {
    return !IsAllSpaces(Text) || Fail("姓名不能为空。");
}

bool TVexaUserHelper::EmailValid(const std::string& Text) {
    if (IsAllSpaces(Text))
        return Fail("电子邮箱地址不能为空。");
    return MatchesEmailPattern(Text) || Fail("电子邮箱地址格式错误。");
}

bool TVexaUserHelper::MobileValid(const std::string& Text) {
    if (IsAllSpaces(Text))
        return Fail("手机号码不能为空。");
    const std::size_t length = rtl::GbkLength(Text);
    if (length < 11)
        return Fail("手机号码不足11位。");
    if (length > 11)
        return Fail("手机号码超出11位。");
    // Only a length of exactly 11 gets here: 10 and 12 each end in their own message.
    return true;
}

bool TVexaUserHelper::UserNameValid(const std::string& Text) {
    if (IsAllSpaces(Text))
        return Fail("用户名不能为空。");
    if (rtl::GbkLength(Text) > 10)
        return Fail("用户名不能超过10位，请选择稍短的用户名");
    if (HasWideCharacter(Text))
        return Fail("用户名不能含有中文字符");
    return true;
}

// The tests on the text come first, so the database is asked only about names of 4 to 20 without
// wide characters.
bool TVexaUserHelper::LoginNameValid(const std::string& Text) {
    if (IsAllSpaces(Text))
        return Fail("登录名不能为空。");
    const std::size_t length = rtl::GbkLength(Text);
    if (length < 4)
        return Fail("登录名不能小与4位，请输入稍长的登录名");
    if (length > 20)
        return Fail("登录名不能超过20位，请输入稍短的登录名");
    if (HasWideCharacter(Text))
        return Fail("登录名不能含有中文字符");
    if (UserDM->UserExists(Text))
        return Fail("输入的登录名已存在，请输入其他登录名。");
    return true;
}

bool TVexaUserHelper::PasswordValid(const std::string& Password, const std::string& Confirmation) {
    if (Password != Confirmation)
        return Fail("两次输入的密码不符，请确认后重新输入。");
    if (!Password.empty())
        return true;
    // Reached only when both entries are empty. Without a handler the answer is no, and a refusal
    // leaves ErrorMessage unchanged.
    return OnAskQuestion && OnAskQuestion("是否确定清空密码", "提示");
}

bool TVexaUserHelper::Login(const std::string& Name, const std::string& Password, int& UserID,
                            bool Hashed, int LoginType) {
    return UserDM->Login(Name, Password, UserID, Hashed, LoginType);
}

bool TVexaUserHelper::UserExists(const std::string& Text) {
    return UserDM->UserExists(Text);
}

std::unique_ptr<TVexaUserProfile> TVexaUserHelper::GetUserProfile(int ID) {
    return UserDM->GetUserProfile(ID);
}

// The default is the user with the ID from QueryMaxUserID; a result below 1 gives null without a
// profile query.
std::unique_ptr<TVexaUserProfile> TVexaUserHelper::GetDefaultUserProfile() {
    const int newest = QueryMaxUserID();
    return newest < 1 ? nullptr : GetUserProfile(newest);
}

void TVexaUserHelper::UpdateUserProfile(int ID, const TVexaUserProfile& Profile) {
    UserDM->UpdateUserProfile(ID, Profile);
}

bool TVexaUserHelper::UserIsSupervisor(int ID) {
    // A negative ID is answered without asking the database; 0 is still looked up.
    return ID >= 0 && UserDM->UserIsSupervisor(ID);
}

std::string TVexaUserHelper::QueryUserName(int ID) {
    return UserDM->QueryUserString(ID, "Name");
}

int TVexaUserHelper::QueryMaxUserID() {
    return UserDM->QueryMaxUserID();
}

// Suppose the user is linked to accounts 7 and 9, and 9 is linked to someone else too. Account 7
// is deleted with its forms and then unlinked, while 9 only loses this user's link.
void TVexaUserHelper::DeleteUserRelatedInfo(int UserID, bool InTransaction) {
    for (const int accountID : VexaAccountHelper->QueryLinkAccountIDsByUserID(UserID)) {
        if (VexaAccountHelper->QueryOtherLinkCount(accountID, UserID) == 0) {
            VexaAccountHelper->DeleteAccount(accountID, InTransaction);
            // The outcome is read back from the table, so forms and link go only once the account
            // is really gone.
            if (AccountDM->AccountExists(accountID))
                continue; // the deletion failed: the account keeps its forms and this link
            VexaFormHelper->DeleteAccountForm(accountID);
        }
        VexaAccountHelper->UnlinkUserAccount(UserID, accountID);
    }
}

std::unique_ptr<TVexaUserProfile> TVexaUserHelper::GetUserInfo(const std::string& LoginText,
                                                               int LoginType) {
    return UserDM->GetUserInfo(LoginText, LoginType);
}

std::unique_ptr<TVexaUserProfile>
TVexaUserHelper::GetUserInfoByTaxPayerID(const std::string& TaxPayerID) {
    return UserDM->GetUserInfoByTaxPayerID(TaxPayerID);
}

std::string TVexaUserHelper::QueryUserString(int ID, const std::string& ColumnName) {
    return UserDM->QueryUserString(ID, ColumnName);
}

// The cached profile is reused while its userId equals CurrentUserID. If 3 is cached and the
// current user becomes 8, the next call loads 8 in its place, so don't keep the returned pointer
// across a change of user.
TVexaUserProfile* TVexaUserHelper::GetCurrentUserProfile() {
    const int current = VexaGlobals->CurrentUserID;
    if (current < 1)
        return nullptr;
    if (!currentProfile_ || currentProfile_->userId != current)
        currentProfile_ = GetUserProfile(current);
    return currentProfile_.get();
}

// A profile whose userId differs from CurrentUserID is replaced at the next GetCurrentUserProfile
// with a valid current user; passing null forces a fresh load there.
void TVexaUserHelper::SetCurrentUserProfile(std::unique_ptr<TVexaUserProfile> Profile) {
    currentProfile_ = std::move(Profile);
}

} // namespace vexa
