// The login window of the tax workspace: the shell's login window with a fourth login type, the
// taxpayer code. A taxpayer logs in with the bureau's login name and password, checked against
// the stored account (offline) or the bureau's authentication service; a new taxpayer's account
// is downloaded and stored with a local user. After any login the user picks or creates his
// current account; on exit the certificates and the account's data may be removed.
#pragma once

#include "shell/formLogin.h"

#include <memory>
#include <string>

class QAction;

namespace vexa {

// What a registration with the maker's security service is filled from.
struct TTaxUserInfo {
    std::string ContactName, WorkPhone, Mobile, Email, Address, CompanyName, TaxPayerID, PostCode;
};

// The user info of a stored account (its name, number and basic properties).
TTaxUserInfo TaxUserInfoFromAccount(int AccountID);
// The user info of the last downloaded account.
TTaxUserInfo TaxUserInfoFromDownload();

// One taxpayer login: what the user-interface thread takes before the worker starts, and what
// the worker brings back.
struct TTaxLoginAttempt {
    std::string LoginName, Password; // as typed, trimmed
    std::string LocalHash;           // the local user's stored form of the password
    std::string AccountHash;         // the account's stored form of the password
    std::string TaxUserType, RegisterUserType, RegionID;
    bool Offline = false;
    int AccountID = -1; // the stored account of the login name; -1 none
    std::string AccountUserType, StoredPassword;
    int LinkedUserID = -1;     // the local user of the stored account
    bool NeedRegister = false; // that user is not registered with the security service
    int ReplaceUserID = -1;
    TTaxUserInfo UserInfo;
    // The worker's results.
    bool Authenticated = false;
    bool Downloaded = false;
    std::unique_ptr<TVexaUserProfile> Profile;
    bool ProfileFromService = false;
    bool UserExists = false;
};

class TTaxLoginForm : public TVexaLoginForm {
    Q_OBJECT
public:
    // Offers the taxpayer-code login type.
    explicit TTaxLoginForm(QWidget* Owner = nullptr);
    ~TTaxLoginForm() override;

    std::string TaxUserType = "1"; // 普通用户
    int LoggedAccountID = -1;      // the account worked with, for the exit clean-up
    int ReplaceUserID = -1;
    TTaxUserInfo UserInfo;
    QAction* MenuITTaxID; // the taxpayer-code entry of the login-type menu

    void DoAfterLoggedIn(int UserID) override;
    void DoAfterLoggedOut() override;
    // With certificate checks on and the user's consent: removes the certificates and the
    // logged account with its forms.
    virtual void ClearCerAndFormData();
    // The user type of a taxpayer-code user in the security service: "3".
    virtual std::string GetTaxUserType();

    // Types 0 to 2 as the shell does; the taxpayer code through LoginAsTaxAccount.
    void btnLogInClick() override;
    // The worker's step (no window, no database): the authentication, the download of an
    // account not yet stored (or of another user type) and the registration of its user.
    static bool LoginAsTaxAccount(TTaxLoginAttempt& Attempt, std::string& Msg);
    // Back on the user-interface thread: stores what the login brought, then logs the
    // account's local user in, or shows why it failed.
    void OnCompleteTaxLogin(bool IsLogined, const std::string& Msg);
    // A new profile of the taxpayer's user, registered with the security service when it
    // answers (UserExists: the service knew the user already).
    static std::unique_ptr<TVexaUserProfile> TryRegisterVexa(TTaxLoginAttempt& Attempt,
                                                             const std::string& PasswordHash);
    // Whether a login runs now.
    bool TaxLoginRunning() const { return attempt_ != nullptr; }

signals:
    // A taxpayer-code login ended (tests wait for it).
    void TaxLoginFinished();

private:
    bool StoreLogin(TTaxLoginAttempt& Attempt, std::string& Msg);
    bool OfflineLogin(const TTaxLoginAttempt& Attempt, std::string& Msg);
    void Finish(bool IsLogined, const std::string& Msg);

    std::shared_ptr<TTaxLoginAttempt> attempt_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool cleared_ = false;
};

} // namespace vexa
