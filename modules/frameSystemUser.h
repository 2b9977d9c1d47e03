// The profile page of the logged-in user: his own details in a property grid, saved on the
// online service first for a user registered there, and the password change dialog.
#pragma once

#include "core/windows/frameCustom.h"

class QPushButton;
class QTreeWidgetItem;

namespace vexa {

class TChangePasswordDialog;
class TVexaUserProfile;

namespace qtui {
class TPropertyGrid;
}

class TSystemUserFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TSystemUserFrame(QWidget* Owner = nullptr);

    void SetActive(bool Value) override;
    virtual void LoadProfile();
    virtual bool SaveProfile();
    virtual bool SaveUserInServer(TVexaUserProfile& Profile);

    void btnApplyClick();
    void btnResetClick();
    void btnChangePasswordClick();

    qtui::TPropertyGrid* cxvgUserProfile;
    QTreeWidgetItem* rowCompany;
    QTreeWidgetItem* rowTaxNO;
    QTreeWidgetItem* rowName;
    QTreeWidgetItem* rowEmail;
    QTreeWidgetItem* rowServiceNo;
    QTreeWidgetItem* rowMobile;
    QTreeWidgetItem* rowWorkPhone;
    QTreeWidgetItem* rowAddress;
    QPushButton* btnChangePassword;
    QPushButton* btnApply;
    QPushButton* btnReset;

    // The dialog, made on first use and kept.
    static TChangePasswordDialog* ChangePasswordDialog();

private:
    // Shows the validator's message; false.
    bool Refuse();
};

} // namespace vexa
