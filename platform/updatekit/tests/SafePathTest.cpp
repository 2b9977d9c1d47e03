/*
 * Checks the two path filters with tables of accepted and refused names. IsPlainFileName judges a
 * single name, while SafeRelativePath also rewrites what it accepts, turning backslashes into
 * slashes and dropping "." and empty parts.
 */
#include "platform/updatekit/SafePath.h"

#include <gtest/gtest.h>

namespace vexa::updatekit {
namespace {

TEST(SafePath, PlainFileNames) {
    for (const char* good : {"a.zip", "客户端.zip", ".hidden", "a..b", "x y"})
        EXPECT_TRUE(IsPlainFileName(good)) << good;
    // Held as std::string because a plain C string would end at the zero byte and test "a" instead
    // of the three bytes.
    for (const std::string& bad : std::vector<std::string>{
             "", ".", "..", "../bin/x", "bin/x", "a\\b", "/etc/passwd", std::string("a\0b", 3)})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

TEST(SafePath, EntryNamesStayInsideTheirFolder) {
    const struct {
        std::string name;
        // Null and "" differ: "./" is accepted and gives an empty path.
        const char* expected; // null: refused
    } cases[] = {
        {"bin/a.so", "bin/a.so"},
        {"bin\\a.so", "bin/a.so"},
        {"./bin//a.so", "bin/a.so"},
        {"bin/", "bin"},
        {"./", ""},
        {"a..b/c", "a..b/c"},
        {"模板/表.xml", "模板/表.xml"},
        {"../x", nullptr},
        {"bin/../../x", nullptr},
        {"bin/..", nullptr},
        {"..\\x", nullptr},
        {"/etc/passwd", nullptr},
        {"\\etc\\passwd", nullptr},
        {"C:/Windows/x", nullptr},
        {"c:x", nullptr},
        {std::string("a\0/../../x", 10), nullptr},
    };
    for (const auto& c : cases) {
        const auto path = SafeRelativePath(c.name);
        // Kept apart from the comparison below, which needs a real string to compare with.
        if (c.expected == nullptr)
            EXPECT_FALSE(path.has_value()) << c.name;
        else
            EXPECT_EQ(path.value_or("(refused)"), c.expected) << c.name;
    }
}

} // namespace
} // namespace vexa::updatekit
