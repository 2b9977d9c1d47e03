// Finding cells by their display text: the next or previous match from a cell, on one page or
// on every shown page, the whole text or a part of it, with or without regard to letter case.
// Cells in hidden rows and columns, on hidden pages and under a merge (other than its
// top-left cell) are never found.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vexa::sheet {

class TWorkbook;

struct TFindOptions {
    bool WholeCell = false;    // the display text equals the searched text
    bool MatchCase = false;    // letter case counts (Latin letters)
    bool AllSheets = false;    // go on to the following (preceding) shown pages
    bool OnlyUnlocked = false; // only unlocked cells (the form's inputs)
    bool Backward = false;     // search towards the top-left
};

struct TFoundCell {
    int Sheet = 0;
    int Col = 0;
    int Row = 0;
    bool operator==(const TFoundCell&) const = default;
};

// The first match after (before, searching backward) a cell in reading order, rows top to
// bottom and each row left to right; the start cell itself only when includeStart. Nothing
// when there is none up to the end of the page (with AllSheets: of the last shown page); an
// empty text matches nothing.
std::optional<TFoundCell> FindCell(const TWorkbook& book, std::string_view text,
                                   const TFindOptions& options, TFoundCell start,
                                   bool includeStart = false);

// Every match on a page (with AllSheets: on every shown page), in reading order.
std::vector<TFoundCell> FindAllCells(const TWorkbook& book, std::string_view text,
                                     const TFindOptions& options, int sheet);

} // namespace vexa::sheet
