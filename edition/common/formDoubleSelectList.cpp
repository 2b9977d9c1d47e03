/*
 * Shows named items as rows to tick and writes the ticks back into them on confirmation. Mode is
 * read in Init and again at each tick, so it has to be set first. The ticks live in the grid rows
 * until btnOKClick copies them into the items.
 */
#include "edition/common/formDoubleSelectList.h"

#include "platform/qtui/QtText.h"

#include <QCheckBox>
#include <QTreeWidget>

namespace vexa {

TDoubleSelectListForm::TDoubleSelectListForm(QWidget* Owner) : TEitPickListForm(Owner) {
    setObjectName(QStringLiteral("DoubleSelectListForm"));
    gridMain->setColumnCount(3);
    gridMain->setColumnWidth(0, 60);
    gridMain->setColumnHidden(2, true);
    connect(chkAll, &QCheckBox::clicked, this, [this](bool On) { chkAllClick(On); });
}

void TDoubleSelectListForm::Init(TNamedStringList Items) {
    items_ = std::move(Items);
    const bool single = Mode == "0";
    chkAll->setVisible(!single);
    gridMain->setHeaderLabels({single ? QStringLiteral("选择") : QString(), QStringLiteral("名称"),
                               QStringLiteral("代码")});
    std::vector<bool> ticks;
    for (auto& item : items_) {
        // Short items grow to two strings, so [0] and [1] can be indexed here and in btnOKClick; a
        // missing tick then reads as unticked.
        item.Strings.resize(std::max<std::size_t>(item.Strings.size(), 2));
        ticks.push_back(item.Strings[1] == "1");
    }
    FillRows(ticks);
    // FillRows has to run first, because topLevelItem returns null for a row that does not exist
    // yet.
    for (int row = 0; row < static_cast<int>(items_.size()); ++row)
        gridMain->topLevelItem(row)->setText(
            2, qtui::QText(items_[static_cast<std::size_t>(row)].Strings[0]));
}

void TDoubleSelectListForm::SetTicked(int Row, bool Ticked) {
    ShowTick(Row, Ticked);
    RowTicked(Row, Ticked);
}

void TDoubleSelectListForm::RowTicked(int Row, bool Ticked) {
    // Unticking a row leaves the others alone, so a single choice may end up empty.
    if (Mode != "0" || !Ticked)
        return;
    for (int other = 0; other < static_cast<int>(items_.size()); ++other)
        if (other != Row)
            ShowTick(other, false);
}

void TDoubleSelectListForm::chkAllClick(bool Checked) {
    for (int row = 0; row < static_cast<int>(items_.size()); ++row)
        ShowTick(row, Checked);
}

void TDoubleSelectListForm::btnOKClick() {
    for (int row = 0; row < static_cast<int>(items_.size()); ++row)
        items_[static_cast<std::size_t>(row)].Strings[1] = Ticked(row) ? "1" : "0";
    SetModalResult(mrOk);
}

} // namespace vexa
