// Where the keyboard moves the active cell: arrows, Tab and Enter order, page moves, Home and
// End, and the jumps to the edge of a block of filled cells, over hidden rows and columns and
// merged cells; on a protected page Tab goes from unlocked cell to unlocked cell. Also which
// cells the user may edit.
#pragma once

#include "platform/sheetview/ViewLayout.h"

namespace vexa::sheet {

class TSheet;

enum class TCellMove {
    Left,
    Right,
    Up,
    Down,
    Tab,     // next cell to the right; on a protected page the next unlocked cell
    BackTab, // the reverse of Tab
    Enter,   // the cell below
    BackEnter,
    PageUp, // a page of rows up or down
    PageDown,
    Home,          // first shown column of the row
    End,           // last filled column of the row
    DocumentStart, // first shown cell of the page
    DocumentEnd,   // last row and column in use
    BlockLeft,     // to the edge of the block of filled cells, or to the next filled cell
    BlockRight,
    BlockUp,
    BlockDown,
};

// The cell a move leads to from a cell; pageRows is the number of rows a page move passes.
// The result is the top-left cell of its merge, shown (not in a hidden row or column) when
// the page has such a cell in that direction, otherwise the start cell.
TCellPos MoveCell(const TSheet& sheet, TCellPos from, TCellMove move, int pageRows = 20);

// True when the user may type into the cell: the workbook is not read-only, the cell is not
// read-only, and on a protected page the cell is unlocked.
bool CellEditable(const TSheet& sheet, int col, int row);

} // namespace vexa::sheet
