// The general routines' text side: identity numbers, texts, dates and numbers.
#include "core/utils/unitSystem_Text.h"

#include "platform/rtl/DecimalText.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

#include <chrono>
#include <random>

namespace vexa {
namespace {

// Thrown inside the identity-number check when a part that must be a number is not one.
struct TNotANumber {};

// A part of an identity number: decimal digits only (no blanks, signs or hexadecimal).
int ReadNumber(std::string_view text) {
    // An empty part throws as well; ValidatePID turns the exception into its message.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        throw TNotANumber{};
    // There is no overflow check, because callers here pass four digits at most.
    int value = 0;
    for (char digit : text)
        value = value * 10 + (digit - '0');
    return value;
}

// Needs at least 17 characters and throws TNotANumber if one of them is not a digit. The
// remainder, 0 to 10, picks one of eleven characters: a weighted sum of 167 leaves 2 and gives
// "X".
char CheckCharacter(std::string_view first17) {
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char characters[] = "10X98765432";
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += ReadNumber(first17.substr(i, 1)) * weights[i];
    return characters[sum % 11];
}

// The identity number's parts are positions in its 8-bit (GBK) text.
std::string CheckPID(const std::string& pid, const std::string& original) {
    // Counts GBK bytes, so a Chinese character adds two to the length shown in the message.
    const std::size_t length = pid.size();
    auto text = [](std::string_view part) { return rtl::GbkToUtf8(part); };
    if (length != 15 && length != 18)
        return rtl::Format("身份证号不是15位或18位(%0:s, 实际位数:%1:d)", {original, length});
    // The long form has a four-digit year, which moves month and day two places to the right. The
    // short form has no century and is read as 19yy.
    const bool full = length == 18;
    const std::string_view id = pid;
    const std::string_view century = full ? id.substr(6, 2) : "19";
    const std::string_view year = id.substr(full ? 8 : 6, 2);
    const std::string_view month = id.substr(full ? 10 : 8, 2);
    const std::string_view day = id.substr(full ? 12 : 10, 2);
    if (full) {
        int c = ReadNumber(century);
        if (c < 18 || c > 20)
            return rtl::Format("身份证号码无效:18位证号的年份前两位必须在18-20之间(%0:S)",
                               {text(century)});
    }
    const int m = ReadNumber(month);
    const int d = ReadNumber(day);
    if (m < 1 || m > 12)
        return rtl::Format("身份证号码无效:月份必须在01-12之间(%0:s)", {text(month)});
    const std::string dayMessage =
        rtl::Format("身份证号码无效:日期无效,不能为零或超出当月最大值(%0:s)", {text(day)});
    const int monthDays = m == 2 ? 28 : rtl::DaysInAMonth(2001, m);
    // Months other than February have the same length in every year, so their day is judged before
    // the year is read. February waits for the leap-year test below.
    if (m != 2 && (d < 1 || d > monthDays))
        return dayMessage;
    const int fourDigitYear = ReadNumber(std::string(century) + std::string(year));
    // The full year decides February: the 29th passes for 2000 and fails for 1900.
    if (d < 1 || d > rtl::DaysInAMonth(fourDigitYear, m))
        return dayMessage;
    // The short form carries no check character. The comparison is case-sensitive, so a final "x"
    // in lower case is rejected.
    if (full && CheckCharacter(id.substr(0, 17)) != id[17])
        return rtl::Format("身份证号码无效:校验位(第18位)错:(%0:s)", {original});
    return "";
}

} // namespace

std::string ValidatePID(std::string_view PID) {
    try {
        return CheckPID(rtl::Utf8ToGbk(PID), std::string(PID));
    } catch (const TNotANumber&) {
        return "非身份证号码";
    }
}

std::vector<std::string> SplitString(std::string_view Text, char Separator) {
    std::vector<std::string> pieces;
    if (Text.empty())
        return pieces;
    for (std::size_t start = 0;;) {
        std::size_t end = Text.find(Separator, start);
        // When no separator is left, end is npos and the oversized length is clipped to the rest
        // of the text. "a,,b," gives "a", "", "b" and "".
        pieces.emplace_back(Text.substr(start, end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

std::string getMidString(std::string_view Text, std::string_view StartMark,
                         std::string_view EndMark) {
    // An empty EndMark would be found again at the same place without end, since the loop below
    // advances by its length.
    if (StartMark.empty() || EndMark.empty())
        return "";
    std::size_t start = Text.find(StartMark);
    if (start == std::string_view::npos)
        return "";
    start += StartMark.size();
    std::size_t last = std::string_view::npos;
    // Keeps going to the last end mark: "[a]b]" with "[" and "]" gives "a]b".
    for (std::size_t found = Text.find(EndMark, start); found != std::string_view::npos;
         found = Text.find(EndMark, found + EndMark.size()))
        last = found;
    if (last == std::string_view::npos)
        return "";
    return rtl::Trim(Text.substr(start, last - start));
}

rtl::TDateTime TryParseDateTime(std::string_view Text) {
    rtl::TFormatSettings settings = rtl::DefaultFormatSettings();
    // A "-" anywhere takes precedence over "/"; with neither, the default settings apply
    // unchanged.
    if (Text.find('-') != std::string_view::npos) {
        settings.DateSeparator = '-';
        settings.ShortDateFormat = "yyyy-MM-dd";
    } else if (Text.find('/') != std::string_view::npos) {
        settings.DateSeparator = '/';
        settings.ShortDateFormat = "yyyy/MM/dd";
    }
    return rtl::StrToDateTime(Text, settings);
}

std::string GetMonthLastDay(std::string_view Year, std::string_view Month) {
    int year = rtl::StrToInt(Year);
    int month = rtl::StrToInt(Month);
    // The result is the day before the first of the next month, so December must roll over: 2023
    // and 12 become 2024-01-01, less one day 2023-12-31.
    if (month == 12) {
        ++year;
        month = 0;
    }
    return rtl::DateToStr(rtl::EncodeDate(year, month + 1, 1) - 1);
}

double RoundFloat(double Value, int Digits) {
    // Fifteen digits hide the binary error: 1.005 is stored slightly below that value, yet its
    // text is "1.005", which rounds to 1.01 at two decimals.
    rtl::TDecimalText decimal = rtl::TDecimalText::FromDouble(Value, 15);
    return rtl::StrToFloat(decimal.ToFixed(Digits));
}

std::string RoundFloatStr(double Value, int Digits) {
    return rtl::FloatToStr(RoundFloat(Value, Digits));
}

std::string GetGUID(bool KeepSeparators) {
    // One generator per thread, seeded at the thread's first call, so concurrent callers need no
    // lock.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<int> nibble(0, 15);
    static const char hex[] = "0123456789ABCDEF";
    std::string digits(32, '0');
    for (char& c : digits)
        c = hex[nibble(generator)];
    // These two digits must be set after the loop, which fills all 32 places; they open the third
    // and fourth groups.
    digits[12] = '4';                            // version 4: random
    digits[16] = hex[8 + nibble(generator) % 4]; // the RFC 4122 variant
    if (!KeepSeparators)
        return digits;
    return "{" + digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) +
           "-" + digits.substr(16, 4) + "-" + digits.substr(20) + "}";
}

std::int64_t GetCurrentTimeMillis() {
    using namespace std::chrono;
    // Reads the wall clock, which can jump when the system time is set, so differences between
    // calls are not reliable durations.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace vexa
