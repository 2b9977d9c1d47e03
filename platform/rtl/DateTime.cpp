/*
 * Converts between TDateTime values, calendar fields and text. A TDateTime counts days from
 * 1899-12-30, with the time of day as its fraction. Dates go through a day count relative to
 * 1970-01-01 (DaysFromCivil and CivilFromDays), shifted by DelphiEpochOffset. Formatting decodes
 * the value once and walks a pattern, which may pull in further patterns from the settings.
 * Parsing scans a date with an optional time, then falls back to a time alone. The Try functions
 * report bad input by returning false and leave the result alone; their counterparts throw
 * EConvertError.
 */
#include "platform/rtl/DateTime.h"

#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <ctime>

namespace vexa::rtl {
namespace {

constexpr std::int64_t MsPerDay = 86400000;
constexpr int DelphiEpochOffset = 25569; // days from 1899-12-30 to 1970-01-01
// How many years before the current one a two-digit year may reach back; see ScanDate.
constexpr int TwoDigitYearWindow = 50;

const char* const MonthNames[] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                  "七月", "八月", "九月", "十月", "十一月", "十二月"};
// Sunday comes first, because both day tables are indexed by DayOfWeek - 1 and DayOfWeek is 1 on
// Sunday.
const char* const ShortDayNames[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
const char* const LongDayNames[] = {"星期日", "星期一", "星期二", "星期三",
                                    "星期四", "星期五", "星期六"};

std::string Padded(int number, int width) {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

// Changes ASCII letters only, so the bytes of UTF-8 text in a pattern pass through unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Writes one value by a pattern. It keeps a reference to the settings, so it must not outlive
// them; FormatDateTime uses it as a temporary.
class TDateTimeWriter {
public:
    TDateTimeWriter(TDateTime value, const TFormatSettings& settings)
        : value_(value), parts_(DecodeDateTime(value)), settings_(settings) {}

    void Write(std::string_view pattern, std::string& out, int depth = 0) {
        // The last pattern letter seen. Separators and quoted text leave it as it is, so in hh:mm
        // the M still follows the H.
        char lastToken = 0;
        for (std::size_t i = 0; i < pattern.size();) {
            char c = pattern[i];
            char token = Upper(c);
            if (c == '"' || c == '\'') {
                std::size_t end = pattern.find(c, i + 1);
                // A quote that is never closed takes the rest of the pattern as plain text.
                if (end == std::string_view::npos)
                    end = pattern.size();
                out.append(pattern.substr(i + 1, end - i - 1));
                i = end + 1;
                continue;
            }
            std::size_t count = 1;
            // Only letters form runs; every other character is handled one at a time.
            while (i + count < pattern.size() && Upper(pattern[i + count]) == token &&
                   token >= 'A' && token <= 'Z')
                ++count;
            if (token >= 'A' && token <= 'Z') {
                // M directly after H means minutes. It is stored as N, so a further M is the month
                // again: h:mm m at 09:05 in March gives 9:05 3.
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            if (!WriteToken(token, count, out, depth))
                out.append(pattern.substr(i, count));
            i += count;
        }
    }

private:
    // Appends one run of a pattern letter; false when the run is plain text.
    bool WriteToken(char token, std::size_t count, std::string& out, int depth) {
        const int n = static_cast<int>(count);
        switch (token) {
        case 'Y':
            // One or two letters give two digits, more give four: 2024 is 24 for yy and 2024 for
            // yyy.
            out += n <= 2 ? Padded(parts_.Year % 100, 2) : Padded(parts_.Year, 4);
            return true;
        case 'M':
            out += n <= 2 ? Padded(parts_.Month, n) : MonthNames[parts_.Month - 1];
            return true;
        case 'D':
            if (n <= 2)
                out += Padded(parts_.Day, n);
            else if (n == 3)
                out += ShortDayNames[parts_.DayOfWeek - 1];
            else if (n == 4)
                out += LongDayNames[parts_.DayOfWeek - 1];
            else
                Nested(n == 5 ? settings_.ShortDateFormat : settings_.LongDateFormat, out, depth);
            return true;
        case 'H':
            out += Padded(parts_.Hour, std::min(n, 2));
            return true;
        case 'N':
            out += Padded(parts_.Minute, std::min(n, 2));
            return true;
        case 'S':
            out += Padded(parts_.Second, std::min(n, 2));
            return true;
        case 'Z':
            // Only three or more letters pad: 7 ms is 7 for z and 007 for zzz.
            out += Padded(parts_.Millisecond, n >= 3 ? 3 : 1);
            return true;
        case 'T':
            Nested(n == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, out, depth);
            return true;
        case 'C':
            Nested(settings_.ShortDateFormat, out, depth);
            // A value at exactly midnight shows the date alone.
            if (value_ - std::trunc(value_) != 0) {
                out.push_back(' ');
                Nested(settings_.LongTimeFormat, out, depth);
            }
            return true;
        case '/':
            out.append(count, settings_.DateSeparator);
            return true;
        case ':':
            out.append(count, settings_.TimeSeparator);
            return true;
        default:
            return false;
        }
    }

    // Writes a pattern taken from the settings. Such a pattern may name another, or even itself
    // (ddddd inside ShortDateFormat), so anything nested more than two levels deep is dropped and
    // the recursion ends.
    void Nested(const std::string& pattern, std::string& out, int depth) {
        if (depth < 2)
            Write(pattern, out, depth + 1);
    }

    TDateTime value_;
    TDateTimeParts parts_;
    const TFormatSettings& settings_;
};

// A cursor over date-time text as the classic scanner reads it: blanks may stand before
// every number and separator.
class TDateTimeScanner {
public:
    explicit TDateTimeScanner(std::string_view text) : text_(text) {}

    // Skips trailing blanks, so text that ends in spaces still counts as finished.
    bool AtEnd() {
        SkipBlanks();
        return pos_ >= text_.size();
    }
    std::size_t Position() const { return pos_; }
    void Reset(std::size_t pos) { pos_ = pos; }

    bool Number(int& value, int& length) {
        SkipBlanks();
        std::size_t start = pos_;
        value = 0;
        // Reading stops once the value reaches 10000, which keeps it below 100000 and clear of
        // overflow. Digits left over make the next separator or the end check fail.
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && value < 10000)
            value = value * 10 + (text_[pos_++] - '0');
        length = static_cast<int>(pos_ - start);
        return length > 0;
    }

    // Consumes c only when it comes next. On a mismatch just the blanks before it are skipped, so
    // the caller can try something else.
    bool Char(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// The order of year, month and day in the short date pattern: "YMD", "MDY" or "DMY".
std::string DateOrder(const std::string& shortDateFormat) {
    // Only the first appearance of each letter counts: yyyy-mm-dd gives YMD. A pattern that lacks
    // one of the three falls back to YMD.
    std::string order;
    for (char c : shortDateFormat) {
        char u = Upper(c);
        if ((u == 'Y' || u == 'M' || u == 'D') && order.find(u) == std::string::npos)
            order.push_back(u);
    }
    return order.size() == 3 ? order : "YMD";
}

// Reads two or three numbers with the date separator between them, in the order of the short date
// pattern. With two numbers the year is the current one. The scanner may have moved even when the
// result is false, so the caller resets it before trying again.
bool ScanDate(TDateTimeScanner& s, const TFormatSettings& settings, TDateTime& date) {
    int n[3] = {0, 0, 0};
    int len[3] = {0, 0, 0};
    if (!(s.Number(n[0], len[0]) && s.Char(settings.DateSeparator) && s.Number(n[1], len[1])))
        return false;
    const TDateTimeParts today = DecodeDateTime(Now());
    int year = today.Year, month = 0, day = 0, yearLength = 4;
    const std::string order = DateOrder(settings.ShortDateFormat);
    if (s.Char(settings.DateSeparator)) {
        if (!s.Number(n[2], len[2]))
            return false;
        for (int i = 0; i < 3; ++i) {
            if (order[i] == 'Y') {
                year = n[i];
                yearLength = len[i];
            } else {
                (order[i] == 'M' ? month : day) = n[i];
            }
        }
        if (yearLength <= 2) {
            // A year written with one or two digits is placed in the hundred years starting at
            // base. In 2024 the base is 1974: 74 becomes 1974, while 73 first becomes 1973, lies
            // below the base and ends as 2073.
            const int base = today.Year - TwoDigitYearWindow;
            year += base / 100 * 100;
            if (year < base)
                year += 100;
        }
    } else {
        // Without a year only the relative order of day and month matters: 3-4 is 4 March under
        // YMD or MDY and 3 April under DMY.
        const bool dayFirst = order.find('D') < order.find('M');
        month = dayFirst ? n[1] : n[0];
        day = dayFirst ? n[0] : n[1];
    }
    // Accepts one separator after the last number.
    s.Char(settings.DateSeparator);
    return TryEncodeDate(year, month, day, date);
}

// Minutes, seconds and milliseconds are optional, so a lone 8 is 08:00. Once a separator is read,
// a number has to follow it.
bool ScanTime(TDateTimeScanner& s, const TFormatSettings& settings, TDateTime& time) {
    int hour = 0, minute = 0, second = 0, ms = 0, length = 0;
    if (!s.Number(hour, length))
        return false;
    if (s.Char(settings.TimeSeparator)) {
        if (!s.Number(minute, length))
            return false;
        if (s.Char(settings.TimeSeparator)) {
            if (!s.Number(second, length))
                return false;
            if (s.Char('.') && !s.Number(ms, length))
                return false;
        }
    }
    return TryEncodeTime(hour, minute, second, ms, time);
}

} // namespace

// Counts days from 1970-01-01 in the Gregorian calendar, in eras of 400 years or 146097 days.
// Years start in March, which puts the leap day at the end. For 1970-01-01, y becomes 1969, era 4,
// yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is 0.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to make it round down; yoe
    // then stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. Day 11016 becomes 730484, so era is 4, doe 146096, yoe 399, doy
// 365 and mp 11, which is 2000-02-29.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before dividing by 365. The last term matters on the
    // final day of an era only, where yoe would otherwise come out as 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so one is added back.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

const TFormatSettings& DefaultFormatSettings() {
    static const TFormatSettings settings;
    return settings;
}

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
    if (year < 1 || year > 9999 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    // For 2000-01-01 this is 10957 + 25569 = 36526.
    value = static_cast<TDateTime>(DaysFromCivil(year, month, day) + DelphiEpochOffset);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime value = 0;
    if (!TryEncodeDate(year, month, day, value))
        throw EConvertError("Invalid argument to date encode");
    return value;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return false;
    // The result lies in [0, 1): 18:00 is 64800000 / 86400000 = 0.75. The largest count, 86399999,
    // fits an int.
    value =
        static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) / MsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    TDateTime value = 0;
    if (!TryEncodeTime(hour, minute, second, millisecond, value))
        throw EConvertError("Invalid argument to time encode");
    return value;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
    // The date is the integer part; before the epoch the fraction still counts forward
    // from midnight, as the classic run-time reads negative values.
    std::int64_t days = static_cast<std::int64_t>(std::trunc(value));
    // The size of the fraction is the time of day even for negative values: -1.25 is 1899-12-29
    // 06:00, not 18:00 of the day before.
    std::int64_t ms = std::llround(std::fabs(value - std::trunc(value)) * MsPerDay);
    // Rounding a fraction just below 1 can give a full day, which would decode as hour 24; it
    // becomes midnight of the next day.
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        ++days;
    }
    TDateTimeParts parts;
    CivilFromDays(days - DelphiEpochOffset, parts.Year, parts.Month, parts.Day);
    // Day 0 was a Saturday, so it gives 6 + 1 = 7. The second remainder keeps the result within 1
    // to 7 for negative days.
    parts.DayOfWeek = static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
    parts.Hour = static_cast<int>(ms / 3600000);
    parts.Minute = static_cast<int>(ms / 60000 % 60);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.Millisecond = static_cast<int>(ms % 1000);
    return parts;
}

TDateTime LocalDateTime(std::chrono::system_clock::time_point point) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(point.time_since_epoch()).count();
    // Rounds down, so the millisecond part is never negative: -1 ms is second -1 plus 999 ms.
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    TDateTime value = 0;
    if (!TryLocalDateTime(seconds, static_cast<int>(ms - seconds * 1000), value))
        throw EConvertError("Invalid argument to date encode");
    return value;
}

bool TryLocalDateTime(std::int64_t unixSeconds, int millisecond, TDateTime& value) {
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    TDateTime date = 0, time = 0;
    // tm counts years from 1900 and months from 0. A leap second arrives as 60, which
    // TryEncodeTime would refuse, so it is held at 59.
    if (localtime_r(&seconds, &local) == nullptr ||
        !TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date) ||
        !TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), millisecond, time))
        return false;
    value = date + time;
    return true;
}

TDateTime Now() {
    return LocalDateTime(std::chrono::system_clock::now());
}

TDateTime Date() {
    return std::trunc(Now());
}

std::string FormatDateTime(std::string_view pattern, TDateTime value,
                           const TFormatSettings& settings) {
    std::string out;
    // An empty pattern acts as c: the short date, then the long time unless it is midnight.
    TDateTimeWriter(value, settings).Write(pattern.empty() ? std::string_view("c") : pattern, out);
    return out;
}

std::string DateToStr(TDateTime value) {
    return FormatDateTime("ddddd", value);
}

std::string TimeToStr(TDateTime value) {
    return FormatDateTime("tt", value);
}

std::string DateTimeToStr(TDateTime value) {
    return FormatDateTime("c", value);
}

// The whole text has to be used up, so anything after a valid date or time makes it fail.
bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
    TDateTimeScanner s(text);
    TDateTime date = 0, time = 0;
    if (ScanDate(s, settings, date) && (s.AtEnd() || (ScanTime(s, settings, time) && s.AtEnd()))) {
        // For dates before day 0 the time is subtracted, matching DecodeDateTime: 1899-12-29 06:00
        // is -1 - 0.25 = -1.25.
        value = date >= 0 ? date + time : date - time;
        return true;
    }
    // The date attempt has already consumed digits, as with the 8 of 8:30, so the time is read
    // from the start again.
    s.Reset(0);
    if (ScanTime(s, settings, time) && s.AtEnd()) {
        value = time;
        return true;
    }
    return false;
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings) {
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value, settings))
        throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    return value;
}

} // namespace vexa::rtl
