// The prompt for the online-service password.
#pragma once

#include "core/windows/dlgVexaCustom.h"

#include <string>

class QLabel;
class QLineEdit;

namespace vexa {

// Caption "服务密码", client 346 × 95.
class TVSCUGetPasswordDialog : public TVexaCustomDialog {
    Q_OBJECT
public:
    explicit TVSCUGetPasswordDialog(QWidget* Owner = nullptr);

    // Nothing while the input is empty or blank; else Password := the input as typed, and the
    // dialog closes with mrOk.
    void btnOKClick() override;
    // Password := "", and the dialog closes with mrCancel.
    void btnCancelClick() override;
    // Empties the input and Password, so that a prompt never offers the previous password.
    void ClearPassword();

    std::string Password;
    QLabel* lblPassword;
    QLineEdit* edtPassword;
};

} // namespace vexa
