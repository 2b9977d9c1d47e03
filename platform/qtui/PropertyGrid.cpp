#include "platform/qtui/PropertyGrid.h"

#include <QHeaderView>

namespace vexa::qtui {

namespace {

enum TRowRole {
    NameRole = Qt::UserRole + 1,
    TagRole,
    CategoryRole,
    EditorRole,
    ValueRole,
    ReadOnlyRole,
};

TPropertyEditor EditorOf(const QTreeWidgetItem* Row) {
    return static_cast<TPropertyEditor>(Row->data(0, EditorRole).toInt());
}

void CollectRows(QTreeWidgetItem* Row, std::vector<QTreeWidgetItem*>& Rows) {
    Rows.push_back(Row);
    for (int i = 0; i < Row->childCount(); ++i)
        CollectRows(Row->child(i), Rows);
}

} // namespace

TPropertyGrid::TPropertyGrid(QWidget* Parent) : QTreeWidget(Parent) {
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setAlternatingRowColors(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setStretchLastSection(true);
    setStyleSheet("QTreeView::item { border-right: 1px solid #d0d7e5; "
                  "border-bottom: 1px solid #d0d7e5; padding: 2px; }");
    connect(this, &QTreeWidget::itemChanged, this, &TPropertyGrid::TakeEdit);
}

void TPropertyGrid::SetRowHeaderWidth(int Width) {
    setColumnWidth(0, Width);
}

void TPropertyGrid::BeginUpdate() {
    if (updating_++ == 0)
        setUpdatesEnabled(false);
}

void TPropertyGrid::EndUpdate() {
    if (updating_ > 0 && --updating_ == 0) {
        setUpdatesEnabled(true);
        expandAll();
    }
}

QTreeWidgetItem* TPropertyGrid::AddCategory(QTreeWidgetItem* Parent, const QString& Name,
                                            const QString& Caption, int Tag) {
    auto* row = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(this);
    row->setData(0, NameRole, Name);
    row->setData(0, TagRole, Tag);
    row->setData(0, CategoryRole, true);
    row->setText(0, Caption);
    row->setFlags(Qt::ItemIsEnabled);
    QFont font = row->font(0);
    font.setBold(true);
    row->setFont(0, font);
    row->setBackground(0, QColor(0xdd, 0xe6, 0xf4));
    row->setBackground(1, QColor(0xdd, 0xe6, 0xf4));
    row->setFirstColumnSpanned(true);
    if (updating_ == 0)
        row->setExpanded(true);
    return row;
}

QTreeWidgetItem* TPropertyGrid::AddEditorRow(QTreeWidgetItem* Parent, const QString& Name,
                                             const QString& Caption, TPropertyEditor Editor,
                                             int Tag) {
    auto* row = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(this);
    settingValue_ = true;
    row->setData(0, NameRole, Name);
    row->setData(0, TagRole, Tag);
    row->setData(0, EditorRole, static_cast<int>(Editor));
    row->setText(0, Caption);
    row->setFlags(
        Qt::ItemIsEnabled | Qt::ItemIsSelectable |
        (Editor == TPropertyEditor::Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable));
    if (Editor == TPropertyEditor::Check)
        row->setCheckState(1, Qt::Unchecked);
    settingValue_ = false;
    return row;
}

void TPropertyGrid::RemoveRow(QTreeWidgetItem* Row) {
    delete Row;
}

std::vector<QTreeWidgetItem*> TPropertyGrid::AllRows() const {
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        CollectRows(topLevelItem(i), rows);
    return rows;
}

QTreeWidgetItem* TPropertyGrid::RowByName(const QString& Name) const {
    for (QTreeWidgetItem* row : AllRows())
        if (RowName(row) == Name)
            return row;
    return nullptr;
}

QString TPropertyGrid::RowName(const QTreeWidgetItem* Row) {
    return Row->data(0, NameRole).toString();
}

int TPropertyGrid::RowTag(const QTreeWidgetItem* Row) {
    return Row->data(0, TagRole).toInt();
}

bool TPropertyGrid::IsCategory(const QTreeWidgetItem* Row) {
    return Row->data(0, CategoryRole).toBool();
}

void TPropertyGrid::SetHint(QTreeWidgetItem* Row, const QString& Hint) {
    Row->setToolTip(0, Hint);
    Row->setToolTip(1, Hint);
}

void TPropertyGrid::SetReadOnly(QTreeWidgetItem* Row, bool ReadOnly) {
    Row->setData(0, ReadOnlyRole, ReadOnly);
    Qt::ItemFlags flags = Row->flags();
    const Qt::ItemFlag edit =
        EditorOf(Row) == TPropertyEditor::Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    Row->setFlags(ReadOnly ? flags & ~edit : flags | edit);
    Row->setForeground(1, ReadOnly ? QColor(0x70, 0x70, 0x70) : QColor(Qt::black));
}

bool TPropertyGrid::IsReadOnly(const QTreeWidgetItem* Row) {
    return Row->data(0, ReadOnlyRole).toBool();
}

QVariant TPropertyGrid::Value(const QTreeWidgetItem* Row) {
    return Row->data(0, ValueRole);
}

void TPropertyGrid::SetValue(QTreeWidgetItem* Row, const QVariant& Value) {
    settingValue_ = true;
    Row->setData(0, ValueRole, Value);
    if (EditorOf(Row) == TPropertyEditor::Check)
        Row->setCheckState(1, Value.isValid() && Value.toBool() ? Qt::Checked : Qt::Unchecked);
    else
        Row->setText(1, Value.isValid() ? Value.toString() : QString());
    settingValue_ = false;
}

// An edit in the grid becomes the row's value: the text typed (even empty), or the box's state.
void TPropertyGrid::TakeEdit(QTreeWidgetItem* Row, int Column) {
    if (settingValue_ || Column != 1 || IsCategory(Row))
        return;
    settingValue_ = true;
    if (EditorOf(Row) == TPropertyEditor::Check)
        Row->setData(0, ValueRole, Row->checkState(1) == Qt::Checked);
    else
        Row->setData(0, ValueRole, Row->text(1));
    settingValue_ = false;
}

} // namespace vexa::qtui
