// Changing single cells of an existing Excel 97-2003 file without rewriting it: the workbook
// stream is kept as its own records beside the workbook model, a written cell replaces only its
// own record (a run of blank or number cells is split around it), formulas that depend on it
// get their cached results refreshed from the model, and every other record and every other
// stream of the compound file keeps its bytes. What moves are the stream offsets that records
// hold (sheet positions, the string-table index, the row-block index and cell offsets), which
// are recomputed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa::xls {

class TXlsPatcher {
public:
    // Reads the file's bytes: its compound file, the workbook stream's records and the
    // workbook model. EXlsError for a file that is no Excel 97-2003 workbook.
    explicit TXlsPatcher(std::string_view file);
    ~TXlsPatcher();
    TXlsPatcher(const TXlsPatcher&) = delete;
    TXlsPatcher& operator=(const TXlsPatcher&) = delete;

    // The worksheets' names in tab order; sheet numbers below count in this list.
    const std::vector<std::string>& SheetNames() const;
    // The workbook's defined names that refer to a rectangle of cells, with the text each
    // refers to, such as "Sheet1!B5" or "Sheet1!B5:C9" (no "$", no "="). Names of constants
    // or formulas and names whose cells were deleted are left out: they name no cell.
    std::vector<std::pair<std::string, std::string>> DefinedNames() const;
    // True when the cell (0-based) holds a formula.
    bool HasFormula(int sheet, int col, int row) const;
    // Writes text into a cell as if it were typed there: a number becomes a number unless the
    // cell has the text format, a text starting with "=" stays text (never a formula), and an
    // empty text empties the cell. With textFormat the cell first gets the number format "@".
    // EXlsError for a formula cell, a text longer than 255 characters, or a cell off the grid.
    void SetCellText(int sheet, int col, int row, const std::string& text, bool textFormat = false);
    // The file's bytes with the changes and the refreshed results of the formulas they reach
    // (results of functions the model does not know stay as the file had them). Called once,
    // after the last change.
    std::string Save();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

} // namespace vexa::xls
