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
    EXPECT_EQ(GbkLength("税务ab"), 6u);
    EXPECT_EQ(GbkLength(""), 0u);
}

TEST(Encoding, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80z"), "a?z");
    EXPECT_EQ(Utf8ToCp1251("Ошибка 中"), "\xCE\xF8\xE8\xE1\xEA\xE0 ?");
}

TEST(Encoding, BrokenInputIsReplacedNotDropped) {
    EXPECT_EQ(Utf8ToGbk("a\xFFz"), "a?z");
    EXPECT_EQ(GbkToUtf8("a\xD6"), "a\xEF\xBF\xBD");
    EXPECT_EQ(Cp1251ToUtf8("\xCE\xF8"), "Ош");
}

TEST(Encoding, Utf8Validity) {
    EXPECT_TRUE(IsValidUtf8("税 ok"));
    EXPECT_FALSE(IsValidUtf8("\xD6\xD0"));
    EXPECT_FALSE(IsValidUtf8("\xE7\xA8"));
}
