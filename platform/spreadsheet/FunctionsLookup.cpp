// Worksheet functions for lookup and reference: ROW, ROWS, COLUMN, COLUMNS, INDEX, MATCH,
// VLOOKUP, HLOOKUP, LOOKUP, OFFSET, INDIRECT and ADDRESS.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/spreadsheet/FormulaLexer.h"

#include <cctype>
#include <functional>
#include <strings.h>

namespace vexa::sheet::functions {

namespace {

// Reads the element at a position of a one-dimensional range or array.
using TElementAt = std::function<TCellValue(int)>;

// The first position whose element equals the key (texts without regard to case, with
// wildcards when the key is a text); -1 when none.
int ExactMatch(int count, const TElementAt& at, const TCellValue& key) {
    for (int i = 0; i < count; ++i) {
        TCellValue v = at(i);
        if (key.IsString() && v.IsString() ? WildcardMatch(key.Text.c_str(), v.Text.c_str())
                                           : v.Kind == key.Kind && CompareValues(v, key) == 0)
            return i;
    }
    return -1;
}

// Binary search in elements sorted ascending (the last one not above the key) or descending
// (the last one not below it), skipping elements of another kind than the key as Excel's
// search does; -1 when none. Error values are passed over: where the search lands on one, the
// first element after it that is none takes its place (what LOOKUP(2,1/(range=key),result),
// the idiom for the last match, rests on).
int ApproximateMatch(int count, const TElementAt& at, const TCellValue& key, bool descending) {
    int lo = 0, hi = count - 1, found = -1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int probe = mid;
        TCellValue v = at(probe);
        while (v.IsError() && probe < hi)
            v = at(++probe);
        if (v.IsError()) {
            hi = mid - 1;
            continue;
        }
        int order = v.IsEmpty() ? 1 : CompareValues(v, key) * (descending ? -1 : 1);
        if (!v.IsEmpty() && order <= 0 && v.Kind == key.Kind) {
            found = probe;
            lo = probe + 1;
        } else if (order > 0) {
            hi = mid - 1;
        } else {
            lo = probe + 1;
        }
    }
    return found;
}

// A reference result over a rectangle of the argument's first sheet.
TOperand RefTo(const TFunctionCall& c, const TOperand& base, const TRect& area, bool dynamic) {
    TOperand o = TOperand::OfRef(base.Ref.Sheet, area);
    o.ArrayMode = c.ArrayMode;
    o.Dynamic = dynamic || base.Dynamic;
    return o;
}

// ROW and COLUMN: of the reference's first row or column, or of the formula's own cell; in
// array mode every row or column of the reference.
TOperand Position(TFunctionCall& c, bool row) {
    if (c.Count == 0 || c.Missing(0))
        return TCellValue::FromNumber((row ? c.In.Row() : c.In.Col()) + 1);
    const TOperand& ref = c.Args[0];
    if (!ref.IsRef())
        return ref.Val.IsError() ? ref.Val : Err(TErrorCode::Value);
    const TRect& a = ref.Ref.Area;
    int first = row ? a.Top : a.Left, count = row ? a.Height() : a.Width();
    if (!c.ArrayMode || count == 1)
        return TCellValue::FromNumber(first + 1);
    TMatrix m;
    m.Rows = row ? count : 1;
    m.Cols = row ? 1 : count;
    for (int i = 0; i < count; ++i)
        m.Items.push_back(TCellValue::FromNumber(first + i + 1));
    return TOperand::OfArray(std::move(m));
}

// ROWS and COLUMNS of a reference, an array or a value.
TOperand Extent(TFunctionCall& c, bool rows) {
    const TOperand& arg = c.Args[0];
    if (!arg.IsRef() && !arg.IsArray() && arg.Val.IsError())
        return arg.Val;
    if (arg.IsRef() && !arg.MoreAreas().empty())
        return Err(TErrorCode::Ref);
    return TCellValue::FromNumber(rows ? c.Rows(0) : c.Cols(0));
}

// VLOOKUP (vertical) and HLOOKUP: the key searched in the table's first column (row), the
// value from the index-th column (row) of the row (column) found.
TOperand TableLookup(TFunctionCall& c, bool vertical) {
    TCellValue key = c.Scalar(0);
    if (key.IsError())
        return key;
    const TOperand& table = c.Args[1];
    if (table.IsRef() && !table.IsSingleAreaRef())
        return Err(TErrorCode::Ref);
    if (!table.IsRef() && !table.IsArray())
        return table.Val.IsError() ? table.Val : Err(TErrorCode::NA);
    int index;
    bool approximate;
    TCellValue error;
    if (!ArgInteger(c, 2, index, error) || !OptBool(c, 3, true, approximate, error))
        return error;
    int length = vertical ? c.Rows(1) : c.Cols(1);
    int across = vertical ? c.Cols(1) : c.Rows(1);
    if (index < 1)
        return Err(TErrorCode::Value);
    if (index > across)
        return Err(TErrorCode::Ref);
    c.In.PrepareRead(table);
    auto at = [&](int i) { return vertical ? c.At(1, i, 0) : c.At(1, 0, i); };
    int searched = approximate ? length : std::min(length, vertical ? c.UsedRows(1) : length);
    int found =
        approximate ? ApproximateMatch(searched, at, key, false) : ExactMatch(searched, at, key);
    if (found < 0)
        return Err(TErrorCode::NA);
    TCellValue result = vertical ? c.At(1, found, index - 1) : c.At(1, index - 1, found);
    return result.IsEmpty() ? TCellValue::FromNumber(0) : result;
}

// The text of a sheet name in a reference, quoted when it needs it.
std::string SheetText(const std::string& sheet) {
    if (sheet.empty())
        return {};
    if (!CaptionNeedsQuotes(sheet))
        return sheet + "!";
    std::string quoted = "'";
    for (char ch : sheet) {
        quoted += ch;
        if (ch == '\'')
            quoted += '\'';
    }
    return quoted + "'!";
}

// One part of an R1C1 reference at text[i]: "R5", "R[-1]", "R" (this row); false when not.
bool R1C1Part(std::string_view text, size_t& i, char letter, int base, int& value) {
    if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) != letter)
        return false;
    ++i;
    bool bracket = i < text.size() && text[i] == '[';
    if (bracket)
        ++i;
    size_t start = i;
    if (bracket && i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    std::string digits(text.substr(start, i - start));
    if (bracket) {
        if (i >= text.size() || text[i] != ']' || digits.empty() || digits.size() > 7)
            return false;
        ++i;
        value = base + std::stoi(digits);
    } else if (digits.empty()) {
        value = base;
    } else {
        if (digits.size() > 6)
            return false;
        value = std::stoi(digits) - 1;
    }
    return true;
}

// An R1C1 reference "R1C1", "R[1]C[-1]" or "R1C1:R2C3", relative to the formula's cell.
std::optional<TRect> ParseR1C1(std::string_view text, int row, int col) {
    TRect area;
    size_t i = 0;
    if (!R1C1Part(text, i, 'R', row, area.Top) || !R1C1Part(text, i, 'C', col, area.Left))
        return std::nullopt;
    area.Bottom = area.Top;
    area.Right = area.Left;
    if (i < text.size() && text[i] == ':') {
        ++i;
        if (!R1C1Part(text, i, 'R', row, area.Bottom) || !R1C1Part(text, i, 'C', col, area.Right))
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    TRect ordered{std::min(area.Left, area.Right), std::min(area.Top, area.Bottom),
                  std::max(area.Left, area.Right), std::max(area.Top, area.Bottom)};
    if (ordered.Left < 0 || ordered.Top < 0 || ordered.Right >= MaxColumns ||
        ordered.Bottom >= MaxRows)
        return std::nullopt;
    return ordered;
}

// INDIRECT in R1C1 style: an optional "sheet!" prefix and an R1C1 reference.
TOperand IndirectR1C1(TFunctionCall& c, const std::string& text) {
    int sheet = c.In.Sheet();
    std::string_view rest = text;
    if (size_t bang = text.rfind('!'); bang != std::string::npos) {
        std::string name = text.substr(0, bang);
        if (name.size() > 1 && name.front() == '\'' && name.back() == '\'')
            name = name.substr(1, name.size() - 2);
        const sheet::TSheet* page = const_cast<TWorkbook&>(c.In.Book()).FindSheet(name);
        if (!page)
            return Err(TErrorCode::Ref);
        sheet = page->Index();
        rest = rest.substr(bang + 1);
    }
    std::optional<TRect> area = ParseR1C1(rest, c.In.Row(), c.In.Col());
    if (!area)
        return Err(TErrorCode::Ref);
    TOperand o = TOperand::OfRef(sheet, *area);
    o.ArrayMode = c.ArrayMode;
    o.Dynamic = true;
    return o;
}

} // namespace

std::string AddressText(int row, int col, int absNum, bool a1, const std::string& sheet) {
    bool rowAbsolute = absNum == 1 || absNum == 2;
    bool colAbsolute = absNum == 1 || absNum == 3;
    if (a1)
        return SheetText(sheet) + CellName(col, row, colAbsolute, rowAbsolute);
    auto part = [](char letter, int value, bool absolute) {
        return std::string(1, letter) +
               (absolute ? std::to_string(value + 1) : "[" + std::to_string(value + 1) + "]");
    };
    return SheetText(sheet) + part('R', row, rowAbsolute) + part('C', col, colAbsolute);
}

TOperand Row(TFunctionCall& c) {
    return Position(c, true);
}

TOperand Column(TFunctionCall& c) {
    return Position(c, false);
}

TOperand Rows(TFunctionCall& c) {
    return Extent(c, true);
}

TOperand Columns(TFunctionCall& c) {
    return Extent(c, false);
}

// INDEX(array, row, column, area): the element, or with a row or column of 0 the whole column
// or row, of a reference (which stays a reference) or an array. A single row or column takes
// one index along itself.
TOperand Index(TFunctionCall& c) {
    TOperand source = c.Args[0];
    int row, col, area;
    TCellValue error;
    if (!OptInteger(c, 1, 0, row, error) || !OptInteger(c, 2, 0, col, error) ||
        !OptInteger(c, 3, 1, area, error))
        return error;
    if (!source.IsRef() && !source.IsArray() && source.Val.IsError())
        return source.Val;
    if (source.IsRef()) {
        int areas = 1 + static_cast<int>(source.MoreAreas().size());
        if (area < 1 || area > areas)
            return Err(TErrorCode::Ref);
        if (area > 1)
            source.Ref = source.MoreAreas()[area - 2];
        source.Data.reset();
        if (source.Ref.Sheet != source.Ref.LastSheet)
            return Err(TErrorCode::Ref);
    }
    TFunctionCall view{c.In, &source, 1, c.ArrayMode};
    int rows = view.Rows(0), cols = view.Cols(0);
    if (rows == 1 && c.Count == 2 && cols > 1)
        std::swap(row, col);
    if (row < 0 || col < 0)
        return Err(TErrorCode::Value);
    if (row > rows || col > cols)
        return Err(TErrorCode::Ref);
    int top = row ? row - 1 : 0, left = col ? col - 1 : 0;
    int height = row ? 1 : rows, width = col ? 1 : cols;
    if (source.IsRef()) {
        const TRect& a = source.Ref.Area;
        return RefTo(
            c, source,
            {a.Left + left, a.Top + top, a.Left + left + width - 1, a.Top + top + height - 1},
            false);
    }
    if (!source.IsArray())
        return source.Val;
    TMatrix m;
    m.Rows = height;
    m.Cols = width;
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < width; ++k)
            m.Items.push_back(source.Elements().At(top + r, left + k));
    if (m.Items.size() == 1)
        return m.Items[0];
    return TOperand::OfArray(std::move(m));
}

// MATCH(key, vector, type): the 1-based position of the key in one row or column: type 0
// exact (wildcards for text), 1 (the default) the last not above it in ascending order, -1
// the last not below it in descending order.
TOperand Match(TFunctionCall& c) {
    TCellValue key = c.Scalar(0);
    if (key.IsError())
        return key;
    if (key.IsEmpty())
        return Err(TErrorCode::NA);
    double type;
    TCellValue error;
    if (!OptNumber(c, 2, 1, type, error))
        return error;
    const TOperand& vector = c.Args[1];
    if (vector.IsRef() && !vector.IsSingleAreaRef())
        return Err(TErrorCode::NA);
    int rows = c.Rows(1), cols = c.Cols(1);
    if (rows > 1 && cols > 1)
        return Err(TErrorCode::NA);
    c.In.PrepareRead(vector);
    auto at = [&](int i) { return rows > 1 ? c.At(1, i, 0) : c.At(1, 0, i); };
    int count = std::max(rows, cols);
    int found = type == 0  ? ExactMatch(count, at, key)
                : type > 0 ? ApproximateMatch(count, at, key, false)
                           : ApproximateMatch(count, at, key, true);
    if (found < 0)
        return Err(TErrorCode::NA);
    return TCellValue::FromNumber(found + 1);
}

TOperand VLookup(TFunctionCall& c) {
    return TableLookup(c, true);
}

TOperand HLookup(TFunctionCall& c) {
    return TableLookup(c, false);
}

// LOOKUP(key, vector, result): the last element not above the key in the sorted vector, and
// the element at the same position of the result vector. Both vectors are arrays: what they
// compute is computed element by element, in any formula. Without a result vector, a table
// wider than tall is searched in its first row and answers from its last, otherwise in its
// first column, answering from its last.
TOperand Lookup(TFunctionCall& c) {
    TCellValue key = c.Scalar(0);
    if (key.IsError())
        return key;
    for (int i = 1; i < c.Count; ++i)
        if (c.Args[i].IsRef() && !c.Args[i].IsSingleAreaRef())
            return Err(TErrorCode::NA);
    int rows = c.Rows(1), cols = c.Cols(1);
    bool byRow = c.Count == 3 ? rows == 1 : cols > rows;
    int count = byRow ? cols : rows;
    c.In.PrepareRead(c.Args[1]);
    auto at = [&](int i) { return byRow ? c.At(1, 0, i) : c.At(1, i, 0); };
    int found = ApproximateMatch(count, at, key, false);
    if (found < 0)
        return Err(TErrorCode::NA);
    TCellValue result;
    if (c.Count == 3) {
        c.In.PrepareRead(c.Args[2]);
        int resultRows = c.Rows(2);
        result = resultRows > 1 ? c.At(2, found, 0) : c.At(2, 0, found);
    } else {
        result = byRow ? c.At(1, rows - 1, found) : c.At(1, found, cols - 1);
    }
    return result.IsEmpty() ? TCellValue::FromNumber(0) : result;
}

// OFFSET(reference, rows, columns, height, width): the reference moved and resized; a
// negative height or width reaches up or to the left; what leaves the sheet is #REF!.
TOperand Offset(TFunctionCall& c) {
    const TOperand& base = c.Args[0];
    if (!base.IsRef())
        return base.Val.IsError() ? base.Val : Err(TErrorCode::Value);
    if (!base.IsSingleAreaRef())
        return Err(TErrorCode::Value);
    const TRect& a = base.Ref.Area;
    int rows, cols, height, width;
    TCellValue error;
    if (!ArgInteger(c, 1, rows, error) || !ArgInteger(c, 2, cols, error) ||
        !OptInteger(c, 3, a.Height(), height, error) || !OptInteger(c, 4, a.Width(), width, error))
        return error;
    if (height == 0 || width == 0)
        return Err(TErrorCode::Ref);
    long top = static_cast<long>(a.Top) + rows, left = static_cast<long>(a.Left) + cols;
    long bottom = top + height + (height > 0 ? -1 : 1);
    long right = left + width + (width > 0 ? -1 : 1);
    TRect moved{static_cast<int>(std::min(left, right)), static_cast<int>(std::min(top, bottom)),
                static_cast<int>(std::max(left, right)), static_cast<int>(std::max(top, bottom))};
    if (std::min(left, right) < 0 || std::min(top, bottom) < 0 ||
        std::max(right, left) >= MaxColumns || std::max(top, bottom) >= MaxRows)
        return Err(TErrorCode::Ref);
    return RefTo(c, base, moved, true);
}

// INDIRECT(text, a1): the reference the text names ("B3", "Sheet2!A1:C5", "'My sheet'!A:A",
// a defined name; "R3C2" or "R[1]C" when a1 is FALSE); #REF! when it names none.
TOperand Indirect(TFunctionCall& c) {
    std::string text;
    bool a1;
    TCellValue error;
    if (!ArgText(c, 0, text, error) || !OptBool(c, 1, true, a1, error))
        return error;
    if (!a1)
        return IndirectR1C1(c, text);
    const TWorkbook& book = c.In.Book();
    TFormula parsed;
    try {
        parsed = book.ParseFormula(text);
    } catch (const EFormulaError&) {
        return Err(TErrorCode::Ref);
    }
    if (parsed.Tokens.size() != 1)
        return Err(TErrorCode::Ref);
    const TToken& t = parsed.Tokens[0];
    TOperand o;
    if (t.Kind == TTokenKind::Name) {
        int index = t.Sheet != OwnSheet ? book.FindScopedName(t.Text, t.Sheet)
                                        : book.NameVisibleFrom(t.Text, c.In.Sheet());
        if (index < 0 || book.DefinedNames()[index].Expression ||
            book.DefinedNames()[index].Deleted)
            return Err(TErrorCode::Ref);
        const TDefinedName& name = book.DefinedNames()[index];
        o = TOperand::OfRef(name.Sheet, name.Range);
    } else if ((t.Kind == TTokenKind::Ref || t.Kind == TTokenKind::Area) && !t.Invalid) {
        int sheet = t.Sheet == OwnSheet ? c.In.Sheet() : t.Sheet;
        const TCellRef& end = t.Kind == TTokenKind::Area ? t.Last : t.First;
        o = TOperand::OfRef(sheet, {t.First.Col, t.First.Row, end.Col, end.Row});
        o.Ref.LastSheet = t.Is3D() ? t.LastSheet : sheet;
    } else {
        return Err(TErrorCode::Ref);
    }
    o.ArrayMode = c.ArrayMode;
    o.Dynamic = true;
    return o;
}

// ADDRESS(row, column, kind, a1, sheet): the text of a cell's address; kind 1 "$A$1", 2
// "A$1", 3 "$A1", 4 "A1".
TOperand Address(TFunctionCall& c) {
    int row, col, kind;
    bool a1;
    std::string sheet;
    TCellValue error;
    if (!ArgInteger(c, 0, row, error) || !ArgInteger(c, 1, col, error) ||
        !OptInteger(c, 2, 1, kind, error) || !OptBool(c, 3, true, a1, error) ||
        (c.Count > 4 && !c.Missing(4) && !ArgText(c, 4, sheet, error)))
        return error;
    if (row < 1 || col < 1 || row > MaxRows || col > MaxColumns || kind < 1 || kind > 4)
        return Err(TErrorCode::Value);
    return TCellValue::FromString(AddressText(row - 1, col - 1, kind, a1, sheet));
}

} // namespace vexa::sheet::functions
