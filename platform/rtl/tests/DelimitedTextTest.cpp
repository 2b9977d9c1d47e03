// Splitting as the classic string list does: delimited fields (delimiter, blanks and control
// characters, double quotes) and lines.
#include "platform/rtl/DelimitedText.h"

#include <gtest/gtest.h>

using namespace vexa::rtl;
using Fields = std::vector<std::string>;

TEST(SplitDelimitedText, SplitsLikeTheClassicStringList) {
    struct Case {
        const char* text;
        char delimiter;
        Fields fields;
    };
    const Case cases[] = {
        {"", ',', {}},
        {"  \t", ',', {}},
        {"a,b", ',', {"a", "b"}},
        {"a,,b,", ',', {"a", "", "b", ""}},
        {"a b,c", ',', {"a", "b", "c"}},     // a blank ends a field too
        {" a , b ", ',', {"a", "b"}},        // blanks around fields are skipped
        {"a\tb\r\nc", ';', {"a", "b", "c"}}, // and so are control characters
        {"\"a b\",c", ',', {"a b", "c"}},    // quotes group text
        {"\"say \"\"hi\"\"\"", ',', {"say \"hi\""}},
        {"\"open", ',', {"open"}}, // an unclosed quote takes the rest
        {"\"a\"b", ',', {"a", "b"}},
        {"E.F.G", '.', {"E", "F", "G"}},
        {"S1\\\"第 一\"\\A1", '\\', {"S1", "第 一", "A1"}},
        {"纳税,人", ',', {"纳税", "人"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitDelimitedText(c.text, c.delimiter), c.fields) << c.text;
}

TEST(SplitTextLines, SplitsAtLineEnds) {
    struct Case {
        const char* text;
        Fields lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}}, // a final line end opens no further line
        {"\n", {""}},
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"a\n\r\n\nb", {"a", "", "", "b"}},
        {"a\rb", {"a\rb"}}, // a lone CR ends no line
        {"update 纳税人;\r\n", {"update 纳税人;"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
}
