// Typed conversions of database values and the LIKE matcher of data-set filters.
#include "platform/dataset/Value.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace vexa::dataset {

namespace {

// Converts database values between text, integer, float and boolean, and compares names and LIKE
// patterns. Each conversion takes a matching alternative as it is, parses texts, and reports what
// does not fit through ThrowNotA; ValueToInt32 builds on ValueToInt64, and ValueToBoolean uses
// ValueToDouble for numbers. SameName and LikeMatch fold case through UpperAscii, which changes
// only a to z, so the bytes of other UTF-8 characters must match exactly.
char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

[[noreturn]] void ThrowNotA(const std::string& text, const char* kind) {
    throw EDatabaseError("'" + text + "' is not a valid " + kind + " value");
}

std::int64_t TextToInt64(const std::string& text) {
    const std::string trimmed(rtl::TrimSet(text));
    if (trimmed.empty())
        ThrowNotA(text, "integer");
    // The whole text is checked up front because strtoll would quietly stop at the first bad
    // character: "12x" would read as 12. A sign with no digits is refused too.
    std::size_t digitsFrom = (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
    if (digitsFrom == trimmed.size() ||
        trimmed.find_first_not_of("0123456789", digitsFrom) != std::string::npos)
        ThrowNotA(text, "integer");
    // strtoll reports overflow only by setting errno and never clears it, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long long result = std::strtoll(trimmed.c_str(), nullptr, 10);
    if (errno == ERANGE)
        ThrowNotA(text, "integer");
    return result;
}

double TextToDouble(const std::string& text) {
    const std::string trimmed(rtl::TrimSet(text));
    char* end = nullptr;
    const double result = std::strtod(trimmed.c_str(), &end);
    // strtod stops where the number ends, so anything left over, as in "1.5x", is an error, while
    // "1e3" gives 1000.
    if (trimmed.empty() || *end != '\0')
        ThrowNotA(text, "floating point");
    return result;
}

} // namespace

std::string ValueToString(const TValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        char buffer[32];
        // Fifteen digits hide binary rounding, so 0.1 prints as "0.1" and 2.0 as "2". Sign, point
        // and exponent still fit in 32 bytes.
        std::snprintf(buffer, sizeof buffer, "%.15g", *d);
        return buffer;
    }
    if (const auto* s = std::get_if<std::string>(&value))
        return *s;
    return {};
}

std::int64_t ValueToInt64(const TValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return *i;
    if (const auto* d = std::get_if<double>(&value)) {
        // The bound lies just under the 64-bit limit of about 9.223e18, so llround never gets a
        // value it cannot represent. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18)
            ThrowNotA(ValueToString(value), "integer");
        return std::llround(*d);
    }
    if (const auto* s = std::get_if<std::string>(&value))
        return TextToInt64(*s);
    return 0;
}

std::int32_t ValueToInt32(const TValue& value) {
    const std::int64_t result = ValueToInt64(value);
    if (result < std::numeric_limits<std::int32_t>::min() ||
        result > std::numeric_limits<std::int32_t>::max())
        ThrowNotA(ValueToString(value), "integer");
    return static_cast<std::int32_t>(result);
}

double ValueToDouble(const TValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    if (const auto* s = std::get_if<std::string>(&value))
        return TextToDouble(*s);
    return 0;
}

bool ValueToBoolean(const TValue& value) {
    const auto* s = std::get_if<std::string>(&value);
    if (s == nullptr)
        return IsNull(value) ? false : ValueToDouble(value) != 0;
    // Numbers and texts differ here: the number 2 is true, but the text "2" is in neither list and
    // throws.
    const std::string_view text = rtl::TrimSet(*s);
    for (const char* no : {"", "0", "F", "FALSE", "N", "NO"})
        if (SameName(text, no))
            return false;
    for (const char* yes : {"1", "T", "TRUE", "Y", "YES"})
        if (SameName(text, yes))
            return true;
    ThrowNotA(*s, "boolean");
}

bool LikeMatch(std::string_view text, std::string_view pattern) {
    if (pattern.empty())
        return text.empty();
    if (pattern[0] == '%') {
        // A run of "%" matches any run of characters: try the rest at every character start.
        const std::string_view rest =
            pattern.substr(std::min(pattern.find_first_not_of('%'), pattern.size()));
        if (rest.empty())
            return true;
        // The end of the text need not be tried, because the rest starts with something other than
        // "%" and needs at least one character. For "abc" and "%b%", the rest "b%" fails at 0 and
        // matches at 1.
        for (std::size_t at = 0; at < text.size();
             at += rtl::Utf8SequenceLength(static_cast<unsigned char>(text[at])))
            if (LikeMatch(text.substr(at), rest))
                return true;
        return false;
    }
    if (text.empty())
        return false;
    if (pattern[0] == '_') {
        // "_" consumes a whole UTF-8 character, not one byte; the min below keeps a sequence cut
        // off at the end from running past the text.
        const std::size_t length = rtl::Utf8SequenceLength(static_cast<unsigned char>(text[0]));
        return LikeMatch(text.substr(std::min(length, text.size())), pattern.substr(1));
    }
    return UpperAscii(text[0]) == UpperAscii(pattern[0]) &&
           LikeMatch(text.substr(1), pattern.substr(1));
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

} // namespace vexa::dataset
