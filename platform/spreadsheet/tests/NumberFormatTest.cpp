// Display texts by number format, the General text of numbers, typed numbers and dates.
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Workbook.h"

#include "ValuePrinter.h"

#include <gtest/gtest.h>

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatValue(Value::FromNumber(c.Number), c.Index, c.Format), c.Text)
            << c.Number << " " << c.Index << " " << c.Format;
    EXPECT_EQ(FormatValue(Value::FromString("abc"), 4, ""), "abc");
    EXPECT_EQ(FormatValue(Value::FromBool(true), 2, ""), "TRUE");
    EXPECT_EQ(FormatValue(Value::FromError(ErrorCode::Div0), 2, ""), "#DIV/0!");
}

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
    for (double serial : {1.0, 59.0, 61.0, 45306.0, 2958465.0}) {
        SerialToDate(serial, y, m, d);
        EXPECT_EQ(DateToSerial(y, m, d), serial) << serial;
    }
    SerialToDate(60, y, m, d);
    EXPECT_EQ((std::array{y, m, d}), (std::array{1900, 2, 29}));
    EXPECT_EQ(DateToSerial(1899, 12, 31), 0);
    EXPECT_EQ(DateToSerial(2024, 0, 1), DateToSerial(2023, 12, 1));
}

TEST(NumberFormat, TextFormattedCellsKeepTypedTextAsText) {
    Workbook book;
    Sheet& s = book.AddSheet("S");
    s.SetFormatIndex(0, 0, 35);
    s.SetText(0, 0, "0101");
    EXPECT_EQ(s.GetValue(0, 0), Value::FromString("0101"));
    s.SetText(0, 0, "=1+1");
    EXPECT_FALSE(s.HasFormula(0, 0));
    s.SetText(1, 0, "0101");
    EXPECT_EQ(s.GetValue(1, 0), Value::FromNumber(101));
    EXPECT_EQ(s.RawText(1, 0), "0101");
}

} // namespace
