// The list page base: a title bar, the buttons "新建表单", "编辑表单" and "删除表单", a query bar
// (hidden until a subclass shows it) and a grid bound to a data set.
#pragma once

#include "core/windows/frameCustom.h"

class QLabel;
class QPushButton;
class QTableView;
class QToolButton;

namespace vexa {

namespace dataset {
class TDataSet;
}
namespace qtui {
class TDataSetModel;
}

class TVexaCustomListFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TVexaCustomListFrame(QWidget* Owner = nullptr);

    // Reopens the data set behind the grid (closing it first when open), then ShowRows.
    void DoRefresh() override;
    // Shows the rows of the data set as it is open now, with its current row selected, and
    // the title bar only while UI.MULTIPLEMODULETAB is off.
    void ShowRows();

    // The three list buttons call these; they call DoAdd, DoEdit and DoDelete.
    void ListAdd();
    void ListEdit();
    void ListDelete();

    // Empty in the base.
    virtual void DoAdd();
    virtual void DoEdit();
    virtual void DoDelete();

    QWidget* pnlTitle;
    QLabel* lblListTitle;
    QWidget* pnlButton;
    QToolButton* sbtnAddItem;
    QToolButton* sbtnEditItem;
    QToolButton* sbtnDeleteItem;
    QWidget* pnlTop;
    QPushButton* btnQuery;
    QTableView* gridMain;
    // The grid's binding to its data set; subclasses give it the data set and the columns.
    qtui::TDataSetModel* gridMainDBTableViewDefault;
};

} // namespace vexa
