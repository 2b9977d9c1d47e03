// A new local user (in single-user mode: the local user it replaces).
#pragma once

#include "core/windows/dlgVexaCustom.h"

#include <QPointer>

class QLabel;
class QLineEdit;

namespace vexa {

// Caption "新建用户".
class TNewUserDialog : public TVexaCustomDialog {
    Q_OBJECT
public:
    explicit TNewUserDialog(QWidget* Owner = nullptr);

    void btnOKClick() override;

    // The local user replaced in single-user mode (-1: none).
    int ReplaceUserID = -1;

    QLineEdit* edtUserName;
    QLineEdit* edtPassword1;
    QLineEdit* edtPassword2;
    QLineEdit* edtEmail;
    QLineEdit* edtName;
    QLabel* lblNote;

protected:
    void showEvent(QShowEvent* Event) override;
};

extern QPointer<TNewUserDialog> NewUserDialog;

} // namespace vexa
