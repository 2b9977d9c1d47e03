// Walks of the filled cells of shown pages, matching display texts.
#include "platform/sheetview/SheetFind.h"

#include "platform/spreadsheet/Sheet.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>
#include <string>

namespace vexa::sheet {

namespace {

// Finds cells whose display text equals or contains a searched text. FindCell builds one matcher,
// walks the start page from the start cell and then, with AllSheets, the visible pages beyond it,
// without wrapping round. FindAllCells calls FindCell again and again, each hit being the next
// start. Searched and shown text go through the same folding, which without MatchCase raises a to
// z to capitals byte by byte and leaves other bytes, such as those of Chinese in UTF-8, untouched.
std::string Folded(std::string_view text, bool matchCase) {
    std::string folded(text);
    if (!matchCase)
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; });
    return folded;
}

class TMatcher {
public:
    TMatcher(std::string_view text, const TFindOptions& options)
        : wanted_(Folded(text, options.MatchCase)), options_(options) {}

    // The display text is made last, after the cheaper tests have dropped blank, hidden, locked
    // and merged-over cells.
    bool Matches(const TSheet& sheet, int col, int row) const {
        const detail::TCellData* cell = sheet.FindCell(col, row);
        if (!cell || cell->IsBlank())
            return false;
        if (sheet.RowHidden(row) || sheet.ColumnHidden(col))
            return false;
        if (options_.OnlyUnlocked && sheet.Locked(col, row))
            return false;
        if (sheet.MainCell(col, row) != std::pair{col, row})
            return false;
        const std::string shown = Folded(sheet.DisplayText(col, row), options_.MatchCase);
        return options_.WholeCell ? shown == wanted_ : shown.find(wanted_) != std::string::npos;
    }

private:
    std::string wanted_;
    // Held by reference, so the options must outlive the matcher.
    const TFindOptions& options_;
};

int RowLength(const TSheet& sheet, int row) {
    return static_cast<int>(sheet.RowList()[row].Cells.size());
}

// The first match on a page from (row, col) on in the walk's direction, that cell included.
std::optional<TFoundCell> WalkPage(const TSheet& sheet, const TMatcher& matcher, int row, int col,
                                   bool backward) {
    const int rows = sheet.RowCount();
    if (!backward) {
        // The start column counts only in the first row; each later row begins at column 0. A
        // start column past the row's last cell just moves on to the next row.
        for (int r = std::max(row, 0); r < rows; ++r, col = 0)
            for (int c = std::max(col, 0); c < RowLength(sheet, r); ++c)
                if (matcher.Matches(sheet, c, r))
                    return TFoundCell{sheet.Index(), c, r};
        return std::nullopt;
    }
    // MaxColumns stands for "from the row's end" and is cut to its last stored cell. A start
    // column of -1 goes straight to the row above.
    for (int r = std::min(row, rows - 1); r >= 0; --r, col = MaxColumns)
        for (int c = std::min(col, RowLength(sheet, r) - 1); c >= 0; --c)
            if (matcher.Matches(sheet, c, r))
                return TFoundCell{sheet.Index(), c, r};
    return std::nullopt;
}

} // namespace

std::optional<TFoundCell> FindCell(const TWorkbook& book, std::string_view text,
                                   const TFindOptions& options, TFoundCell start,
                                   bool includeStart) {
    // An empty text has to be refused here, since find would report it at position 0 of every
    // text.
    if (text.empty() || start.Sheet < 0 || start.Sheet >= book.SheetCount())
        return std::nullopt;
    const TMatcher matcher(text, options);
    const int step = options.Backward ? -1 : 1;
    const int firstCol = start.Col + (includeStart ? 0 : step);
    if (auto hit =
            WalkPage(book.GetSheet(start.Sheet), matcher, start.Row, firstCol, options.Backward))
        return hit;
    if (!options.AllSheets)
        return std::nullopt;
    for (int page = start.Sheet + step; page >= 0 && page < book.SheetCount(); page += step) {
        const TSheet& sheet = book.GetSheet(page);
        if (!sheet.Visible())
            continue;
        const int row = options.Backward ? MaxRows : 0;
        const int col = options.Backward ? MaxColumns : 0;
        if (auto hit = WalkPage(sheet, matcher, row, col, options.Backward))
            return hit;
    }
    return std::nullopt;
}

std::vector<TFoundCell> FindAllCells(const TWorkbook& book, std::string_view text,
                                     const TFindOptions& options, int sheet) {
    std::vector<TFoundCell> found;
    // Each search stays on one page and runs forward; with AllSheets left on, matches of later
    // pages would be collected once for every page before them.
    TFindOptions forward = options;
    forward.Backward = false;
    forward.AllSheets = false;
    for (int page = options.AllSheets ? 0 : sheet; page < book.SheetCount(); ++page) {
        if (options.AllSheets && !book.GetSheet(page).Visible())
            continue;
        for (auto hit = FindCell(book, text, forward, {page, 0, 0}, true); hit;
             hit = FindCell(book, text, forward, *hit))
            found.push_back(*hit);
        if (!options.AllSheets)
            break;
    }
    return found;
}

} // namespace vexa::sheet
