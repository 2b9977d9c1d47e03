// Cell positions and rectangles of a sheet and their A1 spelling: the address layer shared by
// the model, the formula parser and the formula printer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexa::sheet {

// The grid of one sheet, as large as the Excel 97-2003 file format allows.
constexpr int MaxColumns = 256;
constexpr int MaxRows = 65536;

// A rectangle of cells, 0-based and inclusive: left column, top row, right column, bottom row.
struct TRect {
    int Left = 0;   // first column
    int Top = 0;    // first row
    int Right = 0;  // last column
    int Bottom = 0; // last row

    // True when the cell lies inside.
    bool Contains(int col, int row) const {
        return col >= Left && col <= Right && row >= Top && row <= Bottom;
    }
    // True when the two rectangles share a cell.
    bool Intersects(const TRect& o) const {
        return Left <= o.Right && o.Left <= Right && Top <= o.Bottom && o.Top <= Bottom;
    }
    // Column and row counts.
    int Width() const { return Right - Left + 1; }
    int Height() const { return Bottom - Top + 1; }
    bool operator==(const TRect&) const = default;
};

// The column letters of a 0-based column (0 is "A", 26 is "AA").
std::string ColumnLetters(int col);

// The 0-based column of column letters (case-insensitive), or nothing when not letters or
// beyond the grid.
std::optional<int> ColumnFromLetters(std::string_view letters);

// "B5" for column 1, row 4; with the absolute flags "$B$5".
std::string CellName(int col, int row, bool colAbsolute = false, bool rowAbsolute = false);

// "A1:C3" for a rectangle; a single cell gives "A1".
std::string RectName(const TRect& rect);

// Parses "B5" or "$B$5" (no sheet) to column and row; nothing when it is not a cell name
// inside the grid.
struct TParsedCell {
    int Col = 0;
    int Row = 0;
    bool ColAbsolute = false;
    bool RowAbsolute = false;
};
std::optional<TParsedCell> ParseCellName(std::string_view text);

// Parses "A1:C3" or a single "B5" into a rectangle with ordered corners.
std::optional<TRect> ParseRectName(std::string_view text);

} // namespace vexa::sheet
