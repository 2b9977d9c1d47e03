// The regional account manager's window: the property grid of one taxpayer account (its basic
// information and collection-management properties) over the account manager's rows, the Save
// and Close buttons, and, hidden, the online download and the import and export of the
// account's initial data. The rules and the save are the account manager's own; the window
// shows its rows and hands it every edit.
#pragma once

#include "core/windows/formVexaCustom.h"
#include "edition/common/unitAccountManagerKVN.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace vexa {

namespace qtui {
class TPropertyGrid;
}

class TAccountManagerKVNForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TAccountManagerKVNForm(QWidget* Owner = nullptr);

    // The account manager: AccountID and IsNewAccount are set through it before each showing.
    TAccountManagerKVN Logic;

    // Rebuilds the grid from the database for the account and applies the rules.
    void FormShow();
    // "保存": the checks and the save.
    void btnOKClick();
    // A value the user entered in a grid row.
    void OnVerticalGridEditValueChanged(QTreeWidgetItem* Row);
    // "导入文件" with the chosen file.
    void ImportFile(const std::string& FileName);
    // "导入旧版本企业所得税年度申报初始化数据": the import window, then its files as accounts.
    void N1Click();
    // "导出文件" to the chosen path.
    void ExportFile(const std::string& FileName);
    // The window of the import from the previous product; true and its folder after OK.
    virtual bool RunImportWindow(std::string& Folder);

    QLabel* cxLabel3;
    QGroupBox* gbProps;
    qtui::TPropertyGrid* vgProps;
    QLabel* cxLabel1;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QGroupBox* cxGroupBox1;
    QLineEdit* edtWbSite;
    QLineEdit* edtLgName;
    QLineEdit* edtPsw;
    QPushButton* btnGetByInterNet;
    QPushButton* btnImport;
    QPushButton* cxButton1;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // The grid shows the rows as the account manager holds them.
    void ShowRows();
    void SyncRow(QTreeWidgetItem* Item, const TAccountPropRow& Row);
    void SyncRows();
    void ShowLoginBoxes();
    bool syncing_ = false;
};

// The account manager of the workspace, made on first use.
extern TAccountManagerKVNForm* AccountManagerKVNForm;

} // namespace vexa
