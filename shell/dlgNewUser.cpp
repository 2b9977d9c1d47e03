/*
 * Collects the data of a new local user, has VexaUserHelper check each field, and then either
 * creates the user or overwrites an existing one. Overwriting needs both single-user mode and a
 * positive ReplaceUserID, which the caller sets before showing the dialog. On success the present
 * session is logged out, so that the new user signs in through the login window. The first failed
 * check shows its message and leaves the dialog open with nothing stored.
 */
#include "shell/dlgNewUser.h"

#include "core/domain/unitVexaUser.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitVexaCommon.h"
#include "shell/formLogin.h"
#include "shell/unitShellUI.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace vexa {

// Not created in this unit: whoever shows the dialog assigns it. It turns null when the dialog is
// destroyed.
QPointer<TNewUserDialog> NewUserDialog;

namespace {
const char* const CheckCaption = "设置密码";
}

TNewUserDialog::TNewUserDialog(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setWindowTitle(QStringLiteral("新建用户"));
    auto* form = new QFormLayout(DialogClient());
    form->setContentsMargins(16, 16, 12, 12);
    edtUserName = new QLineEdit(DialogClient());
    edtPassword1 = new QLineEdit(DialogClient());
    edtPassword1->setEchoMode(QLineEdit::Password);
    edtPassword2 = new QLineEdit(DialogClient());
    edtPassword2->setEchoMode(QLineEdit::Password);
    edtEmail = new QLineEdit(DialogClient());
    edtName = new QLineEdit(DialogClient());
    lblNote =
        new QLabel(QStringLiteral("用户名由不超过10个英文字符或数字组成；新用户创建后需重新登录。"),
                   DialogClient());
    lblNote->setWordWrap(true);
    form->addRow(QStringLiteral("输入用户名"), edtUserName);
    form->addRow(QStringLiteral("输入用户密码"), edtPassword1);
    form->addRow(QStringLiteral("重复一次密码"), edtPassword2);
    form->addRow(QStringLiteral("电子邮件地址"), edtEmail);
    form->addRow(QStringLiteral("姓名"), edtName);
    form->addRow(lblNote);
    SetClientSize(460, 250);
}

// Empties every box, passwords included, before the dialog appears again. ReplaceUserID is not
// reset here, so a caller that reuses the dialog must set it for each showing.
void TNewUserDialog::showEvent(QShowEvent* Event) {
    for (QLineEdit* edit : {edtUserName, edtPassword1, edtPassword2, edtEmail, edtName})
        edit->clear();
    TVexaCustomDialog::showEvent(Event);
}

void TNewUserDialog::btnOKClick() {
    // The texts are taken as typed, without trimming, so blanks at either end reach the checks and
    // the stored user.
    const std::string user = edtUserName->text().toStdString();
    const std::string password = edtPassword1->text().toStdString();
    const std::string name = edtName->text().toStdString();
    const std::string email = edtEmail->text().toStdString();
    // Shows the text the helper left in ErrorMessage, so it has to run straight after the failed
    // check, before another helper call can replace that text. It returns nothing, which allows
    // the short form "return fail(...)" below.
    auto fail = [this](QLineEdit* edit) {
        ApplicationMessageBox(VexaUserHelper->ErrorMessage, CheckCaption, MB_ICONERROR, this);
        edit->setFocus();
    };
    if (!VexaUserHelper->UserNameValid(user))
        return fail(edtUserName);
    // Compares the two entries as well as checking the password. Focus returns to the first box in
    // either case.
    if (!VexaUserHelper->PasswordValid(password, edtPassword2->text().toStdString()))
        return fail(edtPassword1);
    if (!VexaUserHelper->NameValid(name))
        return fail(edtName);
    if (!VexaUserHelper->EmailValid(email))
        return fail(edtEmail);
    // Both conditions are needed: with ReplaceUserID at -1 or 0, or with several users allowed, a
    // new user is created and existing ones are left alone.
    if (VexaSystemConfig->SingleUser() && ReplaceUserID > 0) {
        // Overwrites the record under its old ID. What belongs to that ID therefore passes to the
        // new user unless the next step deletes it.
        VexaUserHelper->UpdateUserSAM(ReplaceUserID, user, password, name, email);
        // Accounts and forms that users share stay with the replaced user's successor.
        if (VexaSystemConfig->GetGlobalValue("SYSTEM.ISUSERSHARERELATEDDATA") != "1")
            VexaUserHelper->DeleteUserRelatedInfo(ReplaceUserID, true);
    } else {
        VexaUserHelper->CreateUser(user, password, name, email);
    }
    ApplicationMessageBox("新用户创建成功，现在您可以用该用户登录系统。", "新建用户", MB_OK, this);
    // The login form may be gone, hence the test. LogOut does nothing when nobody is logged in.
    if (VexaLoginForm)
        VexaLoginForm->LogOut();
    SetModalResult(mrOk);
}

} // namespace vexa
