// The window of the account and form backup: a tree of the user's accounts and their forms (or
// of what a backup file holds) to tick, and the commands that write the ticked ones into a
// backup file or restore them from one. The work itself is TTaxBackup's.
#pragma once

#include "core/windows/formVexaCustom.h"
#include "workspace/unitTaxBackup.h"

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexa {

class TTaxBackupForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TTaxBackupForm(QWidget* Owner = nullptr);

    // Makes the window, prepares it for the mode (0 backup, 1 restore) and shows it modally
    // when that succeeded.
    static void ShowFormTaxBackup(int Mode);

    // Backup: the tree of the user's accounts and forms, only the backup command. Restore: asks
    // for a backup file and shows what it holds, only the restore command; false when no file
    // was chosen or it could not be read (the window is then not shown).
    bool IniForm(int Mode);
    // Asks for another backup file and shows what it holds.
    void BtnOpenClick();
    void BtnBackupClick();
    void BtnRestoreClick();
    // Ticks or unticks every node.
    void SelectAll(bool Ticked);
    // A node's tick changed: an account's goes to its forms, a form's ticks its account.
    void CTDataStateChange(QTreeWidgetItem* Node);
    // Shows the file's accounts and forms; false after the message when it cannot be read.
    bool LoadDataFromFile(const std::string& File);
    void LoadDataFromDB();

    // The file dialogs (tests answer them): the chosen path, "" when cancelled.
    std::function<std::string()> AskOpenFile;
    std::function<std::string(const std::string& Proposed)> AskSaveFile;

    TTaxBackup Backup;

    QLabel* LbInfo;
    QTreeWidget* CTData;
    QRadioButton* rbSelectAll;
    QRadioButton* rbClearAll;
    QPushButton* BtnBackup;
    QPushButton* BtnRestore;
    QPushButton* BtnOpen;
    QPushButton* btnClose;

private:
    void ShowTree();
    void ShowTicks();

    bool showingTicks_ = false;
};

} // namespace vexa
