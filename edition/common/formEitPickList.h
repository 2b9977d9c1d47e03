// What the regional editor's two pick windows share: caption "请选择", a grid of rows with a
// check box and a name, "全选" over the grid's top left corner, and "确认" / "关闭" below.
#pragma once

#include "core/windows/formVexaTool.h"
#include "edition/common/unitEitListItems.h"

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexa {

class TEitPickListForm : public TVexaToolForm {
    Q_OBJECT
public:
    explicit TEitPickListForm(QWidget* Owner = nullptr);

    const TNamedStringList& ItemList() const { return items_; }
    bool Ticked(int Row) const;

    QTreeWidget* gridMain;
    QCheckBox* chkAll;
    QWidget* pnl2;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    // The row above the grid: "全选" on the left, a subclass's own boxes on the right.
    QHBoxLayout* TopBar;
    // One row per item with its name, ticked as given; the grid's signals stay quiet meanwhile.
    void FillRows(const std::vector<bool>& Ticks);
    // Sets a row's check box without running the tick handler.
    void ShowTick(int Row, bool Ticked);
    // Runs when the user ticks or unticks a row.
    virtual void RowTicked(int Row, bool Ticked) = 0;
    // Runs for "确认".
    virtual void Confirm() = 0;

    TNamedStringList items_;

private:
    bool filling_ = false;
};

} // namespace vexa
