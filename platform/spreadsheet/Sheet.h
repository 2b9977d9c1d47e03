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

class TWorkbook;
struct TRowShift;

// Whether a page shows in the page tabs.
enum class TSheetVisibility : uint8_t { Visible, Hidden, VeryHidden };

// What ClearRange removes.
enum class TClearWhat : uint8_t { Contents, Formats, All };

namespace detail {
// What a non-empty cell needs beyond its number: texts and the formula.
struct TCellExtra {
    std::string Raw;  // a value's text as entered, when it differs from the value's own text
    std::string Text; // String value, or a formula's text result
    std::unique_ptr<TFormula> Parsed; // the formula, when the cell holds one
    int Node = -1;                    // the recalculation engine's number for the formula
    bool InArray = false;             // the formula is part of an array formula
};

// One cell slot. A numeric cell without formula takes no Extra.
struct TCellData {
    double Number = 0;                    // Number and Boolean value
    std::unique_ptr<TCellExtra> Extra;    // texts and formula
    uint32_t StyleIndex = 0;              // index into the workbook's style table
    TValueKind Kind = TValueKind::Empty;  // the value (a formula's result)
    TErrorCode Error = TErrorCode::Value; // Error value
    uint8_t State = 0;                    // recalculation state of a formula cell

    bool HasFormula() const { return Extra && Extra->Parsed; }
    bool IsBlank() const { return Kind == TValueKind::Empty && !HasFormula(); }
};

// One row: its cells by column (up to the last used one), height and visibility.
struct TRowData {
    std::vector<TCellData> Cells;
    uint16_t Height = 0;     // twips; 0: the sheet's default height
    bool Hidden = false;     // row hidden
    uint32_t StyleIndex = 0; // the row's own format, used by the file format
};

// One column's width and visibility.
struct TColumnData {
    uint16_t Width = 0;      // 1/256 of a character width; 0: the default width
    bool Hidden = false;     // column hidden
    uint32_t StyleIndex = 0; // format of the column's empty cells
};
} // namespace detail

// One page of a workbook. Pages are created and owned by their workbook.
class TSheet {
public:
    TSheet(TWorkbook& book, std::string caption);
    TSheet(const TSheet&) = delete;
    TSheet& operator=(const TSheet&) = delete;

    // --- identity ---
    // The workbook the page belongs to.
    TWorkbook& Book() const { return *owner_; }
    // The page's position in the workbook (0-based).
    int Index() const { return indexValue_; }
    // The tab caption.
    const std::string& Caption() const { return captionText_; }
    // Renames the page; raises std::invalid_argument for an empty caption or one another page
    // has (compared without regard to case).
    void SetCaption(const std::string& caption);
    // Visible, hidden or very hidden.
    TSheetVisibility Visibility() const { return visibilityValue_; }
    void SetVisibility(TSheetVisibility visibility);
    // True when the page shows in the tabs.
    bool Visible() const { return visibilityValue_ == TSheetVisibility::Visible; }
    void SetVisible(bool visible);

    // --- cell contents ---
    // The cell's value; for a formula its last computed result.
    TCellValue GetValue(int col, int row) const;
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
    const TFormula* GetFormula(int col, int row) const;
    // True when the cell has neither value nor formula.
    bool IsEmpty(int col, int row) const;

    // Writes text as if typed: "=..." becomes a formula (EFormulaError when it does not parse),
    // a number ("1,234.5", "-3", "12%", "1E3") a number, TRUE/FALSE a boolean, an error text
    // its error, anything else a string. In a cell with the text format ("@") every text
    // stays a string. An empty text clears the contents.
    void SetText(int col, int row, std::string_view text);
    // Writes text as a string, whatever it looks like.
    void SetString(int col, int row, std::string_view text);
    // Writes a value (Empty clears the contents).
    void SetValue(int col, int row, const TCellValue& value);
    // Writes a number.
    void SetNumber(int col, int row, double number);
    // Writes a formula text ("=" optional); raises EFormulaError when it does not parse.
    void SetFormula(int col, int row, std::string_view text);
    // Writes a parsed formula with its known result (as a file gives it); the cell is
    // recalculated with the next recalculation that reaches it.
    void SetFormula(int col, int row, TFormula formula, const TCellValue& cachedResult);
    // Removes the cell's contents, keeping its format; in a cell of an array formula, the
    // whole array formula's.
    void ClearContents(int col, int row);
    // Clears the contents, the formats or both of every cell in the rectangle.
    void ClearRange(const TRect& rect, TClearWhat what = TClearWhat::Contents);

    // --- array formulas ---
    // Writes one formula over a rectangle as an array formula: it is evaluated once, with
    // everything in it in array mode, and each cell shows the element of the result at its
    // offset from the top-left corner (a single row or column repeats; beyond the result is
    // #N/A). Array formulas the rectangle covers are replaced. Raises EFormulaError for a text
    // that does not parse, std::out_of_range outside the grid and std::invalid_argument when
    // the rectangle covers part of another array formula. Writing into one cell of an array
    // formula is refused the same way; clearing one cell clears the whole array formula.
    void SetArrayFormula(const TRect& range, std::string_view text);
    // The same with a parsed formula (as a file gives it): the cells keep the values they
    // hold, the file's cached results, until a recalculation reaches them.
    void SetArrayFormula(const TRect& range, TFormula formula);
    // The rectangle of the array formula the cell belongs to, or nothing.
    std::optional<TRect> ArrayFormulaAt(int col, int row) const;
    // Every array formula's rectangle.
    const std::vector<TRect>& ArrayFormulas() const { return arrayList_; }

    // --- formats ---
    // The cell's index into the workbook's style table.
    uint32_t StyleIndex(int col, int row) const;
    void SetStyleIndex(int col, int row, uint32_t index);
    // The cell's style.
    const TStyle& CellStyle(int col, int row) const;
    void SetCellStyle(int col, int row, const TStyle& style);
    // Applies a change to the style of every cell in the rectangle.
    void ChangeStyle(const TRect& rect, const std::function<void(TStyle&)>& change);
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
    void Merge(const TRect& rect);
    // Removes the merge that contains the cell, if any.
    void Unmerge(int col, int row);
    // Every merged rectangle.
    const std::vector<TRect>& Merges() const { return mergeList_; }
    // True when the cell lies in a merged rectangle.
    bool IsMerged(int col, int row) const { return MergeAt(col, row).has_value(); }
    // The merged rectangle that holds the cell.
    std::optional<TRect> MergeAt(int col, int row) const;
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
    int DefaultRowHeight() const { return defaultHeight_; }
    void SetDefaultRowHeight(int twips) { defaultHeight_ = twips; }
    int DefaultColumnWidth() const { return defaultWidth_; }
    void SetDefaultColumnWidth(int width) { defaultWidth_ = width; }
    // Number of rows that hold cells or row settings (last such row + 1).
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // Last column + 1 that holds a cell in any row.
    int ColumnCount() const;
    // Number of columns with their own width or visibility.
    int ColumnInfoCount() const { return static_cast<int>(columns_.size()); }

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
    bool Protected() const { return protectedFlag_; }
    void SetProtected(bool value) { protectedFlag_ = value; }

    // --- low-level access for the engine and the file format ---
    // The cell slot, or null when the cell was never written.
    const detail::TCellData* FindCell(int col, int row) const;
    // All rows (index = row).
    const std::vector<detail::TRowData>& RowList() const { return rows_; }

private:
    friend class TWorkbook;
    friend class TEngine;

    detail::TCellData& CellAt(int col, int row);
    detail::TRowData& RowAt(int row);
    detail::TColumnData& ColumnAt(int col);
    void WriteValue(int col, int row, const TCellValue& value, std::string raw);
    void ContentChanged(int col, int row);
    void CopyFrom(const TSheet& source);
    void ShiftMerges(const TRowShift& shift);
    void ShiftArrayFormulas(const TRowShift& shift);
    void CheckArraysAllow(const TRowShift& shift) const;
    void RefuseArrayPart(int col, int row) const;
    void ClearArrayFormula(const TRect& range);

    TWorkbook* owner_;
    int indexValue_ = 0;
    std::string captionText_;
    TSheetVisibility visibilityValue_ = TSheetVisibility::Visible;
    bool protectedFlag_ = false;
    int defaultHeight_ = 270;
    int defaultWidth_ = 8 * 256 + 110;
    std::vector<detail::TRowData> rows_;
    std::vector<detail::TColumnData> columns_;
    std::vector<TRect> mergeList_;
    std::vector<TRect> arrayList_;
};

} // namespace vexa::sheet
