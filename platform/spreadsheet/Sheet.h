// One page of a workbook: its cells with values, texts, formulas and styles, its rows and
// columns, merged ranges and protection. Cells are addressed 0-based as (column, row).
#pragma once

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/Formula.h"
#include "platform/spreadsheet/Style.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::sheet {

class Workbook;
struct RowShift;

// Whether a page shows in the page tabs.
enum class SheetVisibility : uint8_t { Visible, Hidden, VeryHidden };

// What ClearRange removes.
enum class ClearWhat : uint8_t { Contents, Formats, All };

namespace detail {
// What a non-empty cell needs beyond its number: texts and the formula.
struct CellExtra {
    std::string Raw;  // a value's text as entered, when it differs from the value's own text
    std::string Text; // String value, or a formula's text result
    std::unique_ptr<Formula> Parsed; // the formula, when the cell holds one
    int Node = -1;                   // the recalculation engine's number for the formula
    bool InArray = false;            // the formula is part of an array formula
};

// One cell slot. A numeric cell without formula takes no Extra.
struct CellData {
    double Number = 0;                  // Number and Boolean value
    std::unique_ptr<CellExtra> Extra;   // texts and formula
    uint32_t StyleIndex = 0;            // index into the workbook's style table
    ValueKind Kind = ValueKind::Empty;  // the value (a formula's result)
    ErrorCode Error = ErrorCode::Value; // Error value
    uint8_t State = 0;                  // recalculation state of a formula cell

    bool HasFormula() const { return Extra && Extra->Parsed; }
    bool IsBlank() const { return Kind == ValueKind::Empty && !HasFormula(); }
};

// One row: its cells by column (up to the last used one), height and visibility.
struct RowData {
    std::vector<CellData> Cells;
    uint16_t Height = 0;     // twips; 0: the sheet's default height
    bool Hidden = false;     // row hidden
    uint32_t StyleIndex = 0; // the row's own format, used by the file format
};

// One column's width and visibility.
struct ColumnData {
    uint16_t Width = 0;      // 1/256 of a character width; 0: the default width
    bool Hidden = false;     // column hidden
    uint32_t StyleIndex = 0; // format of the column's empty cells
};
} // namespace detail

// One page of a workbook. Pages are created and owned by their workbook.
class Sheet {
public:
    Sheet(Workbook& book, std::string caption);
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    // --- identity ---
    // The workbook the page belongs to.
    Workbook& Book() const { return *Owner; }
    // The page's position in the workbook (0-based).
    int Index() const { return IndexValue; }
    // The tab caption.
    const std::string& Caption() const { return CaptionText; }
    // Renames the page; raises std::invalid_argument for an empty caption or one another page
    // has (compared without regard to case).
    void SetCaption(const std::string& caption);
    // Visible, hidden or very hidden.
    SheetVisibility Visibility() const { return VisibilityValue; }
    void SetVisibility(SheetVisibility visibility);
    // True when the page shows in the tabs.
    bool Visible() const { return VisibilityValue == SheetVisibility::Visible; }
    void SetVisible(bool visible);

    // --- cell contents ---
    // The cell's value; for a formula its last computed result.
    Value GetValue(int col, int row) const;
    // The text as entered: "=A1+1" for a formula, the typed text for a value (a number set
    // by value gives its General text).
    std::string RawText(int col, int row) const;
    // The text the grid shows: the value formatted by the cell's number format.
    std::string DisplayText(int col, int row) const;
    // True when the cell holds a formula.
    bool HasFormula(int col, int row) const;
    // The formula text with its leading "=", or an empty text when the cell holds none.
    std::string FormulaText(int col, int row) const;
    // The parsed formula, or null.
    const Formula* GetFormula(int col, int row) const;
    // True when the cell has neither value nor formula.
    bool IsEmpty(int col, int row) const;

    // Writes text as if typed: "=..." becomes a formula (FormulaError when it does not parse),
    // a number ("1,234.5", "-3", "12%", "1E3") a number, TRUE/FALSE a boolean, an error text
    // its error, anything else a string. In a cell with the text format ("@") every text
    // stays a string. An empty text clears the contents.
    void SetText(int col, int row, std::string_view text);
    // Writes text as a string, whatever it looks like.
    void SetString(int col, int row, std::string_view text);
    // Writes a value (Empty clears the contents).
    void SetValue(int col, int row, const Value& value);
    // Writes a number.
    void SetNumber(int col, int row, double number);
    // Writes a formula text ("=" optional); raises FormulaError when it does not parse.
    void SetFormula(int col, int row, std::string_view text);
    // Writes a parsed formula with its known result (as a file gives it); the cell is
    // recalculated with the next recalculation that reaches it.
    void SetFormula(int col, int row, Formula formula, const Value& cachedResult);
    // Removes the cell's contents, keeping its format; in a cell of an array formula, the
    // whole array formula's.
    void ClearContents(int col, int row);
    // Clears the contents, the formats or both of every cell in the rectangle.
    void ClearRange(const Rect& rect, ClearWhat what = ClearWhat::Contents);

    // --- array formulas ---
    // Writes one formula over a rectangle as an array formula: it is evaluated once, with
    // everything in it in array mode, and each cell shows the element of the result at its
    // offset from the top-left corner (a single row or column repeats; beyond the result is
    // #N/A). Array formulas the rectangle covers are replaced. Raises FormulaError for a text
    // that does not parse, std::out_of_range outside the grid and std::invalid_argument when
    // the rectangle covers part of another array formula. Writing into one cell of an array
    // formula is refused the same way; clearing one cell clears the whole array formula.
    void SetArrayFormula(const Rect& range, std::string_view text);
    // The same with a parsed formula (as a file gives it): the cells keep the values they
    // hold, the file's cached results, until a recalculation reaches them.
    void SetArrayFormula(const Rect& range, Formula formula);
    // The rectangle of the array formula the cell belongs to, or nothing.
    std::optional<Rect> ArrayFormulaAt(int col, int row) const;
    // Every array formula's rectangle.
    const std::vector<Rect>& ArrayFormulas() const { return ArrayList; }

    // --- formats ---
    // The cell's index into the workbook's style table.
    uint32_t StyleIndex(int col, int row) const;
    void SetStyleIndex(int col, int row, uint32_t index);
    // The cell's style.
    const Style& CellStyle(int col, int row) const;
    void SetCellStyle(int col, int row, const Style& style);
    // Applies a change to the style of every cell in the rectangle.
    void ChangeStyle(const Rect& rect, const std::function<void(Style&)>& change);
    // Shortcuts for the formats the editors use most.
    bool Locked(int col, int row) const { return CellStyle(col, row).Locked; }
    void SetLocked(int col, int row, bool locked);
    bool ReadOnly(int col, int row) const { return CellStyle(col, row).ReadOnly; }
    void SetReadOnly(int col, int row, bool readOnly);
    uint16_t FormatIndex(int col, int row) const { return CellStyle(col, row).FormatIndex; }
    void SetFormatIndex(int col, int row, uint16_t index);
    uint8_t BackgroundColor(int col, int row) const { return CellStyle(col, row).BackgroundColor; }
    void SetBackgroundColor(int col, int row, uint8_t paletteIndex);

    // --- merged cells ---
    // Merges a rectangle; raises std::invalid_argument when it overlaps another merge.
    void Merge(const Rect& rect);
    // Removes the merge that contains the cell, if any.
    void Unmerge(int col, int row);
    // Every merged rectangle.
    const std::vector<Rect>& Merges() const { return MergeList; }
    // True when the cell lies in a merged rectangle.
    bool IsMerged(int col, int row) const { return MergeAt(col, row).has_value(); }
    // The merged rectangle that holds the cell.
    std::optional<Rect> MergeAt(int col, int row) const;
    // The top-left cell of the cell's merge, or the cell itself.
    std::pair<int, int> MainCell(int col, int row) const;

    // --- rows and columns ---
    // Row height in twips (the default height when not set).
    int RowHeight(int row) const;
    void SetRowHeight(int row, int twips);
    // True when the row was given its own height.
    bool RowHasCustomHeight(int row) const;
    bool RowHidden(int row) const;
    void SetRowHidden(int row, bool hidden);
    // Column width in 1/256 of a character (the default width when not set).
    int ColumnWidth(int col) const;
    void SetColumnWidth(int col, int width);
    bool ColumnHidden(int col) const;
    void SetColumnHidden(int col, bool hidden);
    // Default row height (twips) and column width (1/256 character) of the page.
    int DefaultRowHeight() const { return DefaultHeight; }
    void SetDefaultRowHeight(int twips) { DefaultHeight = twips; }
    int DefaultColumnWidth() const { return DefaultWidth; }
    void SetDefaultColumnWidth(int width) { DefaultWidth = width; }
    // Number of rows that hold cells or row settings (last such row + 1).
    int RowCount() const { return static_cast<int>(Rows.size()); }
    // Last column + 1 that holds a cell in any row.
    int ColumnCount() const;
    // Number of columns with their own width or visibility.
    int ColumnInfoCount() const { return static_cast<int>(Columns.size()); }

    // --- structure ---
    // Inserts count empty rows before row; cells below move down, and every reference in the
    // workbook and every defined name follows them. Raises std::out_of_range when cells would
    // be pushed off the grid, std::invalid_argument when the rows would split an array
    // formula.
    void InsertRows(int row, int count);
    // Deletes count rows from row; references into them become #REF!, names shrink. Raises
    // std::invalid_argument when the rows hold part of an array formula.
    void DeleteRows(int row, int count);

    // --- protection ---
    // True when the page is protected: locked cells refuse edits in the editor.
    bool Protected() const { return ProtectedFlag; }
    void SetProtected(bool value) { ProtectedFlag = value; }

    // --- low-level access for the engine and the file format ---
    // The cell slot, or null when the cell was never written.
    const detail::CellData* FindCell(int col, int row) const;
    // All rows (index = row).
    const std::vector<detail::RowData>& RowList() const { return Rows; }

private:
    friend class Workbook;
    friend class Engine;

    detail::CellData& CellAt(int col, int row);
    detail::RowData& RowAt(int row);
    detail::ColumnData& ColumnAt(int col);
    void WriteValue(int col, int row, const Value& value, std::string raw);
    void ContentChanged(int col, int row);
    void CopyFrom(const Sheet& source);
    void ShiftMerges(const RowShift& shift);
    void ShiftArrayFormulas(const RowShift& shift);
    void CheckArraysAllow(const RowShift& shift) const;
    void RefuseArrayPart(int col, int row) const;
    void ClearArrayFormula(const Rect& range);

    Workbook* Owner;
    int IndexValue = 0;
    std::string CaptionText;
    SheetVisibility VisibilityValue = SheetVisibility::Visible;
    bool ProtectedFlag = false;
    int DefaultHeight = 270;
    int DefaultWidth = 8 * 256 + 110;
    std::vector<detail::RowData> Rows;
    std::vector<detail::ColumnData> Columns;
    std::vector<Rect> MergeList;
    std::vector<Rect> ArrayList;
};

} // namespace vexa::sheet
