// The login window: the first window the user sees. It checks a user locally, or online against
// the security service on a worker thread, creates or updates the local user from the
// service's answer, keeps the logged-in user in the global state, remembers the login when
// asked, opens the main window and starts the notice poller. It also answers the restore
// request of a second client start or the updater.
#pragma once

#include "core/service/unitVexaCommonXmlBean.h"
#include "core/windows/formVexaCustom.h"
#include "platform/winmsg/WindowMessage.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace vexa {

class TVexaUserProfile;
class TVexaMainForm;

// The restore request of a second client start or of the updater (bring the client to the front).
inline constexpr int WM_RESTORE_REQUEST = winmsg::WM_RESTORE_REQUEST;

// The login types: the service number, e-mail, mobile number, taxpayer identification number.
inline constexpr int LoginTypeServiceNo = 0;
inline constexpr int LoginTypeEmail = 1;
inline constexpr int LoginTypeMobile = 2;
inline constexpr int LoginTypeTaxNo = 3;
// The menu text of a login type ("" outside 0..3).
std::string LoginTypeText(int LoginType);

// The application title (tray tip, exit question); set before the login window is made.
extern std::string ApplicationTitle;
// The window class by which the updater and a second client start find the running client.
extern std::string VexaLoginWinClassName;
// The window class for a main version name: "TVexaLoginForm_KORVANPLUS", with "_TEST" for a
// version name that ends in "_TEST".
std::string LoginWindowClassFor(const std::string& MainVersionName);

class TVexaLoginForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TVexaLoginForm(QWidget* Owner = nullptr);
    ~TVexaLoginForm() override;

    // ---- virtual operations ----
    virtual void SetLoginStatus(bool Busy);
    virtual void SaveLoginConfig();
    virtual void LoadLoginConfig();
    virtual void InitMainFormDisplay();
    virtual void InitMainFormModuleFilter();
    virtual void DoAfterLoggedIn(int UserID);
    virtual void DoAfterLoggedOut();
    virtual bool ValidateUserInput();
    virtual void OpenMainWindow();
    virtual void ChangeLoginType(int LoginType, bool ClearInput);

    // ---- logging in and out ----
    // The local check; on success the road into the main window. False when it failed.
    bool LogIn(const std::string& UserName, const std::string& Password, bool PasswordHashed,
               int LoginType);
    void LogOut();
    void DoEnterSystem();
    void SetLoggedIn(bool Value);
    void SetCurrentUser(int Value);
    void SetCurrentAccount(int Value);
    bool LoggedIn() const { return loggedIn_; }
    bool CheckUserRegInServ();
    bool GetIsUserShareRelatedInfo();
    // The local user a registration in single-user mode replaces: -1 without single-user mode
    // or without a user; nullopt when the user said No (the operation stops).
    std::optional<int> QueryReplaceUserID();
    // Creates the local user of an online login, or replaces the single user; false when the
    // user declined the replacement (nothing changed).
    bool CreateOrUpdateUser(TVexaUserProfile& Profile);
    void InitBackgroundThreads();
    void LoadLoginPicture();

    // ---- the online check ----
    // The worker's step: reachability of the security service (into ServerAvailable), then
    // the login check; the reply bean, nullptr when none.
    std::unique_ptr<TVexaCommonXmlBean> LoginServer(const std::string& UserName,
                                                    const std::string& Password, int LoginType,
                                                    bool& Reachable);
    // The reply handling on the user-interface thread (nullptr: no reply).
    void DoAfterLoginServer(std::unique_ptr<TVexaCommonXmlBean> Reply);
    void DoAfterLoginServerExt(const TVexaCommonXmlBean& Reply, TVexaUserProfile& Profile);
    // Whether an online check runs now.
    bool LoginRunning() const { return loginRunning_; }

    // ---- handlers ----
    // The login button (and the automatic login's timer); an edition's window or a subclass for
    // login types of its own replaces it.
    virtual void btnLogInClick();
    void btnRegisterClick();
    void btnFetchPasswordClick();
    void ulVersionClick();
    void edtUserNameClick();
    void chbAutoLoginClick();
    void chbRemberPwdClick();
    // WM_RESTORE_REQUEST: bring the application to the front through the main window.
    void RestoreRequest();
    // Opens the registration wizard in a mode for a local user (-1: none).
    void ShowRegisterWizard(const std::string& Mode, int ReplaceUserID,
                            const std::string& LoginName = {});

    // ---- state ----
    bool ServerAvailable = false;
    bool AutoUpdateStarted = false;
    bool CloseExits = false;
    int CurrentLoginType = 0;
    // False when another client of this installation was running: it was asked to come to the
    // front, and this one ends without showing.
    bool FirstInstance() const { return firstInstance_; }

    // ---- controls ----
    QLabel* imgBG;
    QLabel* lblUserName;
    QLineEdit* edtUserName;
    QLabel* lblPassword;
    QLineEdit* edtPassword;
    QToolButton* btnDown;
    QMenu* PopType;
    QCheckBox* chbRemberPwd;
    QCheckBox* chbAutoLogin;
    QCheckBox* chbOffineLogin;
    QPushButton* imgLogin;
    QLabel* ulRegister;
    QLabel* ulFetchPwd;
    QLabel* ulVersion;
    QLabel* lblLogin;
    QProgressBar* ProgressBar;
    QLabel* lblVersionInfo;
    QTimer* tmrAutoLogin;

signals:
    // An online check finished and its reply was handled (tests wait for it).
    void LoginFinished();

public:
    void setVisible(bool Visible) override;

protected:
    bool FormCloseQuery() override;
    // Answers the restore request of a second client start or the updater under the login
    // window's class (or, when another client of this installation answers it, ends this one).
    void StartRestoreListener();
    // Stops answering it: a program this client hands over to must not find it any more.
    void StopRestoreListener();
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void CreateControls();
    void FormShow();
    void UpdateUserNameHint();
    TVexaMainForm* MainForm() const;
    void StartLoginThread(const std::string& UserName, const std::string& Password, int LoginType);
    void HandleKnownUser(const TVexaCommonXmlBean& Reply, TVexaUserProfile& Profile,
                         const std::string& UserName, const std::string& Password);
    void HandleNewUser(const TVexaCommonXmlBean& Reply, const std::string& UserName,
                       const std::string& Password);

    bool loggedIn_ = false;
    int currentUser_ = -1;
    int currentAccount_ = -1;
    bool firstInstance_ = true;
    bool loginRunning_ = false;
    bool shownOnce_ = false;
    std::unique_ptr<winmsg::TWindowMessageServer> restoreServer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The login window made by the host; nullptr before.
extern QPointer<TVexaLoginForm> VexaLoginForm;

} // namespace vexa
