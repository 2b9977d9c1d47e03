// Worksheet functions for text. Characters are Unicode code points (LEN counts UTF-16 units
// as Excel does); the byte functions (LENB, LEFTB, MIDB, RIGHTB), CODE and CHAR work in GBK,
// the code page of the Chinese editions.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/rtl/Encoding.h"
#include "platform/spreadsheet/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexa::sheet::functions {

namespace {

// The longest text a cell holds.
constexpr size_t MaxTextLength = 32767;

char32_t UpperCase(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
        (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F))
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    if (c >= 0xFF41 && c <= 0xFF5A) // full-width Latin
        return c - 0x20;
    return c;
}

char32_t LowerCase(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 0x20;
    return c;
}

bool IsLetter(char32_t c) {
    return UpperCase(c) != c || LowerCase(c) != c;
}

TOperand TextResult(std::u32string text) {
    if (text.size() > MaxTextLength)
        return Err(TErrorCode::Value);
    return TCellValue::FromString(ToUtf8(text));
}

// The first character of the text argument; #VALUE! for an empty text (CODE, UNICODE).
bool ArgFirstCharacter(TFunctionCall& c, char32_t& first, TCellValue& error) {
    std::string s;
    if (!ArgText(c, 0, s, error))
        return false;
    if (s.empty()) {
        error = Err(TErrorCode::Value);
        return false;
    }
    first = ToCodePoints(s)[0];
    return true;
}

// LEFT and RIGHT: count defaults to 1; a negative count is #VALUE!.
TOperand Side(TFunctionCall& c, bool left) {
    std::string s;
    int n;
    TCellValue error;
    if (!ArgText(c, 0, s, error) || !OptInteger(c, 1, 1, n, error))
        return error;
    if (n < 0)
        return Err(TErrorCode::Value);
    std::u32string text = ToCodePoints(s);
    size_t take = std::min<size_t>(n, text.size());
    return TextResult(left ? text.substr(0, take) : text.substr(text.size() - take));
}

// The GBK byte widths of each character of a text (1 or 2; a character GBK lacks is one "?").
std::vector<int> GbkWidths(const std::u32string& text) {
    std::vector<int> widths;
    widths.reserve(text.size());
    for (char32_t cp : text)
        widths.push_back(cp < 0x80 ? 1 : static_cast<int>(rtl::GbkLength(ToUtf8({cp}))));
    return widths;
}

// The characters that bytes [first, first + count) of the text's GBK form cover; half a
// double-byte character at either end becomes a space.
TOperand ByteSlice(const std::string& s, long first, long count) {
    std::u32string text = ToCodePoints(s), out;
    std::vector<int> widths = GbkWidths(text);
    long end = first + count, at = 0;
    for (size_t i = 0; i < text.size() && at < end; at += widths[i], ++i) {
        long charEnd = at + widths[i];
        if (charEnd <= first)
            continue;
        out += at >= first && charEnd <= end ? text[i] : U' ';
    }
    return TextResult(out);
}

// The 1-based start argument of FIND and SEARCH as a code point index; false for #VALUE!.
bool StartIndex(TFunctionCall& c, int i, size_t length, size_t& start, TCellValue& error) {
    int n;
    if (!OptInteger(c, i, 1, n, error))
        return false;
    if (n < 1 || static_cast<size_t>(n) > length + 1) {
        error = Err(TErrorCode::Value);
        return false;
    }
    start = static_cast<size_t>(n) - 1;
    return true;
}

// FIND (exact, case-sensitive) and SEARCH (any case, wildcards): the 1-based position.
TOperand Locate(TFunctionCall& c, bool search) {
    std::string needle, hay;
    TCellValue error;
    if (!ArgText(c, 0, needle, error) || !ArgText(c, 1, hay, error))
        return error;
    std::u32string text = ToCodePoints(hay);
    size_t start;
    if (!StartIndex(c, 2, text.size(), start, error))
        return error;
    if (needle.empty())
        return TCellValue::FromNumber(static_cast<double>(start + 1));
    if (start >= text.size())
        return Err(TErrorCode::Value);
    std::string from = ToUtf8(text.substr(start));
    size_t at = search ? WildcardFind(needle, from, 0) : from.find(needle);
    if (at == std::string::npos)
        return Err(TErrorCode::Value);
    return TCellValue::FromNumber(
        static_cast<double>(start + ToCodePoints(from.substr(0, at)).size() + 1));
}

// FIXED and DOLLAR: the number rounded to decimals (negative: to tens, hundreds...), with
// thousands separators unless left out, after an optional currency sign and the minus.
TOperand Decimals(TFunctionCall& c, const char* currency, bool commas) {
    double n;
    int decimals;
    TCellValue error;
    if (!ArgNumber(c, 0, n, error) || !OptInteger(c, 1, 2, decimals, error))
        return error;
    if (decimals > 127)
        return Err(TErrorCode::Value);
    double rounded = RoundDecimal(n, decimals);
    std::string format = commas ? "#,##0" : "0";
    if (decimals > 0)
        format += "." + std::string(std::min(decimals, 30), '0');
    std::optional<std::string> text = TryFormatNumber(std::fabs(rounded), format);
    if (!text)
        return Err(TErrorCode::Value);
    return TCellValue::FromString(std::string(currency) + (rounded < 0 ? "-" : "") + *text);
}

} // namespace

TOperand Len(TFunctionCall& c) {
    std::string s;
    TCellValue error;
    if (!ArgText(c, 0, s, error))
        return error;
    return TCellValue::FromNumber(static_cast<double>(Utf16Length(s)));
}

TOperand Left(TFunctionCall& c) {
    return Side(c, true);
}

TOperand Right(TFunctionCall& c) {
    return Side(c, false);
}

TOperand Mid(TFunctionCall& c) {
    std::string s;
    int start, n;
    TCellValue error;
    if (!ArgText(c, 0, s, error) || !ArgInteger(c, 1, start, error) || !ArgInteger(c, 2, n, error))
        return error;
    if (start < 1 || n < 0)
        return Err(TErrorCode::Value);
    std::u32string text = ToCodePoints(s);
    if (static_cast<size_t>(start) > text.size())
        return TCellValue::FromString("");
    return TextResult(text.substr(start - 1, n));
}

TOperand Trim(TFunctionCall& c) {
    std::string s, out;
    TCellValue error;
    if (!ArgText(c, 0, s, error))
        return error;
    for (char ch : s) {
        if (ch == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += ch;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return TCellValue::FromString(out);
}

TOperand Concatenate(TFunctionCall& c) {
    std::string out, s;
    TCellValue error;
    for (int i = 0; i < c.Count; ++i) {
        if (!ArgText(c, i, s, error))
            return error;
        out += s;
    }
    if (Utf16Length(out) > MaxTextLength)
        return Err(TErrorCode::Value);
    return TCellValue::FromString(out);
}

// TEXT(value, format): a number (or a text that reads as one) formatted; other text stays as
// it is; a number the format cannot show (a date beyond the calendar) is #VALUE!.
TOperand TextFn(TFunctionCall& c) {
    TCellValue v = c.Scalar(0);
    std::string format;
    TCellValue error;
    if (v.IsError())
        return v;
    if (!ArgText(c, 1, format, error))
        return error;
    double n;
    if (v.IsString() && !TextToNumber(v.Text))
        return v;
    if (!CoerceNumber(v, n, error))
        return error;
    std::optional<std::string> text = TryFormatNumber(n, format);
    if (!text)
        return Err(TErrorCode::Value);
    return TCellValue::FromString(*text);
}

TOperand ValueFn(TFunctionCall& c) {
    TCellValue v = c.Scalar(0);
    if (v.IsError() || v.IsNumber())
        return v;
    if (v.IsEmpty())
        return TCellValue::FromNumber(0);
    if (v.IsBool())
        return Err(TErrorCode::Value);
    if (std::optional<double> n = TextToNumber(v.Text))
        return TCellValue::FromNumber(*n);
    return Err(TErrorCode::Value);
}

TOperand Rept(TFunctionCall& c) {
    std::string s;
    int n;
    TCellValue error;
    if (!ArgText(c, 0, s, error) || !ArgInteger(c, 1, n, error))
        return error;
    if (n < 0 || Utf16Length(s) * static_cast<size_t>(n) > MaxTextLength)
        return Err(TErrorCode::Value);
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return TCellValue::FromString(out);
}

// CODE: the first character's number in GBK (a double-byte character as lead * 256 + trail).
TOperand Code(TFunctionCall& c) {
    char32_t first;
    TCellValue error;
    if (!ArgFirstCharacter(c, first, error))
        return error;
    std::string gbk = rtl::Utf8ToGbk(ToUtf8({first}));
    double code = static_cast<unsigned char>(gbk[0]);
    if (gbk.size() > 1)
        code = code * 256 + static_cast<unsigned char>(gbk[1]);
    return TCellValue::FromNumber(code);
}

// CHAR: the character with that number in GBK (1-255 one byte, above two bytes).
TOperand Char(TFunctionCall& c) {
    int n;
    TCellValue error;
    if (!ArgInteger(c, 0, n, error))
        return error;
    if (n < 1 || n > 0xFFFF)
        return Err(TErrorCode::Value);
    std::string gbk = n < 0x100 ? std::string(1, static_cast<char>(n))
                                : std::string{static_cast<char>(n >> 8), static_cast<char>(n)};
    std::string text = rtl::GbkToUtf8(gbk);
    if (text.find("\xEF\xBF\xBD") != std::string::npos || ToCodePoints(text).size() != 1)
        return Err(TErrorCode::Value);
    return TCellValue::FromString(text);
}

// UNICODE: the code point of the text's first character.
TOperand Unicode(TFunctionCall& c) {
    char32_t first;
    TCellValue error;
    if (!ArgFirstCharacter(c, first, error))
        return error;
    return TCellValue::FromNumber(static_cast<double>(first));
}

// UNICHAR: the character of a code point; 0 and what lies beyond U+10FFFF are #VALUE!, a
// surrogate, which is half a character, #N/A.
TOperand Unichar(TFunctionCall& c) {
    int n;
    TCellValue error;
    if (!ArgInteger(c, 0, n, error))
        return error;
    if (n < 1 || n > 0x10FFFF)
        return Err(TErrorCode::Value);
    if (n >= 0xD800 && n <= 0xDFFF)
        return Err(TErrorCode::NA);
    return TCellValue::FromString(ToUtf8({static_cast<char32_t>(n)}));
}

TOperand Exact(TFunctionCall& c) {
    std::string a, b;
    TCellValue error;
    if (!ArgText(c, 0, a, error) || !ArgText(c, 1, b, error))
        return error;
    return TCellValue::FromBool(a == b);
}

TOperand Find(TFunctionCall& c) {
    return Locate(c, false);
}

TOperand Search(TFunctionCall& c) {
    return Locate(c, true);
}

// SUBSTITUTE(text, old, new, instance): every occurrence, or only the instance-th.
TOperand Substitute(TFunctionCall& c) {
    std::string text, from, to;
    int instance;
    TCellValue error;
    if (!ArgText(c, 0, text, error) || !ArgText(c, 1, from, error) || !ArgText(c, 2, to, error) ||
        !OptInteger(c, 3, 0, instance, error))
        return error;
    if (c.Count > 3 && !c.Missing(3) && instance < 1)
        return Err(TErrorCode::Value);
    if (from.empty())
        return TCellValue::FromString(text);
    std::string out;
    size_t at = 0;
    for (int seen = 1;; ++seen) {
        size_t next = text.find(from, at);
        if (next == std::string::npos)
            break;
        out.append(text, at, next - at);
        out += instance == 0 || seen == instance ? to : from;
        at = next + from.size();
    }
    out.append(text, at, std::string::npos);
    if (Utf16Length(out) > MaxTextLength)
        return Err(TErrorCode::Value);
    return TCellValue::FromString(out);
}

// REPLACE(text, start, count, new): count characters from start replaced.
TOperand Replace(TFunctionCall& c) {
    std::string text, with;
    int start, count;
    TCellValue error;
    if (!ArgText(c, 0, text, error) || !ArgInteger(c, 1, start, error) ||
        !ArgInteger(c, 2, count, error) || !ArgText(c, 3, with, error))
        return error;
    if (start < 1 || count < 0)
        return Err(TErrorCode::Value);
    std::u32string chars = ToCodePoints(text);
    size_t from = std::min<size_t>(start - 1, chars.size());
    size_t length = std::min<size_t>(count, chars.size() - from);
    chars.replace(from, length, ToCodePoints(with));
    return TextResult(chars);
}

TOperand MapCharacters(TFunctionCall& c, char32_t (*map)(char32_t)) {
    std::string s;
    TCellValue error;
    if (!ArgText(c, 0, s, error))
        return error;
    std::u32string text = ToCodePoints(s);
    std::transform(text.begin(), text.end(), text.begin(), map);
    return TextResult(text);
}

TOperand Upper(TFunctionCall& c) {
    return MapCharacters(c, UpperCase);
}

TOperand Lower(TFunctionCall& c) {
    return MapCharacters(c, LowerCase);
}

// PROPER: a letter after anything but a letter in capitals, every other letter small.
TOperand Proper(TFunctionCall& c) {
    std::string s;
    TCellValue error;
    if (!ArgText(c, 0, s, error))
        return error;
    std::u32string text = ToCodePoints(s);
    bool afterLetter = false;
    for (char32_t& ch : text) {
        bool letter = IsLetter(ch);
        if (letter)
            ch = afterLetter ? LowerCase(ch) : UpperCase(ch);
        afterLetter = letter;
    }
    return TextResult(text);
}

TOperand Fixed(TFunctionCall& c) {
    bool noCommas;
    TCellValue error;
    if (!OptBool(c, 2, false, noCommas, error))
        return error;
    return Decimals(c, "", !noCommas);
}

// DOLLAR: the number in the currency format of the Chinese editions, "¥1,234.57" and
// "¥-1,234.57".
TOperand Dollar(TFunctionCall& c) {
    return Decimals(c, "\xC2\xA5", true);
}

// CLEAN: the control characters 0-31 removed.
TOperand Clean(TFunctionCall& c) {
    std::string s, out;
    TCellValue error;
    if (!ArgText(c, 0, s, error))
        return error;
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 32)
            out += ch;
    return TCellValue::FromString(out);
}

TOperand LenB(TFunctionCall& c) {
    std::string s;
    TCellValue error;
    if (!ArgText(c, 0, s, error))
        return error;
    std::vector<int> widths = GbkWidths(ToCodePoints(s));
    double bytes = 0;
    for (int w : widths)
        bytes += w;
    return TCellValue::FromNumber(bytes);
}

TOperand LeftB(TFunctionCall& c) {
    std::string s;
    int n;
    TCellValue error;
    if (!ArgText(c, 0, s, error) || !OptInteger(c, 1, 1, n, error))
        return error;
    if (n < 0)
        return Err(TErrorCode::Value);
    return ByteSlice(s, 0, n);
}

TOperand RightB(TFunctionCall& c) {
    std::string s;
    int n;
    TCellValue error;
    if (!ArgText(c, 0, s, error) || !OptInteger(c, 1, 1, n, error))
        return error;
    if (n < 0)
        return Err(TErrorCode::Value);
    long total = 0;
    for (int w : GbkWidths(ToCodePoints(s)))
        total += w;
    long count = std::min<long>(n, total);
    return ByteSlice(s, total - count, count);
}

TOperand MidB(TFunctionCall& c) {
    std::string s;
    int start, n;
    TCellValue error;
    if (!ArgText(c, 0, s, error) || !ArgInteger(c, 1, start, error) || !ArgInteger(c, 2, n, error))
        return error;
    if (start < 1 || n < 0)
        return Err(TErrorCode::Value);
    return ByteSlice(s, start - 1, n);
}

} // namespace vexa::sheet::functions
