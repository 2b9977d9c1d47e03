/*
 * Offers the texts of a list for a single choice and reports the position of the chosen one.
 * ShowValueDyList creates the window, calls Init to fill it, runs it modally and copies
 * SelectedIndex out after OK. positions_ links the lines shown to the caller's list, because empty
 * texts get no line.
 */
#include "engine/formToolValueDyList.h"

#include "core/windows/unitVexaCommon.h"
#include "engine/ToolWindowButtons.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace vexa {

TToolValueDyListForm::TToolValueDyListForm(QWidget* Owner) : TVexaToolForm(Owner) {
    setObjectName(QStringLiteral("ToolValueDyListForm"));
    setWindowTitle(QStringLiteral("请选择"));

    lstCode = new QTreeWidget(this);
    lstCode->setObjectName(QStringLiteral("lstCode"));
    lstCode->setColumnCount(1);
    lstCode->setHeaderLabels({QStringLiteral("名称")});
    lstCode->setRootIsDecorated(false);
    lstCode->setUniformRowHeights(true);
    lstCode->header()->setMinimumSectionSize(200);
    lstCode->setColumnWidth(0, 200);
    lblClearHint =
        new QLabel(QStringLiteral("需要清除对应单元格数据,不选择名称,直接按确定按钮."), this);
    lblClearHint->setObjectName(QStringLiteral("lblClearHint"));
    lblClearHint->setStyleSheet(QStringLiteral("color: blue"));
    lblClearHint->setWordWrap(true);
    const TOkCancelButtons buttons = OkCancelButtons(this);
    btnOK = buttons.OK;
    btnCancel = buttons.Cancel;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(lstCode, 1);
    layout->addWidget(lblClearHint);
    layout->addLayout(buttons.Row);

    connect(btnOK, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnOKClick(); }, this); });
    connect(btnCancel, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnCancelClick(); }, this); });
    connect(lstCode, &QTreeWidget::itemDoubleClicked, this,
            [this] { RunUIHandler([this] { lstCodeDblClick(); }, this); });
}

void TToolValueDyListForm::Init(const TStringList& List) {
    lstCode->clear();
    positions_.clear();
    // For the texts "A", "" and "C" the tree gets two lines and positions_ becomes {0, 2}, so
    // choosing the second line yields 2, not 1.
    for (int i = 0; i < List.Count(); ++i) {
        if (List.Strings(i).empty())
            continue;
        // The item adds itself to the tree, which then owns it.
        new QTreeWidgetItem(lstCode, {QString::fromStdString(List.Strings(i))});
        positions_.push_back(i);
    }
}

void TToolValueDyListForm::btnOKClick() {
    QTreeWidgetItem* chosen = lstCode->currentItem();
    // The current item can be deselected, for example by Ctrl+click, so being current is not
    // enough; without a selected line the result is -1, which means clear.
    const int line = chosen && chosen->isSelected() ? lstCode->indexOfTopLevelItem(chosen) : -1;
    SelectedIndex = line >= 0 ? positions_[line] : -1;
    SetModalResult(mrOk);
}

void TToolValueDyListForm::btnCancelClick() {
    SetModalResult(mrCancel);
}

void TToolValueDyListForm::lstCodeDblClick() {
    // The first press of the double click has already selected the line.
    btnOKClick();
}

int ShowValueDyList(const TStringList& List, int& SelectedIndex, QWidget* Owner) {
    // The window lives for one choice only; the caller gets the result, not the window.
    auto window = std::make_unique<TToolValueDyListForm>(Owner);
    window->Init(List);
    const int result = window->ShowModal();
    // After Cancel the caller's variable keeps its old value.
    if (result == mrOk)
        SelectedIndex = window->SelectedIndex;
    return result;
}

} // namespace vexa
