/*
 * Reduces the base login window to one local user with an optional password, and swaps in a
 * delivered updater when the window is shown. The password box moves between a grey readable
 * placeholder and masked input, with masked_ telling which; LoginPassword turns the placeholder
 * into the configured default. A successful login rewrites the remembered login. The swap runs
 * from showEvent through a zero timer: SwapUpdater loads the key, SwapDeliveredUpdater verifies,
 * renames and starts the program, and on success the client ends.
 */
#include "edition/common/formKorvanLogin.h"

#include "core/database/dmCustomMain.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Log.h"
#include "core/utils/unitSystem_OS.h"
#include "edition/common/unitEditionVariant.h"
#include "platform/protect/Protect.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/FileIO.h"
#include "platform/updatekit/PackageSignature.h"
#include "platform/updatekit/UpdateKey.h"
#include "shell/formMain.h"
#include "shell/unitShellUI.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vexa {

// A QPointer turns null by itself when the window is destroyed, so users must test it.
QPointer<TKorvanLoginForm> KorvanLoginForm;

namespace {

constexpr const char* GreyText = "color: gray;";

// Directories and paths that cannot be examined count as absent; nothing is thrown.
bool Exists(const fs::path& File) {
    std::error_code ignored;
    return fs::is_regular_file(File, ignored);
}

// A file that is already gone is no error here.
void Remove(const fs::path& File) {
    std::error_code ignored;
    fs::remove(File, ignored);
}

// Within one directory the rename replaces an existing To in a single step, so the name never
// stands empty in between.
bool Rename(const fs::path& From, const fs::path& To) {
    std::error_code failed;
    fs::rename(From, To, failed);
    return !failed;
}

// The delivered updater must start as the program it replaces did.
void TakeModeOf(const fs::path& Program, const fs::path& Delivered) {
    // The permission bits, set-user-ID and similar ones included, are copied from the present
    // program; without one the delivered file gets 0755.
    struct stat info {};
    const mode_t mode = stat(Program.c_str(), &info) == 0 ? info.st_mode & 07777 : 0755;
    chmod(Delivered.c_str(), mode);
}

// Whether the delivered file carries a valid signature; the log says why not.
bool SignedByUpdateKey(const fs::path& Delivered, const updatekit::TEd25519PublicKey& Key) {
    // Whatever is thrown while reading the signature file or verifying, a missing file included,
    // counts as unsigned and leaves the program as it is.
    try {
        const std::string signature =
            rtl::ReadFileBytes(updatekit::SignatureFileName(Delivered.string()));
        updatekit::VerifyPackage(Delivered.string(), DeliveredUpdaterName, signature, Key);
        return true;
    } catch (const std::exception& e) {
        LogInfo(std::string("新版升级程序未通过签名校验，未替换：") + e.what());
        return false;
    }
}

} // namespace

// The steps build on each other: verify, link the old program to the backup name, copy its mode,
// rename, start. Up to the rename the old program is untouched, and after it the backup link still
// holds its contents, so a failed start can be undone by two renames.
TUpdaterSwap SwapDeliveredUpdater(const std::string& BinDir,
                                  const updatekit::TEd25519PublicKey& Key,
                                  const std::function<bool(const std::string& Program)>& Start) {
    const fs::path bin(BinDir);
    const fs::path delivered = bin / DeliveredUpdaterName;
    const fs::path program = bin / UpdaterProgramName;
    const fs::path backup = bin / UpdaterBackupName;
    if (!Exists(delivered))
        return TUpdaterSwap::None;
    if (!SignedByUpdateKey(delivered, Key))
        return TUpdaterSwap::Refused;
    // The previous program stays reachable under the backup name until the new one runs.
    Remove(backup);
    const bool hadProgram = Exists(program);
    std::error_code failed;
    // A hard link adds a second name to the same file without copying or moving it, so the
    // program's own name stays in use. With no program there is nothing to link, and failed stays
    // clear.
    if (hadProgram)
        fs::create_hard_link(program, backup, failed);
    if (failed)
        return TUpdaterSwap::Failed;
    // Has to come before the rename, while the program's name still leads to the old file and its
    // mode.
    TakeModeOf(program, delivered);
    if (!Rename(delivered, program)) {
        Remove(backup);
        return TUpdaterSwap::Failed;
    }
    if (Start(program.string())) {
        Remove(backup);
        // The signature goes only after a successful start; after a failed one it is needed to
        // verify the file again at the next try.
        Remove(updatekit::SignatureFileName(delivered.string()));
        return TUpdaterSwap::Started;
    }
    LogInfo("新版升级程序无法启动，已恢复原升级程序");
    // The order matters: moving the new file back to its delivered name first keeps it, since the
    // second rename puts the backup on the program's name.
    Rename(program, delivered);
    if (hadProgram)
        Rename(backup, program);
    return TUpdaterSwap::Failed;
}

TKorvanLoginForm::TKorvanLoginForm(QWidget* Owner)
    : TVexaLoginForm(Owner), qUpdateUser(VexaDatabaseName) {
    // The first window made takes the global pointer; a second one leaves it alone.
    if (KorvanLoginForm == nullptr)
        KorvanLoginForm = this;
    CreateKorvanControls();
    ShowPasswordPlaceholder();
}

TKorvanLoginForm::~TKorvanLoginForm() = default;

void TKorvanLoginForm::CreateKorvanControls() {
    // The base must have placed the user name box in a QGridLayout: the cast gives null for
    // another layout, and the calls on grid below rely on it.
    auto* grid = qobject_cast<QGridLayout*>(edtUserName->parentWidget()->layout());
    // Only the built-in user logs in here, offline: the user types at most a password.
    btnDown->setVisible(false);
    lblUserName->setText(QStringLiteral("用户名："));
    lblUserName->setVisible(true);
    grid->addWidget(lblUserName, 0, 0, 1, 2);
    edtUserName->setText(QStringLiteral("sa"));
    edtUserName->setEnabled(false);
    edtUserName->setToolTip(QString());
    edtPassword->setToolTip(QString());
    edtPassword->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so writing the placeholder does
    // not switch the box to masked input.
    connect(edtPassword, &QLineEdit::textEdited, this, [this] { edtPasswordEditing(); });
    // The box is hidden below but keeps its state, so the login stays an offline one.
    chbOffineLogin->setChecked(true);
    for (QWidget* hidden :
         {static_cast<QWidget*>(chbOffineLogin), static_cast<QWidget*>(chbRemberPwd),
          static_cast<QWidget*>(chbAutoLogin), static_cast<QWidget*>(ulRegister),
          static_cast<QWidget*>(ulFetchPwd), static_cast<QWidget*>(imgLogin),
          static_cast<QWidget*>(ulVersion), static_cast<QWidget*>(btnDown)})
        hidden->setVisible(false);

    btn1 = new QPushButton(QStringLiteral("确定"), edtUserName->parentWidget());
    btn2 = new QPushButton(QStringLiteral("取消"), edtUserName->parentWidget());
    for (QPushButton* button : {btn1, btn2}) {
        button->setObjectName(button == btn1 ? QStringLiteral("btn1") : QStringLiteral("btn2"));
        button->setMinimumHeight(30);
        // Enter does not log in here: only the buttons do.
        button->setAutoDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn1);
    buttons->addWidget(btn2);
    grid->addLayout(buttons, 6, 0, 1, 2);
    connect(btn1, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnLogInClick(); }, this); });
    connect(btn2, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btn2Click(); }, this); });

    Label1 = new QLabel(QStringLiteral("欢迎微信扫描二维码 \n获得最新所得税资讯"),
                        edtUserName->parentWidget());
    Label1->setAlignment(Qt::AlignCenter);
    cxImage1 = new QLabel(edtUserName->parentWidget());
    cxImage1->setAlignment(Qt::AlignCenter);
    grid->addWidget(Label1, 9, 0, 1, 2);
    grid->addWidget(cxImage1, 10, 0, 1, 2);
    // The picture is the installation's: without one the invitation has nothing to show. The
    // earlier build never invites.
    const QPixmap picture(qtui::QText(VexaGlobals->RootPath + "images/login/qrcode.png"));
    if (!picture.isNull())
        cxImage1->setPixmap(
            picture.scaled(140, 140, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    const bool invite = Edition().LoginQrCode && !picture.isNull();
    Label1->setVisible(invite);
    cxImage1->setVisible(invite);
    if (!invite)
        setFixedHeight(400);
}

// ---- the password box ----

void TKorvanLoginForm::ShowPasswordPlaceholder() {
    // The echo mode has to be Normal for the placeholder to be readable. Clearing masked_ lets the
    // next edit switch to masking again.
    edtPassword->setEchoMode(QLineEdit::Normal);
    edtPassword->setStyleSheet(QString::fromLatin1(GreyText));
    edtPassword->setText(QString::fromUtf8(PasswordPlaceholder));
    masked_ = false;
}

// Empties a typed password as well as the placeholder, so returning to the box means typing it
// anew.
void TKorvanLoginForm::edtPasswordEnter() {
    edtPassword->clear();
}

void TKorvanLoginForm::edtPasswordEditing() {
    // The switch is needed once after each placeholder; later keystrokes find it done.
    if (masked_)
        return;
    edtPassword->setStyleSheet(QString());
    edtPassword->setEchoMode(QLineEdit::Password);
    masked_ = true;
}

void TKorvanLoginForm::edtPasswordExit() {
    if (edtPassword->text().isEmpty())
        ShowPasswordPlaceholder();
}

// Without the reason test, switching to another window and back would clear a half typed password.
// The event is passed on to the base, so the box still gains and loses the focus as usual.
bool TKorvanLoginForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Entering and leaving the box, not the window coming and going around it.
    const bool focus = Watched == edtPassword &&
                       (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut) &&
                       static_cast<QFocusEvent*>(Event)->reason() != Qt::ActiveWindowFocusReason;
    if (focus && Event->type() == QEvent::FocusIn)
        edtPasswordEnter();
    else if (focus)
        edtPasswordExit();
    return TVexaLoginForm::eventFilter(Watched, Event);
}

// The text itself is compared, so the placeholder stands for the configured default, while an
// empty box gives an empty password.
std::string TKorvanLoginForm::LoginPassword() const {
    const std::string typed = edtPassword->text().toStdString();
    return typed == PasswordPlaceholder
               ? VexaSystemConfig->GetGlobalValue("SYSTEM.DEFAULTLOCALPASSWORD")
               : typed;
}

// ---- logging in ----

void TKorvanLoginForm::btnLogInClick() {
    // A session still open is ended first, so the new login does not run on top of it.
    if (LoggedIn())
        LogOut();
    if (LogIn("sa", LoginPassword(), false, CurrentLoginType))
        RememberBuiltInLogin();
}

void TKorvanLoginForm::OverwriteLoginSetting(const char* Name, const std::string& Value) {
    // The guard closes the query when the function is left, also when ExecSQL throws.
    const dataset::TCloseGuard closing{qUpdateUser};
    // The WHERE clause names no user, so the update reaches each row of this setting. It adds no
    // row where the setting is missing.
    qUpdateUser.SetSQL("UPDATE SystemConfig SET Value = :Value WHERE Category = 'LOGIN' AND "
                       "Name = :Name");
    qUpdateUser.ParamByName("Value").SetAsString(Value);
    qUpdateUser.ParamByName("Name").SetAsString(Name);
    qUpdateUser.ExecSQL();
}

void TKorvanLoginForm::RememberBuiltInLogin() {
    // The remembered login is the built-in user's, in every settings row that keeps one, and
    // never holds a password in the clear.
    const std::string password = VexaSystemConfig->GetGlobalValue("SYSTEM.DEFAULTLOCALPASSWORD");
    VexaSystemConfig->SetLoginName("sa");
    VexaSystemConfig->SetLoginPassword(password);
    OverwriteLoginSetting("LOGINNAME", "sa");
    OverwriteLoginSetting("LOGINPASSWORD", protect::ProtectText(password, "LOGIN.LOGINPASSWORD"));
}

void TKorvanLoginForm::btn2Click() {
    // Without a main window there is no exit command to run, so the application ends without a
    // question.
    if (VexaMainForm)
        VexaMainForm->actSystemExitExecute();
    else
        TerminateApplication();
}

// ---- showing ----

void TKorvanLoginForm::showEvent(QShowEvent* Event) {
    TVexaLoginForm::showEvent(Event);
    // Back after a logout the box was emptied: it stands for the default password again.
    if (edtPassword->text().isEmpty())
        ShowPasswordPlaceholder();
    // The focus goes to the button because entering the password box would wipe the placeholder.
    btn1->setFocus();
    if (!Edition().SwapsDeliveredUpdater)
        return;
    // Once the window is on the screen: the swap may end the client.
    QTimer::singleShot(0, this, [this] { RunUIHandler([this] { SwapUpdater(); }, this); });
}

TUpdaterSwap TKorvanLoginForm::SwapUpdater() {
    // The parts are joined without a separator, so RootPath has to end in one.
    const std::string bin = VexaGlobals->RootPath + "bin/";
    // Tested before the key is loaded, so an ordinary showing neither reads the key nor logs
    // anything.
    if (!Exists(bin + DeliveredUpdaterName))
        return TUpdaterSwap::None;
    updatekit::TEd25519PublicKey key{};
    try {
        key = updatekit::LoadUpdatePublicKey(VexaGlobals->RootPath);
    } catch (const std::exception& e) {
        LogInfo(std::string("新版升级程序未替换：") + e.what());
        return TUpdaterSwap::Refused;
    }
    const TUpdaterSwap result =
        SwapDeliveredUpdater(bin, key, [this, &bin](const std::string& Program) {
            // The listener has to be down before the new process starts, and it comes back only
            // when the start fails and this client lives on.
            StopRestoreListener();
            if (OSCreateProcess(bin, std::vector<std::string>{Program}))
                return true;
            StartRestoreListener();
            return false;
        });
    if (result == TUpdaterSwap::Started) {
        // Events still waiting are handled before the application ends.
        ProcessMessages();
        TerminateApplication();
    }
    return result;
}

} // namespace vexa
