// The find dialog of the edit window: finds the next cell, or all cells, whose value holds (or
// is) the text, on the shown sheet or on every sheet, and goes to a found cell.
#pragma once

#include "core/windows/dlgVexaCustom.h"

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexa {

// What the dialog needs of the edit window it searches in, which implements it.
class TFormFindTarget {
public:
    virtual ~TFormFindTarget() = default;
    // Moves to the next match (from the first sheet's first cell with FromStart); false when
    // there is none.
    virtual bool FindNextCell(const std::string& Text, bool AllSheets, bool OnlyUnlocked,
                              bool WholeCell, bool CaseFold, bool FromStart) = 0;
    // Lists every match in ResultList: caption the sheet, then the cell and its value, the
    // sheet's position as the row's data; false when there is none.
    virtual bool FindAllCell(const std::string& Text, bool AllSheets, bool OnlyUnlocked,
                             bool WholeCell, bool CaseFold, QTreeWidget& ResultList) = 0;
    // Shows the sheet at Position and makes the cell (an A1 text) active.
    virtual void GotoCell(int Position, const std::string& CellText) = 0;
};

// "查找", stays on top, client 338 × 136 (380 high with the result list). One shared dialog,
// shown without blocking.
class TFormFindDialog : public TVexaCustomDialog {
    Q_OBJECT
public:
    static constexpr int CollapsedHeight = 170;
    static constexpr int ExpandedHeight = 380;

    explicit TFormFindDialog(QWidget* Owner = nullptr);

    // "查找下一个(&F)": the next match; later searches continue from a found cell.
    void btnOKClick() override;
    // "关闭".
    void btnCancelClick() override;
    // "查找全部(&I)": every match into the result list, shown when it has any.
    void BtnAllClick();
    // A click on a result: goes to its cell.
    void lvResultClick(QTreeWidgetItem* Row);

    TFormFindTarget* EditForm = nullptr; // set before showing; not owned

    QLineEdit* edtKeyWord;
    QCheckBox* cxCheckBox1;          // "区分大小写"
    QCheckBox* cxCheckBox2;          // "单元格匹配"
    QCheckBox* ckbOnlyCurrentForm;   // "只查找当前报表"
    QCheckBox* ckbOnlyEditableCells; // "只查找可输入的单元格"
    QPushButton* BtnAll;
    QTreeWidget* lvResult;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void NotFound();
    void ShowResults(bool Visible);

    bool fromStart_ = true;
};

// The shared dialog, made by the edit window's find command; null before.
extern TFormFindDialog* FormFindDialog;

} // namespace vexa
