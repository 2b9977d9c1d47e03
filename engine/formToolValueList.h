// The code-table picker: the modal window in which the user picks one or several entries of a
// code table for a list cell of a declaration form. A code table with an XML document is shown
// as a tree built from its items' parent codes, any other one as a flat list of its CodeTable
// rows. One window serves the whole process.
#pragma once

#include "core/database/dmMisc.h"
#include "core/utils/unitVexaClasses.h"
#include "core/windows/formVexaTool.h"

#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexa {

class TXmlDDocument;

// One item of a tree code table.
class TCodeTable : public TObject {
public:
    TCodeTable() = default;
    TCodeTable(std::string code, std::string name, std::string parentCode)
        : Code(std::move(code)), Name(std::move(name)), ParentCode(std::move(parentCode)) {}
    std::string Code;
    std::string Name;
    std::string ParentCode;
};

// The items of a code-table document, split as the tree is built from them: RootItems stand
// alone (their parent code is their own code), ChildItems hang in the tree.
struct TCodeTableItems {
    std::vector<TCodeTable> ChildItems;
    std::vector<TCodeTable> RootItems;
};

// One node of the built tree.
struct TCodeTableNode {
    TCodeTable Item;
    std::vector<TCodeTableNode> Children;
};

// Whether an item passes a filter of "column,value[,n|%|*]" (column pc, dm or mc); the empty
// filter takes every item.
bool CodeTableFilterAccepts(const std::string& Filter, const TCodeTable& Item);
// The items under the document element's "select" element, in order, taking only those whose
// code or name contains Search (when not empty) and that pass Filter. No document, document
// element or select element gives none.
TCodeTableItems ReadCodeTableItems(const TXmlDDocument* Dom, const std::string& Search,
                                   const std::string& Filter);
// The tree of the items: the top-level nodes in order. Items whose parents come later are
// placed after their ancestors; an item whose parent is missing becomes a top-level node; the
// stand-alone items follow as top-level nodes, and then the whole tree is sorted by code.
std::vector<TCodeTableNode> BuildCodeTableTree(TCodeTableItems Items);
// Whether a list entry passes the list-mode queries: its code contains CodeQuery or its
// description contains NameQuery; a blank query takes no part, two blank ones take all.
bool CodeTableQueryAccepts(const std::string& CodeQuery, const std::string& NameQuery,
                           const std::string& Code, const std::string& Description);

class TToolValueListForm : public TVexaToolForm {
    Q_OBJECT
public:
    explicit TToolValueListForm(QWidget* Owner = nullptr);

    // Prepares the window for the code table: the tree of its document, or else the list of
    // its CodeTable rows (read again only for another table or when Requery asks for a
    // refill through CodeQuery and NameQuery).
    void Init(const std::string& CodeTable, bool MultiSelect, bool Requery, bool SameCell);
    // Pre-selects the entries named Text; with several choices allowed, the items of the
    // comma (and blank) separated Text.
    void SetSelectItem(const std::string& Text);
    // Prepares tree mode with the filter of its items.
    void InitCtrl(const std::string& CodeTable, bool MultiSelect, bool Requery, bool SameCell,
                  const std::string& Filter);
    // Sets MultiSelect and the tree's check column for it.
    void SetMultSel(bool Value);

    // OK: takes the choice into the results and closes with OK, or explains what is missing
    // and stays open.
    void btnOKClick();
    // The search box's text changed: the tree or list shows only what matches it.
    void editFilterKeyUp();
    // Empties the search box and shows everything again.
    void ClearFilter();
    // Unticking the clear box removes the list's ticks.
    void cbClearClick();
    // Asks the dictionary query dialog for a code and a name and filters the list by them.
    void QueryByDictionary();
    // Lets go of the code table's document (the code-table cache keeps it).
    void FormClose();

    // True while the window shows a tree.
    bool TreeMode() const;

    // Results.
    std::string SelectedNames;
    std::string SelectedCodes;
    std::string SelectedParentCodes;
    bool ClearCell = false;
    // Options of the current use.
    bool SameCell = false;
    bool MultiSelect = false;
    // List-mode queries, applied by a refill.
    std::string CodeQuery;
    std::string NameQuery;
    // The table whose entries CodeMap holds.
    std::string CachedCodeTable;
    TCodeTableMap CodeMap;
    // The document of the tree mode, owned by the code-table cache.
    TXmlDDocument* CodeTableDom = nullptr;
    std::string TreeFilter;

    QLabel* lblFilter;
    QLineEdit* editFilter;
    QAction* editFilterQuery;
    QAction* editFilterClear;
    QTreeWidget* cxListView;
    QTreeWidget* tvList;
    QCheckBox* cbClear;
    QLabel* lblClearHint;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void hideEvent(QHideEvent* Event) override;

private:
    void BuildTree();
    void FillList(bool Requery);
    void ShowTree(bool Tree);
    bool ConfirmTree();
    bool ConfirmList();
    // Shows a message of the picker; Buttons and icon as the message box flags give them.
    int Message(const std::string& Text, std::uint16_t Flags);

    bool listChecks_ = false;
};

// The one picker, created by the form editor on first use; null before.
extern TToolValueListForm* ToolValueListForm;

} // namespace vexa
