// The property grid of one taxpayer account: its AccountProp values by the AccountPropDef
// definitions, grouped by category and sub-category, with an editor per definition, required
// rows marked in red until they hold a value, and the save of the values back. Always made
// through the class registry under the name "TAccountPropFrame", so that a class registered
// under that name (the income-tax rules) takes its place in every window.
#pragma once

#include "core/utils/unitVexaException.h"
#include "core/windows/frameCustom.h"

#include <QColor>

#include <functional>
#include <optional>
#include <string>

class QTreeWidgetItem;

namespace vexa {

class TStringList;
class TVexaAccoutPropDef;
namespace qtui {
class TPropertyGrid;
}

// Ends the operation that ran a check once the check has told the user what is wrong: an
// exception already shown, which the window's handler passes over in silence.
class EAbort : public TVexaException {
public:
    EAbort() : TVexaException("操作已中止") { Shown = true; }
};

// Asked when the grid's focused row changes (the row newly focused).
using TPropertyEditEvent = std::function<bool(QTreeWidgetItem* Row)>;

class TAccountPropFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TAccountPropFrame(QWidget* Owner = nullptr);

    // The three row styles: editable, not editable, required and empty.
    static const QColor cxStyleContent;
    static const QColor cxStyleDisabled;
    static const QColor cxStyleInvalidated;

    // Rebuilds the grid with the properties of AccountID (-1: the definitions' defaults) of the
    // categories matching the comma list of LIKE patterns Category and the sub-categories
    // matching SubCategories (empty: all). With a List only the properties it names (entries
    // "Category.SubCategory.Name") get a row, valued from the entry's text when ValuesFromList,
    // and editable only when their definition is FormEditable. Always true.
    bool LoadAccountProps(int AccountID, const std::string& Category,
                          const std::string& SubCategories, TStringList* List, bool ValuesFromList,
                          bool Editable);
    // Stores every editor row that holds a value: for AccountID > 0 into AccountProp, and into
    // List (entries "Category.SubCategory.Name" with the text as object) when given. When
    // ValidateData fails nothing is stored: after the warning, EAbort ends the caller's
    // operation. True when at least one row was stored.
    bool SaveAccountProps(int AccountID, TStringList* List);

    // The first editor row of the property Name; nullptr when none.
    QTreeWidgetItem* GetEditorRow(const std::string& Name) const;
    // "Category_SubCategory": that sub-category row; any other Name: the first row whose name's
    // second "_" part is Name. nullptr when none.
    QTreeWidgetItem* GetCategoryRow(const std::string& Name) const;

    // ---- virtual operations ----
    // Runs for each editor row once it is added (the changes of list and radio rows reach
    // DoOnComboBoRowChanged through OnComboBoRowChanged). True.
    virtual bool DoAfterAddRow(QTreeWidgetItem* Row);
    // The rules between properties, run when a list or radio row changed and for every row
    // after loading. Empty here.
    virtual void DoOnComboBoRowChanged(QTreeWidgetItem* Row);
    // The first required row without a value gets the focus and the red style: false. Else true.
    virtual bool ValidateData();

    // ---- handlers ----
    // A value was edited: a required row turns red when empty, back when filled.
    void vgPropsEditValueChanged(QTreeWidgetItem* Row);
    // The focused row changed: OnPropertyEdit.
    void vgPropsItemChanged(QTreeWidgetItem* Row);
    // A list or radio row changed: DoOnComboBoRowChanged for the focused editor row.
    void OnComboBoRowChanged(QTreeWidgetItem* Row);
    // The rules over every row, in grid order.
    void DoAfterLoadProperties();

    // ---- rows ----
    // The row's value as the text it is stored as: "1"/"0" for a check box, the fraction for a
    // percentage (display pattern ending in "%"), the number's text for a currency, else the
    // text. nullopt while the row holds nothing (null or an empty text).
    std::optional<std::string> StoredText(const QTreeWidgetItem* Row) const;
    // The row's value as text, without the percentage conversion; "" while it holds nothing.
    std::string RowText(const QTreeWidgetItem* Row) const;
    static bool IsRequiredRow(const QTreeWidgetItem* Row);
    static bool IsEditorRow(const QTreeWidgetItem* Row);
    // Gives the row one of the three styles.
    static void SetRowStyle(QTreeWidgetItem* Row, const QColor& Style);

    TPropertyEditEvent OnPropertyEdit;
    qtui::TPropertyGrid* vgProps;

protected:
    // Adds the editor row of one definition (its editor, value, hint, tag and style).
    QTreeWidgetItem* AddPropertyRow(QTreeWidgetItem* Parent, const TVexaAccoutPropDef& Def,
                                    const std::string& Value, bool Editable);

private:
    bool loading_ = false;
};

} // namespace vexa
