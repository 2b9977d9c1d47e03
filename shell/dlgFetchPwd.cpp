/*
 * Asks for an e-mail address or a mobile number and has VexaOnlineUserHelper request a new
 * password for it. The dialog closes with mrOk only after a reply with code "0"; an empty form or
 * any other reply shows a message and leaves it open for another try. One dialog object is reused,
 * so showEvent empties the boxes each time, while the last reply is kept in reply_.
 */
#include "shell/dlgFetchPwd.h"

#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "shell/unitShellUI.h"
#include "shell/unitVexaOnlineUser.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace vexa {

// Becomes null when the dialog is destroyed, which makes ShowFetchPwdDialog build it anew.
QPointer<TFetchPwdDialog> FetchPwdDialog;

namespace {
const char* const FetchPwdCaption = "取回密码";
}

TFetchPwdDialog::TFetchPwdDialog(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setWindowTitle(QString::fromUtf8(FetchPwdCaption));
    auto* form = new QFormLayout(DialogClient());
    form->setContentsMargins(16, 16, 12, 12);
    edtmobile = new QLineEdit(DialogClient());
    // Works together with the validator below: the box holds at most eleven digits, but fewer are
    // accepted as well, since the length is not checked later.
    edtmobile->setMaxLength(11);
    // Only the digits 0 to 9 (and deleting) reach the box.
    edtmobile->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtmobile));
    edtEmail = new QLineEdit(DialogClient());
    lblNote = new QLabel(
        QStringLiteral(
            "请输入您注册时填写的电子邮箱地址或手机号码，新的密码将发送到您的电子邮箱。"),
        DialogClient());
    lblNote->setWordWrap(true);
    form->addRow(QStringLiteral("电子邮箱地址"), edtEmail);
    form->addRow(QStringLiteral("手机号码"), edtmobile);
    form->addRow(lblNote);
    SetClientSize(460, 200);
}

void TFetchPwdDialog::showEvent(QShowEvent* Event) {
    // The dialog outlives its modal run, so the previous user's entries would otherwise still be
    // there.
    edtmobile->clear();
    edtEmail->clear();
    edtEmail->setFocus();
    TVexaCustomDialog::showEvent(Event);
}

void TFetchPwdDialog::btnOKClick() {
    const std::string mobile = qtui::TrimmedText(edtmobile);
    const std::string email = qtui::TrimmedText(edtEmail);
    // One of the two is enough. Only when both are missing is the request held back, and the focus
    // goes to the e-mail box.
    if (mobile.empty() && email.empty()) {
        ApplicationMessageBox("电子邮箱地址不能为空，请填写。", FetchPwdCaption, MB_ICONWARNING,
                              this);
        edtEmail->setFocus();
        return;
    }
    // Replaces and frees the previous reply, so a pointer taken from Reply() before this call is
    // no longer valid.
    reply_ = VexaOnlineUserHelper->FetchPassword(email, mobile);
    // The bean may be null when there was no reply. Anything but the exact code "0" counts as
    // failure.
    if (ReplyCodeOf(reply_.get()) != "0") {
        // The service's own text is preferred. Both the bean and its Service part can be absent,
        // so each is tested before the message is read, and a general text stands in.
        const std::string message = reply_ && reply_->Service && !reply_->Service->ReplyMsg.empty()
                                        ? reply_->Service->ReplyMsg
                                        : "取回密码失败！";
        ApplicationMessageBox(message, FetchPwdCaption, MB_ICONERROR, this);
        return;
    }
    ApplicationMessageBox("新的密码已经发送到您的电子邮箱，请注意查收邮件。", FetchPwdCaption,
                          MB_ICONINFORMATION, this);
    // Reached only on success. The earlier returns set no result, which keeps the dialog open.
    SetModalResult(mrOk);
}

// The owner passed on the first call is kept for as long as that dialog exists; later calls ignore
// the argument.
int ShowFetchPwdDialog(QWidget* Owner) {
    if (!FetchPwdDialog) {
        FetchPwdDialog = new TFetchPwdDialog;
        GiveToOwner(FetchPwdDialog, Owner);
    }
    return FetchPwdDialog->ShowModal();
}

} // namespace vexa
