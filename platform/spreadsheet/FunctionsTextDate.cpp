// Worksheet functions for text, dates, choices and lookups.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/spreadsheet/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace vexa::sheet::functions {

namespace {

// UTF-8 code points of a text, as byte offsets of each character start.
std::vector<size_t> CharStarts(const std::string& s) {
    std::vector<size_t> starts;
    // Continuation bytes have the form 10xxxxxx and are skipped, so there is one entry per
    // character. "aéb" is four bytes and gives {0, 1, 3}.
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    return starts;
}

// Cuts by characters but copies bytes, so no character is split. From "aéb", one character at
// index 1 takes bytes 1 to 2. A count past the end is clipped and a start past the end gives an
// empty text. Callers must turn away negative numbers first, as they would become huge in size_t.
std::string Substring(const std::string& s, size_t firstChar, size_t count) {
    std::vector<size_t> starts = CharStarts(s);
    if (firstChar >= starts.size())
        return {};
    size_t begin = starts[firstChar];
    size_t endChar = firstChar + count;
    size_t end = endChar >= starts.size() ? s.size() : starts[endChar];
    return s.substr(begin, end - begin);
}

} // namespace

Value Len(FunctionCall& c) {
    std::string s;
    Value error;
    if (!ArgText(c, 0, s, error))
        return error;
    return Value::FromNumber(static_cast<double>(CharStarts(s).size()));
}

namespace {
// LEFT and RIGHT: count defaults to 1; a negative count is #VALUE!.
Value Side(FunctionCall& c, bool left) {
    std::string s;
    int n = 1;
    Value error;
    if (!ArgText(c, 0, s, error) || (c.Count > 1 && !ArgInteger(c, 1, n, error)))
        return error;
    if (n < 0)
        return Err(ErrorCode::Value);
    size_t chars = CharStarts(s).size();
    // Clipping to the length keeps chars - take from wrapping below zero: RIGHT("abc", 5) takes 3
    // from index 0.
    size_t take = std::min<size_t>(n, chars);
    return Value::FromString(left ? Substring(s, 0, take) : Substring(s, chars - take, take));
}
} // namespace
Value Left(FunctionCall& c) {
    return Side(c, true);
}
Value Right(FunctionCall& c) {
    return Side(c, false);
}

Value Mid(FunctionCall& c) {
    std::string s;
    int start, n;
    Value error;
    if (!ArgText(c, 0, s, error) || !ArgInteger(c, 1, start, error) || !ArgInteger(c, 2, n, error))
        return error;
    if (start < 1 || n < 0)
        return Err(ErrorCode::Value);
    // The start is 1-based in the sheet and 0-based here. A start beyond the text yields an empty
    // text, not an error.
    return Value::FromString(Substring(s, static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

Value Trim(FunctionCall& c) {
    std::string s, out;
    Value error;
    if (!ArgText(c, 0, s, error))
        return error;
    for (char ch : s) {
        // Drops leading spaces and any space after a kept one, so at most one trailing space is
        // left for the pop below. Bytes of multi-byte UTF-8 characters are all 0x80 or above and
        // cannot match.
        if (ch == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += ch;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return Value::FromString(out);
}

Value Concatenate(FunctionCall& c) {
    std::string out, s;
    Value error;
    for (int i = 0; i < c.Count; ++i) {
        if (!ArgText(c, i, s, error))
            return error;
        out += s;
    }
    return Value::FromString(out);
}

Value TextFn(FunctionCall& c) {
    Value v = c.Scalar(0);
    std::string format;
    Value error;
    if (v.IsError())
        return v;
    if (!ArgText(c, 1, format, error))
        return error;
    double n;
    // Text that does not read as a number is returned unformatted, but only after the format
    // argument was read, so an error there still wins.
    if (v.IsString() && !ParseTypedNumber(v.Text))
        return v;
    if (!CoerceNumber(v, n, error))
        return error;
    return Value::FromString(FormatNumber(n, format));
}

Value ValueFn(FunctionCall& c) {
    Value v = c.Scalar(0);
    if (v.IsString() && v.Text.empty())
        return Err(ErrorCode::Value);
    double n;
    Value error;
    // A boolean is refused before coercion is tried, which leaves error unset; hence the separate
    // #VALUE! below.
    if (v.IsBool() || !CoerceNumber(v, n, error))
        return v.IsBool() ? Err(ErrorCode::Value) : error;
    return Value::FromNumber(n);
}

Value Choose(FunctionCall& c) {
    int index;
    Value error;
    if (!ArgInteger(c, 0, index, error))
        return error;
    // Argument 0 is the index itself, so choices run from 1 to Count - 1: with two choices Count
    // is 3 and index 3 is refused.
    if (index < 1 || index >= c.Count)
        return Err(ErrorCode::Value);
    return c.Missing(index) ? Value::FromNumber(0) : c.Scalar(index);
}

Value VLookup(FunctionCall& c) {
    Value key = c.Scalar(0);
    if (key.IsError())
        return key;
    const Operand& table = c.Args[1];
    if (!table.IsRef)
        return Err(ErrorCode::NA);
    int column;
    Value error;
    if (!ArgInteger(c, 2, column, error))
        return error;
    // Approximate matching holds when the fourth argument is left out or blank.
    bool approximate = true;
    if (c.Count > 3 && !c.Missing(3) && !CoerceBool(c.Scalar(3), approximate, error))
        return error;
    if (column < 1)
        return Err(ErrorCode::Value);
    if (column > table.Area.Width())
        return Err(ErrorCode::Ref);
    auto cell = [&](int r, int col) {
        return c.In.CellValue(table.Sheet, table.Area.Left + col, table.Area.Top + r);
    };
    int found = -1;
    // The exact scan visits rows one by one, so it is bounded by UsedRows; the binary search
    // halves its range and can take the full height.
    int rows = approximate ? table.Area.Height() : c.UsedRows(1);
    if (!approximate) {
        for (int r = 0; r < rows && found < 0; ++r) {
            Value v = cell(r, 0);
            // Wildcards apply only when both sides are text. Otherwise the kinds must agree, so
            // the number 1 does not find the text "1". The first match ends the loop.
            if (key.IsString() && v.IsString() ? WildcardMatch(key.Text.c_str(), v.Text.c_str())
                                               : v.Kind == key.Kind && CompareValues(v, key) == 0)
                found = r;
        }
    } else {
        // Sorted first column: the last row whose key is not greater, by binary search.
        int lo = 0, hi = rows - 1;
        // For keys 10, 20, 30 and a lookup of 25, row 1 is recorded, row 2 is too large, and row 1
        // stands. Moving right after a hit makes the last of equal keys win. Empty cells count as
        // too large, which steers the search back from blank rows at the bottom.
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            Value v = cell(mid, 0);
            if (!v.IsEmpty() && CompareValues(v, key) <= 0 && v.Kind == key.Kind) {
                found = mid;
                lo = mid + 1;
            } else if (v.IsEmpty() || CompareValues(v, key) > 0) {
                hi = mid - 1;
            } else {
                // A smaller key of another kind moves the search right without being recorded as a
                // match.
                lo = mid + 1;
            }
        }
    }
    if (found < 0)
        return Err(ErrorCode::NA);
    Value result = cell(found, column - 1);
    return result.IsEmpty() ? Value::FromNumber(0) : result;
}

Value Date(FunctionCall& c) {
    int y, m, d;
    Value error;
    if (!ArgInteger(c, 0, y, error) || !ArgInteger(c, 1, m, error) || !ArgInteger(c, 2, d, error))
        return error;
    if (y < 0 || y >= 10000)
        return Err(ErrorCode::Num);
    // Years below 1900 are offsets: 108 becomes 2008.
    if (y < 1900)
        y += 1900;
    // Month and day are not range-checked here; only the resulting serial is.
    double serial = DateToSerial(y, m, d);
    if (serial < 0 || serial > 2958465)
        return Err(ErrorCode::Num);
    return Value::FromNumber(serial);
}

namespace {
// Part 0 is the year, 1 the month, anything else the day. The serial is checked before conversion,
// against the same upper bound as in Date.
Value DatePart(FunctionCall& c, int part) {
    double n;
    Value error;
    if (!ArgNumber(c, 0, n, error))
        return error;
    if (n < 0 || n > 2958465)
        return Err(ErrorCode::Num);
    int y, m, d;
    SerialToDate(n, y, m, d);
    return Value::FromNumber(part == 0 ? y : part == 1 ? m : d);
}
} // namespace
Value Year(FunctionCall& c) {
    return DatePart(c, 0);
}
Value Month(FunctionCall& c) {
    return DatePart(c, 1);
}
Value Day(FunctionCall& c) {
    return DatePart(c, 2);
}

Value Today(FunctionCall&) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so no static buffer is shared between threads.
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    return Value::FromNumber(DateToSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

} // namespace vexa::sheet::functions
