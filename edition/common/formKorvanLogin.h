// The regional edition's login window: a local login as the built-in local user "sa" only, where
// the user types at most a password and an untouched password box means the default local
// password (SYSTEM.DEFAULTLOCALPASSWORD). When it is shown it also puts a newer updater
// program that an update delivered in bin/ in place of the current one, ends the client and
// starts that updater, which installs the pending packages and starts the client again.
#pragma once

#include "platform/dataset/DataSet.h"
#include "platform/updatekit/Ed25519.h"
#include "shell/formLogin.h"

#include <QPointer>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace vexa {

// The updater an update delivers in bin/ under another name (with its signature file
// "vexa_updater2.sig" beside it), the updater program it replaces, and the copy of the
// current one kept while the new one is started.
inline constexpr const char* DeliveredUpdaterName = "vexa_updater2";
inline constexpr const char* UpdaterProgramName = "vexa_updater";
inline constexpr const char* UpdaterBackupName = "vexa_updater_Bak";

// What the swap of a delivered updater came to.
enum class TUpdaterSwap {
    None,    // nothing delivered
    Refused, // delivered without a valid signature: nothing changed
    Failed,  // it could not take the updater's place or not be started: the previous one is back
    Started  // the new updater is in place and runs
};

// Puts BinDir's delivered updater in the updater program's place and starts it through Start
// (which gets the program's absolute path and says whether it started). The delivered file
// must carry the update key's signature over its name, length and digest, as every update
// package does; it replaces the program in one rename. When Start fails, the delivered file
// and the previous program go back where they were, so that the swap is tried again at the
// next showing. A copy of the previous program left by an interrupted earlier swap is
// dropped first.
TUpdaterSwap SwapDeliveredUpdater(const std::string& BinDir,
                                  const updatekit::TEd25519PublicKey& Key,
                                  const std::function<bool(const std::string& Program)>& Start);

class TKorvanLoginForm : public TVexaLoginForm {
    Q_OBJECT
public:
    explicit TKorvanLoginForm(QWidget* Owner = nullptr);
    ~TKorvanLoginForm() override;

    // What the password box shows while it holds no password of the user's.
    static constexpr const char* PasswordPlaceholder = "默认密码为空";

    // The login as "sa" with the password of the box (the placeholder stands for the default
    // local password). Only a successful login writes the remembered login ("sa" and the
    // default password, protected) into the settings.
    void btnLogInClick() override;
    // "取消": the main window's exit command, which asks before it ends the application.
    void btn2Click();
    // The placeholder of the password box: entering empties it, the first edit masks the
    // characters in the normal colour, leaving it empty brings the placeholder back.
    void edtPasswordEnter();
    void edtPasswordEditing();
    void edtPasswordExit();
    // The password the login uses.
    std::string LoginPassword() const;
    // The swap of a delivered updater (see SwapDeliveredUpdater): when the new updater runs,
    // the client ends. The login window stops answering restore requests while the updater
    // starts, so that the updater does not hand over to this client and end.
    virtual TUpdaterSwap SwapUpdater();

    QPushButton* btn1; // "确定"
    QPushButton* btn2; // "取消"
    QLabel* Label1;
    QLabel* cxImage1;
    dataset::TQuery qUpdateUser;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateKorvanControls();
    void ShowPasswordPlaceholder();
    // LOGIN.<Name> := Value in the global row and in every user's row.
    void OverwriteLoginSetting(const char* Name, const std::string& Value);
    void RememberBuiltInLogin();

    bool masked_ = false;
};

// The login window of the regional edition; nullptr before the host made it.
extern QPointer<TKorvanLoginForm> KorvanLoginForm;

} // namespace vexa
