// The password change of the logged-in user: checked against the old password, changed on
// the online service first for a user registered there, then locally.
#pragma once

#include "core/windows/dlgVexaCustom.h"

#include <string>

class QLineEdit;

namespace vexa {

class TChangePasswordDialog : public TVexaCustomDialog {
    Q_OBJECT
public:
    explicit TChangePasswordDialog(QWidget* Owner = nullptr);

    void FormShow();
    void btnOKClick() override;
    // A hook for subclasses: false keeps the local password (and puts the service's back).
    virtual bool DoBeforeChangePassword(const std::string& LoginName,
                                        const std::string& OldPassword,
                                        const std::string& NewPassword);
    bool ModifyUserPwdInServer(const std::string& LoginName, const std::string& EncryptedOld,
                               const std::string& EncryptedNew);

    QLineEdit* edtOldPassword;
    QLineEdit* edtPassword1;
    QLineEdit* edtPassword2;

protected:
    void showEvent(QShowEvent* Event) override;
};

} // namespace vexa
