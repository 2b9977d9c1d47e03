/*
 * Checks that RtfToPlainText returns the visible text of an RTF document, hands back text that is
 * not RTF unchanged, and comes to an end on broken input. Escaped turns each GBK byte into its own
 * escape, so the reader has to join two escapes into one Chinese character.
 */
#include "platform/rtl/RtfText.h"

#include "platform/rtl/Encoding.h"

#include <gtest/gtest.h>

using namespace vexa::rtl;

namespace {

// "\'hh" escapes of the GBK bytes of a text.
std::string Escaped(const std::string& utf8) {
    static const char* Hex = "0123456789abcdef";
    std::string out;
    // The byte must be unsigned: a negative char would give a negative index into Hex.
    for (unsigned char b : Utf8ToGbk(utf8)) {
        out += "\\'";
        out += Hex[b >> 4];
        out += Hex[b & 15];
    }
    return out;
}

TEST(RtfText, BodyTextWithoutTablesAndWithGbkAndUnicodeCharacters) {
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 " +
                            Escaped("宋体") +
                            ";}}{\\colortbl ;\\red255\\green0\\blue0;}{\\*\\generator Riched20;}"
                            "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs18 " +
                            Escaped("第1行：营业收入") + "\\par \\b " + Escaped("加粗") +
                            "\\b0\\tab x\\u8364?y\\par\r\n{\\*\\unknown hidden}"
                            "a\\{b\\}c\\\\d\\par}";
    EXPECT_EQ(RtfToPlainText(rtf), "第1行：营业收入\n加粗\tx€y\na{b}c\\d");
}

TEST(RtfText, PlainTextStaysAndBrokenInputEnds) {
    EXPECT_EQ(RtfToPlainText("（无）"), "（无）");
    EXPECT_EQ(RtfToPlainText("{\\rtf1 abc\\'b"), "abc");
    EXPECT_EQ(RtfToPlainText("{\\rtf1 {{{x}"), "x");
    // -169 + 65536 = 65367, which is 0xFF57.
    EXPECT_EQ(RtfToPlainText("{\\rtf1 \\u-169?z}"), "\xEF\xBD\x97z"); // 0xFF57 as a negative
}

} // namespace
