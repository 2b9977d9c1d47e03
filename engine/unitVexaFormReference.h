// The filling guide's entries: reading a form's entries from the FormReference table,
// searching them, filling the guide window's tree of sheets and items and its entry list, and
// finding the item that covers a cell of the form. Free functions without state; the guide
// window of the tax workspace calls them.
#pragma once

#include "core/domain/unitVexaFormData.h"

#include <memory>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace vexa {

// A form's entries, owned.
using TVexaFormReferenceList = std::vector<std::unique_ptr<TVexaFormReference>>;
// Entries chosen from an owned list (not owned).
using TVexaFormReferenceRefs = std::vector<const TVexaFormReference*>;

// Appends the entries of FormName to List in the order the database gives them; with
// SheetIndexes (comma-separated sheet indexes) only the entries of those sheets.
void GetFormReference(const std::string& FormName, TVexaFormReferenceList& List,
                      const std::string& SheetIndexes);
// Result := the entries of All whose sheet caption is SheetName, in order.
void QueryFormReferenceByFormSheetName(const std::string& SheetName,
                                       const TVexaFormReferenceRefs& All,
                                       TVexaFormReferenceRefs& Result);
// Result := the entries of All whose Title or Content contains Text (case-sensitive); an empty
// Text finds nothing.
void QueryFormReferenceByCondition(const std::string& Text, const TVexaFormReferenceRefs& All,
                                   TVexaFormReferenceRefs& Result);
// True when the cell list of an item (single cells and ranges such as "B5,B2:B10") covers Cell
// (A1 form). A range covers the rectangle between its two cells, in either order.
bool IsFormItemCellsIncludeCell(const std::string& FormItemCells, const std::string& Cell);

// Rebuilds Tree: one collapsed root per sheet caption (its data: the sheet index), under it
// one node per item of that sheet index (its data: the item's first entry).
void GetFormDataToTree(QTreeWidget& Tree, const TVexaFormReferenceRefs& List);
// Adds under Parent one node per distinct item title among the entries of SheetIndex.
void GetFormItemDataToTree(QTreeWidget& Tree, QTreeWidgetItem& Parent, int SheetIndex,
                           const TVexaFormReferenceRefs& List);
// Lists, numbered from 1, the entries of Entry's item, with the sheet and item columns hidden;
// selects the first row.
void GetFormTitleDataToLvTitle(QTreeWidget& ListView, const TVexaFormReference& Entry,
                               const TVexaFormReferenceRefs& List);
// Lists a search result, numbered from 1, with the sheet and item columns shown; selects the
// first row.
void GetSearchDataToLvTitle(const TVexaFormReferenceRefs& List, QTreeWidget& ListView);
// The entry's guidance text.
std::string GetContentByDataObj(const TVexaFormReference& Entry);
// Selects and expands the first item node of the sheet index whose cells include Cell,
// collapsing the item nodes passed over; false when none does.
bool GotoFormItemDataByCell(int SheetIndex, const std::string& Cell, QTreeWidget& Tree);

// The entry a tree node or list row carries; null for a sheet root or a plain row.
const TVexaFormReference* FormReferenceOf(const QTreeWidgetItem* Item);
// The references of an owned list, in order.
TVexaFormReferenceRefs FormReferenceRefs(const TVexaFormReferenceList& List);

} // namespace vexa
