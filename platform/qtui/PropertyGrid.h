// The vertical property grid of the setting, profile and account pages: a tree of category rows
// and editor rows, each row with a name, a caption, a hint and a tag, and each editor row with
// a value that may be null (nothing entered) as well as empty. Rows edit in place by their
// editor kind (text, check box, drop-down list, radio group, number, date); read-only rows
// refuse every edit.
#pragma once

#include <QColor>
#include <QTreeWidget>
#include <QVariant>

#include <vector>

namespace vexa::qtui {

// What an editor row edits, and the value type it holds: Text a QString, Check a bool, List
// and Radio the QString value of one of the row's items, Number a double, Date a QString
// "yyyy-MM-dd".
enum class TPropertyEditor { Text, Check, List, Radio, Number, Date };

// One choice of a List or Radio row: the value stored and the caption shown.
struct TPropertyItem {
    QString Value;
    QString Caption;
    bool operator==(const TPropertyItem&) const = default;
};

// The text of a number by a display pattern of sections "positive;negative": digits "0" fixed,
// "#" optional, "." the decimal point, "," anywhere before it groups thousands, any other
// character shown as it stands ("0.00%" shows 15 as "15.00%"). An empty pattern gives the
// shortest text of the number.
QString FormatNumber(const QString& Pattern, double Value);

class TPropertyGrid : public QTreeWidget {
    Q_OBJECT
public:
    explicit TPropertyGrid(QWidget* Parent = nullptr);

    // Width of the caption column ("row header").
    void SetRowHeaderWidth(int Width);

    // Batched changes repaint once, at the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // A category row under Parent (nullptr: top level), shown bold across both columns.
    QTreeWidgetItem* AddCategory(QTreeWidgetItem* Parent, const QString& Name,
                                 const QString& Caption, int Tag = 0);
    // An editor row under Parent (nullptr: top level) with a null value.
    QTreeWidgetItem* AddEditorRow(QTreeWidgetItem* Parent, const QString& Name,
                                  const QString& Caption,
                                  TPropertyEditor Editor = TPropertyEditor::Text, int Tag = 0);
    // Removes the row with its children.
    void RemoveRow(QTreeWidgetItem* Row);
    // Every row, parents before their children, in display order.
    std::vector<QTreeWidgetItem*> AllRows() const;
    // The first row of that name; nullptr when none.
    QTreeWidgetItem* RowByName(const QString& Name) const;

    static QString RowName(const QTreeWidgetItem* Row);
    static int RowTag(const QTreeWidgetItem* Row);
    static void SetRowTag(QTreeWidgetItem* Row, int Tag);
    static bool IsCategory(const QTreeWidgetItem* Row);
    static TPropertyEditor EditorKind(const QTreeWidgetItem* Row);
    static void SetHint(QTreeWidgetItem* Row, const QString& Hint);
    static void SetReadOnly(QTreeWidgetItem* Row, bool ReadOnly);
    static bool IsReadOnly(const QTreeWidgetItem* Row);
    // The background of the row's value cell (an invalid colour: the grid's own).
    static void SetValueBackground(QTreeWidgetItem* Row, const QColor& Color);
    static QColor ValueBackground(const QTreeWidgetItem* Row);

    // The choices of a List or Radio row; setting them shows the value again.
    void SetItems(QTreeWidgetItem* Row, const std::vector<TPropertyItem>& Items);
    static std::vector<TPropertyItem> Items(const QTreeWidgetItem* Row);
    // The display pattern of a Number row (see FormatNumber).
    void SetDisplayFormat(QTreeWidgetItem* Row, const QString& Pattern);
    static QString DisplayFormat(const QTreeWidgetItem* Row);

    // The row's value: an invalid QVariant while null, else of the editor's type.
    static QVariant Value(const QTreeWidgetItem* Row);
    // Sets the value; an invalid QVariant makes it null again. Signals nothing.
    void SetValue(QTreeWidgetItem* Row, const QVariant& Value);
    // Takes a value the user entered in the row's editor: stores it, then signals ValueEdited
    // and, for List and Radio rows, ListValueChanged. Read-only rows refuse it.
    void EditValue(QTreeWidgetItem* Row, const QVariant& Value);
    // The text the value cell shows.
    static QString DisplayText(const QTreeWidgetItem* Row);

signals:
    // The user changed a row's value (after it is stored).
    void ValueEdited(QTreeWidgetItem* Row);
    // The user picked another choice of a List or Radio row.
    void ListValueChanged(QTreeWidgetItem* Row);

protected:
    // Enter and Tab move to the next editor row.
    void keyPressEvent(QKeyEvent* Event) override;
    bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override;

private:
    void TakeEdit(QTreeWidgetItem* Row, int Column);
    void ShowValue(QTreeWidgetItem* Row);

    int updating_ = 0;
    bool settingValue_ = false;
};

} // namespace vexa::qtui
