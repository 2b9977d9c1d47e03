// Run-time text and number routines whose exact behaviour the client's texts depend on: the
// Format subset with argument indexes, 15-significant-digit float text, banker's rounding,
// integer parsing as the classic run-time reads numbers, and trimming.
#pragma once

#include "platform/rtl/PlatformError.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace vexa::rtl {

// The conversion exception: raised when a text is not the number or date it should be, or a
// format does not fit its arguments.
class EConvertError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// The input/output exception: a file could not be read or written.
class EInOutError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// One argument of Format: an integer, a floating-point number or a text.
struct TFormatArg {
    template <std::integral T> TFormatArg(T value) : Value(static_cast<std::int64_t>(value)) {}
    TFormatArg(double value) : Value(value) {}
    TFormatArg(std::string value) : Value(std::move(value)) {}
    TFormatArg(std::string_view value) : Value(std::string(value)) {}
    TFormatArg(const char* value) : Value(std::string(value)) {}

    std::variant<std::int64_t, double, std::string> Value; // what the specifier formats
};

// Formats with the classic specifiers "%[index:][-][width][.precision]type", type one of
// d u x e f g n s (case-insensitive) or "%%". An index sets the position of the next argument.
// Raises EConvertError when a specifier is malformed or its argument is missing or of the
// wrong kind.
std::string Format(std::string_view format, std::initializer_list<TFormatArg> args);

// The shortest text of Value with at most 15 significant digits: fixed notation when the
// integer part has at most 15 digits and the magnitude is at least 0.00001, else "1.5E20".
std::string FloatToStr(double value);

// Value rounded to the nearest integer, halves to the even neighbour.
std::int64_t Round(double value);

// Parses an integer as the classic run-time does: leading blanks, an optional sign, decimal
// digits or "$"/"0x" hexadecimal, nothing after. False when the text is not such a number or
// does not fit 32 bits.
bool TryStrToInt(std::string_view text, int& value);

// TryStrToInt for decimal text only: "$10" and "0x10" are not numbers here.
bool TryDecimalToInt(std::string_view text, int& value);

// An integer written plainly in decimal: an optional "-" and digits, nothing before or after
// (no blanks, "+", "$" or "0x"). False when the text is not one or does not fit 32 bits.
bool TryPlainDecimalToInt(std::string_view text, int& value);

// TryStrToInt, raising EConvertError "'<text>' is not a valid integer value" on failure.
int StrToInt(std::string_view text);

// TryStrToInt with a default for text that is not an integer.
int StrToIntDef(std::string_view text, int defaultValue);

// Parses a decimal floating-point text (optional blanks around, "." as decimal point,
// optional exponent). Raises EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text);

// The text without leading and trailing blanks and control characters (bytes up to 0x20).
std::string Trim(std::string_view text);

// The blanks of text formats and protocols (XML, INI values, headers): space, tab, CR, LF.
inline constexpr std::string_view WhiteSpace = " \t\r\n";
// The blanks of the C library's isspace in the C locale: WhiteSpace, vertical tab, form feed.
inline constexpr std::string_view CWhiteSpace = " \t\r\n\v\f";
// The text without the bytes of Blanks at either end; other control bytes stay.
std::string_view TrimSet(std::string_view text, std::string_view blanks = WhiteSpace);
// A view into a temporary string would dangle: keep the string in a variable first.
template <class T>
requires std::same_as<T, std::string> std::string_view TrimSet(T&& text,
                                                               std::string_view blanks = WhiteSpace)
= delete;

// ASCII letters lower-cased / upper-cased; other bytes (UTF-8 included) unchanged.
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);

// True when the texts are equal ignoring the case of ASCII letters.
bool SameText(std::string_view a, std::string_view b);

} // namespace vexa::rtl
