/*
 * Lays out a dialog of tickable rows and routes its events to the two hooks a subclass fills in. A
 * tick by the user arrives as itemChanged, passes the filling_ check and ends in RowTicked with
 * the row's index, while "确认" ends in Confirm. Ticks set by code go through FillRows or ShowTick,
 * which raise filling_ so that the same signal is dropped. Grid rows and items_ share their
 * numbering, so a subclass that changes items_ has to call FillRows again.
 */
#include "edition/common/formEitPickList.h"

#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vexa {

TEitPickListForm::TEitPickListForm(QWidget* Owner) : TVexaToolForm(Owner) {
    setWindowTitle(QStringLiteral("请选择"));
    setSizeGripEnabled(true);
    gridMain = new QTreeWidget(this);
    gridMain->setObjectName(QStringLiteral("gridMain"));
    gridMain->setRootIsDecorated(false);
    gridMain->setWordWrap(true);
    gridMain->header()->setStretchLastSection(true);
    chkAll = new QCheckBox(QStringLiteral("全选"), this);
    chkAll->setObjectName(QStringLiteral("chkAll"));
    chkAll->setStyleSheet(QStringLiteral("color: blue;"));
    TopBar = new QHBoxLayout;
    TopBar->setContentsMargins(4, 0, 4, 0);
    TopBar->addWidget(chkAll);
    TopBar->addStretch();
    pnl2 = new QWidget(this);
    btnOK = new QPushButton(QStringLiteral("确认"), pnl2);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("关闭"), pnl2);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout(pnl2);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(TopBar);
    layout->addWidget(gridMain, 1);
    layout->addWidget(pnl2);
    resize(460, 340);
    connect(gridMain, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Item, int Column) {
        // Column 0 carries the check box; itemChanged also fires for other columns, and those
        // changes are no ticks.
        if (!filling_ && Column == 0)
            RunUIHandler(
                [this, Item] {
                    RowTicked(gridMain->indexOfTopLevelItem(Item),
                              Item->checkState(0) == Qt::Checked);
                },
                this);
    });
    connect(btnOK, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { Confirm(); }, this); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TEitPickListForm::FillRows(const std::vector<bool>& Ticks) {
    filling_ = true;
    gridMain->clear();
    for (std::size_t row = 0; row < items_.size(); ++row) {
        auto* item = new QTreeWidgetItem(gridMain);
        item->setText(1, qtui::QText(items_[row].Name));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // Ticks may be shorter than items_: with three items and Ticks {true}, row 0 is ticked and
        // rows 1 and 2 are not. The size test has to come before the subscript.
        item->setCheckState(0, row < Ticks.size() && Ticks[row] ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

void TEitPickListForm::ShowTick(int Row, bool Ticked) {
    filling_ = true;
    // topLevelItem gives null for a row outside the grid, so such a Row changes nothing.
    if (QTreeWidgetItem* item = gridMain->topLevelItem(Row))
        item->setCheckState(0, Ticked ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
}

// The state is read from the grid itself, and a row outside it counts as unticked.
bool TEitPickListForm::Ticked(int Row) const {
    const QTreeWidgetItem* item = gridMain->topLevelItem(Row);
    return item != nullptr && item->checkState(0) == Qt::Checked;
}

} // namespace vexa
