// Text read as a number the way Excel's Chinese editions read it where a number is wanted:
// currency and parenthesised numbers, mixed fractions, dates and times.
#include "platform/rtl/SysUtils.h"
#include "platform/spreadsheet/NumberFormat.h"

#include <cctype>
#include <ctime>
#include <string>
#include <vector>

namespace vexa::sheet {

namespace {

// Turns typed text into a number by trying one reading after another and keeping the first that
// fits. TextToNumber tries a plain number, a currency amount, a parenthesised negative, a mixed
// fraction and at last ParseDateTimeText, which joins a date and a time into one serial. The
// helpers work on views of the caller's text and answer a misfit with false or an empty optional,
// so the next reading can start from the whole text again. The clock supplies the year that a date
// leaves out.
constexpr std::string_view CurrencySigns[] = {"$", "\xC2\xA5", "\xEF\xBF\xA5"}; // $ ¥ ￥

std::string_view Trimmed(std::string_view text) {
    return rtl::TrimSet(text, rtl::CWhiteSpace);
}

// The view moves only on a match, so a caller can try several prefixes in turn on the same text.
bool TakePrefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

bool TakeCurrency(std::string_view& text) {
    for (std::string_view sign : CurrencySigns)
        if (TakePrefix(text, sign))
            return true;
    return false;
}

// "-$5", "$-5", "¥1,234.50": a currency sign before or after the sign of a number.
std::optional<double> CurrencyNumber(std::string_view text) {
    bool negative = TakePrefix(text, "-");
    if (!negative)
        TakePrefix(text, "+");
    if (!TakeCurrency(text))
        return std::nullopt;
    // A minus after the currency sign is taken only when none stood before it: "$-5" gives -5,
    // while "-$-5" still has its second minus here and is refused below.
    if (!negative && TakePrefix(text, "-"))
        negative = true;
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    std::optional<double> n = ParseTypedNumber(text);
    if (!n)
        return std::nullopt;
    return negative ? -*n : *n;
}

// A number without a sign, with or without a currency sign.
std::optional<double> UnsignedNumber(std::string_view text) {
    // The parentheses around the text already stand for the minus, so "(-5)" and "(+5)" are
    // refused.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    if (std::optional<double> n = ParseTypedNumber(text))
        return n;
    return CurrencyNumber(text);
}

// Digits only, at most max of them.
std::optional<int> Digits(std::string_view text, size_t max) {
    // Empty text is refused, so a part left out, as in "2024-" or ":30", cannot pass as 0. Callers
    // ask for at most 9 digits, which keeps n within a 32-bit int.
    if (text.empty() || text.size() > max)
        return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// "1 1/2", "-3 3/4": a whole number, a blank, and a fraction.
std::optional<double> MixedFraction(std::string_view text) {
    bool negative = TakePrefix(text, "-");
    size_t blank = text.find(' ');
    size_t slash = text.find('/');
    // The blank must come before the slash. "1/2" has no blank and "3/5 13:30" has its slash
    // first, so both are left for the date reading.
    if (blank == std::string_view::npos || slash == std::string_view::npos || slash < blank)
        return std::nullopt;
    std::optional<int> whole = Digits(text.substr(0, blank), 9);
    std::string_view fraction = Trimmed(text.substr(blank));
    // Cutting and trimming moved the slash, so it is looked up again. A second one, as in "1
    // 1/2/3", lands in the denominator and fails there.
    slash = fraction.find('/');
    std::optional<int> numerator = Digits(fraction.substr(0, slash), 9);
    std::optional<int> denominator = Digits(fraction.substr(slash + 1), 9);
    if (!whole || !numerator || !denominator || *denominator == 0)
        return std::nullopt;
    // The minus holds for the whole sum: "-3 3/4" is 3 + 0.75 = 3.75, then -3.75. Without the
    // cast, 3/4 would be an int division giving 0.
    double value = *whole + static_cast<double>(*numerator) / *denominator;
    return negative ? -value : value;
}

int CurrentYear() {
    // The year is the local one, so the same "3-5" gives another serial after New Year.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

bool IsLeap(int y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// The serial of a date; false for a day the calendar lacks (29 February 1900 it has).
bool DateSerial(int year, int month, int day, double& serial) {
    // Short years are widened before the range check, which would refuse them: 24 becomes 2024, 30
    // becomes 1930.
    if (year < 100)
        year += year < 30 ? 2000 : 1900;
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    // IsLeap(1900) is false, since 1900 divides by 100 but not by 400, so that year's extra day is
    // let in by name.
    int days = Days[month - 1] + (month == 2 && (IsLeap(year) || year == 1900) ? 1 : 0);
    if (day > days)
        return false;
    serial = DateToSerial(year, month, day);
    return true;
}

// Splits "2024-3-5" at one kind of separator into its numbers; false unless every part is
// digits.
bool SplitNumbers(std::string_view text, char separator, std::vector<std::string_view>& parts) {
    parts.clear();
    for (;;) {
        size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (!Digits(parts.back(), 4))
            return false;
        if (at == std::string_view::npos)
            return true;
        text.remove_prefix(at + 1);
    }
}

// A date in numbers: y-m-d, y/m/d, y-m (the 1st), m-d, m/d (this year).
bool NumericDate(std::string_view text, double& serial) {
    std::vector<std::string_view> parts;
    for (char separator : {'-', '/'}) {
        // A separator that is found gives at least two parts, so parts[1] exists below. Mixed
        // separators fail both ways: "2024-3/5" leaves the part "3/5" for '-' and "2024-3" for
        // '/'.
        if (text.find(separator) == std::string_view::npos ||
            !SplitNumbers(text, separator, parts) || parts.size() > 3)
            continue;
        int a = *Digits(parts[0], 4), b = *Digits(parts[1], 4);
        if (parts.size() == 3)
            return parts[1].size() <= 2 && parts[2].size() <= 2 &&
                   DateSerial(a, b, *Digits(parts[2], 4), serial);
        // With two parts the length of the first decides: "2024-3" is 1 March 2024, "3-5" is 5
        // March of this year, and "13-5" fails as month 13.
        if (parts[0].size() == 4)
            return parts[1].size() <= 2 && DateSerial(a, b, 1, serial);
        return parts[0].size() <= 2 && parts[1].size() <= 2 &&
               DateSerial(CurrentYear(), a, b, serial);
    }
    return false;
}

// A date in Chinese: "2024年3月5日", "3月5日" (this year), "2024年3月" (the 1st).
bool ChineseDate(std::string_view text, double& serial) {
    static constexpr std::string_view Year = "\xE5\xB9\xB4", Month = "\xE6\x9C\x88",
                                      Day = "\xE6\x97\xA5";
    int year = CurrentYear(), month, day = 1;
    size_t y = text.find(Year);
    if (y != std::string_view::npos) {
        std::optional<int> n = Digits(text.substr(0, y), 4);
        if (!n)
            return false;
        year = *n;
        text.remove_prefix(y + Year.size());
    }
    size_t m = text.find(Month);
    if (m == std::string_view::npos)
        return false;
    std::optional<int> n = Digits(text.substr(0, m), 2);
    if (!n)
        return false;
    month = *n;
    text.remove_prefix(m + Month.size());
    if (!text.empty()) {
        // The day sign must close the text. When it is missing, d is npos and substr takes all the
        // rest, which the test of d then refuses.
        size_t d = text.find(Day);
        std::optional<int> dn = Digits(text.substr(0, d), 2);
        if (d == std::string_view::npos || d + Day.size() != text.size() || !dn)
            return false;
        day = *dn;
    } else if (y == std::string_view::npos) {
        return false; // "3月" alone is no date
    }
    return DateSerial(year, month, day, serial);
}

// A time: "h:mm", "h:mm:ss" (seconds may have decimals), with "AM"/"PM" after or "上午"/"下午"
// before. Hours stay below 24 after a date; a time alone may count more.
bool TimeOfDay(std::string_view text, bool afterDate, double& fraction) {
    static constexpr std::string_view Morning = "\xE4\xB8\x8A\xE5\x8D\x88",
                                      Afternoon = "\xE4\xB8\x8B\xE5\x8D\x88";
    int half = 0; // 1 AM, 2 PM
    if (TakePrefix(text, Morning))
        half = 1;
    else if (TakePrefix(text, Afternoon))
        half = 2;
    text = Trimmed(text);
    if (!half && text.size() > 2) {
        std::string tail(text.substr(text.size() - 2));
        for (char& c : tail)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (tail == "AM" || tail == "PM") {
            half = tail == "AM" ? 1 : 2;
            text = Trimmed(text.substr(0, text.size() - 2));
        }
    }
    size_t first = text.find(':');
    if (first == std::string_view::npos)
        return false;
    std::optional<int> hours = Digits(text.substr(0, first), 4);
    std::string_view rest = text.substr(first + 1);
    size_t second = rest.find(':');
    std::optional<int> minutes = Digits(rest.substr(0, second), 2);
    double seconds = 0;
    // Without a second colon, substr took all the rest as minutes and the seconds stay 0.
    if (second != std::string_view::npos) {
        std::string_view s = rest.substr(second + 1);
        size_t dot = s.find('.');
        std::optional<int> whole = Digits(s.substr(0, dot), 2);
        if (!whole)
            return false;
        seconds = *whole;
        if (dot != std::string_view::npos) {
            std::string_view decimals = s.substr(dot + 1);
            if (!Digits(decimals, 9))
                return false;
            seconds += std::stod("0." + std::string(decimals));
        }
    }
    if (!hours || !minutes || *minutes > 59 || seconds >= 60)
        return false;
    int h = *hours;
    if (half) {
        if (h < 1 || h > 12)
            return false;
        // On the 12-hour clock 12 counts as 0: 12 AM is hour 0, 12 PM is 12 and 1 PM is 13.
        h = h % 12 + (half == 2 ? 12 : 0);
    } else if (afterDate && h > 23) {
        return false;
    }
    // 1:30 PM gives (13 * 3600 + 30 * 60) / 86400 = 0.5625; a time alone may pass a day, as
    // "36:00" gives 1.5.
    fraction = (h * 3600.0 + *minutes * 60.0 + seconds) / 86400.0;
    return true;
}

} // namespace

std::optional<TDateTimeText> ParseDateTimeText(std::string_view text) {
    text = Trimmed(text);
    if (text.empty())
        return std::nullopt;
    TDateTimeText result;
    double fraction;
    // The time is tried first because "1:30 PM" holds a blank and would be cut in two below. A
    // text with a date fails here, as "2024-3-5 13" is no count of hours.
    if (TimeOfDay(text, false, fraction)) {
        result.Serial = fraction;
        result.HasTime = true;
        return result;
    }
    size_t blank = text.find(' ');
    std::string_view datePart = text.substr(0, blank);
    if (!NumericDate(datePart, result.Serial) && !ChineseDate(datePart, result.Serial))
        return std::nullopt;
    result.HasDate = true;
    if (blank != std::string_view::npos) {
        if (!TimeOfDay(Trimmed(text.substr(blank)), true, fraction))
            return std::nullopt;
        result.Serial += fraction;
        result.HasTime = true;
    }
    return result;
}

std::optional<double> TextToNumber(std::string_view text) {
    text = Trimmed(text);
    if (std::optional<double> n = ParseTypedNumber(text))
        return n;
    if (std::optional<double> n = CurrencyNumber(text))
        return n;
    // Once the text stands in parentheses, a misfit inside ends the search: no later reading is
    // tried.
    if (text.size() > 2 && text.front() == '(' && text.back() == ')') {
        std::optional<double> n = UnsignedNumber(Trimmed(text.substr(1, text.size() - 2)));
        return n ? std::optional<double>(-*n) : std::nullopt;
    }
    if (std::optional<double> n = MixedFraction(text))
        return n;
    if (std::optional<TDateTimeText> date = ParseDateTimeText(text))
        return date->Serial;
    return std::nullopt;
}

} // namespace vexa::sheet
