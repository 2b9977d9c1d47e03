/*
 * Runs a taxpayer-code login in three stages and passes the other login types to the base window.
 * The user-interface thread first collects what it needs from the window and the database into a
 * TTaxLoginAttempt; a worker then authenticates, downloads and registers using that attempt; back
 * on the user-interface thread the results are stored and the linked local user is logged in. An
 * offline login skips the worker and the storing but ends through the same completion. While a
 * login runs attempt_ is set, which blocks a second one. The hooks after login and logout choose
 * the current account and remember it for the clean-up at exit.
 */
#include "workspace/formTaxLogin.h"

#include "core/database/dmUser.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "shell/unitShellUI.h"
#include "shell/unitVexaOnlineUser.h"
#include "workspace/dlgSwitchAccount.h"
#include "workspace/formAccountManager.h"
#include "workspace/frameAccountProp.h"
#include "workspace/unitTaxLoginThread.h"
#include "workspace/unitVexaPrincipal.h"
#include "workspace/unitVexaTaxAccount.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>

namespace vexa {

namespace {

constexpr const char* LoginCaption = "系统登录";
constexpr const char* UserLoginCaption = "用户登录";
constexpr const char* LoginFailed = "登录失败，用户名或密码错误！";

// A phone of exactly eleven characters is a mobile number.
void SetPhone(TTaxUserInfo& Info, const std::string& Phone) {
    (qtui::QText(Phone).size() == 11 ? Info.Mobile : Info.WorkPhone) = Phone;
}

// Gives an empty string when the reply has no such property, so callers need only one test for
// "missing or empty".
std::string ResponseText(const TVexaCommonXmlBean& Reply, const char* Item, const char* Name) {
    const TItemProperty* property = Reply.GetPropFromResponeItems(Item, Name);
    return property != nullptr ? property->GetValue() : std::string();
}

} // namespace

// Email is left empty here. The phone goes to Mobile or WorkPhone by its length, so one of the two
// stays empty.
TTaxUserInfo TaxUserInfoFromAccount(int AccountID) {
    auto prop = [AccountID](const char* Name) {
        return VexaAccountHelper->QueryPropValueByACSN(AccountID, "TAX", "INFO", Name);
    };
    TTaxUserInfo info;
    info.CompanyName = VexaAccountHelper->QueryAccountFullName(AccountID);
    info.TaxPayerID = VexaAccountHelper->QueryAccountTaxPayerID(AccountID);
    info.Address = prop("SCJYDZ");
    info.PostCode = prop("SCJYDZYB");
    // Without a contact name the company name stands in for it; it later becomes the name of the
    // registered user.
    info.ContactName = prop("BSRMC").empty() ? info.CompanyName : prop("BSRMC");
    SetPhone(info, prop("BSRDH"));
    return info;
}

// Reads what the last GetAccountInfoFromServer call left in the helper, so it must follow a
// successful download. The phone is trimmed before its length is tested: eleven digits and a
// trailing blank count as 11, not 12, and go to Mobile.
TTaxUserInfo TaxUserInfoFromDownload() {
    auto prop = [](const char* Name) { return VexaTaxAccountHelper->GetUserProp("INFO", Name); };
    TTaxUserInfo info;
    info.CompanyName = prop("NSRMC");
    info.TaxPayerID = prop("NSRSBH");
    info.Address = prop("SCJYDZ");
    info.PostCode = prop("SCJYDZYB");
    info.ContactName = prop("BSRMC").empty() ? info.CompanyName : prop("BSRMC");
    info.Email = rtl::Trim(prop("BSRYX"));
    SetPhone(info, rtl::Trim(prop("BSRDH")));
    return info;
}

TTaxLoginForm::TTaxLoginForm(QWidget* Owner) : TVexaLoginForm(Owner) {
    MenuITTaxID = nullptr;
    // The entry is found by the login type kept in its data, not by its caption or position; the
    // pointer stays null when the menu has no such entry.
    for (QAction* entry : PopType->actions())
        if (entry->data().toInt() == LoginTypeTaxNo)
            MenuITTaxID = entry;
    if (MenuITTaxID != nullptr)
        MenuITTaxID->setVisible(true);
    // The clean-up of the exit runs while the window and its overrides still exist.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { RunUIHandler([this] { ClearCerAndFormData(); }, this); });
}

// A worker may still be running when the window goes. Its completion holds only a weak reference
// to this flag and drops the result once the flag is false or gone.
TTaxLoginForm::~TTaxLoginForm() {
    *alive_ = false;
}

std::string TTaxLoginForm::GetTaxUserType() {
    return "3";
}

void TTaxLoginForm::btnLogInClick() {
    if (CurrentLoginType != LoginTypeTaxNo) {
        TVexaLoginForm::btnLogInClick();
        return;
    }
    // A click while a login is running is ignored.
    if (attempt_ != nullptr || !ValidateUserInput())
        return;
    // Shared by the window and the worker's function, so the data outlive the window if it is
    // destroyed during the login.
    auto attempt = std::make_shared<TTaxLoginAttempt>();
    attempt->LoginName = qtui::TrimmedText(edtUserName);
    attempt->Password = qtui::TrimmedText(edtPassword);
    // The two hashes are not interchangeable: LocalHash goes to the registration and the local
    // user, AccountHash to the bureau and the stored account.
    attempt->LocalHash = TUserDM::EncryptPassword(attempt->Password);
    attempt->AccountHash = TVexaAccountHelper::EncryptPassword(attempt->Password);
    attempt->TaxUserType = TaxUserType;
    attempt->RegisterUserType = GetTaxUserType();
    attempt->RegionID = VexaSystemConfig->RegionID();
    attempt->Offline = chbOffineLogin->isChecked();
    attempt->AccountID = VexaAccountHelper->QueryAccountIDByTLoginName(attempt->LoginName, "0");
    if (attempt->AccountID > 0) {
        attempt->AccountUserType = VexaAccountHelper->GetUserType(attempt->AccountID);
        attempt->StoredPassword = VexaAccountHelper->QueryAccountTaxPayerPWD(attempt->AccountID);
        // The linked user's state is read now because the worker must not touch the database. The
        // user info is needed only if that user still has to be registered.
        attempt->LinkedUserID = VexaAccountHelper->QueryUserIDByAccountID(attempt->AccountID);
        const auto user = VexaUserHelper->GetUserProfile(attempt->LinkedUserID);
        attempt->NeedRegister = user != nullptr && !user->RegInServ;
        if (attempt->NeedRegister)
            attempt->UserInfo = TaxUserInfoFromAccount(attempt->AccountID);
    } else if (!attempt->Offline) {
        // Asked only for an account not yet stored, and only online. No value ends the click
        // before attempt_ and the login status are set, so the window stays ready for another try.
        const std::optional<int> replace = QueryReplaceUserID();
        if (!replace)
            return;
        ReplaceUserID = attempt->ReplaceUserID = *replace;
    }
    SetLoginStatus(true);
    // Set before either path starts, since OnCompleteTaxLogin takes the attempt from here.
    attempt_ = attempt;
    if (attempt->Offline) {
        std::string message;
        const bool logined = OfflineLogin(*attempt, message);
        OnCompleteTaxLogin(logined, message);
        return;
    }
    // The worker's function captures the attempt but not the window, so it can finish after the
    // window is gone.
    TTaxLoginThread::Start(
        [attempt](std::string& Message) { return LoginAsTaxAccount(*attempt, Message); },
        [this, alive = std::weak_ptr<bool>(alive_)](bool Logined, const std::string& Message) {
            // Both tests are needed: the lock fails once the flag itself is released, and the flag
            // is false once destruction has begun.
            const auto live = alive.lock();
            if (live && *live)
                RunUIHandler([&] { OnCompleteTaxLogin(Logined, Message); }, this);
        });
}

// Compares only with values read beforehand, without contacting the bureau. An unknown account
// leaves Msg empty, and Finish then shows the general failure text.
bool TTaxLoginForm::OfflineLogin(const TTaxLoginAttempt& Attempt, std::string& Msg) {
    if (Attempt.AccountID <= 0)
        return false;
    if (Attempt.AccountUserType != Attempt.TaxUserType) {
        Msg = "用户类型（登录方式）选择错误！";
        return false;
    }
    if (Attempt.StoredPassword != Attempt.AccountHash) {
        Msg = "登录失败，密码错误！";
        return false;
    }
    VexaGlobals->CurrentAccountID = Attempt.AccountID;
    return true;
}

// The work depends on the account. A stored one of the same user type whose user is registered
// needs only authentication. A stored one of another type is also downloaded, but a failed
// download does not fail the login. An unknown one needs the download, and its user is then
// registered from the downloaded data.
bool TTaxLoginForm::LoginAsTaxAccount(TTaxLoginAttempt& Attempt, std::string& Msg) {
    Attempt.Authenticated = VexaTaxAccountHelper->LoginNetTax(
        Attempt.LoginName, Attempt.AccountHash, Msg, Attempt.TaxUserType);
    if (!Attempt.Authenticated)
        return false;
    const bool known = Attempt.AccountID > 0;
    if (!known || Attempt.AccountUserType != Attempt.TaxUserType)
        Attempt.Downloaded = VexaTaxAccountHelper->GetAccountInfoFromServer(
            Attempt.LoginName, Attempt.AccountHash, Attempt.TaxUserType);
    if (!known) {
        if (!Attempt.Downloaded)
            return false;
        Attempt.UserInfo = TaxUserInfoFromDownload();
    }
    if (!known || Attempt.NeedRegister)
        Attempt.Profile = TryRegisterVexa(Attempt, Attempt.LocalHash);
    return true;
}

// Returns a profile even when the service fails or refuses; ProfileFromService tells the two cases
// apart. Runs on the worker, so it reports through the attempt and shows no messages.
std::unique_ptr<TVexaUserProfile> TTaxLoginForm::TryRegisterVexa(TTaxLoginAttempt& Attempt,
                                                                 const std::string& PasswordHash) {
    const TTaxUserInfo& info = Attempt.UserInfo;
    Customer customer;
    customer.regionId = Attempt.RegionID;
    customer.customerName = info.CompanyName;
    customer.taxNO = info.TaxPayerID;
    customer.customerAddress = info.Address;
    customer.customerEmail = info.Email;
    customer.customerMobile = info.Mobile;
    customer.customerTel = info.WorkPhone;
    customer.customerPostcode = info.PostCode;
    customer.adminUser = std::make_unique<VexaUser>();
    VexaUser& admin = *customer.adminUser;
    admin.name = info.ContactName;
    admin.email = info.Email;
    admin.mobile = info.Mobile;
    admin.address = info.Address;
    admin.workPhone = info.WorkPhone;
    admin.company = customer.customerName;
    admin.postCode = info.PostCode;
    admin.userType = "3";
    admin.enabled = true;
    admin.password = PasswordHash;
    VexaExternalUser external;
    external.userName = Attempt.LoginName;
    external.userType = Attempt.RegisterUserType;
    external.regionId = customer.regionId;
    std::unique_ptr<TVexaCommonXmlBean> reply;
    try {
        reply = VexaOnlineUserHelper->registerCustomer(customer, &external);
    } catch (const std::exception&) {
        // An unregistered user stays a local one.
    }
    // Reply code "0" alone is not enough: without a user name from the service there would be
    // nothing to log in with, so the profile is then treated as local.
    Attempt.ProfileFromService = reply != nullptr && reply->Service != nullptr &&
                                 reply->Service->ReplyCode == "0" &&
                                 !ResponseText(*reply, "VexaUser", "userName").empty();
    // Starts from the submitted user; a reply field replaces a value only when it is not empty.
    auto profile = std::make_unique<TVexaUserProfile>(admin);
    if (Attempt.ProfileFromService) {
        for (auto [field, name] : {std::pair{&TVexaUserProfile::userName, "userName"},
                                   {&TVexaUserProfile::name, "name"},
                                   {&TVexaUserProfile::email, "email"},
                                   {&TVexaUserProfile::mobile, "mobile"},
                                   {&TVexaUserProfile::company, "company"},
                                   {&TVexaUserProfile::taxNO, "taxNO"}})
            if (const std::string value = ResponseText(*reply, "VexaUser", name); !value.empty())
                (*profile).*field = value;
        if (profile->company.empty())
            profile->company = ResponseText(*reply, "Customer", "customerName");
        if (profile->taxNO.empty())
            profile->taxNO = ResponseText(*reply, "Customer", "taxNO");
        // The answer is looked up under two spellings and the results are joined: "Y" and an empty
        // string give "Y".
        const std::string exists = reply->Response != nullptr
                                       ? reply->Response->GetSimpleProperty("UserExsists") +
                                             reply->Response->GetSimpleProperty("USER_EXSISTS")
                                       : std::string();
        Attempt.UserExists = exists == "Y";
        profile->RegInServ = true;
        profile->Supervisor = false;
    } else {
        profile->RegInServ = false;
        // A local user has no name assigned by the service, so the login name is used.
        profile->userName = Attempt.LoginName;
    }
    // Stays -1 for an account already stored, where no replacement was asked for; StoreLogin then
    // updates the profile by LinkedUserID instead.
    profile->userId = Attempt.ReplaceUserID;
    return profile;
}

// Does the database writes the worker had to leave, and sets CurrentAccountID, which Finish needs
// to find the local user.
bool TTaxLoginForm::StoreLogin(TTaxLoginAttempt& Attempt, std::string& Msg) {
    if (Attempt.AccountID > 0) {
        if (Attempt.AccountUserType != Attempt.TaxUserType && Attempt.Downloaded)
            VexaTaxAccountHelper->UpdateAccountInfo(Attempt.AccountID, Attempt.LoginName,
                                                    Attempt.AccountHash, Attempt.TaxUserType);
        // The bureau accepted the password: it becomes the stored one.
        VexaAccountHelper->UpdateAccountPassword(Attempt.AccountID, Attempt.AccountHash);
        // The existing local user takes over the new profile, and his password is brought into
        // line with the one just typed.
        if (Attempt.NeedRegister && Attempt.Profile != nullptr) {
            VexaUserHelper->UpdateUserProfile(Attempt.LinkedUserID, *Attempt.Profile);
            VexaUserHelper->ChangePassword(Attempt.LinkedUserID, Attempt.LocalHash, true);
        }
        VexaGlobals->CurrentAccountID = Attempt.AccountID;
        return true;
    }
    if (Attempt.Profile == nullptr)
        return false;
    const int account = VexaTaxAccountHelper->SaveAccountInfo(
        *Attempt.Profile, Attempt.LoginName, Attempt.AccountHash, Attempt.TaxUserType);
    if (account < 1) {
        // Drops whatever text the authentication left, so that Finish shows the general failure
        // message.
        Msg.clear();
        return false;
    }
    // Shown only when the service has just created the user. One it already knew, or one kept
    // locally, gets no message about an initial password.
    if (Attempt.ProfileFromService && !Attempt.UserExists)
        ApplicationMessageBox(
            rtl::Format(
                "系统已经自动为您注册维克萨用户，维克号是%s，初始密码是您刚才输入的密码，\r\n"
                "建议您进入用户管理模块填写完成的个人信息，这样可以方便您获得更多的服务支持。",
                {Attempt.Profile->userName}),
            LoginCaption, MB_OK | MB_ICONINFORMATION, this);
    VexaGlobals->CurrentAccountID = account;
    return true;
}

void TTaxLoginForm::OnCompleteTaxLogin(bool IsLogined, const std::string& Msg) {
    // Moving the attempt out makes TaxLoginRunning false before a message box opens or the
    // finished signal is sent.
    const std::shared_ptr<TTaxLoginAttempt> attempt = std::move(attempt_);
    std::string message = Msg;
    bool logined = IsLogined;
    // An offline login brought nothing to store; OfflineLogin has already set the current account.
    if (logined && attempt != nullptr && !attempt->Offline)
        logined = StoreLogin(*attempt, message);
    if (attempt != nullptr)
        UserInfo = attempt->UserInfo;
    Finish(logined, message);
}

void TTaxLoginForm::Finish(bool IsLogined, const std::string& Msg) {
    // The destructor restores the login status and sends the signal on each way out of Finish,
    // including the early return and an exception from LogIn.
    struct TDone {
        TTaxLoginForm* Form;
        ~TDone() {
            Form->SetLoginStatus(false);
            emit Form->TaxLoginFinished();
        }
    } done{this};
    if (!IsLogined) {
        ApplicationMessageBox(Msg.empty() ? LoginFailed : Msg, LoginCaption, MB_OK | MB_ICONERROR,
                              this);
        return;
    }
    // The taxpayer's login ends as an ordinary login of the local user linked to the account, with
    // the password string stored for that user, not the text typed.
    const int user = VexaAccountHelper->QueryUserIDByAccountID(VexaGlobals->CurrentAccountID);
    if (const auto profile = VexaUserHelper->GetUserProfile(user))
        LogIn(profile->userName, VexaUserHelper->QueryUserString(user, "Password"), true,
              LoginTypeServiceNo);
    VexaGlobals->TaxLoginState = 1;
}

void TTaxLoginForm::DoAfterLoggedIn(int UserID) {
    TVexaLoginForm::DoAfterLoggedIn(UserID);
    VexaGlobals->LoginType = CurrentLoginType;
    if (VexaGlobals->LoginType != LoginTypeServiceNo)
        VexaSystemConfig->SetQueryCreateAccount(false);
    // A result of zero or less means the user has no account. When the question about creating one
    // is switched off, the method returns here without choosing an account or changing
    // LoggedAccountID.
    if (VexaAccountHelper->PrepareUserAccountLookup(UserID) <= 0) {
        if (!VexaSystemConfig->QueryCreateAccount())
            return;
        if (ApplicationMessageBox("您还没有任何企业帐号信息，现在需要新增一个吗？",
                                  UserLoginCaption, MB_YESNO | MB_ICONINFORMATION, this) == IDYES) {
            if (AccountManagerForm == nullptr) {
                AccountManagerForm = new TAccountManagerForm;
                GiveToOwner(AccountManagerForm, this);
            }
            AccountManagerForm->SetIsNewAccount(true);
            AccountManagerForm->ShowModal();
        } else {
            // Answering no also switches the question off in the configuration.
            VexaSystemConfig->SetQueryCreateAccount(false);
        }
    }
    // Looked up again, because the account manager may just have added the first account.
    if (VexaAccountHelper->PrepareUserAccountLookup(UserID) > 0) {
        if (SwitchAccountDialog == nullptr) {
            SwitchAccountDialog = new TSwitchAccountDialog;
            GiveToOwner(SwitchAccountDialog, this);
        }
        // Choosing no account is accepted silently after a taxpayer-code login; for the other
        // types the user must confirm that he goes on without one.
        if (!SwitchAccountDialog->SwitchAccount() && CurrentLoginType != LoginTypeTaxNo &&
            ApplicationMessageBox(
                "您没有选择任何企业帐号，登录系统之后\r\n将不可以进行网上办税操作，"
                "是否继续登录？",
                UserLoginCaption, MB_OKCANCEL | MB_ICONQUESTION, this) != IDOK) {
            // The login ends here: the user stays on the login window.
            LogOut();
            show();
            // A plain return would hand control back to the caller as if the login had succeeded.
            throw EAbort();
        }
    }
    LoggedAccountID = VexaGlobals->CurrentAccountID;
    // Reached without an account when the user declined to create one or left the account manager
    // without adding any.
    if (VexaAccountHelper->PrepareUserAccountLookup(UserID) <= 0)
        ApplicationMessageBox("您还没有任何企业帐号，登录系统之后将不可以进行网上办税操作．",
                              UserLoginCaption, MB_OK | MB_ICONINFORMATION, this);
}

void TTaxLoginForm::DoAfterLoggedOut() {
    // Copied before the base class logs out, so the exit clean-up still knows which account was in
    // use.
    LoggedAccountID = VexaGlobals->CurrentAccountID;
    TVexaLoginForm::DoAfterLoggedOut();
    VexaPrincipal->ClearAllSingers();
}

void TTaxLoginForm::ClearCerAndFormData() {
    if (cleared_ || !VexaSystemConfig->CheckCA() ||
        VexaSystemConfig->GetGlobalValue("SYSTEM.VEXAMAINAPPID") == "88")
        return;
    // Set before the question, so a window asks at most once, even when the answer is no.
    cleared_ = true;
    if (ApplicationMessageBox("为了保证您的信息安全，关闭维克萨之前将自动删除本机器中安装的\r\n"
                              "所有澜川地税颁发的证书和维克萨中的纳税人数据，确定要删除吗？",
                              "证书与数据删除确认", MB_YESNO | MB_ICONWARNING, this) != IDYES)
        return;
    VexaPrincipal->DeleteAllSingers();
    // The certificates go even when no account was used; forms and account are deleted only for a
    // real account number, the forms first.
    if (LoggedAccountID > 0) {
        VexaFormHelper->DeleteAccountForm(LoggedAccountID);
        VexaAccountHelper->DeleteAccount(LoggedAccountID, true);
    }
}

} // namespace vexa
