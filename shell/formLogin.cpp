/*
 * Runs the login window from program start to logout. At creation it either hands over to a client
 * already running or starts listening for later starts, then fills in the remembered login.
 * btnLogInClick logs in locally when offline login is ticked; otherwise TLoginThread asks the
 * server, and DoAfterLoginServer passes the reply to HandleKnownUser or HandleNewUser. Online or
 * offline, a session begins in LogIn, which checks the user through VexaUserHelper, records the
 * session and opens the main window. The current user, account and login state are mirrored in
 * VexaGlobals for the rest of the program.
 */
#include "shell/formLogin.h"

#include "core/database/dmUser.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_OS.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/protect/Protect.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/winmsg/WindowMessage.h"
#include "shell/dlgAbout.h"
#include "shell/dlgFetchPwd.h"
#include "shell/formMain.h"
#include "shell/formMessage.h"
#include "shell/formVexaUserRegisterWizrd.h"
#include "shell/threadMessage.h"
#include "shell/unitLoginThread.h"
#include "shell/unitShellUI.h"
#include "shell/unitVexaOnlineUser.h"
#include "update/package/threadAutoUpdate.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vexa {

// Set by the first form constructed and cleared by that same form's destructor.
QPointer<TVexaLoginForm> VexaLoginForm;
std::string ApplicationTitle;
// Stays empty until StartRestoreListener fills it; a name set before that is kept.
std::string VexaLoginWinClassName;

namespace {

const char* const LoginCaption = "系统登录";
// QLabel emits linkActivated only for an anchor with an href, so "#" is there to make the text
// clickable. %1 takes the caption.
const char* const LinkStyle = "<a href=\"#\" style=\"color:#1c4fa0;\">%1</a>";

QLabel* LinkLabel(const char* Text, QWidget* Parent) {
    auto* label = new QLabel(QString::fromUtf8(LinkStyle).arg(QString::fromUtf8(Text)), Parent);
    label->setTextFormat(Qt::RichText);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// The text of a reply's code and message (from the bean's head).
std::string ReplyCode(const TVexaCommonXmlBean& Reply) {
    // A reply without a head yields an empty code. That matches none of the known codes, so the
    // handlers treat it as a failure and not as success.
    return Reply.Service ? Reply.Service->ReplyCode : std::string();
}
std::string ReplyMsg(const TVexaCommonXmlBean& Reply) {
    return Reply.Service ? Reply.Service->ReplyMsg : std::string();
}

// The password the registry's machine key keeps for the login pre-fill, in protected form.
std::string RegistryPassword(const std::string& Stored) {
    // A value that is not in protected form is ignored, so the password box stays empty instead of
    // showing raw registry text.
    if (!protect::IsProtectedText(Stored))
        return {};
    try {
        return protect::UnprotectText(Stored, "LOGIN.REGISTRYPASSWORD");
    } catch (const protect::EProtectError&) {
        // A value that cannot be unprotected only costs the convenience: the user types the
        // password.
        return {};
    }
}

} // namespace

std::string LoginTypeText(int LoginType) {
    switch (LoginType) {
    case LoginTypeServiceNo:
        return "服务号码";
    case LoginTypeEmail:
        return "电子邮件";
    case LoginTypeMobile:
        return "手机号码";
    case LoginTypeTaxNo:
        return "纳税人识别号";
    // An unknown type yields an empty text, which would leave the brackets empty in the caption
    // built by ChangeLoginType.
    default:
        return "";
    }
}

std::string LoginWindowClassFor(const std::string& MainVersionName) {
    const std::string suffix = "_TEST";
    // The length test comes first because the subtraction is unsigned and would wrap for short
    // names. "ABC_TEST" has 8 characters, so the comparison starts at 3 and matches; "TEST" has 4
    // and is rejected at once.
    const bool test =
        MainVersionName.size() >= suffix.size() &&
        MainVersionName.compare(MainVersionName.size() - suffix.size(), suffix.size(), suffix) == 0;
    return test ? winmsg::ClientLoginWindowClassTest : winmsg::ClientLoginWindowClass;
}

TVexaLoginForm::TVexaLoginForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Only the first form registers itself, so a further one does not take over the global
    // pointer.
    if (VexaLoginForm == nullptr)
        VexaLoginForm = this;
    CreateControls();
    // If another client is found, this only requests termination and the constructor runs on.
    // setVisible then keeps the window from appearing.
    StartRestoreListener();
    // Creation. The application title stays the shell's own (tray tip, exit question): as the
    // platform's display name it would be appended to every window's title.
    LoadLoginPicture();
    CloseExits = VexaSystemConfig->GetValueByUCN(0, "SYSTEM", "MAINFORMCLOSEMODAL") == "1";
    AutoUpdateStarted = false;
    setWindowTitle(qtui::QText(VexaSystemConfig->UILoginTitle()));
    // The order matters from here: the stored type and texts are loaded first, then
    // ChangeLoginType is told not to clear them. It proposes a user name only if the box is still
    // empty.
    LoadLoginConfig();
    UpdateUserNameHint();
    ChangeLoginType(CurrentLoginType, false);
}

// Marks the form as gone before anything else, so that a login reply arriving later is dropped by
// the callback in StartLoginThread.
TVexaLoginForm::~TVexaLoginForm() {
    *alive_ = false;
    StopAutoUpdate();
    TMessageThread::StopPoller();
    // Another form may hold the global pointer; it is cleared only when it refers to this one.
    if (VexaLoginForm == this)
        VexaLoginForm = nullptr;
}

void TVexaLoginForm::CreateControls() {
    setFixedSize(290, 550);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    imgBG = new QLabel(this);
    imgBG->setObjectName(QStringLiteral("imgBG"));
    imgBG->setFixedHeight(190);
    imgBG->setAlignment(Qt::AlignCenter);
    imgBG->setStyleSheet(QStringLiteral(
        "QLabel#imgBG { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3b6fb6, "
        "stop:1 #8fb4e3); color: white; }"));
    QFont brand = imgBG->font();
    brand.setPointSize(20);
    brand.setBold(true);
    imgBG->setFont(brand);
    imgBG->setText(QStringLiteral("维克萨"));
    root->addWidget(imgBG);

    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(24, 16, 24, 8);
    grid->setVerticalSpacing(6);
    btnDown = new QToolButton(body);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    btnDown->setPopupMode(QToolButton::InstantPopup);
    btnDown->setAutoRaise(true);
    btnDown->setToolButtonStyle(Qt::ToolButtonTextOnly);
    PopType = new QMenu(btnDown);
    // Runs through the type constants as consecutive numbers from service number to tax number, so
    // a new type has to fit into that range to get a menu entry.
    for (int type = LoginTypeServiceNo; type <= LoginTypeTaxNo; ++type) {
        QAction* entry = PopType->addAction(qtui::QText(LoginTypeText(type)));
        entry->setData(type);
        entry->setCheckable(true);
        // The tax number entry exists but is hidden, so users cannot pick it; the type can still
        // come from the stored configuration.
        entry->setVisible(type != LoginTypeTaxNo);
        connect(entry, &QAction::triggered, this, [this, type] { ChangeLoginType(type, true); });
    }
    btnDown->setMenu(PopType);
    lblUserName = new QLabel(body);
    lblUserName->setVisible(false);
    edtUserName = new QLineEdit(body);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    edtUserName->installEventFilter(this);
    lblPassword = new QLabel(QStringLiteral("密码："), body);
    edtPassword = new QLineEdit(body);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    chbRemberPwd = new QCheckBox(QStringLiteral("记住我的密码"), body);
    chbAutoLogin = new QCheckBox(QStringLiteral("自动为我登录"), body);
    chbOffineLogin = new QCheckBox(QStringLiteral("离线登录"), body);
    imgLogin = new QPushButton(QStringLiteral("登  录"), body);
    imgLogin->setObjectName(QStringLiteral("imgLogin"));
    imgLogin->setMinimumHeight(32);
    imgLogin->setDefault(true);
    lblLogin = new QLabel(QStringLiteral("正在登录..."), body);
    lblLogin->setAlignment(Qt::AlignCenter);
    lblLogin->setVisible(false);
    ProgressBar = new QProgressBar(body);
    // A range of 0 to 0 turns the bar into a moving busy indicator, as the length of the server
    // call is unknown.
    ProgressBar->setRange(0, 0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(10);
    ProgressBar->setVisible(false);
    grid->addWidget(btnDown, 0, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(edtUserName, 1, 0, 1, 2);
    grid->addWidget(lblPassword, 2, 0, 1, 2);
    grid->addWidget(edtPassword, 3, 0, 1, 2);
    grid->addWidget(chbRemberPwd, 4, 0);
    grid->addWidget(chbAutoLogin, 4, 1);
    grid->addWidget(chbOffineLogin, 5, 0);
    grid->addWidget(imgLogin, 6, 0, 1, 2);
    grid->addWidget(lblLogin, 7, 0, 1, 2);
    grid->addWidget(ProgressBar, 8, 0, 1, 2);
    root->addWidget(body);
    root->addStretch(1);

    auto* links = new QHBoxLayout;
    links->setContentsMargins(16, 4, 16, 12);
    ulRegister = LinkLabel("申请服务号码", this);
    ulFetchPwd = LinkLabel("忘记密码了", this);
    ulVersion = LinkLabel("关于维克萨", this);
    links->addWidget(ulRegister);
    links->addStretch(1);
    links->addWidget(ulFetchPwd);
    links->addStretch(1);
    links->addWidget(ulVersion);
    root->addLayout(links);

    lblVersionInfo = new QLabel(QStringLiteral("测\n试\n版\n本"), this);
    lblVersionInfo->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lblVersionInfo->move(8, 200);
    lblVersionInfo->adjustSize();
    lblVersionInfo->setVisible(false);

    tmrAutoLogin = new QTimer(this);
    // The short delay lets the constructor finish and the event loop start before an automatic
    // login begins.
    tmrAutoLogin->setInterval(100);
    tmrAutoLogin->setSingleShot(true);
    connect(tmrAutoLogin, &QTimer::timeout, this, [this] {
        tmrAutoLogin->stop();
        btnLogInClick();
    });
    connect(imgLogin, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnLogInClick(); }, this); });
    connect(ulRegister, &QLabel::linkActivated, this, [this] { btnRegisterClick(); });
    connect(ulFetchPwd, &QLabel::linkActivated, this, [this] { btnFetchPasswordClick(); });
    connect(ulVersion, &QLabel::linkActivated, this, [this] { ulVersionClick(); });
    // The boxes use clicked and not toggled, so setChecked calls in the code do not run these
    // handlers and write settings.
    connect(chbAutoLogin, &QCheckBox::clicked, this, [this] { chbAutoLoginClick(); });
    // Shares the handler of the automatic login box, which looks only at that box: ticking offline
    // login never ticks the remember box on its own account.
    connect(chbOffineLogin, &QCheckBox::clicked, this, [this] { chbAutoLoginClick(); });
    connect(chbRemberPwd, &QCheckBox::clicked, this, [this] { chbRemberPwdClick(); });
    // Fires for setText as well as for typing, so the hint follows names filled in by the program.
    connect(edtUserName, &QLineEdit::textChanged, this, [this] { UpdateUserNameHint(); });
}

void TVexaLoginForm::StartRestoreListener() {
    if (VexaLoginWinClassName.empty())
        VexaLoginWinClassName = LoginWindowClassFor(VexaSystemConfig->MainVersionName());
    const std::string root = VexaGlobals->RootPath;
    // Held while looking for a running client and starting to listen, so that of two clients
    // started together one finds the other.
    winmsg::TWindowStartLock starting(root);
    // A successful post means a client with this root and class name is listening. That client
    // comes to the front, and this one ends without starting its own server.
    if (winmsg::PostWindowMessage(root, VexaLoginWinClassName, WM_RESTORE_REQUEST, 0, 0)) {
        firstInstance_ = false;
        TerminateApplication();
        return;
    }
    // The server belongs to the form and is destroyed with it, so the callback can use this
    // directly.
    restoreServer_ = std::make_unique<winmsg::TWindowMessageServer>(
        root, VexaLoginWinClassName, [this](int message, long long, long long) {
            if (message == WM_RESTORE_REQUEST)
                RestoreRequest();
        });
    restoreServer_->Listen();
}

void TVexaLoginForm::StopRestoreListener() {
    restoreServer_.reset();
}

void TVexaLoginForm::setVisible(bool Visible) {
    // A second start of the client only asks the running one to come to the front.
    if (Visible && !firstInstance_)
        return;
    // Hiding must still pass, and so must showing in the first instance; only a second instance is
    // kept invisible.
    TVexaCustomForm::setVisible(Visible);
}

TVexaMainForm* TVexaLoginForm::MainForm() const {
    return VexaMainForm.data();
}

void TVexaLoginForm::UpdateUserNameHint() {
    // "sa" is the name that btnLogInClick also treats as not yet registered.
    edtUserName->setToolTip(qtui::TrimmedText(edtUserName) == "sa"
                                ? QStringLiteral("首次使用，请点击注册维克萨进行用户注册")
                                : QString());
}

void TVexaLoginForm::LoadLoginPicture() {
    const QString picture = qtui::QText(VexaGlobals->RootPath + "images/login/login.jpg");
    // Without a readable picture the gradient and the brand text set in CreateControls remain.
    if (!QFileInfo::exists(picture))
        return;
    const QPixmap pixmap(picture);
    if (!pixmap.isNull()) {
        imgBG->setText(QString());
        // Scales until both sides are covered, so one side may overshoot: 400 × 200 becomes 380 ×
        // 190 for an area of 290 × 190. The centred label shows the middle.
        imgBG->setPixmap(
            pixmap.scaled(290, 190, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
}

// ---- remembered login ----

void TVexaLoginForm::LoadLoginConfig() {
    // Read in either case, because ChangeLoginType applies it at the end of construction even when
    // no login is remembered.
    CurrentLoginType = VexaSystemConfig->LoginType();
    if (VexaSystemConfig->RemenberPassword()) {
        chbRemberPwd->setChecked(true);
        edtUserName->setText(qtui::QText(VexaSystemConfig->LoginName()));
        edtPassword->setText(qtui::QText(VexaSystemConfig->LoginPassword()));
        chbOffineLogin->setChecked(VexaSystemConfig->GetGlobalValue("LOGIN.OFFLINELOGIN") == "1");
        if (VexaSystemConfig->AutoLogin()) {
            chbAutoLogin->setChecked(true);
            // Automatic login is considered only inside the remembered branch, since it needs a
            // name and password already in the boxes.
            tmrAutoLogin->start();
        }
        // A remembered login takes precedence: the registry is not consulted at all, even if the
        // stored name is empty.
        return;
    }
    const std::string key = "Software\\Vexa\\" + VexaSystemConfig->MainVersionName() + "\\user";
    const std::string user = ReadRegKeyValue("HKEY_LOCAL_MACHINE", key, "username");
    // Without a user name the password is not looked up either, and both boxes stay empty.
    if (rtl::Trim(user).empty())
        return;
    edtUserName->setText(qtui::QText(user));
    const std::string password =
        RegistryPassword(ReadRegKeyValue("HKEY_LOCAL_MACHINE", key, "password"));
    if (!rtl::Trim(password).empty())
        edtPassword->setText(qtui::QText(password));
}

void TVexaLoginForm::SaveLoginConfig() {
    // Needs a logged-in user, which is why LogIn calls this after DoAfterLoggedIn.
    if (VexaGlobals->CurrentUserID <= 0)
        return;
    // The tick itself is stored even when it is off, unlike the name and password below, which are
    // written only when it is on and both boxes are filled.
    VexaSystemConfig->SetRemenberPassword(chbRemberPwd->isChecked());
    const std::string user = qtui::TrimmedText(edtUserName);
    const std::string password = qtui::TrimmedText(edtPassword);
    if (chbRemberPwd->isChecked() && !user.empty() && !password.empty()) {
        VexaSystemConfig->SetLoginName(user);
        VexaSystemConfig->SetLoginPassword(password);
        VexaSystemConfig->SetLoginType(CurrentLoginType);
        VexaSystemConfig->SetGlobalValue("LOGIN.OFFLINELOGIN",
                                         chbOffineLogin->isChecked() ? "1" : "0");
    }
    VexaSystemConfig->SetAutoLogin(chbAutoLogin->isChecked());
}

void TVexaLoginForm::chbAutoLoginClick() {
    // Automatic login depends on the stored password, so ticking it ticks the remember box too.
    // That tick is saved after a successful login, whereas unticking takes effect at once.
    if (chbAutoLogin->isChecked())
        chbRemberPwd->setChecked(true);
    else
        VexaSystemConfig->SetAutoLogin(false);
}

void TVexaLoginForm::chbRemberPwdClick() {
    if (chbRemberPwd->isChecked())
        return;
    // Without a remembered password automatic login cannot work, so its tick goes too. setChecked
    // does not emit clicked, so chbAutoLoginClick is not called.
    chbAutoLogin->setChecked(false);
    edtPassword->clear();
    VexaSystemConfig->SetRemenberPassword(false);
}

// ---- login types ----

void TVexaLoginForm::ChangeLoginType(int LoginType, bool ClearInput) {
    btnDown->setText(QStringLiteral("用户名(%1)：").arg(qtui::QText(LoginTypeText(LoginType))));
    btnDown->setFixedWidth(LoginType == LoginTypeTaxNo ? 145 : 131);
    CurrentLoginType = LoginType;
    // The menu entries are not in an exclusive group, so the single tick is maintained here. It
    // also corrects the tick that a click has just toggled.
    for (QAction* entry : PopType->actions())
        entry->setChecked(entry->data().toInt() == LoginType);
    // A name typed as an e-mail makes no sense as a mobile number, so a change by the user empties
    // both boxes. The constructor passes false to keep the loaded login.
    if (ClearInput) {
        edtUserName->clear();
        edtPassword->clear();
    }
    edtUserNameClick();
}

void TVexaLoginForm::edtUserNameClick() {
    // Only an empty box gets a proposal, so text that was typed or loaded is never replaced.
    if (!qtui::TrimmedText(edtUserName).empty())
        return;
    // Proposes the user with the highest ID. With no users, or with one not registered on the
    // server, the box stays empty.
    const int newest = VexaUserHelper->QueryMaxUserID();
    if (newest <= 0)
        return;
    const auto profile = VexaUserHelper->GetUserProfile(newest);
    if (!profile || !profile->RegInServ)
        return;
    switch (CurrentLoginType) {
    case LoginTypeServiceNo:
        edtUserName->setText(qtui::QText(profile->userName));
        break;
    case LoginTypeEmail:
        edtUserName->setText(qtui::QText(profile->email));
        break;
    default:
        edtUserName->setText(qtui::QText(profile->mobile));
        break;
    }
}

// ---- state ----

void TVexaLoginForm::SetLoggedIn(bool Value) {
    // Repeating the same state does nothing. Going from one user straight to another would
    // therefore not load the new user's settings, which is why btnLogInClick logs out first.
    if (Value == loggedIn_)
        return;
    loggedIn_ = Value;
    VexaGlobals->LoggedIn = Value;
    if (Value)
        VexaSystemConfig->LoadUserConfig();
}

void TVexaLoginForm::SetCurrentUser(int Value) {
    currentUser_ = Value;
    VexaGlobals->CurrentUserID = Value;
    // Worked out anew with every change, so the supervisor flag does not survive from the previous
    // user, nor after logout, when the ID is -1.
    VexaGlobals->CurrentUserIsSupervisor = VexaUserHelper->UserIsSupervisor(Value);
}

void TVexaLoginForm::SetCurrentAccount(int Value) {
    currentAccount_ = Value;
    VexaGlobals->CurrentAccountID = Value;
}

bool TVexaLoginForm::CheckUserRegInServ() {
    const auto profile = VexaUserHelper->GetUserProfile(VexaGlobals->CurrentUserID);
    // A user whose profile cannot be found counts as not registered.
    return profile && profile->RegInServ;
}

bool TVexaLoginForm::GetIsUserShareRelatedInfo() {
    return VexaSystemConfig->GetGlobalValue("SYSTEM.ISUSERSHARERELATEDDATA") == "1";
}

// ---- logging in and out ----

bool TVexaLoginForm::ValidateUserInput() {
    // Stops at the first missing entry, so the user sees one message and the focus is in the box
    // it speaks of.
    if (qtui::TrimmedText(edtUserName).empty()) {
        ApplicationMessageBox("用户名不能为空，请填写。", LoginCaption, MB_ICONWARNING, this);
        edtUserName->setFocus();
        return false;
    }
    if (qtui::TrimmedText(edtPassword).empty()) {
        ApplicationMessageBox("密码不能为空，请填写。", LoginCaption, MB_ICONWARNING, this);
        edtPassword->setFocus();
        return false;
    }
    return true;
}

bool TVexaLoginForm::LogIn(const std::string& UserName, const std::string& Password,
                           bool PasswordHashed, int LoginType) {
    int userID = -1;
    // Always the local check, for online logins too: by then the handlers have stored or updated
    // the user. A failure returns before any session state has changed.
    if (!VexaUserHelper->Login(UserName, Password, userID, PasswordHashed, LoginType)) {
        ApplicationMessageBox("登录失败，请确认用户名和密码正确无误。", "用户登录", MB_ICONWARNING,
                              this);
        // A disabled box cannot take the focus, as while the controls are locked by
        // SetLoginStatus.
        if (edtUserName->isEnabled())
            edtUserName->setFocus();
        return false;
    }
    hide();
    // These steps depend on one another: the user must be current before the login is saved, and
    // the main window reads the current user when it opens. Background polling begins last.
    DoAfterLoggedIn(userID);
    SaveLoginConfig();
    DoEnterSystem();
    InitBackgroundThreads();
    return true;
}

void TVexaLoginForm::LogOut() {
    // Calling this without a session is allowed and leaves the state untouched.
    if (loggedIn_)
        DoAfterLoggedOut();
}

void TVexaLoginForm::DoEnterSystem() {
    OpenMainWindow();
    hide();
}

void TVexaLoginForm::OpenMainWindow() {
    // Titles, names and filters are set before the main window is refreshed and shown, so it does
    // not appear with the previous user's data.
    InitMainFormDisplay();
    InitMainFormModuleFilter();
    ProgressBar->setVisible(false);
    if (TVexaMainForm* main = MainForm()) {
        main->RefreshForm(nullptr);
        main->ShowMainForm();
    }
    ProcessMessages();
    hide();
}

void TVexaLoginForm::DoAfterLoggedIn(int UserID) {
    // The ID goes first, because SetLoggedIn loads the user configuration and should find the new
    // user in place.
    SetCurrentUser(UserID);
    SetLoggedIn(true);
}

void TVexaLoginForm::DoAfterLoggedOut() {
    // User and account are both set to -1, meaning none, before the state changes. The cached
    // profile and the account lookup are dropped afterwards, so the next login starts without
    // them.
    SetCurrentUser(-1);
    SetCurrentAccount(-1);
    VexaGlobals->TaxLoginState = -1;
    SetLoggedIn(false);
    VexaUserHelper->SetCurrentUserProfile(nullptr);
    VexaAccountHelper->ReleaseUserAccountLookup();
}

void TVexaLoginForm::InitMainFormDisplay() {
    TVexaMainForm* main = MainForm();
    const TVexaUserProfile* profile = VexaUserHelper->GetCurrentUserProfile();
    // No profile counts as not registered, and below that makes the session an offline one.
    const bool registered = profile != nullptr && profile->RegInServ;
    if (main != nullptr) {
        main->setWindowTitle(qtui::QText(VexaSystemConfig->UIMainTitle()));
        if (profile != nullptr) {
            // A registered user is shown with the user name in brackets, as in "Name(1001)"; a
            // local one with the name alone.
            const QString name = registered
                                     ? QStringLiteral("%1(%2)").arg(qtui::QText(profile->name),
                                                                    qtui::QText(profile->userName))
                                     : qtui::QText(profile->name);
            main->lbUserName->setText(name);
            main->lbUserName->setToolTip(name);
            main->lblCompany->setText(qtui::QText(profile->company));
            main->lblCompany->setToolTip(qtui::QText(profile->company));
        }
    }
    // Any one of the three reasons is enough. Set even without a main window. A registered user
    // with a reachable server and the box unticked gets false.
    VexaGlobals->OfflineLogin = !registered || !ServerAvailable || chbOffineLogin->isChecked();
}

void TVexaLoginForm::InitMainFormModuleFilter() {
    TVexaMainForm* main = MainForm();
    if (main == nullptr)
        return;
    // Clears what an earlier login left behind. Positions 3 and 4 are not set again below, so they
    // stay off.
    for (int position = 1; position <= 7; ++position)
        main->SetFilter(position, false);
    main->SetFilter(1, VexaSystemConfig->SingleUser());
    main->SetFilter(2, VexaSystemConfig->SingleAccount());
    // Reads the user from VexaGlobals, so it is right only after SetCurrentUser. The same goes for
    // the account test below.
    main->SetFilter(5, !CheckUserRegInServ());
    main->SetFilter(6, !ServerAvailable);
    main->SetFilter(7, VexaGlobals->CurrentAccountID <= 0);
}

void TVexaLoginForm::InitBackgroundThreads() {
    TMessageThread::StartPoller();
}

void TVexaLoginForm::SetLoginStatus(bool Busy) {
    edtUserName->setEnabled(!Busy);
    edtPassword->setEnabled(!Busy);
    btnDown->setEnabled(!Busy);
    lblPassword->setEnabled(!Busy);
    // The casts give the list one element type, as the check boxes and the button are different
    // classes.
    for (QWidget* hidden :
         {static_cast<QWidget*>(chbRemberPwd), static_cast<QWidget*>(chbAutoLogin),
          static_cast<QWidget*>(chbOffineLogin), static_cast<QWidget*>(imgLogin)})
        hidden->setVisible(!Busy);
    lblLogin->setVisible(Busy);
    ProgressBar->setVisible(Busy);
    for (QLabel* link : {ulRegister, ulFetchPwd, ulVersion})
        link->setEnabled(!Busy);
}

void TVexaLoginForm::btnLogInClick() {
    // Guards against a second start from the timer, the button or the keyboard while a reply is
    // awaited.
    if (loginRunning_)
        return;
    // Ends the old session even if the new attempt then fails, so a failed login leaves nobody
    // logged in.
    if (loggedIn_)
        LogOut();
    if (!ValidateUserInput())
        return;
    const std::string user = qtui::TrimmedText(edtUserName);
    const std::string password = qtui::TrimmedText(edtPassword);
    // This name is meant for use without registration: yes opens the registration, no switches to
    // offline login and goes on, and cancel leaves the form as it is.
    if (user == "sa" && !chbOffineLogin->isChecked()) {
        const int answer = ApplicationMessageBox(
            "您尚未注册，请先注册或选择离线登录。点击“是”开始注册，点击“否”离线登录。",
            LoginCaption, MB_ICONINFORMATION | MB_YESNOCANCEL, this);
        if (answer == IDYES) {
            btnRegisterClick();
            return;
        }
        if (answer != IDNO)
            return;
        chbOffineLogin->setChecked(true);
    }
    if (chbOffineLogin->isChecked()) {
        // The server is not asked here, so it is assumed to be there and filter 6 stays off.
        // InitMainFormDisplay still marks the session as offline because of the tick.
        ServerAvailable = true;
        LogIn(user, password, false, CurrentLoginType);
        return;
    }
    // The boxes are locked before the thread starts, as DoAfterLoginServer reads them again and
    // must find the values that were sent.
    SetLoginStatus(true);
    StartLoginThread(user, password, CurrentLoginType);
}

void TVexaLoginForm::StartLoginThread(const std::string& UserName, const std::string& Password,
                                      int LoginType) {
    loginRunning_ = true;
    // The input is captured here, before the thread runs, so the thread need not touch the form's
    // controls. The weak pointer lets the callback find out whether the form still exists.
    TLoginThread::Start(TLoginThread::CaptureInput(UserName, Password, LoginType),
                        [this, alive = std::weak_ptr<bool>(alive_)](TLoginThread::TResult result) {
                            const auto live = alive.lock();
                            // Covers both cases: the flag already freed with the form, or set to
                            // false while its destructor is running.
                            if (!live || !*live)
                                return;
                            // Cleared before the reply is handled, so a new login is possible from
                            // there on. ServerAvailable must also be set first, as the handler
                            // tests it.
                            loginRunning_ = false;
                            ServerAvailable = result.Reachable;
                            DoAfterLoginServer(std::move(result.Reply));
                            emit LoginFinished();
                        });
}

void TVexaLoginForm::DoAfterLoginServer(std::unique_ptr<TVexaCommonXmlBean> Reply) {
    lblLogin->setVisible(false);
    ProcessMessages();
    // Unlocks the form before any message appears, so the handlers can put the focus into a box
    // for the next try.
    SetLoginStatus(false);
    // Tested before the reply, since an unreachable server and a reply that reports a connection
    // failure have different messages.
    if (!ServerAvailable) {
        ApplicationMessageBox("网络连接失败，无法为您登录服务器，请稍候再试。", LoginCaption,
                              MB_ICONWARNING, this);
        return;
    }
    // No reply is never a success: a reply counts only with the exact code "0".
    if (!Reply || ReplyCode(*Reply) == "1") {
        ApplicationMessageBox("服务器连接失败，无法为您登录服务器，请稍候再试。", LoginCaption,
                              MB_ICONWARNING, this);
        return;
    }
    const std::string user = qtui::TrimmedText(edtUserName);
    const std::string password = qtui::TrimmedText(edtPassword);
    // Decides by the local database, not by the reply: a user the server knows may still be new on
    // this machine.
    if (auto profile = VexaUserHelper->GetUserInfo(user, CurrentLoginType))
        HandleKnownUser(*Reply, *profile, user, password);
    else
        HandleNewUser(*Reply, user, password);
}

void TVexaLoginForm::HandleKnownUser(const TVexaCommonXmlBean& Reply, TVexaUserProfile& Profile,
                                     const std::string& UserName, const std::string& Password) {
    const std::string code = ReplyCode(Reply);
    if (code == "0") {
        // The server has accepted the typed password, so a differing local one is out of date and
        // is replaced before LogIn checks it. If that fails, the login is still tried and LogIn
        // reports the outcome.
        if (TUserDM::EncryptPassword(Password) != Profile.password) {
            try {
                VexaUserHelper->ChangePassword(Profile.userId, Password, false);
            } catch (const std::exception&) {
            }
        }
        DoAfterLoginServerExt(Reply, Profile);
        LogIn(UserName, Password, false, CurrentLoginType);
        return;
    }
    // With a registered profile any code except "221" ends here: "222" is a wrong password, others
    // show the server's text. "221", or a user never registered, leads to the question below, so
    // "222" for an unregistered user asks about registering.
    if (code != "221" && Profile.RegInServ) {
        if (code == "222") {
            ApplicationMessageBox("登录密码错误，请重新输入密码", LoginCaption, MB_ICONWARNING,
                                  this);
            edtPassword->setFocus();
        } else {
            ApplicationMessageBox("登录失败：" + ReplyMsg(Reply), LoginCaption, MB_ICONWARNING,
                                  this);
        }
        return;
    }
    const int answer = ApplicationMessageBox(
        "您还没有注册维克号，这会导致您无法使用本系统的某些功能，需要马上注册？", LoginCaption,
        MB_ICONQUESTION | MB_YESNOCANCEL, this);
    // Yes registers the existing user under the same ID, no logs in with the local data, and
    // cancel does nothing.
    if (answer == IDYES)
        ShowRegisterWizard("ExistsUserReg", Profile.userId, UserName);
    else if (answer == IDNO)
        LogIn(UserName, Password, false, CurrentLoginType);
}

void TVexaLoginForm::HandleNewUser(const TVexaCommonXmlBean& Reply, const std::string& UserName,
                                   const std::string& Password) {
    const std::string code = ReplyCode(Reply);
    if (code == "0") {
        // The profile is requested by service number. With an e-mail or mobile login the typed
        // name is not that number, so it is taken from the reply, and is empty if the reply lacks
        // it.
        std::string serviceNo = UserName;
        if (CurrentLoginType != LoginTypeServiceNo) {
            const TItemProperty* property = Reply.GetPropFromResponeItems("Customer", "serviceNo");
            serviceNo = property != nullptr ? property->GetValue() : std::string();
        }
        const auto user =
            VexaOnlineUserHelper->GetUserInfo(serviceNo, TUserDM::EncryptPassword(Password));
        if (!user) {
            ApplicationMessageBox("从服务器获取用户信息失败，请稍候再试。", LoginCaption,
                                  MB_ICONWARNING, this);
            return;
        }
        TVexaUserProfile profile(*user);
        profile.RegInServ = true;
        profile.enabled = true;
        // The plain password is set on purpose: CreateOrUpdateUser encrypts it itself, and a value
        // encrypted here would be encrypted twice.
        profile.password = Password;
        // False means the user refused to have the existing data replaced, so no login follows.
        if (!CreateOrUpdateUser(profile))
            return;
        LogIn(UserName, Password, false, CurrentLoginType);
        return;
    }
    if (code == "222") {
        ApplicationMessageBox("登录密码错误，请重新输入密码", LoginCaption, MB_ICONWARNING, this);
        edtPassword->setFocus();
        return;
    }
    if (code == "221") {
        if (ApplicationMessageBox("您输入的用户不存在，是否需要注册用户？", LoginCaption, MB_YESNO,
                                  this) == IDYES) {
            // The optional is tested, not the number in it: -1 still opens the wizard, with nobody
            // to replace, and only a refusal yields no value.
            if (const auto replace = QueryReplaceUserID())
                ShowRegisterWizard("NewUserReg", *replace);
        } else {
            edtUserName->setFocus();
        }
        return;
    }
    ApplicationMessageBox("登录失败：" + ReplyMsg(Reply), LoginCaption, MB_ICONWARNING, this);
}

void TVexaLoginForm::DoAfterLoginServerExt(const TVexaCommonXmlBean& Reply,
                                           TVexaUserProfile& Profile) {
    // Pairs each reply property with the profile member it fills, so another field needs just one
    // more row.
    const std::pair<const char*, std::string TVexaUserProfile::*> fields[] = {
        {"customerProperty", &TVexaUserProfile::userType},
        {"customerName", &TVexaUserProfile::company},
        {"customerTaxNO", &TVexaUserProfile::taxNO},
        {"customerNtaxNO", &TVexaUserProfile::ntaxNO}};
    bool applied = false;
    for (const auto& [name, field] : fields) {
        const TItemProperty* property = Reply.GetPropFromResponeItems("Customer", name);
        // A missing or empty value keeps what the profile has, so a sparse reply does not wipe out
        // local data.
        if (property == nullptr || property->GetValue().empty())
            continue;
        Profile.*field = property->GetValue();
        applied = true;
    }
    // Without any new value the database is not written. A failed write is ignored, because the
    // login does not depend on these fields.
    if (!applied)
        return;
    try {
        VexaUserHelper->UpdateUserProfile(Profile.userId, Profile);
    } catch (const std::exception&) {
    }
}

// ---- single-user replacement ----

std::optional<int> TVexaLoginForm::QueryReplaceUserID() {
    // There are three outcomes: -1 when nobody has to be replaced, a user ID when one does, and no
    // value when the user says no. Callers must tell the last from -1.
    if (!VexaSystemConfig->SingleUser())
        return -1;
    const int newest = VexaUserHelper->QueryMaxUserID();
    if (newest <= 0)
        return -1;
    // The replaced user's accounts and forms are deleted later unless users share them: that
    // is never done without the user's say in that moment.
    if (!GetIsUserShareRelatedInfo()) {
        const int answer = ApplicationMessageBox(
            "您的系统中已经存在用户数据，而您目前使用的软件版本只能使用单一用户。\r\n\r\n"
            "如果您有使用多个用户的需求请与客户服务人员联系。如果选择继续，系统原先\r\n\r\n"
            "的用户数据将被删除。是否继续？",
            "系统提示", MB_ICONWARNING | MB_YESNO, this);
        if (answer != IDYES)
            return std::nullopt;
    }
    // Nothing is deleted yet. The ID is only handed to the wizard, so cancelling there is still
    // possible.
    return newest;
}

bool TVexaLoginForm::CreateOrUpdateUser(TVexaUserProfile& Profile) {
    // Expects the plain password in Profile. Creating stores an encrypted copy, while replacing
    // passes the plain text to ChangePassword.
    const std::string typed = Profile.password;
    if (!VexaSystemConfig->SingleUser()) {
        // A copy receives the encrypted password, so the caller's profile keeps the plain one.
        TVexaUserProfile stored = Profile;
        stored.password = TUserDM::EncryptPassword(typed);
        VexaUserHelper->CreateUser(stored);
        return true;
    }
    const int newest = VexaUserHelper->QueryMaxUserID();
    const bool shared = GetIsUserShareRelatedInfo();
    // Asked only when there is data to lose: a user exists and the data is not shared. Shared data
    // stays, so the replacement then goes ahead without a question.
    if (newest > 0 && !shared) {
        const int answer = ApplicationMessageBox(
            "您的系统中已经存在用户数据，而您目前使用的软件版本只能使用单一用户。\r\n\r\n"
            "如果您有使用多个用户的需求请与客户服务人员联系。\r\n\r\n"
            "如果选择继续，您原先的用户数据将被新建的用户数据替换。是否继续？",
            LoginCaption, MB_ICONWARNING | MB_YESNO, this);
        if (answer != IDYES)
            return false;
    }
    // Single-user mode with an empty database: nobody to replace, so it creates the user as in the
    // other mode.
    if (newest <= 0) {
        TVexaUserProfile stored = Profile;
        stored.password = TUserDM::EncryptPassword(typed);
        VexaUserHelper->CreateUser(stored);
        return true;
    }
    // The old user's data is removed before the record is overwritten. The ID stays the same, so
    // later the two users' data could no longer be told apart.
    if (!shared)
        VexaUserHelper->DeleteUserRelatedInfo(newest, true);
    VexaUserHelper->UpdateUserProfile(newest, Profile);
    VexaUserHelper->ChangePassword(newest, typed, false);
    return true;
}

// ---- links ----

void TVexaLoginForm::ShowRegisterWizard(const std::string& Mode, int ReplaceUserID,
                                        const std::string& LoginName) {
    TVexaUserRegisterWizrdForm* wizard = RegisterWizard();
    // The wizard object comes from RegisterWizard and may carry values from an earlier run, so all
    // three are set before it is shown.
    wizard->RegisterMode = Mode;
    wizard->ReplaceUserID = ReplaceUserID;
    wizard->LoginName = LoginName;
    wizard->ShowWizardForm();
}

void TVexaLoginForm::btnRegisterClick() {
    // A refusal leaves the login form as it was and opens nothing.
    if (const auto replace = QueryReplaceUserID())
        ShowRegisterWizard("NewUserReg", *replace);
}

void TVexaLoginForm::btnFetchPasswordClick() {
    ShowFetchPwdDialog(this);
}

void TVexaLoginForm::ulVersionClick() {
    ShowAboutDialog(this, false);
}

// ---- showing, keys, closing ----

void TVexaLoginForm::FormShow() {
    // The keyboard starts in the first box still to fill.
    if (qtui::TrimmedText(edtUserName).empty())
        edtUserName->setFocus();
    else if (qtui::TrimmedText(edtPassword).empty())
        edtPassword->setFocus();
    else
        imgLogin->setFocus();
    const std::string version = VexaSystemConfig->MainVersionName();
    // The same "_TEST" ending that LoginWindowClassFor looks for, again with the length tested
    // before the subtraction.
    lblVersionInfo->setVisible(version.size() >= 5 &&
                               version.compare(version.size() - 5, 5, "_TEST") == 0);
    const std::string startup = VexaSystemConfig->GetGlobalValue("UI.STARTUPINFORMATION");
    if (!rtl::Trim(startup).empty() && startup != "nil") {
        // Overwritten before the message is shown, so the text appears once and not again at the
        // next showing or start. "nil" marks it as used.
        VexaSystemConfig->SetGlobalValue("UI.STARTUPINFORMATION", "nil");
        ShowMessageWindow(static_cast<QWidget*>(nullptr), startup, -1, 5000);
    }
    // The form is shown many times during a run, but the update thread should start once. The flag
    // stays false while updating is switched off, so turning it on takes effect at the next
    // showing.
    if (!AutoUpdateStarted && VexaSystemConfig->AutoUpdate()) {
        AutoUpdateStarted = true;
        StartAutoUpdate();
    }
}

void TVexaLoginForm::showEvent(QShowEvent* Event) {
    // FormShow follows the base handling, so the focus it sets is not changed by that.
    TVexaCustomForm::showEvent(Event);
    FormShow();
}

void TVexaLoginForm::keyPressEvent(QKeyEvent* Event) {
    // Esc would hide the dialog underneath the login window, leaving a client nobody sees.
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    // Alt+S works as a second shortcut for the login button.
    const bool altS = Event->key() == Qt::Key_S && (Event->modifiers() & Qt::AltModifier);
    // Both boxes must be filled, so Enter in a half-filled form shows no warning and goes to the
    // base class instead.
    if ((enter || altS) && imgLogin->isVisible() && !qtui::TrimmedText(edtUserName).empty() &&
        !qtui::TrimmedText(edtPassword).empty()) {
        btnLogInClick();
        return;
    }
    TVexaCustomForm::keyPressEvent(Event);
}

void TVexaLoginForm::changeEvent(QEvent* Event) {
    TVexaCustomForm::changeEvent(Event);
}

bool TVexaLoginForm::FormCloseQuery() {
    // Without a tray icon to bring it back, the hidden window would leave a client nobody sees:
    // closing it then ends the client as the exit command does.
    if (CloseExits || !TrayAvailable()) {
        // The main window's exit command decides, and its answer is passed on, so a declined exit
        // keeps this window open.
        if (TVexaMainForm* main = MainForm())
            return main->actSystemExitExecute();
        TerminateApplication();
        return true;
    }
    hide();
    // Refuses the close so that the window is only hidden and can be shown again.
    return false;
}

void TVexaLoginForm::RestoreRequest() {
    // Once a main window exists, the request is treated as a click on the tray icon, and that code
    // decides what to show. Before that, the login window itself comes forward.
    if (TVexaMainForm* main = MainForm())
        main->PostTrayNotify(WM_LBUTTONDOWN);
    else {
        show();
        raise();
        activateWindow();
    }
}

} // namespace vexa
