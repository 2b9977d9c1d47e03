// Identity-number check, text cutting, date parsing, rounding and GUIDs.
#include "core/utils/unitSystem_Text.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <regex>

using namespace vexa;

// Checks the text utilities with fixed inputs and exact expected results, so the wording of each
// message counts as behaviour. The identity-number tests go from numbers that yield an empty text,
// through the messages for single faults, to the one text given when a part is not a number. The
// remaining tests cover cutting, dates, rounding and GUIDs in the same way. The loops stream the
// input after each check, so a failure names its case. No test depends on state left by another.
TEST(ValidatePID, ValidNumbersGiveEmptyText) {
    for (const char* pid : {"11010519491231002X", "440304200002291236", "110105180001010010",
                            "110105040229001", "110105491231001"})
        EXPECT_EQ(ValidatePID(pid), "") << pid;
}

TEST(ValidatePID, EachFaultGivesItsMessage) {
    struct Case {
        const char* pid;
        const char* message;
    };
    // The number in brackets is the offending part itself: 110105 1949 13 31 002 1 reports month
    // 13. A 15-character number has a two-digit year that is taken as 19xx, so 00 02 29 means
    // February 1900 and is refused. The last two rows have a valid date and fail on the check
    // character alone: a lower-case x is not accepted for X, and sequence 002 on that date needs
    // X, not 1.
    const Case cases[] = {
        {"11010519491231002", "身份证号不是15位或18位(11010519491231002, 实际位数:17)"},
        {"", "身份证号不是15位或18位(, 实际位数:0)"},
        {"110105174912310021", "身份证号码无效:18位证号的年份前两位必须在18-20之间(17)"},
        {"110105211912310021", "身份证号码无效:18位证号的年份前两位必须在18-20之间(21)"},
        {"110105194913310021", "身份证号码无效:月份必须在01-12之间(13)"},
        {"110105490031001", "身份证号码无效:月份必须在01-12之间(00)"},
        {"110105194904310021", "身份证号码无效:日期无效,不能为零或超出当月最大值(31)"},
        {"110105194912000021", "身份证号码无效:日期无效,不能为零或超出当月最大值(00)"},
        // 1900 is not a leap year; 1949 neither.
        {"110105000229001", "身份证号码无效:日期无效,不能为零或超出当月最大值(29)"},
        {"110105194902290012", "身份证号码无效:日期无效,不能为零或超出当月最大值(29)"},
        {"11010519491231002x", "身份证号码无效:校验位(第18位)错:(11010519491231002x)"},
        {"110105194912310021", "身份证号码无效:校验位(第18位)错:(110105194912310021)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidatePID(c.pid), c.message) << c.pid;
}

TEST(ValidatePID, PartsThatAreNotNumbersEndTheCheck) {
    // Every entry has 15 or 18 characters, so the length check passes and the part that does not
    // parse decides. In 11010580$C01123 the month is $C, which a Pascal-style conversion would
    // read as 12, so a general number parser would let it through.
    for (const char* pid :
         {"1101051949123100AX", // 17th character a letter
          "1101051A4912310021", // century
          "11010519491A310021", // month
          "1101051949121A0021", // day, read before the month is checked
          "11010519AA0228001X", // year, read for February
          "1101050A1231001",    // year of a 15-character number
          // decimal digits only: no hexadecimal, blanks or signs
          "11010580$C01123", "1101054912 1001", "11010549+101001", "11010549-101001"})
        EXPECT_EQ(ValidatePID(pid), "非身份证号码") << pid;
    // The region and sequence of a 15-character number are never read.
    EXPECT_EQ(ValidatePID("AAAAAA491231BBB"), "");
}

TEST(SplitString, KeepsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    // Empty text gives no pieces at all, while a separator at the end does give an empty last
    // piece.
    EXPECT_EQ(SplitString("", '|'), Pieces{});
    EXPECT_EQ(SplitString("a", '|'), Pieces{"a"});
    // The outer parentheses keep the preprocessor from reading the commas inside the braces as
    // macro argument separators.
    EXPECT_EQ(SplitString("a|", '|'), (Pieces{"a", ""}));
    EXPECT_EQ(SplitString("a,,b,", ','), (Pieces{"a", "", "b", ""}));
}

TEST(GetMidString, CutsBetweenFirstStartAndLastEnd) {
    // The text between the marks is also trimmed: the cut gives " x CD y " and the result has no
    // outer blanks.
    EXPECT_EQ(getMidString("AB x CD y CD", "AB", "CD"), "x CD y");
    EXPECT_EQ(getMidString("AB x", "AB", "CD"), "");
    EXPECT_EQ(getMidString("x CD", "AB", "CD"), "");
    // An empty start mark counts as not found, not as a match at position 0.
    EXPECT_EQ(getMidString("AB x CD", "", "CD"), "");
    EXPECT_EQ(getMidString("<a>税</a>", "<a>", "</a>"), "税");
    // End marks are searched one after another, never overlapping.
    EXPECT_EQ(getMidString("S1aaa", "S", "aa"), "1");
}

TEST(TryParseDateTime, ReadsDashSlashAndLocaleForms) {
    const rtl::TDateTime day = rtl::EncodeDate(2024, 3, 5);
    EXPECT_EQ(TryParseDateTime("2024-03-05"), day);
    EXPECT_EQ(TryParseDateTime("2024/3/5"), day);
    EXPECT_EQ(TryParseDateTime("2024-03-05 13:04:09"), day + rtl::EncodeTime(13, 4, 9, 0));
    EXPECT_EQ(TryParseDateTime("2024/03/05 13:04"), day + rtl::EncodeTime(13, 4, 0, 0));
    // A time without a date gives just the fraction of a day, which is why the cases above can add
    // a time to the day.
    EXPECT_EQ(TryParseDateTime("13:04:09"), rtl::EncodeTime(13, 4, 9, 0));
    for (const char* bad :
         {"", "abc", "2024-13-01", "2024-02-30", "2024-03-05 25:00", "20240305", "2024-03-05x"})
        EXPECT_THROW(TryParseDateTime(bad), rtl::EConvertError) << bad;
}

TEST(GetMonthLastDay, GivesTheShortDate) {
    EXPECT_EQ(GetMonthLastDay("2024", "2"), "2024-02-29");
    EXPECT_EQ(GetMonthLastDay("2023", "02"), "2023-02-28");
    EXPECT_EQ(GetMonthLastDay("2023", "12"), "2023-12-31");
    EXPECT_EQ(GetMonthLastDay("2023", "4"), "2023-04-30");
    EXPECT_THROW(GetMonthLastDay("x", "4"), rtl::EConvertError);
    EXPECT_THROW(GetMonthLastDay("2023", "13"), rtl::EConvertError);
}

// Rounding works on the decimal text of the value, not on its binary form: 1.005 is handled as the
// digits 1.005, a tie at two places, and becomes 1.01.
TEST(RoundFloat, RoundsTheDecimalTextHalvesAwayFromZero) {
    struct Case {
        double value;
        int digits;
        double expected;
        const char* text;
    };
    const Case cases[] = {
        {1.005, 2, 1.01, "1.01"}, // 1.005 is 1.00499999999999989... in binary
        {2.675, 2, 2.68, "2.68"},         {-2.5, 0, -3, "-3"}, {0.125, 2, 0.13, "0.13"},
        {1234.5678, 1, 1234.6, "1234.6"}, {0.3, 0, 0, "0"},    {1e-7, 2, 0, "0"},
    };
    for (const Case& c : cases) {
        // Exact comparison is intended: the result must be the very double that the expected
        // literal denotes.
        EXPECT_EQ(RoundFloat(c.value, c.digits), c.expected) << c.value;
        EXPECT_EQ(RoundFloatStr(c.value, c.digits), c.text) << c.value;
    }
}

TEST(GetGUID, BothFormsAreUpperCaseHexadecimal) {
    // regex_match must consume the whole text, so this also fixes the length at 32 and rules out
    // braces and dashes.
    EXPECT_TRUE(std::regex_match(GetGUID(false), std::regex("[0-9A-F]{32}")));
    EXPECT_TRUE(std::regex_match(
        GetGUID(true),
        std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")));
    EXPECT_NE(GetGUID(false), GetGUID(false));
}

TEST(GetCurrentTimeMillis, CountsFromTheEpoch) {
    const std::int64_t now = GetCurrentTimeMillis();
    EXPECT_GT(now, 1700000000000LL); // after November 2023
    // Equality is allowed because both readings may fall within the same millisecond.
    EXPECT_LE(now, GetCurrentTimeMillis());
}
