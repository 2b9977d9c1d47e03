/*
 * Pins the conversions between UTF-8 and the code pages GBK and 1251. The plain conversions return
 * a text even for bad input, with a mark in place of what cannot be carried, while the Try
 * versions refuse the whole text and leave the output as it was. Expected code page bytes are
 * mostly spelled as hex escapes, so they do not depend on the converter under test.
 */
#include "platform/rtl/Encoding.h"

#include <gtest/gtest.h>

using namespace vexa::rtl;

TEST(Encoding, GbkRoundTripOfChineseText) {
    const std::string text = "中文测试 abc";
    const std::string gbk = Utf8ToGbk(text);
    EXPECT_EQ(gbk, "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4 abc");
    EXPECT_EQ(GbkToUtf8(gbk), text);
}

TEST(Encoding, GbkLengthCountsTwoBytesPerChineseCharacter) {
    // Two characters of two bytes plus two letters make 6; the same text takes 8 bytes in UTF-8.
    EXPECT_EQ(GbkLength("税务ab"), 6u);
    EXPECT_EQ(GbkLength(""), 0u);
}

TEST(Encoding, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // The four bytes of the emoji give one "?", not four.
    EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80z"), "a?z");
    EXPECT_EQ(Utf8ToCp1251("Ошибка 中"), "\xCE\xF8\xE8\xE1\xEA\xE0 ?");
}

TEST(Encoding, BrokenInputIsReplacedNotDropped) {
    EXPECT_EQ(Utf8ToGbk("a\xFFz"), "a?z");
    // A lead byte without its partner becomes U+FFFD, as UTF-8 can carry that mark.
    EXPECT_EQ(GbkToUtf8("a\xD6"), "a\xEF\xBF\xBD");
    EXPECT_EQ(Cp1251ToUtf8("\xCE\xF8"), "Ош");
}

TEST(Encoding, Utf8Validity) {
    EXPECT_TRUE(IsValidUtf8("税 ok"));
    EXPECT_FALSE(IsValidUtf8("\xD6\xD0"));
    EXPECT_FALSE(IsValidUtf8("\xE7\xA8"));
}

TEST(Encoding, ExactConversionsRefuseWhatTheyCannotCarry) {
    struct Case {
        std::string input;
        bool toGbk; // direction: UTF-8 to GBK, else GBK to UTF-8
        bool converts;
        std::string output;
    };
    const Case cases[] = {
        {"中 a", true, true, "\xD6\xD0 a"},     {"", true, true, ""},
        {"a\xF0\x9F\x98\x80", true, false, ""},                              // no GBK form
        {"a\xE7\xA8", true, false, ""},                                      // cut-off UTF-8
        {"\xD6\xD0 a", false, true, "中 a"},    {"a\xD6", false, false, ""}, // cut-off GBK pair
    };
    for (const Case& c : cases) {
        // The preset text exposes a failed call that clears or half fills its output.
        std::string out = "untouched";
        const bool converted = c.toGbk ? TryUtf8ToGbk(c.input, out) : TryGbkToUtf8(c.input, out);
        EXPECT_EQ(converted, c.converts) << c.input;
        EXPECT_EQ(out, c.converts ? c.output : "untouched") << c.input;
    }
    // A failed conversion leaves no shift state behind for the next one.
    std::string out;
    EXPECT_TRUE(TryUtf8ToGbk("税", out));
    EXPECT_EQ(out, "\xCB\xB0");
}
