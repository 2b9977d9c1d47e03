// The account manager: the logged-in user's taxpayer accounts as cards; one account's bureau
// login, user type and properties; the download of an account's data from the bureau's
// taxpayer-account service; saving, creating and deleting accounts.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <QPointer>

#include <memory>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;

namespace vexa {

class TAccountPropFrame;
class TVexaXMLBeanServiceInvoker;
namespace qtui {
class TDataSetModel;
}

// What the password box shows for a stored password.
inline constexpr const char* PasswordPlaceholder = "JATUOBQDHJROR";

class TAccountManagerForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TAccountManagerForm(QWidget* Owner = nullptr);
    ~TAccountManagerForm() override;

    int AccountID = -1;           // the account shown; -1 none
    std::string StoredPassword;   // the stored form of the shown account's password
    bool AccountsChanged = false; // an account was added, deleted or downloaded this showing
    TAccountPropFrame* AccountPropFrame = nullptr;
    std::unique_ptr<TVexaXMLBeanServiceInvoker> Invoker; // of the last online query

    bool IsNewAccount() const { return isNewAccount_; }
    void SetIsNewAccount(bool Value) { isNewAccount_ = Value; }

    // ---- virtual operations ----
    // The login name and password boxes must not be empty (warning, focus on the box).
    virtual bool ValidateLoginInfo();
    // Sends the account download request of the login in the boxes; false when it could not
    // be sent.
    virtual bool GetAccountInfo();

    // ---- operations and handlers ----
    // Each showing: the user's accounts, the first one shown (or a new one when there is none).
    void FormShow();
    void SetComponentState(bool Editable);
    // Shows the account AccountID (or empty boxes and the default properties for a new one).
    void LoadData();
    // The card of that row was chosen.
    void CardChosen(int Row);
    void btnNewClick();
    void btnDeleteClick();
    void btnSaveClick();
    // Saves the account and its properties in one transaction; false (after the message) when
    // nothing was saved.
    bool SaveData();
    void btnResetClick();
    void btnCloseClick();
    void btnQueryClick();
    // The online query's completion: imports the downloaded account.
    void ThreadComplete();
    // The stored form of what the password box holds: "" for an empty box, StoredPassword
    // while the box shows the stored password untouched, else the typed password's stored form
    // (and the box shows the placeholder for it from then on).
    std::string GetEncryptPassword();
    // The user type chosen: "1" or "2".
    std::string ChosenUserType() const;
    int CardCount() const;
    // The ID of the focused card; -1 without cards.
    int FocusedCardID() const;

    QLabel* lblAccounts;
    QListView* gridAccountDBCardView;
    qtui::TDataSetModel* gridAccountModel;
    QPushButton* btnNew;
    QPushButton* btnDelete;
    QPushButton* btnSave;
    QPushButton* btnReset;
    QPushButton* btnQuery;
    QPushButton* btnClose;
    QLineEdit* edtTPLN;
    QLineEdit* edtTPPWD;
    QLineEdit* edtTPID;
    QLineEdit* edtFullName;
    QGroupBox* rgUserType;
    QRadioButton* rbNormalUser;
    QRadioButton* rbPersonalTaxUser;
    QLabel* lblProps;
    QWidget* pnlAccountProp;
    QLabel* lblQueryNote;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ShowPasswordPlaceholder();
    void ShowCards();
    bool Check(bool Failed, const char* Message, QLineEdit* Box);

    bool isNewAccount_ = false;
    bool passwordEdited_ = false;
    bool showingCards_ = false;
};

// The account manager of the main window and the switch dialog, made on first use.
extern QPointer<TAccountManagerForm> AccountManagerForm;

} // namespace vexa
