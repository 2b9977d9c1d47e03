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
#include <strings.h>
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

// The section without colour and condition brackets.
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

std::string FormatDate(double serial, const std::string& section) {
    int y, mo, d;
    SerialToDate(serial, y, mo, d);
    double frac = serial - std::floor(serial);
    long secs = std::lround(frac * 86400);
    int hh = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60),
        ss = static_cast<int>(secs % 60);
    std::string out;
    bool lastWasHour = false;
    for (size_t i = 0; i < section.size();) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(section[i])));
        size_t n = 1;
        while (i + n < section.size() &&
               std::tolower(static_cast<unsigned char>(section[i + n])) == c &&
               std::isalpha(static_cast<unsigned char>(c)))
            ++n;
        if (c == 'y') {
            out += n <= 2 ? TwoDigits(y % 100) : std::to_string(y);
        } else if (c == 'm') {
            bool minutes = lastWasHour || section.find_first_of("sS", i + n) != std::string::npos;
            int v = minutes ? mi : mo;
            out += n == 1 ? std::to_string(v) : TwoDigits(v);
            lastWasHour = false;
        } else if (c == 'd') {
            out += n == 1 ? std::to_string(d) : TwoDigits(d);
        } else if (c == 'h') {
            out += n == 1 ? std::to_string(hh) : TwoDigits(hh);
            lastWasHour = true;
        } else if (c == 's') {
            out += n == 1 ? std::to_string(ss) : TwoDigits(ss);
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
    switch (index) {
    case 1:
        return "0";
    case 2:
        return "0.00";
    case 3:
        return "#,##0";
    case 4:
        return "#,##0.00";
    case 9:
        return "0%";
    case 10:
        return "0.00%";
    case 11:
        return "0.00E+00";
    case 14:
        return "yyyy-mm-dd";
    case 20:
        return "hh:mm";
    case 21:
        return "hh:mm:ss";
    case 22:
        return "yyyy-mm-dd hh:mm";
    // Text: 49 in the file format's list; 35 is the text format of the editors' list, given
    // to a cell before a picked code is written so that "0101" stays text.
    case 35:
    case 49:
        return "@";
    // The workbook's own formats that the declaration forms use: decimals, then percents.
    case 176:
        return "0.0";
    case 177:
        return "0.000";
    case 178:
        return "0.0000";
    case 179:
        return "#,##0.0";
    case 180:
        return "#,##0.000";
    case 181:
        return "#,##0.0000";
    case 182:
        return "0.000000";
    case 183:
        return "0%";
    case 184:
        return "0.0%";
    case 185:
        return "0.000%";
    case 186:
        return "0.0000%";
    case 187:
        return "#,##0.00%";
    case 188:
        return "0.00000%";
    case 189:
        return "0.000000%";
    default:
        return "General";
    }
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
