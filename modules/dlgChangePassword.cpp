/*
 * Asks for the current password and a new one typed twice, then changes the user's password on the
 * server, where the account is registered there, and locally. The constructor builds three masked
 * boxes, and showing the dialog empties them. The OK handler runs its checks first, then the
 * server change, then the local one, because a later refusal can still be undone on the server by
 * a second call. Server calls go through a callback in the shared frames host.
 */
#include "modules/dlgChangePassword.h"

#include "core/database/dmUser.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitSystemFramesHost.h"
#include "core/windows/unitVexaCommon.h"
#include "modules/unitSystemPageLayout.h"
#include "platform/qtui/QtText.h"

#include <QFormLayout>
#include <QLineEdit>

namespace vexa {

namespace {
const char* const Caption = "修改密码";

} // namespace

TChangePasswordDialog::TChangePasswordDialog(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setWindowTitle("修改用户密码");
    auto* form = new QFormLayout(DialogClient());
    form->setContentsMargins(16, 24, 16, 16);
    form->setVerticalSpacing(14);
    // Each tuple carries the address of a member pointer, so the loop stores the new box in the
    // dialog's own field, which FormShow and btnOKClick later use.
    for (auto [box, name, caption] :
         {std::tuple{&edtOldPassword, "edtOldPassword", "输入当前用户密码"},
          std::tuple{&edtPassword1, "edtPassword1", "输入新的密码"},
          std::tuple{&edtPassword2, "edtPassword2", "再输入一次新密码"}}) {
        *box = new QLineEdit(DialogClient());
        (*box)->setObjectName(name);
        (*box)->setEchoMode(QLineEdit::Password);
        form->addRow(caption, *box);
    }
}

// Clearing on show, not just on construction, keeps a reused dialog from presenting passwords
// typed earlier.
void TChangePasswordDialog::showEvent(QShowEvent* Event) {
    TVexaCustomDialog::showEvent(Event);
    FormShow();
}

void TChangePasswordDialog::FormShow() {
    edtOldPassword->clear();
    edtPassword1->clear();
    edtPassword2->clear();
}

// Gate between the server change and the local one: false makes btnOKClick skip the local change.
// This body accepts every change.
bool TChangePasswordDialog::DoBeforeChangePassword(const std::string&, const std::string&,
                                                   const std::string&) {
    return true;
}

void TChangePasswordDialog::btnOKClick() {
    // An empty box stands for the edition's default local password.
    const std::string fallback = VexaSystemConfig->GetGlobalValue("SYSTEM.DEFAULTLOCALPASSWORD");
    const auto entered = [&](const QLineEdit* Box) {
        const std::string text = qtui::TrimmedText(Box);
        return text.empty() ? fallback : text;
    };
    const std::string oldPassword = entered(edtOldPassword);
    const std::string new1 = entered(edtPassword1);
    const std::string new2 = entered(edtPassword2);
    const int user = VexaGlobals->CurrentUserID;
    // The profile may be null; the login name is then empty and online is false, so only the local
    // password changes.
    const TVexaUserProfile* profile = VexaUserHelper->GetCurrentUserProfile();
    const std::string loginName = profile ? profile->userName : std::string();
    const bool online = profile != nullptr && profile->RegInServ;

    // The early returns leave the modal result unset, so the user can correct the box that
    // receives focus.
    if (!VexaUserHelper->CheckPassword(user, oldPassword)) {
        PageBox(Caption, VexaUserHelper->ErrorMessage, MB_OK | MB_ICONERROR, this);
        edtOldPassword->setFocus();
        return;
    }
    if (!VexaUserHelper->PasswordValid(new1, new2)) {
        PageBox(Caption, VexaUserHelper->ErrorMessage, MB_OK | MB_ICONERROR, this);
        edtPassword1->setFocus();
        return;
    }
    try {
        // The server goes first, so its refusal leaves the local password untouched. It receives
        // encrypted values, while ChangePassword below takes the plain text.
        if (online && !ModifyUserPwdInServer(loginName, TUserDM::EncryptPassword(oldPassword),
                                             TUserDM::EncryptPassword(new1))) {
            edtPassword1->setFocus();
            return;
        }
        if (DoBeforeChangePassword(loginName, oldPassword, new2)) {
            VexaUserHelper->ChangePassword(user, new1, false);
            PageBox(Caption, "密码修改成功，请小心保管新密码！", MB_OK | MB_ICONINFORMATION, this);
            if (VexaSystemConfig->RemenberPassword()) {
                VexaSystemConfig->SetRemenberPassword(true);
                VexaSystemConfig->SetLoginPassword(new1);
                if (SystemFramesHost().SetLoginPasswordBox)
                    SystemFramesHost().SetLoginPasswordBox(new1);
            }
        } else if (online) {
            // Undoes the server change by swapping the passwords: if the first call sent A then B,
            // this one sends B then A.
            ModifyUserPwdInServer(loginName, TUserDM::EncryptPassword(new1),
                                  TUserDM::EncryptPassword(oldPassword));
        }
    } catch (const std::exception&) {
        PageBox(Caption, "密码修改失败！", MB_OK | MB_ICONERROR, this);
    }
    SetModalResult(mrOk);
}

bool TChangePasswordDialog::ModifyUserPwdInServer(const std::string& LoginName,
                                                  const std::string& EncryptedOld,
                                                  const std::string& EncryptedNew) {
    const TSystemFramesHost& host = SystemFramesHost();
    std::unique_ptr<TVexaCommonXmlBean> reply;
    // The callback is optional; without it the reply stays null, so both reply helpers below must
    // accept null.
    if (host.ModifyPassword)
        reply = host.ModifyPassword(LoginName, EncryptedOld, EncryptedNew);
    if (ReplySucceeded(reply.get()))
        return true;
    PageBox("修改用户密码出错", ReplyMessage(reply.get(), "修改用户密码出错!"),
            MB_OK | MB_ICONERROR, this);
    edtPassword1->setFocus();
    return false;
}

} // namespace vexa
