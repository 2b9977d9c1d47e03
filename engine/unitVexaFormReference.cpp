/*
 * Loads a form's reference entries from the database and shows them in a tree of sheets and items
 * and in a list of titles. GetFormReference fills an owning list, FormReferenceRefs makes plain
 * pointers to it, and the query functions narrow those pointers for the views. Tree items and list
 * rows carry the entry's address, which FormReferenceOf reads back, so the owning list must
 * outlive whatever the widgets show.
 */
#include "engine/unitVexaFormReference.h"

#include "core/database/dmFormData.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/CellAddress.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <set>

namespace vexa {

namespace {

// Where nodes and rows keep their data: a root its sheet index, an item or row its entry.
constexpr int SheetIndexRole = Qt::UserRole;
// Kept apart from SheetIndexRole so that a root, which has only a sheet index, never has that
// number read as an entry address.
constexpr int EntryRole = Qt::UserRole + 1;

// The list view's columns: running number, sheet, item, category, title.
constexpr int SheetColumn = 1;
constexpr int ItemColumn = 2;
constexpr int ListColumns = 5;

// Text that is no number becomes -1 and still counts as a member: "1,x" gives {-1, 1}, so the set
// is not empty and the filter in GetFormReference stays on.
std::set<int> ParseSheetIndexes(const std::string& SheetIndexes) {
    std::set<int> indexes;
    for (const std::string& part : rtl::SplitDelimitedText(SheetIndexes, ','))
        indexes.insert(rtl::StrToIntDef(part, -1));
    return indexes;
}

std::unique_ptr<TVexaFormReference> EntryFromRow(const dataset::TDataSet& Query) {
    auto entry = std::make_unique<TVexaFormReference>();
    entry->ID = Query.FieldByName("ID").AsString();
    entry->FormName = Query.FieldByName("FormName").AsString();
    entry->FormSheetName = Query.FieldByName("FormSheetName").AsString();
    entry->FormSheetIndex = Query.FieldByName("FormSheetIndex").AsInteger();
    // The title joins cell and name, so "B3" and "Sales" give "【B3】Sales". The tree and the title
    // list group entries by this text, so a change of format changes both at once.
    entry->ItemTitle = "【" + Query.FieldByName("RowCell").AsString() + "】" +
                       Query.FieldByName("FormItemName").AsString();
    entry->FormItemCells = Query.FieldByName("FormItemCells").AsString();
    entry->Category = Query.FieldByName("Category").AsString();
    entry->Title = Query.FieldByName("Title").AsString();
    entry->IsDefault = Query.FieldByName("IsDefault").AsBoolean();
    entry->IsFree = Query.FieldByName("IsFree").AsBoolean();
    entry->Content = Query.FieldByName("Content").AsString();
    return entry;
}

void SetEntry(QTreeWidgetItem& Item, const TVexaFormReference* Entry) {
    // The address is stored as an integer because a QVariant carries that without registering a
    // type. The item does not own the entry.
    Item.setData(0, EntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(Entry)));
}

// Clears the list view and adds the entries numbered from 1; selects the first row.
void FillListView(QTreeWidget& ListView, const TVexaFormReferenceRefs& Entries) {
    ListView.clear();
    // The column count only grows, so a view set up with more columns keeps them.
    if (ListView.columnCount() < ListColumns)
        ListView.setColumnCount(ListColumns);
    int number = 0;
    for (const TVexaFormReference* entry : Entries) {
        auto* row = new QTreeWidgetItem(&ListView);
        row->setText(0, QString::number(++number));
        row->setText(SheetColumn, qtui::QText(entry->FormSheetName));
        row->setText(ItemColumn, qtui::QText(entry->ItemTitle));
        row->setText(3, qtui::QText(entry->Category));
        row->setText(4, qtui::QText(entry->Title));
        SetEntry(*row, entry);
    }
    // Selecting a row makes the view emit its current-item signals, so connected handlers run
    // during the fill, before the caller sets the column visibility.
    if (ListView.topLevelItemCount() > 0)
        ListView.setCurrentItem(ListView.topLevelItem(0));
}

void ShowSheetAndItemColumns(QTreeWidget& ListView, bool Show) {
    ListView.setColumnHidden(SheetColumn, !Show);
    ListView.setColumnHidden(ItemColumn, !Show);
    if (Show) {
        ListView.setColumnWidth(SheetColumn, 100);
        ListView.setColumnWidth(ItemColumn, 150);
    }
}

} // namespace

// Appends to List without clearing it, so a caller that reuses a list gets the new entries after
// the old ones.
void GetFormReference(const std::string& FormName, TVexaFormReferenceList& List,
                      const std::string& SheetIndexes) {
    dataset::TQuery& query = FormDataDM->qFormReference;
    // The query object is shared, so a result left open is closed first and the new parameter
    // takes effect on a fresh open.
    if (query.Active())
        query.Close();
    query.ParamByName("pFormName").SetAsString(FormName);
    query.Open();
    const std::set<int> sheets = ParseSheetIndexes(SheetIndexes);
    for (query.First(); !query.Eof(); query.Next()) {
        // An empty set means no filter. With "1,3" only rows whose FormSheetIndex is 1 or 3 are
        // kept.
        if (sheets.empty() || sheets.count(query.FieldByName("FormSheetIndex").AsInteger()))
            List.push_back(EntryFromRow(query));
    }
    query.Close();
}

void QueryFormReferenceByFormSheetName(const std::string& SheetName,
                                       const TVexaFormReferenceRefs& All,
                                       TVexaFormReferenceRefs& Result) {
    // Result is emptied before All is read, so the two must be different vectors.
    Result.clear();
    for (const TVexaFormReference* entry : All)
        if (entry->FormSheetName == SheetName)
            Result.push_back(entry);
}

void QueryFormReferenceByCondition(const std::string& Text, const TVexaFormReferenceRefs& All,
                                   TVexaFormReferenceRefs& Result) {
    Result.clear();
    // Without this return an empty text would match every entry, since find locates an empty
    // string at position 0.
    if (Text.empty())
        return;
    for (const TVexaFormReference* entry : All)
        if (entry->Title.find(Text) != std::string::npos ||
            entry->Content.find(Text) != std::string::npos)
            Result.push_back(entry);
}

// Walks the comma-separated list and stops at the first part that covers the cell. Parts with more
// than one colon, or ranges that do not parse, are passed over.
bool IsFormItemCellsIncludeCell(const std::string& FormItemCells, const std::string& Cell) {
    const std::optional<sheet::TParsedCell> cell = sheet::ParseCellName(Cell);
    for (const std::string& item : rtl::SplitDelimitedText(FormItemCells, ',')) {
        const auto colon = std::count(item.begin(), item.end(), ':');
        // A single cell is compared as text, so case matters: "b5" does not match "B5". This also
        // works when Cell does not parse as an address.
        if (colon == 0 && item == Cell)
            return true;
        // Both ends are read as cell addresses, so that ranges in columns of two letters
        // (AA2:AA9) and ranges written bottom first (B10:B2) match as well.
        if (colon != 1 || !cell)
            continue;
        const std::optional<sheet::TRect> range = sheet::ParseRectName(item);
        // Both edges are inclusive: "B2:D4" covers B2, C3 and D4 but not E3.
        if (range && cell->Col >= range->Left && cell->Col <= range->Right &&
            cell->Row >= range->Top && cell->Row <= range->Bottom)
            return true;
    }
    return false;
}

void GetFormDataToTree(QTreeWidget& Tree, const TVexaFormReferenceRefs& List) {
    Tree.clear();
    std::set<std::string> sheetsSeen;
    for (const TVexaFormReference* entry : List) {
        // The first entry with a given sheet name creates the root and supplies the index by which
        // its items are then collected.
        if (!sheetsSeen.insert(entry->FormSheetName).second)
            continue;
        auto* root = new QTreeWidgetItem(&Tree);
        root->setText(0, qtui::QText(entry->FormSheetName));
        root->setData(0, SheetIndexRole, entry->FormSheetIndex);
        GetFormItemDataToTree(Tree, *root, entry->FormSheetIndex, List);
        root->setExpanded(false);
    }
}

// Adds one child per distinct item title of the sheet. The child carries the first entry with that
// title, and GetFormTitleDataToLvTitle later uses it to find the others.
void GetFormItemDataToTree(QTreeWidget& Tree, QTreeWidgetItem& Parent, int SheetIndex,
                           const TVexaFormReferenceRefs& List) {
    std::set<std::string> itemsSeen;
    for (const TVexaFormReference* entry : List) {
        // The sheet test comes first so that titles of other sheets never enter itemsSeen;
        // otherwise an equal title elsewhere would suppress this sheet's item.
        if (entry->FormSheetIndex != SheetIndex || !itemsSeen.insert(entry->ItemTitle).second)
            continue;
        auto* item = new QTreeWidgetItem(&Parent);
        item->setText(0, qtui::QText(entry->ItemTitle));
        SetEntry(*item, entry);
    }
}

void GetFormTitleDataToLvTitle(QTreeWidget& ListView, const TVexaFormReference& Entry,
                               const TVexaFormReferenceRefs& List) {
    TVexaFormReferenceRefs ofItem;
    for (const TVexaFormReference* entry : List)
        if (entry->FormSheetIndex == Entry.FormSheetIndex && entry->ItemTitle == Entry.ItemTitle)
            ofItem.push_back(entry);
    FillListView(ListView, ofItem);
    // All rows belong to the same sheet and item here, so those two columns would only repeat
    // themselves.
    ShowSheetAndItemColumns(ListView, false);
}

void GetSearchDataToLvTitle(const TVexaFormReferenceRefs& List, QTreeWidget& ListView) {
    FillListView(ListView, List);
    // Search results can come from several sheets and items, so the columns that tell them apart
    // are shown again after an item view hid them.
    ShowSheetAndItemColumns(ListView, true);
}

std::string GetContentByDataObj(const TVexaFormReference& Entry) {
    return Entry.Content;
}

// Selects the first item, in tree order, whose cells cover the given cell. Without a match it
// returns false and leaves the current item as it was.
bool GotoFormItemDataByCell(int SheetIndex, const std::string& Cell, QTreeWidget& Tree) {
    for (int r = 0; r < Tree.topLevelItemCount(); ++r) {
        QTreeWidgetItem* root = Tree.topLevelItem(r);
        for (int c = 0; c < root->childCount(); ++c) {
            QTreeWidgetItem* item = root->child(c);
            const TVexaFormReference* entry = FormReferenceOf(item);
            if (entry && entry->FormSheetIndex == SheetIndex &&
                IsFormItemCellsIncludeCell(entry->FormItemCells, Cell)) {
                root->setExpanded(true);
                item->setExpanded(true);
                Tree.setCurrentItem(item);
                Tree.scrollToItem(item);
                return true;
            }
            // Only items passed before the match are collapsed; the search returns at the match,
            // so later ones keep their state.
            item->setExpanded(false);
        }
    }
    return false;
}

const TVexaFormReference* FormReferenceOf(const QTreeWidgetItem* Item) {
    if (!Item)
        return nullptr;
    // An item without stored data, such as a sheet root, yields 0 and therefore a null pointer,
    // which callers must check.
    return reinterpret_cast<const TVexaFormReference*>(Item->data(0, EntryRole).value<quintptr>());
}

TVexaFormReferenceRefs FormReferenceRefs(const TVexaFormReferenceList& List) {
    TVexaFormReferenceRefs refs;
    refs.reserve(List.size());
    // The pointers refer to the entries themselves and not to slots of the list, so they stay
    // valid when the list grows, but not once an entry is removed.
    for (const auto& entry : List)
        refs.push_back(entry.get());
    return refs;
}

} // namespace vexa
