// Date-time values, the FormatDateTime patterns the client uses and date-time parsing.
#include "platform/rtl/DateTime.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace vexa::rtl;

// Dates are whole days and times are fractions of a day, so the two can simply be added:
// 1900-01-01 is 2, noon is 0.5.
TEST(DateTime, EncodesDaysSinceTheClassicEpoch) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    // 2023 is not a leap year, so the day is refused instead of rolling over to March 1; hour 24
    // is refused in the same way.
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    // The fraction for 23:59:58.999 has no exact binary form, so a decoder that merely cut off the
    // rest could come out at 998 ms.
    const TDateTimeParts parts =
        DecodeDateTime(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 999));
    EXPECT_EQ(parts.Year, 2024);
    EXPECT_EQ(parts.Month, 2);
    EXPECT_EQ(parts.Day, 29);
    EXPECT_EQ(parts.Hour, 23);
    EXPECT_EQ(parts.Second, 58);
    EXPECT_EQ(parts.Millisecond, 999);
    // Thursday as 5 means that the count starts with Sunday as 1.
    EXPECT_EQ(parts.DayOfWeek, 5); // a Thursday
}

TEST(FormatDateTime, PatternsOfTheClient) {
    // Single-digit parts tell padded from unpadded patterns: "mm" gives 03 but "m" gives 3, and
    // "zzz" gives 045.
    const TDateTime value = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 45);
    const std::pair<const char*, const char*> cases[] = {
        {"yyyy-mm-dd", "2024-03-05"},
        {"hh:nn:ss", "07:08:09"},
        {"yyyy-mm-dd hh:nn:ss", "2024-03-05 07:08:09"},
        {"yyyy-mm-dd hh:mm:ss", "2024-03-05 07:08:09"}, // m right after h is the minute
        {"yyyymmdd", "20240305"},
        {"yyyymm", "202403"},
        {"hhnnss", "070809"},
        {"yyyymmddhhnnss", "20240305070809"},
        {"yy/m/d h:n:s.zzz", "24-3-5 7:8:9.045"},
        {"'at' hh\"h\"", "at 07h"},
        {"ddd dddd mmm", "周二 星期二 三月"},
        {"ddddd", "2024-03-05"},
        {"c", "2024-03-05 07:08:09"},
    };
    for (auto [pattern, expected] : cases)
        EXPECT_EQ(FormatDateTime(pattern, value), expected) << pattern;
    // A value without a time part prints as the bare date, with no 00:00:00 after it.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(TimeToStr(value), "07:08:09");
}

TEST(StrToDateTime, DatesTimesAndTwoDigitYears) {
    EXPECT_EQ(StrToDateTime("2024-3-5"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDateTime(" 2024-03-05  07:08 "),
              EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 0, 0));
    // The digits after the point are a count of milliseconds, not a decimal fraction: ".5" is 5
    // ms, not 500.
    EXPECT_EQ(StrToDateTime("2024-03-05 07:08:09.5"),
              EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 5));
    EXPECT_EQ(StrToDateTime("07:08"), EncodeTime(7, 8, 0, 0));
    const int year = DecodeDateTime(Now()).Year;
    EXPECT_EQ(DecodeDateTime(StrToDateTime("24-3-5")).Year, 2024);
    // Two parts are month and day, and the year comes from the clock.
    EXPECT_EQ(DecodeDateTime(StrToDateTime("3-5")).Year, year);
    TFormatSettings slash;
    slash.DateSeparator = '/';
    EXPECT_EQ(StrToDateTime("2024/03/05", slash), EncodeDate(2024, 3, 5));
    // "2024-03" fails although "3-5" parses, and the slashes fail because the default settings
    // expect "-".
    for (const char* bad : {"", "x", "2024-03", "2024-02-30", "2024-03-05 7:60", "2024/03/05"})
        EXPECT_THROW(StrToDateTime(bad), EConvertError) << bad;
}
