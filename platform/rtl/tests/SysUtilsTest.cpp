// Format, float text, banker's rounding and number parsing as the client's texts rely on them.
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace vexa::rtl;

TEST(Format, SpecifiersWithIndexesWidthAndPrecision) {
    struct Case {
        std::string expected;
        std::string actual;
    };
    // An index also moves the position for what follows: in "%1:s %0:s %s" the last specifier
    // comes after argument 0 and so takes argument 1, giving "b a b". For integers the precision
    // is a minimum number of digits (7 becomes 007), for texts a maximum length. 0.125 becomes
    // 0.13, so Format does not round halves to even as Round does. -1 is held in 64 bits but
    // prints as 32: FFFFFFFF.
    const Case cases[] = {
        {"身份证号不是15位或18位(123, 实际位数:3)",
         Format("身份证号不是15位或18位(%0:s, 实际位数:%1:d)", {"123", 3})},
        {"(17)", Format("(%0:S)", {"17"})},
        {"b a b", Format("%1:s %0:s %s", {"a", "b"})},
        {"a_20240101_20241231_101010.vfd",
         Format("%s_%s_%s_%s%s", {"a", "20240101", "20241231", "101010", ".vfd"})},
        {"1_2_3", Format("%d_%d_%d", {1, 2, 3})},
        {"007|  -42|x  |FF", Format("%.3d|%5d|%-3s|%x", {7, -42, "x", 255})},
        {"3.14|0.13|2.00|-1.50", Format("%.2f|%.2f|%f|%.2f", {3.14159, 0.125, 2.0, -1.5})},
        {"1,234,567.89", Format("%n", {1234567.891})},
        {"100%", Format("%d%%", {100})},
        {"FFFFFFFF 4294967295", Format("%x %u", {-1, -1})},
        {"ab", Format("%.2s", {"abc"})},
        {"1.5E+003", Format("%.2e", {1500.0})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

TEST(Format, MismatchesRaiseTheConversionError) {
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s", {1}), EConvertError);
    // There is no conversion between kinds: the literal 1 is held as an integer, and "%f" refuses
    // it.
    EXPECT_THROW(Format("%f", {1}), EConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
    EXPECT_THROW(Format("%", {}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
}

TEST(FloatToStr, FifteenSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // At 15 digits the binary noise of 0.1 + 0.2 (0.30000000000000004) disappears.
    // 1234567890123456 has 16 integer digits, so it changes to exponent form and its last digits
    // round to 346.
    const Case cases[] = {
        {0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1e20, "1E20"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {-1.5e-7, "-1.5E-7"},
        {100.0, "100"},
        {NAN, "NAN"},
        {INFINITY, "INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), c.text) << c.text;
}

TEST(Round, HalvesGoToTheEvenNeighbour) {
    // Rounding halves away from zero would give 1, 3 and -3 for 0.5, 2.5 and -2.5; 2.51 is no tie
    // and goes up to 3.
    const std::pair<double, std::int64_t> cases[] = {{0.5, 0},   {1.5, 2},  {2.5, 2},
                                                     {-2.5, -2}, {2.51, 3}, {-0.4, 0}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(Round(value), expected) << value;
}

TEST(StrToInt, ReadsAsTheClassicRunTime) {
    int value = 0;
    const std::pair<const char*, int> good[] = {
        {"42", 42}, {" -7", -7}, {"+3", 3}, {"$1F", 31}, {"0x10", 16}, {"2147483647", 2147483647}};
    for (auto [text, expected] : good) {
        // The test stops here on failure, as value would still hold the previous row's number.
        ASSERT_TRUE(TryStrToInt(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    // Blanks may lead but not follow, so "1 " fails although " -7" is read. 2147483648 is one
    // above the largest 32-bit value.
    for (const char* bad : {"", " ", "1 ", "1a", "+", "$", "2147483648", "1.0"})
        EXPECT_FALSE(TryStrToInt(bad, value)) << bad;
    EXPECT_THROW(StrToInt("x"), EConvertError);
    EXPECT_EQ(StrToIntDef("x", 5), 5);
}

TEST(StrToInt, PlainDecimalTakesAMinusAndDigitsOnly) {
    int value = 0;
    // The magnitude of INT_MIN does not fit an int, so the digits cannot be gathered as a positive
    // int and negated afterwards.
    for (auto [text, expected] :
         {std::pair{"42", 42}, {"-7", -7}, {"007", 7}, {"-2147483648", INT_MIN}}) {
        ASSERT_TRUE(TryPlainDecimalToInt(text, value)) << text;
        EXPECT_EQ(value, expected) << text;
    }
    for (const char* bad : {"", "-", " 2", "2 ", "+2", "$2", "0x9", "--2", "1.0", "2147483648"})
        EXPECT_FALSE(TryPlainDecimalToInt(bad, value)) << bad;
}

TEST(StrToFloat, PlainDecimalNotationOnly) {
    EXPECT_EQ(StrToFloat(" 1.25 "), 1.25);
    EXPECT_EQ(StrToFloat("-3e2"), -300);
    EXPECT_EQ(StrToFloat(".5"), 0.5);
    // The C library's strtod takes "inf" and "0x10" and reads "1e" as 1 with a rest, so a parser
    // built on it alone would let these through.
    for (const char* bad : {"", "abc", "1,5", "inf", "0x10", "1e"})
        EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
}

TEST(TextHelpers, TrimAndCase) {
    // The bytes of 税 all lie above 0x20, so trimming by single bytes cannot cut into the
    // character.
    EXPECT_EQ(Trim(" \t税 a\r\n"), "税 a");
    EXPECT_EQ(LowerCase("AbC税"), "abc税");
    EXPECT_EQ(UpperCase("AbC税"), "ABC税");
    EXPECT_TRUE(SameText("Key", "kEY"));
    // Equal beginnings are not enough; the lengths must match too.
    EXPECT_FALSE(SameText("Key", "Keys"));
}
