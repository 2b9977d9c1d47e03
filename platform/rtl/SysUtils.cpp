/*
 * Converts numbers to text and back, fills in format strings, and trims, folds and compares text.
 * Format builds a TFormatter for one call: Run copies plain characters, Specifier reads one "%"
 * item and Convert renders its argument. The floating-point output works on the decimal digits of
 * a TDecimalText, laid out by General, Scientific or ToFixed. The integer readers all end in
 * ParseInteger and differ only in the form they permit. Case folding touches ASCII letters alone,
 * so the bytes of UTF-8 characters pass through unchanged.
 */
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/DecimalText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <vector>

namespace vexa::rtl {
namespace {

constexpr int FloatDigits = 15;
constexpr int FormatDigits = 18; // the classic run-time's extended precision

// Control characters count as blanks too. The cast matters where char is signed: bytes from 0x80
// up would be negative there and be trimmed as blanks.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::string Exponent(int exponent, int minDigits, bool plusSign) {
    // The sign is put on after the padding, so 5 with three digits and a plus sign gives "+005"
    // and -7 gives "-007".
    std::string digits = std::to_string(std::abs(exponent));
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, minDigits - digits.size(), '0');
    return (exponent < 0 ? "-" : (plusSign ? "+" : "")) + digits;
}

// Scientific notation: one digit, the point and `decimals` digits (trailing zeros dropped
// when trim is set), then "E" and the exponent.
std::string Scientific(const TDecimalText& d, int decimals, bool trim, int minExponentDigits,
                       bool plusSign) {
    std::string mantissa = d.IsZero() ? "0" : d.Digits;
    // This only pads and never cuts, so the caller must ask for a value with at most decimals + 1
    // digits. Digits "15" with PointPosition 4 and two decimals give "1.50E+003" in the "%e" form.
    if (!trim && static_cast<int>(mantissa.size()) < decimals + 1)
        mantissa.append(decimals + 1 - mantissa.size(), '0');
    std::string out = d.Negative && !d.IsZero() ? "-" : "";
    out += mantissa.substr(0, 1);
    if (mantissa.size() > 1)
        out += "." + mantissa.substr(1);
    // PointPosition counts the digits before the point, so the first digit has the power
    // PointPosition - 1. Zero has no such digit and takes the exponent 0.
    int exponent = d.IsZero() ? 0 : d.PointPosition - 1;
    return out + "E" + Exponent(exponent, minExponentDigits, plusSign);
}

// The general form of FloatToStr and of "%g": fixed when the integer part fits the
// precision and the magnitude is at least 0.00001, else scientific.
std::string General(double value, int precision) {
    // NaN and the infinities have no decimal digits and must be answered before the conversion.
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    TDecimalText d = TDecimalText::FromDouble(value, precision);
    if (d.IsZero())
        return "0";
    // 0.00001 has PointPosition -4 and is still written out, while 0.000001 becomes "1E-6". With
    // 15 digits, 1E14 is fixed and 1E15 is scientific.
    if (d.PointPosition <= precision && d.PointPosition >= -4) {
        // Digits "125" with PointPosition 1 need two decimals, "1.25"; digits "5" with
        // PointPosition 3 would need -2, so the maximum makes it 0 and the result is "500".
        int decimals = std::max(0, static_cast<int>(d.Digits.size()) - d.PointPosition);
        return d.ToFixed(decimals);
    }
    return Scientific(d, 0, true, 0, false);
}

std::string WithThousands(const std::string& fixed) {
    std::size_t start = fixed[0] == '-' ? 1 : 0;
    // Without a point, find returns npos and the minimum turns it into the end of the text.
    std::size_t end = std::min(fixed.find('.'), fixed.size());
    std::string out = fixed.substr(0, start);
    for (std::size_t i = start; i < end; ++i) {
        // A comma goes where the digits left before the point are a multiple of three:
        // "-1234567.50" becomes "-1,234,567.50". The test against start prevents a comma ahead of
        // "123456".
        if (i > start && (end - i) % 3 == 0)
            out.push_back(',');
        out.push_back(fixed[i]);
    }
    return out + fixed.substr(end);
}

// Holds a view of the format and a list that does not own its arguments, so an object must not
// outlive the call that supplied them; Format uses it as a temporary.
class TFormatter {
public:
    TFormatter(std::string_view format, std::initializer_list<TFormatArg> args)
        : format_(format), args_(args) {}

    std::string Run() {
        std::string out;
        for (pos_ = 0; pos_ < format_.size();) {
            char c = format_[pos_++];
            if (c != '%') {
                out.push_back(c);
                continue;
            }
            if (pos_ < format_.size() && format_[pos_] == '%') {
                out.push_back('%');
                ++pos_;
                continue;
            }
            // Specifier starts just after the "%". A "%" at the very end of the format raises
            // there, when Next finds no type letter.
            out += Specifier();
        }
        return out;
    }

private:
    [[noreturn]] void Fail() const {
        throw EConvertError("Format '" + std::string(format_) +
                            "' invalid or incompatible with argument");
    }

    // Sets the value to 0 even when no digit follows, so "%.f" has precision 0, not the -1 of an
    // absent precision.
    bool Number(int& value) {
        std::size_t start = pos_;
        value = 0;
        while (pos_ < format_.size() && format_[pos_] >= '0' && format_[pos_] <= '9')
            value = value * 10 + (format_[pos_++] - '0');
        return pos_ > start;
    }

    char Next() {
        if (pos_ >= format_.size())
            Fail();
        return format_[pos_++];
    }

    std::string Specifier() {
        std::size_t start = pos_;
        int number = 0;
        // Leading digits are an argument index only when a ":" follows; otherwise the position
        // goes back and they are read again as the width.
        if (Number(number) && pos_ < format_.size() && format_[pos_] == ':') {
            // Indexes start at 0, and later items go on from here: "%1:s %s" uses arguments 1 and
            // 2.
            nextArg_ = number;
            ++pos_;
        } else {
            pos_ = start;
        }
        bool left = false;
        if (pos_ < format_.size() && format_[pos_] == '-') {
            left = true;
            ++pos_;
        }
        int width = 0;
        Number(width);
        int precision = -1;
        if (pos_ < format_.size() && format_[pos_] == '.') {
            ++pos_;
            Number(precision);
        }
        char type = AsciiLower(Next());
        if (nextArg_ >= args_.size())
            Fail();
        std::string text = Convert(type, args_.begin()[nextArg_++].Value, precision);
        // The width is a minimum counted in bytes; a longer text is not cut. "%5d" with 42 gives
        // three spaces and "42".
        if (static_cast<int>(text.size()) < width)
            text.insert(left ? text.end() : text.begin(), width - text.size(), ' ');
        return text;
    }

    std::string Convert(char type, const std::variant<std::int64_t, double, std::string>& arg,
                        int precision) {
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            // Arguments are not converted between kinds: an integer type letter with a
            // floating-point argument raises, and so does the reverse.
            const auto* value = std::get_if<std::int64_t>(&arg);
            if (!value)
                Fail();
            std::int64_t v = *value;
            // Negative 32-bit values read as their unsigned 32-bit form, as the classic
            // run-time's Integer arguments do.
            if ((type == 'u' || type == 'x') && v < 0 && v >= INT32_MIN)
                v = static_cast<std::uint32_t>(v);
            std::string digits;
            // After the step above, -1 gives "FFFFFFFF" with "x" and "4294967295" with "u". Values
            // below the 32-bit range stay negative: "x" shows all 64 bits and "u" writes a minus
            // sign.
            if (type == 'x') {
                char buffer[32];
                auto r = std::to_chars(buffer, buffer + sizeof buffer,
                                       static_cast<std::uint64_t>(v), 16);
                digits = UpperCase(std::string(buffer, r.ptr));
            } else {
                // The negation is done unsigned, because the magnitude of the smallest 64-bit
                // value does not fit the signed type.
                digits = std::to_string(v < 0 ? -static_cast<std::uint64_t>(v)
                                              : static_cast<std::uint64_t>(v));
            }
            // Here precision means the least number of digits, and the sign comes in front of the
            // zeros: "%.5d" with -42 gives "-00042".
            if (static_cast<int>(digits.size()) < precision)
                digits.insert(0, precision - digits.size(), '0');
            return (v < 0 && type != 'x' ? "-" : "") + digits;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n': {
            const auto* value = std::get_if<double>(&arg);
            if (!value)
                Fail();
            if (!std::isfinite(*value))
                return General(*value, FloatDigits);
            if (type == 'g')
                return General(*value,
                               precision < 0 || precision > FloatDigits ? FloatDigits : precision);
            if (type == 'e') {
                // For "e" the precision counts all significant digits, not decimals, so "%.3e"
                // shows one digit before the point and two after. At least one digit is needed,
                // hence the maximum.
                int digits = precision < 0 || precision > FormatDigits ? FloatDigits
                                                                       : std::max(precision, 1);
                return Scientific(TDecimalText::FromDouble(*value, digits), digits - 1, false, 3,
                                  true);
            }
            // Fixed output starts from 18 digits, not 15, and has two decimals unless told
            // otherwise.
            std::string fixed = TDecimalText::FromDouble(*value, FormatDigits)
                                    .ToFixed(precision < 0 ? 2 : precision);
            return type == 'n' ? WithThousands(fixed) : fixed;
        }
        case 's': {
            const auto* value = std::get_if<std::string>(&arg);
            if (!value)
                Fail();
            // For "s" the precision is the greatest length, in bytes.
            return precision >= 0 && static_cast<std::size_t>(precision) < value->size()
                       ? value->substr(0, precision)
                       : *value;
        }
        default:
            Fail();
        }
    }

    std::string_view format_;
    std::initializer_list<TFormatArg> args_;
    std::size_t pos_ = 0;
    std::size_t nextArg_ = 0;
};

} // namespace

std::string Format(std::string_view format, std::initializer_list<TFormatArg> args) {
    return TFormatter(format, args).Run();
}

std::string FloatToStr(double value) {
    return General(value, FloatDigits);
}

std::int64_t Round(double value) {
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    // The value must be finite and fit 64 bits, since the cast is undefined otherwise.
    return static_cast<std::int64_t>(std::nearbyint(value));
}

namespace {

// The integer texts the readers take.
enum class TIntegerText {
    Classic, // leading blanks, a sign, decimal digits or "$"/"0x" and hexadecimal digits
    Decimal, // leading blanks, a sign, decimal digits
    Plain,   // an optional "-" and decimal digits
};

// One integer of the given form, nothing after it; within 32 bits.
bool ParseInteger(std::string_view text, TIntegerText form, int& value) {
    const bool hexadecimal = form == TIntegerText::Classic;
    std::size_t i = 0;
    while (form != TIntegerText::Plain && i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || (text[i] == '+' && form != TIntegerText::Plain)))
        negative = text[i++] == '-';
    int base = 10;
    if (hexadecimal && i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (hexadecimal && i + 1 < text.size() && text[i] == '0' &&
               AsciiLower(text[i + 1]) == 'x') {
        base = 16;
        i += 2;
    }
    // The sign has already been read, but from_chars would accept a "-" of its own, so "--5" and
    // "$-5" have to be refused here. This also refuses a text that ends after its sign or prefix.
    if (i >= text.size() || text[i] == '+' || text[i] == '-')
        return false;
    long long magnitude = 0;
    // Parsing into a wider type lets the magnitude 2147483648 through, which "-2147483648" needs.
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), magnitude, base);
    // The whole text must be used up, so trailing blanks make it invalid.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || magnitude < 0)
        return false;
    long long signedValue = negative ? -magnitude : magnitude;
    // The range is tested with the sign applied. "$FFFFFFFF" is 4294967295 and is refused, not
    // wrapped to -1.
    if (signedValue < INT_MIN || signedValue > INT_MAX)
        return false;
    value = static_cast<int>(signedValue);
    return true;
}

} // namespace

bool TryStrToInt(std::string_view text, int& value) {
    return ParseInteger(text, TIntegerText::Classic, value);
}

bool TryDecimalToInt(std::string_view text, int& value) {
    return ParseInteger(text, TIntegerText::Decimal, value);
}

bool TryPlainDecimalToInt(std::string_view text, int& value) {
    return ParseInteger(text, TIntegerText::Plain, value);
}

int StrToInt(std::string_view text) {
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

int StrToIntDef(std::string_view text, int defaultValue) {
    int value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

double StrToFloat(std::string_view text) {
    std::string trimmed = Trim(text);
    std::string_view s = trimmed;
    // Declared to return double, though it only throws, so that it can stand in a return
    // statement.
    auto fail = [&]() -> double {
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    };
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        // The sign is taken off here because from_chars accepts no "+". A second sign then fails
        // the digit test below.
        s.remove_prefix(1);
    }
    // Only plain decimal notation: no hexadecimal, infinity or NaN spellings.
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.'))
        return fail();
    double value = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // Text left over is an error, as in "1,5", where reading stops at the comma whatever the
    // locale. A value out of range, such as "1e999", fails too.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return fail();
    return negative ? -value : value;
}

std::string Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// Returns a view into the caller's text, not a copy as Trim does, so that text must stay alive. A
// text made up only of blanks gives an empty view.
std::string_view TrimSet(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    // Folding ASCII letters keeps the length, so texts of different size cannot match. Letters
    // outside ASCII must agree byte for byte.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

} // namespace vexa::rtl
