// The finance-data import: a three-step window that offers to read the accounting program's
// data into the form's sheets.
#pragma once

#include "core/utils/unitVexaClasses.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vexa {

// "导入财务数据", single border, client 594 × 389. Made for one use by ShowImportFinanceData.
class TImportFinanceDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TImportFinanceDataForm(QWidget* Owner = nullptr);

    // Makes the window, fills it with the sheet captions, shows it modally and frees it.
    static void ShowImportFinanceData(const TStringList& Sheets);

    // One row (sheet, item, "0.00") for each sheet and each of the four finance items.
    void iniData(const TStringList& Sheets);
    // Shows the step's panel: 0 and 1 the choice and the data read, 2 the result with "完成";
    // 3 closes the window.
    void SetStep(int Step);
    int Step() const { return step_; }
    // "搜索本机安装了那种财务软件": no finance program is ever found.
    void SearchFinancePrograms();

    QLabel* Picture;
    QWidget* Pn1;
    QWidget* Pn2;
    QWidget* Pn3;
    QTreeWidget* tvPrograms; // the finance programs, by level
    QTreeWidget* lvData;     // "报表", "数据项", "财务数据"
    QPushButton* BtnPrior;   // "上一步"
    QPushButton* BtnNext;    // "下一步", "完成" on the last step
    QPushButton* BtnCancel;  // "取消"

private:
    int step_ = 0;
};

} // namespace vexa
