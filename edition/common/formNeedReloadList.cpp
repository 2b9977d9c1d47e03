/*
 * Runs a pick list whose rows can carry a second answer beside the tick: a filing status chosen in
 * a combo box. Init stores the items and builds the grid; afterwards the flags in items_ follow
 * the user's clicks, while status_ keeps the text shown, since the flags cannot tell "not chosen
 * yet" from NotFiled. Tick and status pull on each other: clearing a tick clears the status, and
 * choosing a status sets the tick. btnOKClick reads the ticks back from the grid, asks for
 * confirmation and closes the window.
 */
#include "edition/common/formNeedReloadList.h"

#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>

namespace vexa {

namespace {

constexpr int StatusColumn = 2;
constexpr const char* PromptCaption = "系统提示信息";

} // namespace

TNeedReloadListForm::TNeedReloadListForm(QWidget* Owner) : TEitPickListForm(Owner) {
    setObjectName(QStringLiteral("NeedReloadListForm"));
    gridMain->setColumnCount(3);
    gridMain->setHeaderLabels({QString(), QStringLiteral("名称"), QString()});
    gridMain->setColumnWidth(0, 60);
    gridMain->header()->setStretchLastSection(false);
    gridMain->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    chk1 = new QCheckBox(QStringLiteral("预缴期是否已经备案"), this);
    chk1->setObjectName(QStringLiteral("chk1"));
    TopBar->addWidget(chk1);
    // clicked reports only the user's clicks, so setting these boxes from code does not rewrite
    // the rows.
    connect(chkAll, &QCheckBox::clicked, this, [this](bool On) { chkAllClick(On); });
    connect(chk1, &QCheckBox::clicked, this, [this](bool On) { chk1Click(On); });
}

bool TNeedReloadListForm::HasStatus(int Row) const {
    const auto& strings = items_[static_cast<std::size_t>(Row)].Strings;
    return strings.size() > 2 && strings[2] == "1";
}

// Row indexes both items_ and the grid's top-level rows, so the two must keep the same order. A
// row without a combo box gives null.
QComboBox* TNeedReloadListForm::StatusBox(int Row) const {
    return qobject_cast<QComboBox*>(
        gridMain->itemWidget(gridMain->topLevelItem(Row), StatusColumn));
}

void TNeedReloadListForm::Init(TNamedStringList Items) {
    items_ = std::move(Items);
    // The other methods index up to Strings[3] unchecked. Entries added here are empty, which
    // reads as unticked and without a status.
    for (auto& item : items_)
        item.Strings.resize(std::max<std::size_t>(item.Strings.size(), 4));
    std::vector<bool> ticks;
    for (const auto& item : items_)
        ticks.push_back(item.Strings[1] == "1");
    FillRows(ticks);
    status_.assign(items_.size(), std::string());
    bool anyStatus = false;
    for (int row = 0; row < static_cast<int>(items_.size()); ++row) {
        if (!HasStatus(row))
            continue;
        anyStatus = true;
        // With [1]="1", [2]="1", [3]="0" the row starts as NotFiled. With [1]="0" the box stays
        // blank whatever [3] holds.
        if (ticks[static_cast<std::size_t>(row)])
            status_[static_cast<std::size_t>(row)] =
                items_[static_cast<std::size_t>(row)].Strings[3] == "1" ? Filed : NotFiled;
        auto* box = new QComboBox(gridMain);
        box->addItems({QString(), qtui::QText(Filed), qtui::QText(NotFiled)});
        gridMain->setItemWidget(gridMain->topLevelItem(row), StatusColumn, box);
        // activated fires only on the user's choice, so ShowStatus cannot come back here by moving
        // the box.
        connect(box, &QComboBox::activated, this,
                [this, row, box] { SetFilingStatus(row, box->currentText().toStdString()); });
        ShowStatus(row);
    }
    gridMain->setColumnHidden(StatusColumn, !anyStatus);
    chk1->setVisible(anyStatus);
    if (anyStatus) {
        chk1->adjustSize();
        gridMain->setColumnWidth(StatusColumn, chk1->sizeHint().width());
    }
}

void TNeedReloadListForm::ShowStatus(int Row) {
    if (QComboBox* box = StatusBox(Row)) {
        const QSignalBlocker quiet(box);
        // An empty text selects the blank first entry.
        box->setCurrentText(qtui::QText(status_[static_cast<std::size_t>(Row)]));
    }
}

std::string TNeedReloadListForm::FilingStatus(int Row) const {
    return status_[static_cast<std::size_t>(Row)];
}

// Unticking drops the filing answer as well; ticking leaves it as it is, so btnOKClick may still
// have to ask for it.
void TNeedReloadListForm::RowTicked(int Row, bool Ticked) {
    auto& strings = items_[static_cast<std::size_t>(Row)].Strings;
    strings[1] = Ticked ? "1" : "0";
    if (Ticked)
        return;
    strings[3] = "0";
    if (HasStatus(Row)) {
        status_[static_cast<std::size_t>(Row)].clear();
        ShowStatus(Row);
    }
}

void TNeedReloadListForm::SetFilingStatus(int Row, const std::string& Status) {
    status_[static_cast<std::size_t>(Row)] = Status;
    // Blank and NotFiled both store "0"; only status_ keeps them apart.
    items_[static_cast<std::size_t>(Row)].Strings[3] = Status == Filed ? "1" : "0";
    ShowStatus(Row);
    if (!Status.empty() && !Ticked(Row)) {
        ShowTick(Row, true);
        items_[static_cast<std::size_t>(Row)].Strings[1] = "1";
    }
}

void TNeedReloadListForm::chkAllClick(bool Checked) {
    for (int row = 0; row < static_cast<int>(items_.size()); ++row) {
        ShowTick(row, Checked);
        RowTicked(row, Checked);
    }
}

// Clearing the box sets NotFiled, not blank, and through SetFilingStatus either click also ticks
// these rows.
void TNeedReloadListForm::chk1Click(bool Checked) {
    for (int row = 0; row < static_cast<int>(items_.size()); ++row)
        if (HasStatus(row))
            SetFilingStatus(row, Checked ? Filed : NotFiled);
}

bool TNeedReloadListForm::btnOKClick() {
    std::string summary;
    int counted = 0;
    for (int row = 0; row < static_cast<int>(items_.size()); ++row) {
        auto& strings = items_[static_cast<std::size_t>(row)].Strings;
        const bool ticked = Ticked(row);
        if (!HasStatus(row)) {
            strings[1] = ticked ? "1" : "0";
            strings[3] = "0";
            continue;
        }
        if (!ticked) {
            strings[1] = strings[3] = "0";
            status_[static_cast<std::size_t>(row)].clear();
            ShowStatus(row);
            continue;
        }
        const std::string& status = status_[static_cast<std::size_t>(row)];
        if (status.empty()) {
            // Stops at the first ticked row that lacks its answer and puts the focus there. Rows
            // above it already have their flags written; the next OK writes them again.
            gridMain->setCurrentItem(gridMain->topLevelItem(row), StatusColumn);
            if (QComboBox* box = StatusBox(row))
                box->setFocus();
            MessageBoxPresenter().Show({PromptCaption, "当前项目未设置预缴期备案状态, 请设置",
                                        MB_OK | MB_ICONINFORMATION, this});
            return false;
        }
        strings[1] = "1";
        strings[3] = status == Filed ? "1" : "0";
        // Numbers only ticked rows with a status, so two of them give "1、" and "2、" whatever their
        // grid rows.
        summary += "\r" + std::to_string(++counted) + "、" +
                   items_[static_cast<std::size_t>(row)].Name + ":  " + status;
    }
    // Without such rows there is nothing to confirm and the window closes at once.
    if (!summary.empty() &&
        MessageBoxPresenter().Show({PromptCaption, "请确认如下多个项目在预缴期备案状态：" + summary,
                                    MB_YESNO | MB_ICONQUESTION, this}) != IDYES)
        return false;
    SetModalResult(mrOk);
    return true;
}

} // namespace vexa
