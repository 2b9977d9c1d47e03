// Number texts and number formats.
#include "platform/spreadsheet/NumberFormat.h"

#include "platform/rtl/DateTime.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <strings.h>
#include <tuple>
#include <vector>

namespace vexa::sheet {

namespace {

// The 15 significant digits of |number| and its decimal exponent: |number| = d.ddd × 10^exp.
struct TDecimal {
    std::string Digits; // 15 digits, first non-zero
    int Exponent = 0;
};

TDecimal ToDecimal(double number) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(number));
    TDecimal d;
    d.Digits.push_back(buf[0]);
    d.Digits.append(buf + 2, 14);
    d.Exponent = std::atoi(buf + 17);
    return d;
}

std::string TrimZeros(std::string digits) {
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return digits;
}

const long Epoch = rtl::DaysFromCivil(1899, 12, 30);

std::vector<std::string> SplitSections(std::string_view format) {
    std::vector<std::string> sections(1);
    bool quoted = false;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '"')
            quoted = !quoted;
        if (c == '\\' && i + 1 < format.size()) {
            sections.back() += c;
            sections.back() += format[++i];
            continue;
        }
        if (c == ';' && !quoted) {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

// An elapsed-time bracket: "[h]", "[mm]", "[ss]"...
bool IsElapsedBracket(std::string_view bracket) {
    if (bracket.size() < 3)
        return false;
    const char unit = static_cast<char>(std::tolower(static_cast<unsigned char>(bracket[1])));
    return (unit == 'h' || unit == 'm' || unit == 's') &&
           bracket.find_first_not_of(std::string(1, unit) + static_cast<char>(std::toupper(unit)),
                                     1) == bracket.size() - 1;
}

// The section without colour, condition and locale brackets (elapsed-time brackets stay).
std::string StripBrackets(const std::string& section) {
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (c == '"')
            quoted = !quoted;
        if (c == '[' && !quoted) {
            size_t end = section.find(']', i);
            if (end == std::string::npos)
                break;
            if (IsElapsedBracket(std::string_view(section).substr(i, end - i + 1)))
                out.append(section, i, end - i + 1);
            i = end;
            continue;
        }
        out += c;
    }
    return out;
}

bool IsDateFormat(const std::string& section) {
    bool quoted = false;
    for (char c : section) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && std::strchr("yYdDhHsS", c))
            return true;
    }
    return false;
}

std::string TwoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// The markers of a 12-hour clock a date section may hold, and what each shows before and
// after noon.
struct TDayHalf {
    std::string_view Marker, Morning, Afternoon;
};
constexpr TDayHalf DayHalves[] = {{"AM/PM", "AM", "PM"},
                                  {"am/pm", "am", "pm"},
                                  {"A/P", "A", "P"},
                                  {"a/p", "a", "p"},
                                  {"上午/下午", "上午", "下午"}};

const TDayHalf* DayHalfAt(const std::string& section, size_t i) {
    for (const TDayHalf& half : DayHalves)
        if (section.compare(i, half.Marker.size(), half.Marker) == 0)
            return &half;
    return nullptr;
}

// The first 12-hour marker outside quotes, or null.
const TDayHalf* FindDayHalf(const std::string& section) {
    bool quoted = false;
    for (size_t i = 0; i < section.size(); ++i) {
        if (section[i] == '"')
            quoted = !quoted;
        else if (!quoted)
            if (const TDayHalf* half = DayHalfAt(section, i))
                return half;
    }
    return nullptr;
}

// The next part of a date section from i on (y, m, d, h or s, lower case) outside quotes, or 0:
// "m" means minutes right before seconds.
char NextDatePart(const std::string& section, size_t i) {
    bool quoted = false;
    for (; i < section.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(section[i])));
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && std::strchr("ymdhs", c))
            return c;
    }
    return 0;
}

std::string FormatDate(double serial, const std::string& section) {
    static constexpr const char* Months[] = {"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
    static constexpr const char* Weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
    // Whole seconds, so that 23:59:59.9 is the next day's midnight.
    const long long total = std::llround(serial * 86400);
    const double day = static_cast<double>(total / 86400);
    int y, mo, d;
    SerialToDate(day, y, mo, d);
    const long secs = static_cast<long>(total % 86400);
    const int mi = static_cast<int>(secs / 60 % 60), ss = static_cast<int>(secs % 60);
    const TDayHalf* twelveHour = FindDayHalf(section);
    int hh = static_cast<int>(secs / 3600);
    const bool afternoon = hh >= 12;
    if (twelveHour)
        hh = hh % 12 == 0 ? 12 : hh % 12;
    std::string out;
    bool lastWasHour = false;
    for (size_t i = 0; i < section.size();) {
        if (const TDayHalf* half = twelveHour ? DayHalfAt(section, i) : nullptr) {
            out += afternoon ? half->Afternoon : half->Morning;
            i += half->Marker.size();
            continue;
        }
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(section[i])));
        size_t n = 1;
        while (i + n < section.size() &&
               std::tolower(static_cast<unsigned char>(section[i + n])) == c &&
               std::isalpha(static_cast<unsigned char>(c)))
            ++n;
        if (c == 'y' || c == 'd' || c == 's')
            lastWasHour = false;
        if (c == 'y') {
            out += n <= 2 ? TwoDigits(y % 100) : std::to_string(y);
        } else if (c == 'm') {
            const bool minutes = lastWasHour || NextDatePart(section, i + n) == 's';
            int v = minutes ? mi : mo;
            if (!minutes && n >= 3)
                out += std::string(Months[mo - 1])
                           .substr(0, n == 3   ? 3
                                      : n == 4 ? std::string::npos
                                               : 1);
            else
                out += n == 1 ? std::to_string(v) : TwoDigits(v);
            lastWasHour = false;
        } else if (c == 'd') {
            const char* weekday = Weekdays[static_cast<long long>(day + 6) % 7];
            out += n == 1   ? std::to_string(d)
                   : n == 2 ? TwoDigits(d)
                   : n == 3 ? std::string(weekday).substr(0, 3)
                            : std::string(weekday);
        } else if (c == 'h') {
            out += n == 1 ? std::to_string(hh) : TwoDigits(hh);
            lastWasHour = true;
        } else if (c == 's') {
            out += n == 1 ? std::to_string(ss) : TwoDigits(ss);
        } else if (c == '[' && section.find(']', i) != std::string::npos) {
            // Elapsed time: the hours, minutes or seconds in all, not within the day.
            const size_t end = section.find(']', i);
            const char unit =
                static_cast<char>(std::tolower(static_cast<unsigned char>(section[i + 1])));
            const long long elapsed = unit == 'h' ? total / 3600 : unit == 'm' ? total / 60 : total;
            const std::string digits = std::to_string(elapsed);
            out += digits.size() < end - i - 1
                       ? std::string(end - i - 1 - digits.size(), '0') + digits
                       : digits;
            lastWasHour = unit == 'h';
            n = end - i + 1;
        } else if (c == '"') {
            size_t end = section.find('"', i + 1);
            out +=
                section.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? section.size() : end + 1;
            continue;
        } else if (c == '\\' && i + 1 < section.size()) {
            out += section[i + 1];
            n = 2;
        } else {
            out.append(section, i, n);
        }
        i += n;
    }
    return out;
}

std::string GroupThousands(const std::string& integer) {
    std::string out;
    int count = 0;
    for (auto it = integer.rbegin(); it != integer.rend(); ++it) {
        if (count && count % 3 == 0)
            out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    return out;
}

// The literal text of a format piece: quotes removed, escapes resolved, and the padding
// and repeat codes "_x" and "*x" dropped.
std::string LiteralText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"' || text[i] == '_' || text[i] == '*') {
            if (text[i] != '"')
                ++i;
            continue;
        }
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        if (i < text.size())
            out += text[i];
    }
    return out;
}

// The most decimals a format shows.
constexpr int MaxFormatDecimals = 30;
// The last date serial: 31 December 9999.
constexpr double LastSerial = 2958465;

// A numeric section: literal text around placeholders 0 # . , % E+00; nothing when the
// number grows beyond what a double holds under the section's percent signs.
std::optional<std::string> FormatPlain(double number, const std::string& section, bool withSign) {
    size_t first = section.find_first_of("0#?.");
    size_t last = section.find_last_of("0#?");
    if (first == std::string::npos) // only literal text
        return LiteralText(section);
    if (last == std::string::npos || last < first)
        last = first;
    std::string prefix = section.substr(0, first);
    std::string body = section.substr(first, last - first + 1);
    std::string suffix = section.substr(last + 1);
    int percents = static_cast<int>(std::count(section.begin(), section.end(), '%'));
    for (int i = 0; i < percents && std::isfinite(number); ++i)
        number *= 100;
    if (!std::isfinite(number))
        return std::nullopt;
    size_t e = body.find_first_of("eE");
    std::string mantissaBody = e == std::string::npos ? body : body.substr(0, e);
    size_t dot = mantissaBody.find('.');
    std::string intPart = mantissaBody.substr(0, dot);
    std::string fracPart = dot == std::string::npos ? "" : mantissaBody.substr(dot + 1);
    int decimals =
        std::min<int>(MaxFormatDecimals,
                      static_cast<int>(std::count_if(fracPart.begin(), fracPart.end(), [](char c) {
                          return c == '0' || c == '#' || c == '?';
                      })));
    int minDecimals = std::min<int>(
        decimals, static_cast<int>(std::count(fracPart.begin(), fracPart.end(), '0')));
    int minInt = static_cast<int>(std::count(intPart.begin(), intPart.end(), '0'));
    bool thousands = intPart.find(',') != std::string::npos;
    int exponent = 0;
    if (e != std::string::npos && number != 0) {
        exponent = static_cast<int>(std::floor(std::log10(std::fabs(number))));
        number /= std::pow(10.0, exponent);
        if (std::fabs(RoundDecimal(number, decimals)) >= 10) {
            number /= 10;
            ++exponent;
        }
    }
    double rounded = RoundDecimal(std::fabs(number), decimals);
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    std::string text = buf;
    size_t point = text.find('.');
    std::string integer = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    while (static_cast<int>(fraction.size()) > minDecimals && fraction.back() == '0')
        fraction.pop_back();
    if (integer == "0" && minInt == 0)
        integer.clear();
    while (static_cast<int>(integer.size()) < minInt)
        integer.insert(integer.begin(), '0');
    if (thousands)
        integer = GroupThousands(integer);
    std::string out = integer;
    if (dot != std::string::npos)
        out += "." + fraction;
    if (e != std::string::npos) {
        std::string expPart = body.substr(e + 1);
        bool plus = !expPart.empty() && expPart[0] == '+';
        int expDigits = static_cast<int>(std::count(expPart.begin(), expPart.end(), '0'));
        std::string digits = std::to_string(std::abs(exponent));
        while (static_cast<int>(digits.size()) < expDigits)
            digits.insert(digits.begin(), '0');
        out += std::string("E") + (exponent < 0 ? "-" : plus ? "+" : "") + digits;
    }
    bool negative = withSign && number < 0 && (rounded != 0 || e != std::string::npos);
    return (negative ? "-" : "") + LiteralText(prefix) + out + LiteralText(suffix);
}

// --- fractions ------------------------------------------------------------------------------

bool IsDigitPlaceholder(char c) {
    return c == '0' || c == '#' || c == '?';
}

// A fraction section ("# ?/?", "# ??/16", "?/4", "#,##0 ??/??"): literal text, an optional
// whole-number part, literal text between, the numerator's placeholders, "/", and the
// denominator's placeholders or a fixed denominator, then literal text.
struct TFractionFormat {
    std::string Prefix, Whole, Between, Numerator, Denominator, Suffix;
    double FixedDenominator = 0; // 0: the best fraction within the denominator's digits
};

// The position of the first "/" outside quotes and escapes, or npos.
size_t UnquotedSlash(const std::string& section) {
    bool quoted = false;
    for (size_t i = 0; i < section.size(); ++i) {
        if (section[i] == '"')
            quoted = !quoted;
        else if (!quoted && section[i] == '\\')
            ++i;
        else if (!quoted && section[i] == '/')
            return i;
    }
    return std::string::npos;
}

std::optional<TFractionFormat> ParseFraction(const std::string& section) {
    const size_t slash = UnquotedSlash(section);
    if (slash == std::string::npos)
        return std::nullopt;
    size_t numStart = slash;
    while (numStart > 0 && IsDigitPlaceholder(section[numStart - 1]))
        --numStart;
    size_t denEnd = slash + 1;
    const bool fixed = denEnd < section.size() && section[denEnd] >= '1' && section[denEnd] <= '9';
    while (denEnd < section.size() &&
           (fixed ? std::isdigit(static_cast<unsigned char>(section[denEnd])) != 0
                  : IsDigitPlaceholder(section[denEnd])))
        ++denEnd;
    if (numStart == slash || denEnd == slash + 1)
        return std::nullopt;
    TFractionFormat f;
    f.Numerator = section.substr(numStart, slash - numStart);
    f.Denominator = section.substr(slash + 1, denEnd - slash - 1);
    f.Suffix = section.substr(denEnd);
    if (fixed)
        f.FixedDenominator = std::atof(f.Denominator.c_str());
    // The whole part: the last run of placeholders (and thousands commas) before the
    // numerator, apart from it.
    size_t wholeEnd = numStart;
    while (wholeEnd > 0 && !IsDigitPlaceholder(section[wholeEnd - 1]))
        --wholeEnd;
    size_t wholeStart = wholeEnd;
    while (wholeStart > 0 &&
           (IsDigitPlaceholder(section[wholeStart - 1]) || section[wholeStart - 1] == ','))
        --wholeStart;
    f.Prefix = section.substr(0, wholeStart);
    f.Whole = section.substr(wholeStart, wholeEnd - wholeStart);
    f.Between = section.substr(wholeEnd, numStart - wholeEnd);
    if (f.Whole.empty()) {
        f.Prefix += f.Between;
        f.Between.clear();
    }
    return f;
}

// The closest fraction to x >= 0 whose denominator is at most maxDenominator: the last
// convergent of x's continued fraction within the bound, or the largest semiconvergent after it
// when that is closer (a tie goes to the smaller denominator).
std::pair<double, double> BestFraction(double x, double maxDenominator) {
    double h0 = 0, k0 = 1, h1 = 1, k1 = 0, rest = x;
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(rest);
        const double h2 = a * h1 + h0, k2 = a * k1 + k0;
        if (k2 > maxDenominator) {
            const double t = std::floor((maxDenominator - k0) / k1);
            const double hs = t * h1 + h0, ks = t * k1 + k0;
            if (std::fabs(x - hs / ks) < std::fabs(x - h1 / k1))
                return {hs, ks};
            break;
        }
        h0 = h1, k0 = k1, h1 = h2, k1 = k2;
        if (rest - a < 1e-10 || !std::isfinite(1 / (rest - a)))
            break;
        rest = 1 / (rest - a);
    }
    return {h1, k1};
}

// The digit placeholders of a run, without its thousands commas.
std::string Slots(const std::string& placeholders) {
    std::string slots;
    std::copy_if(placeholders.begin(), placeholders.end(), std::back_inserter(slots),
                 IsDigitPlaceholder);
    return slots;
}

// Digits right-aligned in placeholders: an unfilled "0" shows a zero, "?" a blank, "#"
// nothing; digits beyond the placeholders show in front; a comma groups thousands.
std::string FillRightAligned(const std::string& digits, const std::string& placeholders) {
    const std::string slots = Slots(placeholders);
    std::string pad;
    for (size_t i = 0; i + digits.size() < slots.size(); ++i)
        if (slots[i] != '#')
            pad += slots[i] == '0' ? '0' : ' ';
    if (placeholders.find(',') != std::string::npos && pad.find(' ') == std::string::npos)
        return GroupThousands(pad + digits);
    return pad + digits;
}

// Digits left-aligned in placeholders: an unfilled "0" or "?" shows a blank, "#" nothing.
std::string FillLeftAligned(const std::string& digits, const std::string& placeholders) {
    const std::string slots = Slots(placeholders);
    std::string text = digits;
    for (size_t i = digits.size(); i < slots.size(); ++i)
        if (slots[i] != '#')
            text += ' ';
    return text;
}

std::string WholeDigits(double whole) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", whole);
    return buf;
}

// A number as a fraction: with a whole part, the fraction of what is left over (all blanks
// when it comes to nothing); without one, the whole number as one fraction.
std::string FormatFraction(double number, const TFractionFormat& f, bool withSign) {
    const double magnitude = std::fabs(number);
    double whole = f.Whole.empty() ? 0 : std::floor(magnitude);
    const double rest = magnitude - whole;
    double numerator, denominator;
    if (f.FixedDenominator > 0) {
        denominator = f.FixedDenominator;
        numerator = std::round(rest * denominator);
    } else {
        const double most = std::pow(10.0, std::min<size_t>(Slots(f.Denominator).size(), 7)) - 1;
        std::tie(numerator, denominator) = BestFraction(rest, most);
    }
    if (!f.Whole.empty() && numerator == denominator) {
        ++whole;
        numerator = 0;
    }
    const bool blankFraction = !f.Whole.empty() && numerator == 0;
    std::string text = LiteralText(f.Prefix);
    if (!f.Whole.empty()) {
        const std::string digits = whole == 0 ? std::string() : WholeDigits(whole);
        const std::string shown = FillRightAligned(digits, f.Whole);
        text += shown.empty() && blankFraction ? "0" : shown;
    }
    std::string fraction = LiteralText(f.Between) +
                           FillRightAligned(WholeDigits(numerator), f.Numerator) + "/" +
                           FillLeftAligned(WholeDigits(denominator), f.Denominator);
    if (blankFraction)
        fraction.assign(fraction.size(), ' ');
    text += fraction + LiteralText(f.Suffix);
    const bool negative = withSign && number < 0 && (whole != 0 || numerator != 0);
    return (negative ? "-" : "") + text;
}

} // namespace

namespace {

// The text of a number from its significant digits (no trailing zeros) and decimal exponent:
// plain, or scientific with a two-digit exponent from 15 digits before the point or 10
// zeros after it.
std::string LayOut(bool negative, const std::string& digits, int exponent) {
    const std::string sign = negative ? "-" : "";
    if (exponent >= 15 || exponent <= -10) {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1)
            mantissa += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return sign + mantissa + exp;
    }
    if (exponent < 0)
        return sign + "0." + std::string(-exponent - 1, '0') + digits;
    if (static_cast<int>(digits.size()) <= exponent + 1)
        return sign + digits + std::string(exponent + 1 - digits.size(), '0');
    return sign + digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
}

} // namespace

std::string NumberToText(double number) {
    if (number == 0 || !std::isfinite(number))
        return "0";
    TDecimal d = ToDecimal(number);
    return LayOut(number < 0, TrimZeros(d.Digits), d.Exponent);
}

std::string NumberToExactText(double number) {
    if (number == 0 || !std::isfinite(number))
        return "0";
    // The shortest scientific form that reads back as the same double: "d.ddde±x".
    char buf[40];
    const std::to_chars_result written =
        std::to_chars(buf, buf + sizeof buf, std::fabs(number), std::chars_format::scientific);
    const std::string_view text(buf, written.ptr - buf);
    const std::size_t e = text.find('e');
    std::string digits(text.substr(0, 1));
    if (e > 1)
        digits += text.substr(2, e - 2);
    const std::string_view exponentText = text.substr(e + (text[e + 1] == '+' ? 2 : 1));
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    return LayOut(number < 0, TrimZeros(digits), exponent);
}

std::string ValueToText(const TCellValue& value) {
    switch (value.Kind) {
    case TValueKind::Number:
        return NumberToText(value.Number);
    case TValueKind::String:
        return value.Text;
    case TValueKind::Boolean:
        return value.Bool() ? "TRUE" : "FALSE";
    case TValueKind::Error:
        return std::string(ErrorText(value.Error));
    case TValueKind::Empty:
        break;
    }
    return {};
}

std::string BuiltinFormatString(uint16_t index) {
    struct TEntry {
        uint16_t Index;
        const char* Code;
    };
    // The built-in formats of the file format as the Chinese editions show them (currency
    // in yuan, dates year first), with two exceptions of this system: 35 is the text format
    // of the editors' list, given to a cell before a picked code is written so that "0101"
    // stays text; 176-189 are the workbook's own formats that the declaration forms use,
    // decimals, then percents.
    static constexpr TEntry Formats[] = {
        {1, "0"},
        {2, "0.00"},
        {3, "#,##0"},
        {4, "#,##0.00"},
        {5, "\"¥\"#,##0;\"¥\"-#,##0"},
        {6, "\"¥\"#,##0;[Red]\"¥\"-#,##0"},
        {7, "\"¥\"#,##0.00;\"¥\"-#,##0.00"},
        {8, "\"¥\"#,##0.00;[Red]\"¥\"-#,##0.00"},
        {9, "0%"},
        {10, "0.00%"},
        {11, "0.00E+00"},
        {12, "# ?/?"},
        {13, "# ?\?/?\?"},
        {14, "yyyy-mm-dd"},
        {15, "d-mmm-yy"},
        {16, "d-mmm"},
        {17, "mmm-yy"},
        {18, "h:mm AM/PM"},
        {19, "h:mm:ss AM/PM"},
        {20, "hh:mm"},
        {21, "hh:mm:ss"},
        {22, "yyyy-mm-dd hh:mm"},
        {27, "yyyy\"年\"m\"月\""},
        {28, "m\"月\"d\"日\""},
        {29, "m\"月\"d\"日\""},
        {30, "m-d-yy"},
        {31, "yyyy\"年\"m\"月\"d\"日\""},
        {32, "h\"时\"mm\"分\""},
        {33, "h\"时\"mm\"分\"ss\"秒\""},
        {34, "上午/下午h\"时\"mm\"分\""},
        {35, "@"},
        {36, "yyyy\"年\"m\"月\""},
        {37, "#,##0;-#,##0"},
        {38, "#,##0;[Red]-#,##0"},
        {39, "#,##0.00;-#,##0.00"},
        {40, "#,##0.00;[Red]-#,##0.00"},
        {41, "_ * #,##0_ ;_ * -#,##0_ ;_ * \"-\"_ ;_ @_ "},
        {42, "_ \"¥\"* #,##0_ ;_ \"¥\"* -#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ "},
        {43, "_ * #,##0.00_ ;_ * -#,##0.00_ ;_ * \"-\"??_ ;_ @_ "},
        {44, "_ \"¥\"* #,##0.00_ ;_ \"¥\"* -#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ "},
        {45, "mm:ss"},
        {46, "[h]:mm:ss"},
        {47, "mm:ss"},
        {48, "##0.0E+0"},
        {49, "@"},
        {50, "yyyy\"年\"m\"月\""},
        {51, "m\"月\"d\"日\""},
        {52, "yyyy\"年\"m\"月\""},
        {53, "m\"月\"d\"日\""},
        {54, "m\"月\"d\"日\""},
        {55, "上午/下午h\"时\"mm\"分\""},
        {56, "上午/下午h\"时\"mm\"分\"ss\"秒\""},
        {57, "yyyy\"年\"m\"月\""},
        {58, "m\"月\"d\"日\""},
        {176, "0.0"},
        {177, "0.000"},
        {178, "0.0000"},
        {179, "#,##0.0"},
        {180, "#,##0.000"},
        {181, "#,##0.0000"},
        {182, "0.000000"},
        {183, "0%"},
        {184, "0.0%"},
        {185, "0.000%"},
        {186, "0.0000%"},
        {187, "#,##0.00%"},
        {188, "0.00000%"},
        {189, "0.000000%"},
    };
    for (const TEntry& entry : Formats)
        if (entry.Index == index)
            return entry.Code;
    return "General";
}

bool IsTextFormat(uint16_t formatIndex, std::string_view formatString) {
    return (formatString.empty() ? BuiltinFormatString(formatIndex) : formatString) == "@";
}

std::string FormatNumber(double number, std::string_view format) {
    std::optional<std::string> text = TryFormatNumber(number, format);
    return text ? *text : std::string(UnshowableNumber);
}

std::optional<std::string> TryFormatNumber(double number, std::string_view format) {
    if (!std::isfinite(number))
        return std::nullopt;
    std::vector<std::string> sections = SplitSections(format);
    size_t pick = 0;
    bool withSign = true;
    if (number < 0 && sections.size() >= 2) {
        pick = 1;
        withSign = false;
    } else if (number == 0 && sections.size() >= 3) {
        pick = 2;
    }
    std::string section = StripBrackets(sections[pick]);
    if (section.empty() && pick == 0)
        return NumberToText(number);
    if (strcasecmp(section.c_str(), "General") == 0 || section == "@")
        return NumberToText(withSign ? number : std::fabs(number));
    if (IsDateFormat(section)) {
        if (number < 0 || number >= LastSerial + 1)
            return std::nullopt;
        return FormatDate(number, section);
    }
    if (std::optional<TFractionFormat> fraction = ParseFraction(section))
        return FormatFraction(withSign ? number : std::fabs(number), *fraction, withSign);
    return FormatPlain(withSign ? number : std::fabs(number), section, withSign);
}

std::string FormatValue(const TCellValue& value, uint16_t formatIndex,
                        std::string_view formatString) {
    if (!value.IsNumber())
        return ValueToText(value);
    if (formatString.empty())
        return FormatNumber(value.Number, BuiltinFormatString(formatIndex));
    return FormatNumber(value.Number, formatString);
}

double RoundDecimal(double number, int digits) {
    if (number == 0 || !std::isfinite(number))
        return number;
    // Away from a tie the binary value rounds the same as its decimal form.
    if (digits >= -15 && digits <= 15) {
        double scale = std::pow(10.0, std::abs(digits));
        double scaled = digits >= 0 ? number * scale : number / scale;
        double fraction = std::fabs(scaled) - std::floor(std::fabs(scaled));
        if (std::fabs(scaled) < 1e15 && std::fabs(fraction - 0.5) > 1e-6) {
            double whole = std::round(scaled);
            return digits >= 0 ? whole / scale : whole * scale;
        }
    }
    TDecimal d = ToDecimal(number);
    int keep = d.Exponent + 1 + digits; // significant digits that stay
    if (keep >= 15)
        return number;
    if (keep < 0)
        return 0.0 * number;
    std::string kept = d.Digits.substr(0, keep);
    bool up = d.Digits[keep] >= '5';
    int exponent = d.Exponent;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && kept[i] == '9')
            kept[i--] = '0';
        if (i >= 0)
            ++kept[i];
        else {
            kept.insert(kept.begin(), '1');
            ++exponent;
        }
    }
    if (kept.empty())
        return 0.0 * number;
    std::string text = (number < 0 ? "-0." : "0.") + kept + "e" + std::to_string(exponent + 1);
    return std::strtod(text.c_str(), nullptr);
}

std::optional<double> ParseTypedNumber(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    bool percent = !text.empty() && text.back() == '%';
    if (percent)
        text.remove_suffix(1);
    std::string plain;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        plain += text[i++];
    bool digits = false, point = false;
    int leading = 0;     // digits before the first thousands separator
    int sinceComma = -1; // digits after the last thousands separator; -1 before any
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            plain += c;
            digits = true;
            if (!point)
                ++(sinceComma >= 0 ? sinceComma : leading);
        } else if (c == ',' && !point) {
            if (sinceComma < 0 ? leading == 0 || leading > 3 : sinceComma != 3)
                return std::nullopt;
            sinceComma = 0;
        } else if (c == '.' && !point) {
            plain += c;
            point = true;
        } else {
            break;
        }
        if (sinceComma > 3)
            return std::nullopt;
    }
    // Every thousands group has exactly three digits.
    if (sinceComma >= 0 && sinceComma != 3)
        return std::nullopt;
    if (!digits)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E') && !percent) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exp += text[j++];
        size_t start = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            exp += text[j++];
        if (j == start)
            return std::nullopt;
        plain += exp;
        i = j;
    }
    if (i != text.size())
        return std::nullopt;
    double n = std::strtod(plain.c_str(), nullptr);
    if (!std::isfinite(n))
        return std::nullopt;
    return percent ? n / 100 : n;
}

double DateToSerial(int year, int month, int day) {
    // Months and days out of range roll over as in DATE(2024,14,1).
    long y = year + (month - 1) / 12 - ((month - 1) % 12 < 0 ? 1 : 0);
    int m = ((month - 1) % 12 + 12) % 12 + 1;
    long start = rtl::DaysFromCivil(y, static_cast<unsigned>(m), 1) - Epoch;
    // The 1900 system counts a 29 February 1900 that never was: months before March 1900
    // start one day lower.
    if (start < 61)
        --start;
    long serial = start + day - 1;
    return static_cast<double>(serial);
}

void SerialToDate(double serial, int& year, int& month, int& day) {
    if (!(serial >= 0))
        serial = 0;
    long s = static_cast<long>(std::floor(std::min(serial, LastSerial)));
    if (s == 60) {
        year = 1900, month = 2, day = 29;
        return;
    }
    if (s == 0) {
        year = 1900, month = 1, day = 0;
        return;
    }
    rtl::CivilFromDays(Epoch + s + (s < 60 ? 1 : 0), year, month, day);
}

} // namespace vexa::sheet
