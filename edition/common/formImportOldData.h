// The window of the import from the previous product: the user points it at that program's
// installation folder, ticks the taxpayers of its database and imports them; the files it
// writes wait in a private folder (INIT_OUTFILESPATH) for the account manager, which opens
// this window and imports them as accounts when it closes with OK.
#pragma once

#include "core/windows/formVexaCustom.h"
#include "edition/common/unitImportOldData.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vexa {

class TimportOldDataform : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TimportOldDataform(QWidget* Owner = nullptr);

    // The import without its window: the path, the taxpayer list and its checks.
    TImportOldData Logic;

    // On show: the taxpayers of the folder in the path box, when it holds the database.
    void FormShow();
    // "选择安装目录": a folder chosen in the folder dialog is listed.
    void seldbFileClick();
    // "导入数据": the ticked taxpayers are checked and written; the window closes with OK.
    void btnImportClick();
    // The folder dialog; "" when cancelled.
    virtual std::string ChooseFolder(const std::string& StartFolder);

    QLabel* Label1;
    QLineEdit* edtPath;
    QPushButton* seldbFile;
    QPushButton* btnImport;
    QPushButton* btnClose;
    QTreeWidget* lv;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // The list shows the logic's taxpayers and ticks, and the other way round.
    void ShowItems();
    void TakeTicks();
};

} // namespace vexa
