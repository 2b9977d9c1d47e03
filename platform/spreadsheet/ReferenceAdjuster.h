// How references follow structural edits: rows inserted or deleted on a page, and formulas
// copied to another place (relative parts move, "$" parts stay).
#pragma once

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/Formula.h"

#include <optional>

namespace vexa::sheet {

// Rows inserted (Count > 0, before Row) or deleted (Count < 0, from Row) on one page.
struct TRowShift {
    int Sheet = 0;
    int Row = 0;
    int Count = 0;
};

// The rectangle after the shift; nothing when all its rows were deleted or it left the grid.
// A rectangle that straddles an insertion grows; one that loses some rows shrinks.
std::optional<TRect> ShiftRect(const TRect& rect, const TRowShift& shift);

// Adjusts the references of a formula that lives on page formulaSheet. Returns true when a
// reference now covers other cells than before (a rectangle grew or shrank, or became #REF!);
// a reference that only moved with its cells reads the same values.
bool ShiftFormulaRows(TFormula& formula, int formulaSheet, const TRowShift& shift);

// Moves the relative parts of every reference by (dCol, dRow), as a copied formula pasted
// elsewhere; a reference that leaves the grid becomes #REF!.
void MoveRelativeReferences(TFormula& formula, int dCol, int dRow);

} // namespace vexa::sheet
