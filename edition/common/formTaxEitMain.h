// The regional workspace: the window in which the user picks a taxpayer account from cards,
// sees its income-tax forms grouped by type, creates, opens and deletes forms and accounts, and
// backs up and restores all accounts with their forms. Embedded in its module page it opens
// each account's editor as one page of the main window and keeps track of those pages.
#pragma once

#include "core/windows/formVexaCustom.h"
#include "platform/rtl/DateTime.h"

#include <QPointer>

#include <map>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexa {

class TEitFormEditForm;
class TEitFormEditFrame;

// The companion declaration files of a form type kept in the account's data folder: their name
// masks (taxpayer ID, period begin, period end); none for other types.
std::vector<std::string> CompanionFileMasks(const std::string& FormTypeName);

// The files that go with a form when it is deleted, in the order they are removed: the data file
// D, D.xml and predata_D.xml, the companion files of its type for its period and the account's
// taxpayer ID (only those that exist), then the folder named D inside the account's folder.
// Empty for a form without a data file of its own. The earlier build removes only D and the
// companion files, these also for a form without a data file.
std::vector<std::string> FormFilesToDelete(int AccountID, int FormID);

class TTaxEitMainForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TTaxEitMainForm(QWidget* Owner = nullptr);
    ~TTaxEitMainForm() override;

    // True when the window stands alone, false when its module page embeds it.
    bool Standalone = true;
    // The open editor page of each account (embedded only).
    std::map<int, QPointer<TEitFormEditFrame>> EditFrames;

    // ---- commands ----
    void FormShow();
    void SetComponentState();
    void FilterAccountID(const std::string& Text);
    // The focused card became the current account.
    void AccountChanged();
    void GotoAccountRow(int AccountID);
    void actNewAccountExecute();
    void actModifyAccountExecute();
    void actDelAccountExecute();
    void DoAdd();
    void DoEdit();
    void DoDelete();
    void actDataBackupExecute();
    void actDataRestoreExecute();
    bool FormCloseQuery() override;

    // The editor page of the account; nullptr when none (always when standalone).
    TEitFormEditForm* FindEditForm(int AccountID) const;
    // Opens the form in the account's editor page, making the page when there is none.
    void ActiveFormEditFrame(int AccountID, int FormID, bool IsNew);
    // A free-standing editor for the standalone window.
    TEitFormEditForm* FindOrCreateTabSheet(int AccountID, int FormID);
    void OnEitFormEditFrameClose(TEitFormEditFrame* Frame);

    // The ID of the focused form row; -1 on a group row or without rows.
    int FocusedFormID() const;
    // The ID of the focused account card; -1 without one.
    int FocusedAccountID() const;
    // Reads the accounts and the forms of the current account again.
    void RefreshAccounts();
    void RefreshForms();

    // The file dialogs of the backup and the restore; "" when cancelled.
    virtual std::string ChooseBackupFile();
    virtual std::string ChooseRestoreFile();
    // The tax workspace's backup window in that mode (0 backup, 1 restore).
    virtual void RunBackupWindow(int Mode);
    // Runs the account manager for an account (-1: a new one).
    virtual void RunAccountManager(int AccountID, bool IsNew);
    // Runs the new-form wizard; true when it created a form (the wizard's FormID).
    virtual bool RunWizard(int& FormID);

    QToolBar* dxbarMain;
    QAction* actNewAccount;
    QAction* actModifyAccount;
    QAction* actDelAccount;
    QAction* actNewForm;
    QAction* actEditForm;
    QAction* actDeleteForm;
    QAction* actDataBackup;
    QAction* actDataRestore;
    QAction* actQyBB;
    QAction* btnHelp;
    QLineEdit* editFilterAccount;
    QAction* clearFilter;
    QListWidget* gridAccount;
    QLabel* lblNoAccount;
    QTreeWidget* gridMain;
    QLabel* lblNoForm;
    QSplitter* cxSplitter1;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void CreateControls();
    void ShowAccounts();
    int Ask(const std::string& Text, const std::string& Caption, std::uint16_t Flags);
    bool refreshing_ = false;
};

// The workspace window of the process.
extern QPointer<TTaxEitMainForm> TaxEitMainForm;

} // namespace vexa
