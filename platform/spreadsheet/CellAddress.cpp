// A1 spelling of cells and rectangles.
#include "platform/spreadsheet/CellAddress.h"

#include <algorithm>
#include <cctype>

namespace vexa::sheet {

// Counts in base 26 with digits 1 to 26 and no zero, hence the n - 1 in both steps. Column 27
// starts as n = 28: 27 % 26 gives B, then n = 27 / 26 = 1 gives A, so "AB". A column of -1 gives
// an empty string.
std::string ColumnLetters(int col) {
    std::string letters;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

std::optional<int> ColumnFromLetters(std::string_view letters) {
    // Three letters reach at most 18278, so the sum below cannot overflow.
    if (letters.empty() || letters.size() > 3)
        return std::nullopt;
    int n = 0;
    for (char c : letters) {
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return std::nullopt;
        // Either case is accepted. "AB" gives 1, then 1 * 26 + 2 = 28, and so column 27.
        n = n * 26 + (std::toupper(static_cast<unsigned char>(c)) - 'A' + 1);
    }
    if (n > MaxColumns)
        return std::nullopt;
    return n - 1;
}

std::string CellName(int col, int row, bool colAbsolute, bool rowAbsolute) {
    std::string name;
    if (colAbsolute)
        name += '$';
    name += ColumnLetters(col);
    if (rowAbsolute)
        name += '$';
    // Rows count from 0 in the code and from 1 in the text: column 1, row 4 is "B5".
    name += std::to_string(row + 1);
    return name;
}

std::string RectName(const TRect& rect) {
    std::string name = CellName(rect.Left, rect.Top);
    if (rect.Left != rect.Right || rect.Top != rect.Bottom)
        name += ":" + CellName(rect.Right, rect.Bottom);
    return name;
}

std::optional<TParsedCell> ParseCellName(std::string_view text) {
    TParsedCell cell;
    size_t i = 0;
    if (i < text.size() && text[i] == '$') {
        cell.ColAbsolute = true;
        ++i;
    }
    size_t start = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        ++i;
    auto col = ColumnFromLetters(text.substr(start, i - start));
    if (!col)
        return std::nullopt;
    cell.Col = *col;
    if (i < text.size() && text[i] == '$') {
        cell.RowAbsolute = true;
        ++i;
    }
    // A row needs one to five digits and no leading zero, so "A", "A0" and "A01" are refused and
    // the number stays below 100000.
    if (i >= text.size() || text[i] == '0' || text.size() - i > 5)
        return std::nullopt;
    long row = 0;
    for (; i < text.size(); ++i) {
        // Trailing text fails here too, including a second colon in a rectangle's name.
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        row = row * 10 + (text[i] - '0');
    }
    if (row > MaxRows)
        return std::nullopt;
    cell.Row = static_cast<int>(row - 1);
    return cell;
}

std::optional<TRect> ParseRectName(std::string_view text) {
    size_t colon = text.find(':');
    // Without a colon the position is npos, and substr then takes the whole text.
    auto first = ParseCellName(text.substr(0, colon));
    if (!first)
        return std::nullopt;
    auto last = first;
    if (colon != std::string_view::npos)
        last = ParseCellName(text.substr(colon + 1));
    if (!last)
        return std::nullopt;
    // The corners may come in any order: "C3:A1" gives the same rectangle as "A1:C3". The $ marks
    // are accepted but not kept.
    return TRect{std::min(first->Col, last->Col), std::min(first->Row, last->Row),
                 std::max(first->Col, last->Col), std::max(first->Row, last->Row)};
}

} // namespace vexa::sheet
