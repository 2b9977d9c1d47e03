// Display texts by number format, the General text of numbers, typed numbers and dates.
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Workbook.h"

#include "ValuePrinter.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

using namespace vexa::sheet;

namespace {

TEST(NumberFormat, DisplayTextByFormatIndexAndString) {
    const struct {
        double Number;
        uint16_t Index;
        const char* Format;
        const char* Text;
    } cases[] = {
        {1234.5, 0, "", "1234.5"},
        {1e20, 0, "", "1E+20"},
        {2.5, 1, "", "3"},
        {-2.5, 1, "", "-3"},
        {1234.567, 2, "", "1234.57"},
        {2.675, 2, "", "2.68"},
        {1234567.891, 4, "", "1,234,567.89"},
        {-1234.5, 4, "", "-1,234.50"},
        {0, 4, "", "0.00"},
        {-0.001, 4, "", "0.00"},
        {0.5, 9, "", "50%"},
        {0.1234, 10, "", "12.34%"},
        {45306, 14, "", "2024-01-15"},
        {3.14159, 176, "", "3.1"},
        {12345.6789, 181, "", "12,345.6789"},
        {0.1234, 184, "", "12.3%"},
        {12, 49, "", "12"},
        {12, 35, "", "12"},
        {999999.5, 0, "#,##0", "1,000,000"},
        {-1.5, 0, "0.00;(0.00)", "(1.50)"},
        {-1.5, 0, "0.00;[Red]-0.00", "-1.50"},
        {0, 0, "0;-0;\"零\"", "零"},
        {0.000123, 0, "0.00E+00", "1.23E-04"},
        {45306.5, 0, "yyyy-mm-dd hh:mm", "2024-01-15 12:00"},
        {1234.5, 0, "\"¥\"#,##0.00", "¥1,234.50"},
        {7, 0, "000", "007"},
        // Every built-in format of the file format shows through what it is.
        {1234.5, 5, "", "¥1,235"},
        {-1234.5, 7, "", "¥-1,234.50"},
        {45306.5625, 18, "", "1:30 PM"},
        {45306.25, 19, "", "6:00:00 AM"},
        {45306, 15, "", "15-Jan-24"},
        {45306, 17, "", "Jan-24"},
        {45306, 31, "", "2024年1月15日"},
        {45306.5625, 32, "", "13时30分"},
        {45306.5625, 34, "", "下午1时30分"},
        {-1234, 37, "", "-1,234"},
        {1234.5, 43, "", "1,234.50"},
        {0, 41, "", "-"},
        {1.5, 46, "", "36:00:00"},
        {0.0006944, 45, "", "01:00"},
        {45306, 0, "dddd, mmmm d", "Monday, January 15"},
        {45306.99999999, 0, "yyyy-mm-dd hh:mm:ss", "2024-01-16 00:00:00"},
    };
    // The rows have no names, so a failure prints the number, index and format that identify it,
    // and EXPECT lets the remaining rows run.
    for (const auto& c : cases)
        EXPECT_EQ(FormatValue(TCellValue::FromNumber(c.Number), c.Index, c.Format), c.Text)
            << c.Number << " " << c.Index << " " << c.Format;
    // Text passes through a number format unchanged, here one with thousands separators and two
    // decimals.
    EXPECT_EQ(FormatValue(TCellValue::FromString("abc"), 4, ""), "abc");
    // What a format cannot show: a date beyond the calendar, a number grown past what a
    // number holds; as a cell too narrow for it shows it, and nothing for TEXT.
    const struct {
        // The finite dates lie just outside the calendar: 2958465 is 9999-12-31, so 2958466 is one
        // day too many. Each percent sign multiplies by 100, so 1e300 passes the largest double at
        // the fifth sign.
        double Number;
        const char* Format;
    } unshowable[] = {
        {4e44, "yyyy"},
        {-1, "yyyy-mm-dd"},
        {2958466, "d"},
        {1e300,
         "0%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%"},
        {std::numeric_limits<double>::infinity(), "0.00"},
        {std::numeric_limits<double>::quiet_NaN(), "General"},
    };
    for (const auto& c : unshowable) {
        // The two entry points report the same failure differently: FormatNumber returns the fixed
        // text UnshowableNumber, while TryFormatNumber returns a result that tests false.
        EXPECT_EQ(FormatNumber(c.Number, c.Format), UnshowableNumber) << c.Format;
        EXPECT_FALSE(TryFormatNumber(c.Number, c.Format)) << c.Format;
    }
    // A format of literal characters alone has nothing to convert, so even a number no date can
    // hold gives the literal and not the failure text.
    EXPECT_EQ(FormatNumber(4e44, " "), " ");
    // Forty decimals are asked for and thirty come back: decimals past the thirtieth are dropped
    // without an error.
    EXPECT_EQ(FormatNumber(1, "0." + std::string(40, '0')), "1." + std::string(30, '0'));
    // Booleans and errors keep their own texts under a two-decimal format, as strings do.
    EXPECT_EQ(FormatValue(TCellValue::FromBool(true), 2, ""), "TRUE");
    EXPECT_EQ(FormatValue(TCellValue::FromError(TErrorCode::Div0), 2, ""), "#DIV/0!");
}

// The denominator is either fixed by the format or limited by its digit count. For 0.333 with
// three digits the answer is 332/997, as 333/1000 would need four. A fraction close enough to one
// carries into the whole part, so 1.999 gives 2. Where there is a whole part, an empty fraction
// becomes blanks of the same width, which is why 3 is followed by four spaces.
TEST(NumberFormat, FractionsShowTheClosestFractionTheDigitsAllow) {
    // What LibreOffice shows for each.
    const struct {
        double Number;
        // An escaped question mark is an ordinary one. Unescaped, two of them before a slash form
        // the trigraph for a backslash in language modes that still have trigraphs, and the format
        // would change.
        const char* Format;
        const char* Text;
    } cases[] = {
        {0.5, "# ?/?", " 1/2"},
        {0.75, "?/4", "3/4"},
        {1.25, "# ?\?/?\?", "1  1/4 "},
        {0, "# ?/?", "0    "},
        {3, "# ?/?", "3    "},
        {-1.5, "# ?/?", "-1 1/2"},
        {-0.5, "# ?/?", "- 1/2"},
        {0.333, "# ??\?/??\?", " 332/997"},
        {3.14159, "# ?/?", "3 1/7"},
        {3.14159, "# ?\?/?\?", "3 14/99"},
        {2.5, "?/?", "5/2"},
        {0.001, "# ?/?", "0    "},
        {1.999, "# ?/?", "2    "},
        {0.999999, "# ??\?/??\?", "1        "},
        {0.3, "?/4", "1/4"},
        {5.1, "# ?/8", "5 1/8"},
        {12.75, "# ?\?/16", "12 12/16"},
        {0.05, "# ?\?/100", "  5/100"},
        {0.3, "# ?/10", " 3/10"},
        {0.01, "?/8", "0/8"},
        {0, "?/?", "0/1"},
        {2, "?/?", "2/1"},
        {-0.25, "?/?", "-1/4"},
        {0.5, "0 ?/?", "0 1/2"},
        {1.75, "0 ?\?/?\?", "1  3/4 "},
        {1234.5, "#,### ?/?", "1,234 1/2"},
        {1.5, "#,##0 ?/?", "1 1/2"},
        {7.5, "#/#", "15/2"},
        {2.5, "#?\?/?\?", " 5/2 "},
        {0.1, "# ?/?", " 1/9"},
        {12345678.9, "# ?/?", "12345678 8/9"},
        {0.5, "[$-804]# ?/?", " 1/2"},
        {0.5, "\"约\"# ?/?\"份\"", "约 1/2份"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.Number, c.Format), c.Text) << c.Number << " " << c.Format;
    // The built-in fraction formats of the file format.
    EXPECT_EQ(FormatValue(TCellValue::FromNumber(0.5), 12, ""), " 1/2");
    // The numerator is padded on the left and the denominator on the right, which puts two spaces
    // before 1/4 and one after it.
    EXPECT_EQ(FormatValue(TCellValue::FromNumber(1.25), 13, ""), "1  1/4 ");
}

// Fifteen digits hide binary noise: 0.1 + 0.2 is 0.30000000000000004 at seventeen digits and shows
// as 0.3. Whole numbers stay plain up to fifteen digits, and 1e15, with sixteen, switches to an
// exponent.
TEST(NumberFormat, GeneralTextHasFifteenSignificantDigits) {
    const struct {
        double Number;
        const char* Text;
    } cases[] = {
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {100, "100"},
        {-0.5, "-0.5"},
        {999999999999999, "999999999999999"},
        {1e15, "1E+15"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {1e-10, "1E-10"},
        {0.000001, "0.000001"},
        {-1.5e-12, "-1.5E-12"},
        {0, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberToText(c.Number), c.Text) << c.Text;
}

// Typed entry is stricter than TextToNumber below: "$1" is refused here, while "$5" is a number
// there. Once a comma appears, every group after the first needs three digits and the first at
// most three, so "12,34" and "1234,567" both fail. A number too large for a double gives no value,
// not infinity.
TEST(NumberFormat, TypedNumbers) {
    const struct {
        const char* Text;
        std::optional<double> Number;
    } cases[] = {
        {" 1,234.5 ", 1234.5},   {"1,234,567", 1234567},
        {"12.5%", 0.125},        {"1E3", 1000},
        {"-.5", -0.5},           {"+7", 7},
        {"1,2", std::nullopt},   {"1234,567", std::nullopt},
        {"12,34", std::nullopt}, {"1.2.3", std::nullopt},
        {"abc", std::nullopt},   {"", std::nullopt},
        {"--1", std::nullopt},   {"1e", std::nullopt},
        {"%", std::nullopt},     {"$1", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTypedNumber(c.Text), c.Number) << c.Text;
}

TEST(NumberFormat, DateSerialsFollowThe1900System) {
    int y, m, d;
    // 59 and 61 are 28 February and 1 March 1900, the neighbours of the day that this system adds;
    // 2958465 is the last day of 9999.
    for (double serial : {1.0, 59.0, 61.0, 45306.0, 2958465.0}) {
        SerialToDate(serial, y, m, d);
        EXPECT_EQ(DateToSerial(y, m, d), serial) << serial;
    }
    // Serial 60 is 29 February 1900, a day the real calendar lacks. Dropping it would shift every
    // later serial by one.
    SerialToDate(60, y, m, d);
    EXPECT_EQ((std::array{y, m, d}), (std::array{1900, 2, 29}));
    EXPECT_EQ(DateToSerial(1899, 12, 31), 0);
    // Month 0 counts back into the year before, so callers can do month arithmetic without
    // normalising first.
    EXPECT_EQ(DateToSerial(2024, 0, 1), DateToSerial(2023, 12, 1));
    // Serials outside the calendar give its ends rather than overflowing.
    SerialToDate(4e44, y, m, d);
    EXPECT_EQ((std::array{y, m, d}), (std::array{9999, 12, 31}));
    // NaN compares false with every limit, so range checks alone do not catch it; it must come out
    // as day 0 of January 1900.
    SerialToDate(std::numeric_limits<double>::quiet_NaN(), y, m, d);
    EXPECT_EQ((std::array{y, m, d}), (std::array{1900, 1, 0}));
}

TEST(NumberFormat, TextReadsAsANumberWhereOneIsWanted) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A date without a year takes the current one, so the expected serial is worked out from the
    // local clock. tm_year counts from 1900.
    double thisMarch5 = DateToSerial(local.tm_year + 1900, 3, 5);
    const struct {
        // A hex escape swallows all hex digits that follow it, so the literals are split before a
        // digit such as the 5 after the yen sign.
        const char* Text;
        std::optional<double> Number;
    } cases[] = {
        {"1,234.5", 1234.5},
        {"$5", 5},
        {"-$5", -5},
        {"$-5", -5},
        {"\xC2\xA5"
         "5",
         5}, // ¥5
        {"\xEF\xBF\xA5"
         "1,234.50",
         1234.5}, // ￥1,234.50
        {"(5)", -5},
        {" ($1,000) ", -1000},
        {"1 1/2", 1.5},
        {"-3 3/4", -3.75},
        {"50%", 0.5},
        {"2024-3-5", 45356},
        {"2024/03/05", 45356},
        {"24-3-5", 45356},
        {"2024\xE5\xB9\xB4"
         "3\xE6\x9C\x88"
         "5\xE6\x97\xA5",
         45356}, // 2024年3月5日
        {"2024-3", 45352},
        {"3-5", thisMarch5},
        {"3\xE6\x9C\x88"
         "5\xE6\x97\xA5",
         thisMarch5}, // 3月5日
        {"13:30", 0.5625},
        {"1:30 pm", 0.5625},
        {"\xE4\xB8\x8B\xE5\x8D\x88"
         "1:30",
         0.5625}, // 下午1:30
        {"2024-3-5 13:30", 45356.5625},
        {"1900-2-29", 60},
        {"2023-2-29", std::nullopt},
        {"2024-13-1", std::nullopt},
        {"13:61", std::nullopt},
        {"13:00 xm", std::nullopt},
        {"(-5)", std::nullopt},
        {"$", std::nullopt},
        {"1 1/0", std::nullopt},
        {"1/2/3/4", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    // Times are fractions of a day: 13:30 is 13.5 / 24 = 0.5625, added to the serial when a date
    // precedes it. Brackets negate, so "(-5)" with its second sign is refused. A year and month
    // alone mean the first of the month.
    for (const auto& c : cases)
        EXPECT_EQ(TextToNumber(c.Text), c.Number) << c.Text;
    std::optional<TDateTimeText> both = ParseDateTimeText("2024-3-5 6:00");
    // The assertion ends the test before an empty optional is dereferenced.
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->HasDate && both->HasTime);
    EXPECT_FALSE(ParseDateTimeText("6:00")->HasDate);
}

TEST(NumberFormat, TextFormattedCellsKeepTypedTextAsText) {
    TWorkbook book;
    TSheet& s = book.AddSheet("S");
    // The format is set before anything is typed because SetText decides by it whether the entry
    // stays text. The neighbouring cell has no such format and turns the same "0101" into 101,
    // keeping the typed characters as its raw text.
    s.SetFormatIndex(0, 0, 35);
    s.SetText(0, 0, "0101");
    EXPECT_EQ(s.GetValue(0, 0), TCellValue::FromString("0101"));
    s.SetText(0, 0, "=1+1");
    EXPECT_FALSE(s.HasFormula(0, 0));
    s.SetText(1, 0, "0101");
    EXPECT_EQ(s.GetValue(1, 0), TCellValue::FromNumber(101));
    EXPECT_EQ(s.RawText(1, 0), "0101");
}

} // namespace
