// The vertical property grid of the setting and profile pages: a tree of category rows and
// editor rows, each row with a name, a caption, a hint and a tag, and each editor row with a
// value that may be null (nothing entered) as well as empty. Text rows edit in place, check
// rows toggle a box; read-only rows refuse both.
#pragma once

#include <QTreeWidget>
#include <QVariant>

#include <vector>

namespace vexa::qtui {

// What an editor row edits.
enum class TPropertyEditor { Text, Check };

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
    static bool IsCategory(const QTreeWidgetItem* Row);
    static void SetHint(QTreeWidgetItem* Row, const QString& Hint);
    static void SetReadOnly(QTreeWidgetItem* Row, bool ReadOnly);
    static bool IsReadOnly(const QTreeWidgetItem* Row);

    // The row's value: an invalid QVariant while null, else text (Text rows) or bool (Check).
    static QVariant Value(const QTreeWidgetItem* Row);
    // Sets the value; an invalid QVariant makes it null again.
    void SetValue(QTreeWidgetItem* Row, const QVariant& Value);

private:
    void TakeEdit(QTreeWidgetItem* Row, int Column);

    int updating_ = 0;
    bool settingValue_ = false;
};

} // namespace vexa::qtui
