// Cell addressing: A1 references and 0-based positions, the codes of the control ranges, the
// date texts of cells and the keys of the engine's tables.
#include "engine/unitVexaTemplate.h"

#include "platform/rtl/SysUtils.h"

namespace vexa {

namespace {

bool IsCapital(char c) {
    return c >= 'A' && c <= 'Z';
}

// Marked noreturn so that AToC can end on this call without returning a value.
[[noreturn]] void InvalidPoint(const std::string& text) {
    throw TVTException(rtl::Format("Invalid cell point string: %s", {text}));
}

} // namespace

// Anything but "1" after trimming counts as false, so "true", "01" and an empty cell do too.
bool CellTextToBoolean(const std::string& text) {
    return rtl::Trim(text) == "1";
}

// Reads one or two letters as a 0-based column: "A" is 0, "Z" is 25, "AA" is 1 * 26 + 0 = 26 and
// "ZZ" is 701. Any other length raises.
int AToC(const std::string& letters) {
    // Taken as written: callers pass capitals, so "a" lands beyond the grid (32).
    if (letters.size() == 1)
        return static_cast<unsigned char>(letters[0]) - 65;
    if (letters.size() == 2)
        return (static_cast<unsigned char>(letters[0]) - 64) * 26 +
               (static_cast<unsigned char>(letters[1]) - 65);
    InvalidPoint(letters);
}

// Adds the range check that AToC lacks, for callers that index the grid with the result.
int AToGridColumn(const std::string& letters) {
    const int col = AToC(letters);
    if (col < 0 || col >= sheet::MaxColumns)
        InvalidPoint(letters);
    return col;
}

// "b5" gives column 1, row 4. The result may lie outside the grid: "A0" gives row -1.
// CellTextToGridPoint is the checked variant.
TPoint CellTextToPoint(const std::string& ref) {
    const std::string text = rtl::UpperCase(ref);
    if (text.size() < 2)
        InvalidPoint(text);
    // The second character alone decides the split: "AB12" becomes "AB" and "12", "B12" becomes
    // "B" and "12".
    const size_t letters = IsCapital(text[1]) ? 2 : 1;
    return {AToC(text.substr(0, letters)), CellTextToInt(text.substr(letters)) - 1};
}

TPoint CellTextToGridPoint(const std::string& ref) {
    const TPoint p = CellTextToPoint(ref);
    if (p.X < 0 || p.X >= sheet::MaxColumns || p.Y < 0 || p.Y >= sheet::MaxRows)
        InvalidPoint(ref);
    return p;
}

namespace {

// The point function passed in decides whether corners are checked against the grid. Both corners
// are inclusive, so a single cell yields equal corners and "B2:D5" yields {1, 1, 3, 4}. Corners
// are not sorted: "D5:B2" keeps Left 3 and Right 1.
TRect RectOf(const std::string& text, TPoint (*point)(const std::string&)) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        const TPoint p = point(text);
        return {p.X, p.Y, p.X, p.Y};
    }
    const TPoint a = point(text.substr(0, colon));
    const TPoint b = point(text.substr(colon + 1));
    return {a.X, a.Y, b.X, b.Y};
}

} // namespace

TRect CellTextToRect(const std::string& text) {
    return RectOf(text, CellTextToPoint);
}

TRect CellTextToGridRect(const std::string& text) {
    return RectOf(text, CellTextToGridPoint);
}

// Raises EConvertError, not the TVTException of a bad reference, so parsing a cell text can raise
// either.
int CellTextToInt(const std::string& text) {
    int value = 0;
    if (!rtl::TryPlainDecimalToInt(text, value))
        throw rtl::EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

int CellTextToIntDef(const std::string& text, int defaultValue) {
    int value = 0;
    return rtl::TryPlainDecimalToInt(text, value) ? value : defaultValue;
}

// Inverse of AToC over 0 to 701: column 27 gives 64 + 1 = "A" and 65 + 1 = "B", hence "AB".
std::string ColumnToLetters(int col) {
    if (col < 0 || col > 701)
        throw TVTException(rtl::Format("Invalid cell column number: %s", {std::to_string(col)}));
    if (col <= 25)
        return std::string(1, static_cast<char>(65 + col));
    return {static_cast<char>(64 + col / 26), static_cast<char>(65 + col % 26)};
}

std::string PointToCellText(const TPoint& pt) {
    return ColumnToLetters(pt.X) + std::to_string(pt.Y + 1);
}

std::string RectToCellText(const TRect& rect) {
    return PointToCellText({rect.Left, rect.Top}) + ":" +
           PointToCellText({rect.Right, rect.Bottom});
}

// Unknown numbers fall back to ptNone, but text that is no number still raises in CellTextToInt.
TVTPropertyType CellTextToPT(const std::string& text) {
    const int code = CellTextToInt(text);
    return code >= 1 && code <= 13 ? static_cast<TVTPropertyType>(code) : ptNone;
}

// Code 4 has to be named to give utNone, because unlisted numbers mean utInit.
TVTPropertyUpdateType CellTextToUT(const std::string& text) {
    switch (CellTextToInt(text)) {
    case 1:
        return utSave;
    case 2:
        return utLoad;
    case 3:
        return utExtDate;
    case 4:
        return utNone;
    default:
        return utInit;
    }
}

TVTEDParseType CellTextToEDPT(const std::string& text) {
    if (text.empty())
        return ptElement;
    return CellTextToInt(text) == 1 ? ptAttribute : ptElement;
}

std::string DateToCellText(rtl::TDateTime date) {
    return rtl::FormatDateTime("yyyy-mm-dd", date);
}

// In this mask "nn" is minutes, as "mm" is already the month.
std::string DateTimeToCellText(rtl::TDateTime date) {
    return rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", date);
}

// Positions stay 0-based here, so B5 on sheet 0 is "0.1.4", whereas DynaCellKeyStr takes the A1
// text and gives "0.B5".
std::string CellKeyStr(int sheet, int col, int row) {
    return std::to_string(sheet) + "." + std::to_string(col) + "." + std::to_string(row);
}

std::string DynaCellKeyStr(int sheet, const std::string& text) {
    return std::to_string(sheet) + "." + text;
}

std::string RowKeyStr(const std::string& name, int row) {
    return name + "." + std::to_string(row);
}

} // namespace vexa
