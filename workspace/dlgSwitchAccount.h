// The switch of the current taxpayer account: after login or on demand the user picks one of
// his accounts (only one whose login name fits his signing certificate, when certificates are
// checked at login); a user with one account is switched to it without the dialog.
#pragma once

#include "core/windows/dlgVexaCustom.h"

#include <QPointer>

#include <string>

class QComboBox;

namespace vexa {

class TAccountManagerForm;
namespace qtui {
class TDataSetModel;
}

class TSwitchAccountDialog : public TVexaCustomDialog {
    Q_OBJECT
public:
    explicit TSwitchAccountDialog(QWidget* Owner = nullptr);

    int AccountID = -1; // the account chosen

    // The dialog's and the process's current account.
    void SetCurrentAccount(int ID);
    // An account is chosen (and, with SYSTEM.CHECKCAONLOGIN, the certificate fits its login).
    bool CanEnter();
    void btnOKClick() override;
    // Makes the user pick his current account: an offer to create one when he has none, no
    // dialog with fewer than two (or with SYSTEM.SINGLEACCOUNT). True when an account is current
    // afterwards.
    bool SwitchAccount();
    // The one-account step: the first account, or with SYSTEM.CHECKCAONLOGIN the first whose
    // login fits the certificate the user picks.
    bool GetSignerForSingleAccount();
    // Makes the first of the user's accounts whose login name fits the certificate current.
    bool CALinkAccount();
    // The account manager, made on first use.
    void btnAccountManageClick();
    // Lists the user's accounts with the current one (else the first) chosen; their number.
    int LoadAccounts();
    // The ID of the chosen account; -1 when none.
    int ChosenAccountID() const;
    // The login name of the chosen account.
    std::string ChosenLoginName() const;

    QComboBox* lstAccount;
    qtui::TDataSetModel* lstAccountModel;
    QPushButton* btnAccountManage;

private:
    void ChoiceChanged();
    TAccountManagerForm* Manager();

    QPointer<TAccountManagerForm> manager_;
};

// The switch dialog of the main and login windows, made on first use.
extern QPointer<TSwitchAccountDialog> SwitchAccountDialog;

} // namespace vexa
