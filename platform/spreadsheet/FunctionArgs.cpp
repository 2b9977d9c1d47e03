// Reading the arguments of worksheet functions, shared by every group of functions.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/rtl/Encoding.h"
#include "platform/spreadsheet/NumberFormat.h"

#include <cctype>
#include <cmath>

namespace vexa::sheet::functions {

// Reads worksheet function arguments as C++ values and gives text functions their wildcard and
// Unicode tools. The readers share one contract: true with the output filled, or false with the
// error value the function should return. The optional readers put in a fallback for a missing
// argument and otherwise hand over to the plain ones. The text helpers work on UTF-8 bytes but
// step by whole characters where it matters.
TCellValue Err(TErrorCode code) {
    return TCellValue::FromError(code);
}

bool ArgNumber(const TFunctionCall& c, int i, double& n, TCellValue& error) {
    return CoerceNumber(c.Scalar(i), n, error);
}

bool ArgInteger(const TFunctionCall& c, int i, int& n, TCellValue& error) {
    double d;
    if (!ArgNumber(c, i, d, error))
        return false;
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined.
    if (std::fabs(d) > 1e9) {
        error = Err(TErrorCode::Num);
        return false;
    }
    n = static_cast<int>(std::trunc(d));
    return true;
}

bool ArgText(const TFunctionCall& c, int i, std::string& text, TCellValue& error) {
    TCellValue v = c.Scalar(i);
    if (v.IsError()) {
        error = v;
        return false;
    }
    text = ValueToText(v);
    return true;
}

bool ArgBool(const TFunctionCall& c, int i, bool& b, TCellValue& error) {
    return CoerceBool(c.Scalar(i), b, error);
}

bool OptNumber(const TFunctionCall& c, int i, double fallback, double& n, TCellValue& error) {
    if (c.Missing(i)) {
        n = fallback;
        return true;
    }
    return ArgNumber(c, i, n, error);
}

bool OptInteger(const TFunctionCall& c, int i, int fallback, int& n, TCellValue& error) {
    if (c.Missing(i)) {
        n = fallback;
        return true;
    }
    return ArgInteger(c, i, n, error);
}

bool OptBool(const TFunctionCall& c, int i, bool fallback, bool& b, TCellValue& error) {
    if (c.Missing(i)) {
        b = fallback;
        return true;
    }
    return ArgBool(c, i, b, error);
}

bool CollectNumbers(const TFunctionCall& c, std::vector<double>& numbers, TCellValue& error) {
    return ForEachNumber(
        c, [&](double n) { numbers.push_back(n); }, error);
}

bool WildcardMatch(const char* p, const char* s) {
    for (; *p; ++p, ++s) {
        if (*p == '*') {
            // Tries the rest of the pattern at each tail of the text, the empty one included, so
            // "*" may match nothing. The loop always returns, so the code below never sees an
            // unescaped star.
            for (const char* t = s;; ++t) {
                if (WildcardMatch(p + 1, t))
                    return true;
                if (!*t)
                    return false;
            }
        }
        if (!*s)
            return false;
        if (*p == '~' && (p[1] == '*' || p[1] == '?' || p[1] == '~'))
            ++p;
        else if (*p == '?') {
            // One character, which in UTF-8 may take several bytes.
            while ((static_cast<unsigned char>(s[1]) & 0xC0) == 0x80)
                ++s;
            continue;
        }
        if (std::tolower(static_cast<unsigned char>(*p)) !=
            std::tolower(static_cast<unsigned char>(*s)))
            return false;
    }
    return !*s;
}

size_t WildcardFind(const std::string& pattern, const std::string& text, size_t from) {
    // A match may start anywhere and end anywhere: the pattern followed by "*".
    std::string open = pattern + "*";
    // The end position is tried too, so a pattern that matches empty text is found there.
    for (size_t at = from; at <= text.size(); ++at) {
        // Skips continuation bytes so that a match cannot start in the middle of a character.
        if (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue;
        if (WildcardMatch(open.c_str(), text.c_str() + at))
            return at;
    }
    return std::string::npos;
}

std::u32string ToCodePoints(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        auto lead = static_cast<unsigned char>(s[i]);
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead >= 0x80 && lead < 0xC0)
            length = 1; // a stray continuation byte stands for itself
        // Keeps the payload bits of the lead byte: for E2 82 AC the length is 3, the mask 0x0F
        // leaves 2, and the two next bytes bring it to 0x20AC.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += length;
    }
    return out;
}

std::string ToUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t cp : text)
        rtl::AppendUtf8(out, cp);
    return out;
}

size_t Utf16Length(const std::string& utf8) {
    size_t units = 0;
    // Code points from 0x10000 up take a surrogate pair, so U+1F600 counts as two.
    for (char32_t cp : ToCodePoints(utf8))
        units += cp >= 0x10000 ? 2 : 1;
    return units;
}

} // namespace vexa::sheet::functions
