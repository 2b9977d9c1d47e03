// Keyboard moves of the active cell.
#include "platform/sheetview/SheetNavigation.h"

#include "platform/spreadsheet/Sheet.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>

namespace vexa::sheet {

namespace {

// Works out the cell a keyboard move leads to, and whether a cell may be edited. MoveCell picks a
// helper for each move; arrows, Enter, page moves and block moves are all built on Step, which
// leaves a merge from its edge, passes over hidden rows or columns and lands on a merge's top-left
// cell. A Step that returns its own start means there is nowhere further to go, and the loops stop
// on that. Nothing is stored; the sheet is only read.
bool RowShown(const TSheet& sheet, int row) {
    return row >= 0 && row < MaxRows && !sheet.RowHidden(row);
}

bool ColumnShown(const TSheet& sheet, int col) {
    return col >= 0 && col < MaxColumns && !sheet.ColumnHidden(col);
}

// The next shown row (column) from a start in a direction, or -1.
int NextShownRow(const TSheet& sheet, int row, int step) {
    // The start itself is not tested, so a start of -1 with step 1 finds the first shown row.
    for (row += step; row >= 0 && row < MaxRows; row += step)
        if (RowShown(sheet, row))
            return row;
    return -1;
}

int NextShownColumn(const TSheet& sheet, int col, int step) {
    for (col += step; col >= 0 && col < MaxColumns; col += step)
        if (ColumnShown(sheet, col))
            return col;
    return -1;
}

TCellPos MainOf(const TSheet& sheet, int col, int row) {
    const auto [c, r] = sheet.MainCell(col, row);
    return {c, r};
}

// One step in a direction, leaving a merge from its edge.
TCellPos Step(const TSheet& sheet, TCellPos from, int dCol, int dRow) {
    // An unmerged cell counts as a merge of one cell. From a merge over columns 2 to 4, right
    // looks from 4 on and left from 2; looking from 2 to the right would meet column 3, whose main
    // cell is the start again.
    const TRect area =
        sheet.MergeAt(from.Col, from.Row).value_or(TRect{from.Col, from.Row, from.Col, from.Row});
    if (dCol != 0) {
        int col = NextShownColumn(sheet, dCol > 0 ? area.Right : area.Left, dCol);
        return col < 0 ? from : MainOf(sheet, col, from.Row);
    }
    int row = NextShownRow(sheet, dRow > 0 ? area.Bottom : area.Top, dRow);
    return row < 0 ? from : MainOf(sheet, from.Col, row);
}

// A cell under a merge counts as filled when the merge's top-left cell is.
bool Filled(const TSheet& sheet, int col, int row) {
    const auto [c, r] = sheet.MainCell(col, row);
    return !sheet.IsEmpty(c, r);
}

// Ctrl+arrow: along a block of filled cells to its last one, else to the next filled cell,
// else to the last cell in use in that direction.
TCellPos BlockMove(const TSheet& sheet, TCellPos from, int dCol, int dRow) {
    // The used area, widened to hold the start, so that a move from beyond the data can still come
    // back to it.
    const int limitCol = std::max(sheet.ColumnCount() - 1, from.Col);
    const int limitRow = std::max(sheet.RowCount() - 1, from.Row);
    auto inside = [&](TCellPos p) {
        return p.Col >= 0 && p.Row >= 0 && p.Col <= limitCol && p.Row <= limitRow;
    };
    TCellPos next = Step(sheet, from, dCol, dRow);
    if (next == from || !inside(next))
        return from;
    // With columns 0 to 2 and 5 filled, a move right from 0 runs along the block to 2. From 2 the
    // neighbour is empty, so the loop further down runs on to 5.
    if (Filled(sheet, from.Col, from.Row) && Filled(sheet, next.Col, next.Row)) {
        TCellPos at = next;
        for (TCellPos ahead = Step(sheet, at, dCol, dRow);
             !(ahead == at) && inside(ahead) && Filled(sheet, ahead.Col, ahead.Row);
             ahead = Step(sheet, at, dCol, dRow))
            at = ahead;
        return at;
    }
    TCellPos at = next;
    while (!Filled(sheet, at.Col, at.Row)) {
        TCellPos ahead = Step(sheet, at, dCol, dRow);
        if (ahead == at || !inside(ahead))
            break;
        at = ahead;
    }
    return at;
}

bool Unlocked(const TSheet& sheet, int col, int row) {
    return !sheet.Locked(col, row);
}

// Tab on a protected page: the next unlocked shown cell in reading order, wrapping round the
// used area; the start cell when there is none.
TCellPos NextUnlocked(const TSheet& sheet, TCellPos from, int step) {
    // Widened to hold the start cell, so that its index below lies within the total.
    const int cols = std::max(sheet.ColumnCount(), from.Col + 1);
    const int rows = std::max(sheet.RowCount(), from.Row + 1);
    const long total = static_cast<long>(cols) * rows;
    long at = static_cast<long>(from.Row) * cols + from.Col;
    // Cells are numbered row by row, and the loop visits every cell but the start once. In 4
    // columns by 3 rows, index 7 (column 3, row 1) is followed by 8 (column 0, row 2); backward
    // from 0, adding the total before the remainder gives 11 instead of -1.
    for (long n = 1; n < total; ++n) {
        at = (at + step + total) % total;
        const int col = static_cast<int>(at % cols);
        const int row = static_cast<int>(at / cols);
        if (!RowShown(sheet, row) || !ColumnShown(sheet, col))
            continue;
        // A merge is one stop: the cells it covers are passed over.
        if (sheet.MainCell(col, row) != std::pair{col, row})
            continue;
        if (Unlocked(sheet, col, row))
            return {col, row};
    }
    return from;
}

int FirstShownColumn(const TSheet& sheet) {
    // With every column hidden the search gives -1, which becomes 0 so that callers get a valid
    // index.
    return std::max(0, NextShownColumn(sheet, -1, 1));
}

int FirstShownRow(const TSheet& sheet) {
    return std::max(0, NextShownRow(sheet, -1, 1));
}

// Moves a number of shown rows, stopping at the page's edge.
TCellPos RowsMove(const TSheet& sheet, TCellPos from, int count, int step) {
    // Counts steps, not row numbers: hidden rows cost nothing and a merge several rows high counts
    // as one.
    TCellPos at = from;
    for (int n = 0; n < count; ++n) {
        TCellPos next = Step(sheet, at, 0, step);
        if (next == at)
            break;
        at = next;
    }
    return at;
}

} // namespace

bool CellEditable(const TSheet& sheet, int col, int row) {
    if (sheet.Book().ReadOnly())
        return false;
    const TStyle& style = sheet.CellStyle(col, row);
    if (style.ReadOnly)
        return false;
    // The lock of a style has no effect until the page is protected.
    return !(sheet.Protected() && style.Locked);
}

TCellPos MoveCell(const TSheet& sheet, TCellPos from, TCellMove move, int pageRows) {
    switch (move) {
    case TCellMove::Left:
        return Step(sheet, from, -1, 0);
    case TCellMove::Right:
        return Step(sheet, from, 1, 0);
    case TCellMove::Up:
    case TCellMove::BackEnter:
        return Step(sheet, from, 0, -1);
    case TCellMove::Down:
    case TCellMove::Enter:
        return Step(sheet, from, 0, 1);
    case TCellMove::Tab:
        return sheet.Protected() ? NextUnlocked(sheet, from, 1) : Step(sheet, from, 1, 0);
    case TCellMove::BackTab:
        return sheet.Protected() ? NextUnlocked(sheet, from, -1) : Step(sheet, from, -1, 0);
    case TCellMove::PageUp:
        // At least one row, so that the key still moves when the caller passes 0.
        return RowsMove(sheet, from, std::max(1, pageRows), -1);
    case TCellMove::PageDown:
        return RowsMove(sheet, from, std::max(1, pageRows), 1);
    case TCellMove::Home:
        return MainOf(sheet, FirstShownColumn(sheet), from.Row);
    case TCellMove::End: {
        // The scan runs from the last used column back to the one after the start; with nothing
        // filled there, the column stays as it is.
        int last = from.Col;
        for (int col = sheet.ColumnCount() - 1; col > from.Col; --col)
            if (ColumnShown(sheet, col) && Filled(sheet, col, from.Row)) {
                last = col;
                break;
            }
        return MainOf(sheet, last, from.Row);
    }
    case TCellMove::DocumentStart:
        return MainOf(sheet, FirstShownColumn(sheet), FirstShownRow(sheet));
    case TCellMove::DocumentEnd: {
        int col = std::max(0, sheet.ColumnCount() - 1);
        int row = std::max(0, sheet.RowCount() - 1);
        // When the last used column or row is hidden, the nearest shown one before it is taken, or
        // 0 when there is none.
        if (!ColumnShown(sheet, col))
            col = std::max(0, NextShownColumn(sheet, col, -1));
        if (!RowShown(sheet, row))
            row = std::max(0, NextShownRow(sheet, row, -1));
        return MainOf(sheet, col, row);
    }
    case TCellMove::BlockLeft:
        return BlockMove(sheet, from, -1, 0);
    case TCellMove::BlockRight:
        return BlockMove(sheet, from, 1, 0);
    case TCellMove::BlockUp:
        return BlockMove(sheet, from, 0, -1);
    case TCellMove::BlockDown:
        return BlockMove(sheet, from, 0, 1);
    }
    return from;
}

} // namespace vexa::sheet
