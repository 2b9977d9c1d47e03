/*
 * Asks for the service password and hands it over in Password, which is set before the base class
 * closes the dialog. The input field keeps its text after either button, so a reused dialog needs
 * ClearPassword before it is shown again.
 */
#include "core/service/dlgVSCUGetPassword.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vexa {

TVSCUGetPasswordDialog::TVSCUGetPasswordDialog(QWidget* Owner) : TVexaCustomDialog(Owner) {
    setWindowTitle(QStringLiteral("服务密码"));
    lblPassword = new QLabel(QStringLiteral("请输入您的在线服务密码："), DialogClient());
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    edtPassword = new QLineEdit(DialogClient());
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMinimumWidth(217);
    auto* layout = new QVBoxLayout(DialogClient());
    layout->setContentsMargins(16, 14, 8, 12);
    layout->setSpacing(10);
    layout->addWidget(lblPassword);
    layout->addWidget(edtPassword);
    layout->addStretch();
    SetClientSize(346, 95);
}

void TVSCUGetPasswordDialog::btnOKClick() {
    const QString input = edtPassword->text();
    // Trimming serves only this test: " ab " is accepted and stored with its spaces.
    if (input.trimmed().isEmpty())
        return;
    Password = input.toStdString();
    TVexaCustomDialog::btnOKClick();
}

void TVSCUGetPasswordDialog::btnCancelClick() {
    // Drops a password accepted in an earlier showing, which the caller could otherwise take for
    // the current answer.
    Password.clear();
    TVexaCustomDialog::btnCancelClick();
}

void TVSCUGetPasswordDialog::ClearPassword() {
    Password.clear();
    edtPassword->clear();
}

} // namespace vexa
