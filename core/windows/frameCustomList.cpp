/*
 * Builds a list page around a data set and keeps grid and data set on the same row. Activation in
 * the base class calls DoRefresh, which reopens the data set and then has ShowRows update the
 * grid; in the other direction, a row chosen in the grid is passed to the model. Button clicks go
 * through ListAdd, ListEdit and ListDelete to the virtual Do methods, where subclasses put the
 * work. Until a subclass supplies a data set, refreshing only settles the title bar.
 */
#include "core/windows/frameCustomList.h"

#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/DataSetModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vexa {

namespace {

QWidget* Panel(const char* name, int height, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFixedHeight(height);
    // Makes the panel paint its own background instead of letting the parent show through.
    panel->setAutoFillBackground(true);
    return panel;
}

QToolButton* ListButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromUtf8(caption));
    button->setAutoRaise(true);
    button->setMinimumWidth(85);
    return button;
}

} // namespace

TVexaCustomListFrame::TVexaCustomListFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    pnlTitle = Panel("pnlTitle", 25, this);
    // The #pnlTitle selector keeps this background on the panel itself, so the label inside needs
    // only its text colour.
    pnlTitle->setStyleSheet(QStringLiteral("#pnlTitle { background-color: rgb(88, 138, 223); }"));
    lblListTitle = new QLabel(pnlTitle);
    lblListTitle->setObjectName(QStringLiteral("lblListTitle"));
    QFont titleFont = lblListTitle->font();
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    lblListTitle->setFont(titleFont);
    lblListTitle->setStyleSheet(QStringLiteral("color: white;"));
    auto* title = new QHBoxLayout(pnlTitle);
    title->setContentsMargins(8, 0, 8, 0);
    title->addWidget(lblListTitle);

    pnlButton = Panel("pnlButton", 30, this);
    pnlButton->setStyleSheet(QStringLiteral("#pnlButton { background-color: white; }"));
    sbtnAddItem = ListButton("sbtnAddItem", "新建表单", pnlButton);
    sbtnEditItem = ListButton("sbtnEditItem", "编辑表单", pnlButton);
    sbtnDeleteItem = ListButton("sbtnDeleteItem", "删除表单", pnlButton);
    auto* buttons = new QHBoxLayout(pnlButton);
    buttons->setContentsMargins(4, 2, 4, 2);
    buttons->setSpacing(2);
    for (QToolButton* button : {sbtnAddItem, sbtnEditItem, sbtnDeleteItem})
        buttons->addWidget(button);
    buttons->addStretch();

    pnlTop = Panel("pnlTop", 33, this);
    btnQuery = new QPushButton(QStringLiteral("查询"), pnlTop);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(4, 4, 4, 4);
    top->addStretch();
    top->addWidget(btnQuery);
    pnlTop->setVisible(false);

    gridMain = new QTableView(pnlClient);
    gridMain->setObjectName(QStringLiteral("gridMain"));
    gridMain->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridMain->setSelectionMode(QAbstractItemView::SingleSelection);
    gridMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridMain->setAlternatingRowColors(true);
    gridMain->verticalHeader()->setVisible(false);
    gridMain->horizontalHeader()->setStretchLastSection(true);
    gridMainDBTableViewDefault = new qtui::TDataSetModel(this);
    // setModel gives the view a new selection model, so the connection below has to be made after
    // it; one made earlier would listen to the replaced object.
    gridMain->setModel(gridMainDBTableViewDefault);
    // The data set follows the grid's current row, as a data-bound grid's does.
    connect(gridMain->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // When no row is current the index is invalid and its row() is -1, which is passed
                // on as it is.
                gridMainDBTableViewDefault->SetCurrentRow(current.row());
            });
    auto* client = new QVBoxLayout(pnlClient);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(gridMain);

    // The cast relies on the base constructor having installed a QVBoxLayout that holds just
    // pnlClient. Inserting at 0, 1 and 2 puts the bars above it in that order, and pnlClient keeps
    // its stretch of 1, so it takes the height that the fixed bars leave.
    auto* frame = static_cast<QVBoxLayout*>(layout());
    frame->insertWidget(0, pnlTitle);
    frame->insertWidget(1, pnlButton);
    frame->insertWidget(2, pnlTop);

    // The clicks run under RunUIHandler, so a standard exception from a subclass's DoAdd, DoEdit
    // or DoDelete ends in an error box with this frame as owner rather than in Qt's signal code.
    connect(sbtnAddItem, &QToolButton::clicked, this,
            [this] { RunUIHandler([this] { ListAdd(); }, this); });
    connect(sbtnEditItem, &QToolButton::clicked, this,
            [this] { RunUIHandler([this] { ListEdit(); }, this); });
    connect(sbtnDeleteItem, &QToolButton::clicked, this,
            [this] { RunUIHandler([this] { ListDelete(); }, this); });
}

void TVexaCustomListFrame::DoRefresh() {
    if (dataset::TDataSet* dataSet = gridMainDBTableViewDefault->DataSet()) {
        if (dataSet->Active())
            dataSet->Close();
        dataSet->Open();
    }
    ShowRows();
}

void TVexaCustomListFrame::ShowRows() {
    if (gridMainDBTableViewDefault->DataSet() != nullptr) {
        gridMainDBTableViewDefault->Refresh();
        // Read after Refresh, so it is the row of the refreshed model; a negative value means no
        // current row and leaves the grid's selection alone.
        const int current = gridMainDBTableViewDefault->CurrentRow();
        if (current >= 0)
            gridMain->selectRow(current);
    }
    pnlTitle->setVisible(!VexaSystemConfig->UIMultipleModuleTab());
}

void TVexaCustomListFrame::ListAdd() {
    DoAdd();
}

void TVexaCustomListFrame::ListEdit() {
    DoEdit();
}

void TVexaCustomListFrame::ListDelete() {
    DoDelete();
}

void TVexaCustomListFrame::DoAdd() {}
void TVexaCustomListFrame::DoEdit() {}
void TVexaCustomListFrame::DoDelete() {}

} // namespace vexa
