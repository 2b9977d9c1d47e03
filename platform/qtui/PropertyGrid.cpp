/*
 * Shows captions and values in a two-column tree and edits the values in place. A row's value,
 * editor kind, choices and format are item data in column 0; the value cell in column 1 is derived
 * from them, so ShowValue has to follow a stored change. The delegate's editors and radio groups
 * hand edits to EditValue, which stores, shows and signals them, while check box clicks and direct
 * cell changes reach TakeEdit through itemChanged. The settingValue_ flag makes TakeEdit ignore
 * the cell changes ShowValue makes itself. FormatNumber turns numbers into text by a pattern.
 */
#include "platform/qtui/PropertyGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace vexa::qtui {

namespace {

// The keys start above Qt::UserRole so that they do not clash with the roles Qt draws from, and
// they are set on column 0 only. A role that was never set reads as an invalid QVariant, which the
// getters turn into false, 0, an empty text or a null value, so a new row stores only what differs
// from that.
enum TRowRole {
    NameRole = Qt::UserRole + 1,
    TagRole,
    CategoryRole,
    EditorRole,
    ValueRole,
    ReadOnlyRole,
    ItemsRole,
    FormatRole,
    BackgroundRole,
};

// Both the format the date editor shows and the format of the stored text: setEditorData parses
// with it and setModelData writes with it, so changing it also changes which stored values can be
// read back.
constexpr const char* DateFormat = "yyyy-MM-dd";

// Appends the row before its subtree, depth first, which gives the top-to-bottom order
// keyPressEvent needs to find the next row.
void CollectRows(QTreeWidgetItem* Row, std::vector<QTreeWidgetItem*>& Rows) {
    Rows.push_back(Row);
    for (int i = 0; i < Row->childCount(); ++i)
        CollectRows(Row->child(i), Rows);
}

// Flattens the choices to value, caption, value, caption, because a QVariant holds a QStringList
// directly. Two choices give four strings. Items reads them back in pairs, so both must keep the
// same order.
QVariant PackItems(const std::vector<TPropertyItem>& Items) {
    QStringList packed;
    for (const TPropertyItem& item : Items)
        packed << item.Value << item.Caption;
    return packed;
}

bool IsChoiceRow(const QTreeWidgetItem* Row) {
    const TPropertyEditor kind = TPropertyGrid::EditorKind(Row);
    return kind == TPropertyEditor::List || kind == TPropertyEditor::Radio;
}

// The number of decimals a pattern's first section shows.
int PatternDecimals(const QString& Pattern) {
    // Only the part before the first ";" counts, so "0.00;(0.0)" gives 2. Without a point a
    // pattern such as "#,##0" gives 0, and an empty pattern gives 2. Fixed and optional digits
    // count alike: "0.0##" gives 3.
    const QString section = Pattern.section(QLatin1Char(';'), 0, 0);
    const int point = section.indexOf(QLatin1Char('.'));
    if (point < 0)
        return section.isEmpty() ? 2 : 0;
    int decimals = 0;
    for (int i = point + 1; i < section.size(); ++i)
        if (section[i] == QLatin1Char('0') || section[i] == QLatin1Char('#'))
            ++decimals;
    return decimals;
}

// The rectangles of a radio row's choices inside its value cell, one column each.
std::vector<QRect> RadioRects(const QRect& Cell, std::size_t Count) {
    std::vector<QRect> rects;
    if (Count == 0)
        return rects;
    // Integer division can leave a few pixels at the right that belong to no choice: a cell 100
    // wide with three choices gives columns of 33 and one spare pixel. Count is not zero here, so
    // the division is defined.
    const int width = Cell.width() / static_cast<int>(Count);
    for (std::size_t i = 0; i < Count; ++i)
        rects.emplace_back(Cell.left() + static_cast<int>(i) * width, Cell.top(), width,
                           Cell.height());
    return rects;
}

// The in-place editors of the value column, and the painted radio groups.
class TPropertyDelegate : public QStyledItemDelegate {
public:
    explicit TPropertyDelegate(TPropertyGrid* Grid) : QStyledItemDelegate(Grid), grid_(Grid) {}

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        QTreeWidgetItem* row = RowOf(Index);
        // Returning nullptr keeps the view from opening an editor. Values live in column 1, so a
        // request for the caption column is turned down as well.
        if (row == nullptr || Index.column() != 1 || TPropertyGrid::IsCategory(row) ||
            TPropertyGrid::IsReadOnly(row))
            return nullptr;
        switch (TPropertyGrid::EditorKind(row)) {
        case TPropertyEditor::List: {
            // Each entry carries the stored value beside its caption, so the pick and the lookup
            // in setEditorData both work on values. The activated signal comes from user picks
            // only; filling the box or calling setCurrentIndex does not count as an edit.
            auto* box = new QComboBox(Parent);
            for (const TPropertyItem& item : TPropertyGrid::Items(row))
                box->addItem(item.Caption, item.Value);
            // A pick takes effect at once, as a drop-down list's change does.
            connect(box, &QComboBox::activated, box,
                    [this, box, row](int index) { grid_->EditValue(row, box->itemData(index)); });
            return box;
        }
        case TPropertyEditor::Number: {
            auto* box = new QDoubleSpinBox(Parent);
            // A new spin box is limited to 0 to 99.99 and would clamp anything outside, so the
            // range is widened in both directions.
            box->setRange(-1e15, 1e15);
            box->setDecimals(PatternDecimals(TPropertyGrid::DisplayFormat(row)));
            box->setButtonSymbols(QAbstractSpinBox::NoButtons);
            return box;
        }
        case TPropertyEditor::Date: {
            auto* box = new QDateEdit(Parent);
            box->setCalendarPopup(true);
            box->setDisplayFormat(QString::fromLatin1(DateFormat));
            return box;
        }
        case TPropertyEditor::Text:
            return new QLineEdit(Parent);
        // These two kinds are edited in the cell itself: the base delegate toggles the check box,
        // and editorEvent takes a click on a radio choice.
        case TPropertyEditor::Check:
        case TPropertyEditor::Radio:
            return nullptr;
        }
        return QStyledItemDelegate::createEditor(Parent, Option, Index);
    }

    // Rows are as high as the in-place editors, so that an open drop-down list is not cut.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        size.setHeight(std::max(size.height(), Option.fontMetrics.height() + 10));
        return size;
    }

    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
        QTreeWidgetItem* row = RowOf(Index);
        const QVariant value = TPropertyGrid::Value(row);
        // findData gives -1 for a value that is not among the choices, which leaves the box with
        // nothing selected.
        if (auto* box = qobject_cast<QComboBox*>(Editor))
            box->setCurrentIndex(box->findData(value.toString()));
        else if (auto* number = qobject_cast<QDoubleSpinBox*>(Editor))
            number->setValue(value.toDouble());
        else if (auto* date = qobject_cast<QDateEdit*>(Editor)) {
            // A date editor has no empty state, so a null or unreadable value opens on today's
            // date.
            const QDate day = QDate::fromString(value.toString(), QString::fromLatin1(DateFormat));
            date->setDate(day.isValid() ? day : QDate::currentDate());
        } else if (auto* line = qobject_cast<QLineEdit*>(Editor))
            line->setText(value.toString());
    }

    // Values go through Commit to the grid, not into the model's cell, so that they are stored in
    // their own type under ValueRole and the grid's signals are sent.
    void setModelData(QWidget* Editor, QAbstractItemModel*,
                      const QModelIndex& Index) const override {
        QTreeWidgetItem* row = RowOf(Index);
        if (qobject_cast<QComboBox*>(Editor) != nullptr)
            return; // taken when picked
        if (auto* number = qobject_cast<QDoubleSpinBox*>(Editor))
            Commit(row, number->value());
        else if (auto* date = qobject_cast<QDateEdit*>(Editor))
            Commit(row, date->date().toString(QString::fromLatin1(DateFormat)));
        else if (auto* line = qobject_cast<QLineEdit*>(Editor))
            Commit(row, line->text());
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        QTreeWidgetItem* row = RowOf(Index);
        // The row's style colour shows under whatever skin styles the items.
        if (row != nullptr && Index.column() == 1 && !(Option.state & QStyle::State_Selected) &&
            TPropertyGrid::ValueBackground(row).isValid())
            Painter->fillRect(Option.rect, TPropertyGrid::ValueBackground(row));
        if (row == nullptr || Index.column() != 1 ||
            TPropertyGrid::EditorKind(row) != TPropertyEditor::Radio ||
            TPropertyGrid::IsCategory(row)) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        // The style first draws the cell with its selection but without text, and the radio
        // buttons are then painted over it. The copy is needed because Option is const and
        // initStyleOption fills in the index's own data.
        QStyleOptionViewItem cell = Option;
        initStyleOption(&cell, Index);
        cell.text.clear();
        QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, Painter, cell.widget);
        const std::vector<TPropertyItem> items = TPropertyGrid::Items(row);
        const std::vector<QRect> rects = RadioRects(Option.rect, items.size());
        const QString value = TPropertyGrid::Value(row).toString();
        for (std::size_t i = 0; i < items.size(); ++i) {
            QStyleOptionButton radio;
            radio.rect = rects[i].adjusted(2, 0, -2, 0);
            radio.text = items[i].Caption;
            radio.palette = Option.palette;
            radio.state = QStyle::State_Enabled;
            if (TPropertyGrid::IsReadOnly(row))
                radio.state = QStyle::State_None;
            // A null value also converts to an empty string, so without the isValid test a choice
            // whose value is empty would look picked on a row where nothing has been entered.
            radio.state |= TPropertyGrid::Value(row).isValid() && items[i].Value == value
                               ? QStyle::State_On
                               : QStyle::State_Off;
            style->drawControl(QStyle::CE_RadioButton, &radio, Painter, cell.widget);
        }
    }

    bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                     const QModelIndex& Index) override {
        QTreeWidgetItem* row = RowOf(Index);
        if (row != nullptr && Index.column() == 1 &&
            TPropertyGrid::EditorKind(row) == TPropertyEditor::Radio &&
            Event->type() == QEvent::MouseButtonRelease) {
            // The hit test divides the cell with the same RadioRects call as paint, so a click
            // takes the choice drawn under it. A read-only row also gets this far, but EditValue
            // then refuses the change. The release counts as handled even when it hits no choice.
            const QPoint at = static_cast<QMouseEvent*>(Event)->position().toPoint();
            const std::vector<TPropertyItem> items = TPropertyGrid::Items(row);
            const std::vector<QRect> rects = RadioRects(Option.rect, items.size());
            for (std::size_t i = 0; i < rects.size(); ++i)
                if (rects[i].contains(at))
                    Commit(row, items[i].Value);
            return true;
        }
        return QStyledItemDelegate::editorEvent(Event, Model, Option, Index);
    }

private:
    QTreeWidgetItem* RowOf(const QModelIndex& Index) const {
        return grid_->itemFromIndex(Index.siblingAtColumn(0));
    }
    // Skips a value equal to the stored one, so closing an editor or clicking the picked radio
    // choice without a change sends no signal.
    void Commit(QTreeWidgetItem* Row, const QVariant& Value) const {
        if (Row != nullptr && TPropertyGrid::Value(Row) != Value)
            grid_->EditValue(Row, Value);
    }

    // Not owned: the grid is also the delegate's QObject parent and destroys it.
    TPropertyGrid* grid_;
};

} // namespace

QString FormatNumber(const QString& Pattern, double Value) {
    // Gives up to 15 significant digits without trailing zeros, so 0.1 shows as "0.1"; very large
    // or very small numbers come out with an exponent.
    if (Pattern.isEmpty())
        return QString::number(Value, 'g', 15);
    const QStringList sections = Pattern.split(QLatin1Char(';'));
    QString section = sections.front();
    double shown = Value;
    bool negativeSection = false;
    // The negative section brings its own sign marks, so the number is made positive and the minus
    // is held back: "0.00;(0.00)" shows -5 as "(5.00)". With a single section the value keeps its
    // sign.
    if (Value < 0 && sections.size() > 1) {
        section = sections[1];
        shown = -Value;
        negativeSection = true;
    }
    // The digits part runs from the first to the last digit placeholder; what stands around it
    // is shown as it is.
    int first = -1, last = -1;
    for (int i = 0; i < section.size(); ++i)
        if (section[i] == QLatin1Char('0') || section[i] == QLatin1Char('#') ||
            section[i] == QLatin1Char(',') || section[i] == QLatin1Char('.')) {
            if (first < 0)
                first = i;
            last = i;
        }
    // A section without any placeholder is plain text that replaces the number: "0.00;none" shows
    // -3 as "none".
    if (first < 0)
        return section;
    const QString digits = section.mid(first, last - first + 1);
    const int point = digits.indexOf(QLatin1Char('.'));
    // Commas count as grouping only before the point, so they are looked for in this part alone.
    const QString whole = point < 0 ? digits : digits.left(point);
    const bool grouped = whole.contains(QLatin1Char(','));
    int fixedDecimals = 0, optionalDecimals = 0;
    if (point >= 0)
        for (int i = point + 1; i < digits.size(); ++i) {
            if (digits[i] == QLatin1Char('0'))
                ++fixedDecimals;
            else if (digits[i] == QLatin1Char('#'))
                ++optionalDecimals;
        }
    const int decimals = fixedDecimals + optionalDecimals;
    // Rounds to the most decimals the pattern allows; the optional ones that turn out to be zero
    // are trimmed next. The sign is left off here and decided at the end.
    QString text = QString::number(std::fabs(shown), 'f', decimals);
    // Trailing zeros go until only the fixed decimals remain: with "0.0##", 1.5 is first "1.500"
    // and ends as "1.5". With "0.##", 2 goes from "2.00" to "2.", and the bare point is then
    // dropped as well.
    if (optionalDecimals > 0) {
        while (text.endsWith(QLatin1Char('0')) &&
               text.size() - text.indexOf('.') - 1 > fixedDecimals)
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    const int dot = text.indexOf(QLatin1Char('.'));
    QString integer = dot < 0 ? text : text.left(dot);
    const QString fraction = dot < 0 ? QString() : text.mid(dot);
    // Without a "0" before the point a zero whole part is left out, so "#.##" shows 0.5 as ".5".
    // The zero stays when there is no fraction, or the value 0 would show no digit at all.
    if (!whole.contains(QLatin1Char('0')) && integer == QLatin1String("0") && !fraction.isEmpty())
        integer.clear();
    // Works from the right so that earlier positions stay valid: "1234567" becomes "1234,567" and
    // then "1,234,567". The test i > 0 keeps a comma from being put in front of "123".
    if (grouped)
        for (int i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, QLatin1Char(','));
    const QString shownDigits = integer + fraction;
    // The minus needs a digit other than zero in the rounded text, so -0.001 with "0.00" shows
    // "0.00", not "-0.00". It goes right before the digits, after any leading text of the section.
    const bool minus = shown < 0 && !negativeSection &&
                       std::any_of(shownDigits.begin(), shownDigits.end(),
                                   [](QChar c) { return c.isDigit() && c != QLatin1Char('0'); });
    return section.left(first) + (minus ? QStringLiteral("-") : QString()) + integer + fraction +
           section.mid(last + 1);
}

TPropertyGrid::TPropertyGrid(QWidget* Parent) : QTreeWidget(Parent) {
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setAlternatingRowColors(false);
    setUniformRowHeights(true);
    // Includes the change of the current row as a trigger, so moving to a row, by mouse or by
    // keyPressEvent, opens its editor at once.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view does not take ownership of a delegate; passing the grid as its parent is what frees
    // it.
    setItemDelegate(new TPropertyDelegate(this));
    header()->setStretchLastSection(true);
    // Styled items lose the style's own selection colours: the focused row is light blue
    // with dark text, as in a vertical grid.
    setStyleSheet("QTreeView::item { border-right: 1px solid #d0d7e5; "
                  "border-bottom: 1px solid #d0d7e5; padding: 2px; } "
                  "QTreeView::item:selected { background: #c5d9f1; color: black; }");
    // itemChanged comes for changes made by code as well as by the user, so TakeEdit has to sort
    // them out.
    connect(this, &QTreeWidget::itemChanged, this, &TPropertyGrid::TakeEdit);
}

void TPropertyGrid::SetRowHeaderWidth(int Width) {
    setColumnWidth(0, Width);
}

// Calls nest: only the first one switches repainting off, and the counter makes inner EndUpdate
// calls leave it off.
void TPropertyGrid::BeginUpdate() {
    if (updating_++ == 0)
        setUpdatesEnabled(false);
}

void TPropertyGrid::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, so the counter never goes below zero. The
    // outermost call expands the whole tree, which covers the categories AddCategory left
    // unexpanded during the batch.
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
    // Has to be set before column 1 is coloured below. That change raises itemChanged for column
    // 1, and without this mark TakeEdit would take the row for a text row and report an edit.
    row->setData(0, CategoryRole, true);
    row->setText(0, Caption);
    // Leaves out the selectable and editable flags, so a category cannot be selected or edited.
    row->setFlags(Qt::ItemIsEnabled);
    QFont font = row->font(0);
    font.setBold(true);
    row->setFont(0, font);
    row->setBackground(0, QColor(0xdd, 0xe6, 0xf4));
    row->setBackground(1, QColor(0xdd, 0xe6, 0xf4));
    // Works only on an item that is already in a tree, which the constructor call above has seen
    // to.
    row->setFirstColumnSpanned(true);
    if (updating_ == 0)
        row->setExpanded(true);
    return row;
}

QTreeWidgetItem* TPropertyGrid::AddEditorRow(QTreeWidgetItem* Parent, const QString& Name,
                                             const QString& Caption, TPropertyEditor Editor,
                                             int Tag) {
    auto* row = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(this);
    // Setting the check state below changes column 1. Without the flag TakeEdit would store false
    // and signal an edit, while a new row must start with a null value.
    settingValue_ = true;
    row->setData(0, NameRole, Name);
    row->setData(0, TagRole, Tag);
    row->setData(0, EditorRole, static_cast<int>(Editor));
    row->setText(0, Caption);
    // A check row is made checkable in place of editable, because its box is the editor.
    row->setFlags(
        Qt::ItemIsEnabled | Qt::ItemIsSelectable |
        (Editor == TPropertyEditor::Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable));
    if (Editor == TPropertyEditor::Check)
        row->setCheckState(1, Qt::Unchecked);
    settingValue_ = false;
    return row;
}

void TPropertyGrid::RemoveRow(QTreeWidgetItem* Row) {
    // The item's destructor takes it out of the tree and deletes its children, so pointers to any
    // of these rows are invalid afterwards.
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

void TPropertyGrid::SetRowTag(QTreeWidgetItem* Row, int Tag) {
    Row->setData(0, TagRole, Tag);
}

bool TPropertyGrid::IsCategory(const QTreeWidgetItem* Row) {
    return Row->data(0, CategoryRole).toBool();
}

TPropertyEditor TPropertyGrid::EditorKind(const QTreeWidgetItem* Row) {
    // A row without this role, such as a category, reads as 0, which is Text. Text therefore has
    // to stay the first enumerator, and callers that must tell categories apart ask IsCategory.
    return static_cast<TPropertyEditor>(Row->data(0, EditorRole).toInt());
}

void TPropertyGrid::SetHint(QTreeWidgetItem* Row, const QString& Hint) {
    Row->setToolTip(0, Hint);
    Row->setToolTip(1, Hint);
}

void TPropertyGrid::SetReadOnly(QTreeWidgetItem* Row, bool ReadOnly) {
    Row->setData(0, ReadOnlyRole, ReadOnly);
    Qt::ItemFlags flags = Row->flags();
    // Toggles only the flag that fits the editor kind and keeps the others, so a read-only row can
    // still be selected. The kind must be set before this is called.
    const Qt::ItemFlag edit =
        EditorKind(Row) == TPropertyEditor::Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    Row->setFlags(ReadOnly ? flags & ~edit : flags | edit);
    Row->setForeground(1, ReadOnly ? QColor(0x70, 0x70, 0x70) : QColor(Qt::black));
}

bool TPropertyGrid::IsReadOnly(const QTreeWidgetItem* Row) {
    return Row->data(0, ReadOnlyRole).toBool();
}

void TPropertyGrid::SetValueBackground(QTreeWidgetItem* Row, const QColor& Color) {
    Row->setData(0, BackgroundRole, Color);
    Row->setBackground(1, Color.isValid() ? QBrush(Color) : QBrush());
}

QColor TPropertyGrid::ValueBackground(const QTreeWidgetItem* Row) {
    // A row that never had a colour gives an invalid QColor, which paint takes as nothing to fill.
    return Row->data(0, BackgroundRole).value<QColor>();
}

void TPropertyGrid::SetItems(QTreeWidgetItem* Row, const std::vector<TPropertyItem>& Items) {
    Row->setData(0, ItemsRole, PackItems(Items));
    // The caption shown for a list value depends on the choices, so the cell is worked out again.
    // This lets the value be set before or after its choices.
    ShowValue(Row);
}

std::vector<TPropertyItem> TPropertyGrid::Items(const QTreeWidgetItem* Row) {
    const QStringList packed = Row->data(0, ItemsRole).toStringList();
    std::vector<TPropertyItem> items;
    // Steps over pairs; testing i + 1 makes a row without choices give an empty list.
    for (int i = 0; i + 1 < packed.size(); i += 2)
        items.push_back({packed[i], packed[i + 1]});
    return items;
}

void TPropertyGrid::SetDisplayFormat(QTreeWidgetItem* Row, const QString& Pattern) {
    Row->setData(0, FormatRole, Pattern);
    ShowValue(Row);
}

QString TPropertyGrid::DisplayFormat(const QTreeWidgetItem* Row) {
    return Row->data(0, FormatRole).toString();
}

QVariant TPropertyGrid::Value(const QTreeWidgetItem* Row) {
    return Row->data(0, ValueRole);
}

void TPropertyGrid::SetValue(QTreeWidgetItem* Row, const QVariant& Value) {
    // This changes column 0, which TakeEdit ignores, and ShowValue guards its change of column 1,
    // so neither step signals an edit.
    Row->setData(0, ValueRole, Value);
    ShowValue(Row);
}

void TPropertyGrid::EditValue(QTreeWidgetItem* Row, const QVariant& Value) {
    if (IsCategory(Row) || IsReadOnly(Row))
        return;
    SetValue(Row, Value);
    // Sent after the value is stored, so handlers read the new one. The row is read again right
    // after this signal and must still exist when the handlers return.
    emit ValueEdited(Row);
    if (IsChoiceRow(Row))
        emit ListValueChanged(Row);
}

QString TPropertyGrid::DisplayText(const QTreeWidgetItem* Row) {
    const QVariant value = Value(Row);
    if (!value.isValid())
        return {};
    switch (EditorKind(Row)) {
    // A value that matches no choice is shown as it is stored, so it stays visible before the
    // choices are set.
    case TPropertyEditor::List:
        for (const TPropertyItem& item : Items(Row))
            if (item.Value == value.toString())
                return item.Caption;
        return value.toString();
    case TPropertyEditor::Number:
        return FormatNumber(DisplayFormat(Row), value.toDouble());
    // These cells hold no text: paint draws the radio group, and the check state shows the box.
    case TPropertyEditor::Radio:
    case TPropertyEditor::Check:
        return {};
    case TPropertyEditor::Text:
    case TPropertyEditor::Date:
        break;
    }
    return value.toString();
}

void TPropertyGrid::ShowValue(QTreeWidgetItem* Row) {
    // Remembers whether the flag was already set, so that a call made while a caller holds it does
    // not clear it too early.
    const bool outer = !settingValue_;
    settingValue_ = true;
    // A null value shows as an unchecked box, the same as false; only Value tells the two apart.
    if (EditorKind(Row) == TPropertyEditor::Check)
        Row->setCheckState(1, Value(Row).isValid() && Value(Row).toBool() ? Qt::Checked
                                                                          : Qt::Unchecked);
    else
        Row->setText(1, DisplayText(Row));
    if (outer)
        settingValue_ = false;
}

// A check box clicked, or a text row's cell changed directly, becomes the row's value and an
// edit of the user's.
void TPropertyGrid::TakeEdit(QTreeWidgetItem* Row, int Column) {
    if (settingValue_ || Column != 1 || IsCategory(Row))
        return;
    // The other kinds store something different from their cell text, such as a number behind
    // "15.00%", so a change of that text must not be read back as the value.
    const TPropertyEditor kind = EditorKind(Row);
    if (kind != TPropertyEditor::Check && kind != TPropertyEditor::Text)
        return;
    settingValue_ = true;
    if (kind == TPropertyEditor::Check)
        Row->setData(0, ValueRole, Row->checkState(1) == Qt::Checked);
    else
        Row->setData(0, ValueRole, Row->text(1));
    settingValue_ = false;
    emit ValueEdited(Row);
}

bool TPropertyGrid::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) {
    // A row edits its value, wherever it was clicked.
    return QTreeWidget::edit(Index.column() == 0 ? Index.siblingAtColumn(1) : Index, Trigger,
                             Event);
}

void TPropertyGrid::keyPressEvent(QKeyEvent* Event) {
    const int key = Event->key();
    // While an editor is open these keys belong to it, so the grid moves on only when none is.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) &&
        state() != QAbstractItemView::EditingState) {
        const std::vector<QTreeWidgetItem*> rows = AllRows();
        // With no current row the search finds nothing, and from the last editor row the loop runs
        // out; in both cases the key goes on to the tree's own handling.
        auto at = std::find(rows.begin(), rows.end(), currentItem());
        if (at != rows.end())
            for (++at; at != rows.end(); ++at)
                if (!IsCategory(*at) && !(*at)->isHidden()) {
                    setCurrentItem(*at, 1);
                    return;
                }
    }
    QTreeWidget::keyPressEvent(Event);
}

} // namespace vexa::qtui
