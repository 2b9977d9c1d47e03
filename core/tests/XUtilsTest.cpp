// Tests of the XML library's building blocks: escaping, reference counting, hooked lists and
// the buffered byte reader.
#include "core/xml/XUtils.h"

#include "platform/rtl/Encoding.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vexa;

TEST(XUtilsTest, EscapingIsOneLevelDeep) {
    EXPECT_EQ(EncodeHtmlString("a&b<c"), "a&amp;b&lt;c");
    EXPECT_EQ(EncodeHtmlString("&lt;"), "&amp;lt;");
    EXPECT_EQ(EncodeHtmlString("\"it's\" >"), "&quot;it&apos;s&quot; &gt;");
    EXPECT_EQ(DecodeHtmlString("&amp;lt;"), "&lt;");
    EXPECT_EQ(DecodeHtmlString("&#20013;"), "&#20013;");
    EXPECT_EQ(DecodeHtmlString("&quot;x&apos; &lt;&gt; &unknown;"), "\"x' <> &unknown;");
}

TEST(XUtilsTest, LoaderDecodingResolvesCharacterReferences) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"&#20013;", "中"},
        {"&#x4E2D;&#x4e2d;", "中中"},
        {"&amp;#20013;", "&#20013;"},
        {"a&lt;b", "a<b"},
        {"&#0;", "&#0;"},
        {"&#xD800;", "&#xD800;"},
        {"&#;&#x;&#12a;", "&#;&#x;&#12a;"},
        {"&#65;&", "A&"},
        {"&#99999999999999;", "&#99999999999999;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeXmlCharacters(c.in), c.out) << c.in;
}

// Texts are checked 64 bytes at a time: sequences that straddle, end or break at the edges of
// those blocks are judged as the byte-wise rule judges them.
TEST(XUtilsTest, Utf8CheckAcrossBlockEdges) {
    const std::string a(61, 'a');
    std::string chinese;
    for (int i = 0; i < 70; ++i)
        chinese += "中";
    struct Case {
        std::string text;
        bool utf8;
    } cases[] = {
        {a + "xx中" + a + a, true},                     // 3 bytes over the first edge
        {a + "中" + a + a, true},                       // ends right at the edge
        {a + "\xF0\x9F\x98\x80" + a + a, true},         // 4 bytes over the edge
        {a + a + "xxxxx\xC3\xA9" + a, true},            // 2 bytes over the second edge
        {chinese, true},                                // no ASCII block at all
        {a + "xx\xE4\xB8" + a + a, false},              // cut short before an ASCII block
        {a + "xxx\x80" + a + a, false},                 // a stray continuation byte opens a block
        {a + "xx\xE4\xB8" + "\xE4\xB8\xAD" + a, false}, // a lead where a continuation belongs
        {chinese.substr(0, chinese.size() - 1), false}, // cut short at the end
        {a + a + a + "\xF8\x80\x80\x80", false},        // a byte no sequence starts with
        {a + "\xC3" + a + a, false},                    // a lead without its continuation
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUtf8Text(c.text), c.utf8) << c.text.size();
        // The same text at every alignment of its start.
        for (std::size_t skip = 1; skip <= 3; ++skip)
            EXPECT_EQ(IsUtf8Text(std::string(skip, 'b') + c.text), c.utf8) << skip;
    }
}

TEST(XUtilsTest, CharsetConversionKeepsWhatTheTargetCannotHold) {
    EXPECT_EQ(Utf8ToXmlBytes("中a", "GBK"), "\xD6\xD0"
                                            "a");
    EXPECT_EQ(Utf8ToXmlBytes("a😀b", "GBK"), "a&#128512;b");
    // A stray byte is one replacement character and swallows none of the markup after it.
    EXPECT_EQ(Utf8ToXmlBytes("a\xF7<b>", "GBK"), "a&#65533;<b>");
    EXPECT_EQ(XmlBytesToUtf8("\xD6\xD0", "gb2312"), "中");
    EXPECT_THROW(XmlBytesToUtf8("\xFF\xFF", "GBK"), EXmlError);
    EXPECT_THROW(XmlBytesToUtf8("\xFF", "UTF-8"), EXmlError);
    EXPECT_THROW(XmlBytesToUtf8("a", "NO-SUCH-CHARSET"), EXmlError);
}

// Declared names match in any ASCII case; a name from a hostile document whose bytes from
// 0x80 up stand where a letter of a known name would (a byte that a locale's toupper could
// turn into that letter) matches nothing: such a document is never read as GBK.
TEST(XUtilsTest, CharsetNamesCompareInAsciiOnly) {
    for (const char* name : {"utf-8", "Utf8", "UTF-8"})
        EXPECT_THROW(XmlBytesToUtf8("\xD6\xD0", name), EXmlError) << name; // not UTF-8 text
    for (const char* name : {"gbk", "Gb2312", "cp936"})
        EXPECT_EQ(XmlBytesToUtf8("\xD6\xD0", name), "中") << name;
    const char* const hostile[] = {"\xC7\xC2K",
                                   "\xC7"
                                   "BK",
                                   "G\xC2K",
                                   "GB\xB2"
                                   "312",
                                   "\xFF\xFE\x80\x81"};
    for (const char* name : hostile) {
        try {
            EXPECT_NE(XmlBytesToUtf8("\xD6\xD0", name), "中") << name;
        } catch (const EXmlError&) {
            // an unknown character set: the document is refused
        }
    }
}

// The table-driven GBK conversions must give iconv's bytes for every two-byte code.
TEST(XUtilsTest, GbkConversionsAgreeWithIconv) {
    std::string gbk;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            if (rtl::GbkToUtf8(pair) != "\xEF\xBF\xBD")
                gbk += pair;
        }
    gbk += "ascii \x80";
    const std::string utf8 = XmlBytesToUtf8(gbk, "GBK");
    EXPECT_EQ(utf8, rtl::GbkToUtf8(gbk));
    EXPECT_EQ(Utf8ToXmlBytes(utf8, "GBK"), rtl::Utf8ToGbk(utf8));
}

namespace {

struct Probe : TRefObject {
    Probe(int& destroyed, int& freed) : destroyed(destroyed), freed(freed) {}
    ~Probe() override { ++destroyed; }
    void OnFree() override {
        ++freed;
        EXPECT_GT(RefCount, 0) << "OnFree runs while the object is alive";
    }
    int& destroyed;
    int& freed;
};

} // namespace

TEST(XUtilsTest, CountedReferenceRoutines) {
    int destroyed = 0, freed = 0;
    Probe* a = new Probe(destroyed, freed);
    Probe* ref = nullptr;
    EXPECT_TRUE(RO_Init(ref, a));
    EXPECT_EQ(a->RefCount, 1);
    EXPECT_FALSE(RO_Replace(ref, a));
    EXPECT_EQ(a->RefCount, 1);
    Probe* b = new Probe(destroyed, freed);
    EXPECT_TRUE(RO_Replace(ref, b));
    EXPECT_EQ(destroyed, 1) << "the old object loses its last count";
    RO_Free(ref);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(ref, nullptr);
    TRefObject::Release(nullptr);
    Probe* none = nullptr;
    EXPECT_FALSE(RO_Init(none, static_cast<Probe*>(nullptr)));
}

TEST(XUtilsTest, PlainListFreesOnClearOnly) {
    int destroyed = 0, freed = 0;
    TXList<Probe> list;
    Probe* kept = new Probe(destroyed, freed);
    list.Add(kept);
    list.Add(nullptr);
    list.Add(new Probe(destroyed, freed));
    EXPECT_EQ(list.Delete(0), kept);
    EXPECT_EQ(destroyed, 0);
    list.Clear();
    EXPECT_EQ(destroyed, 1);
    delete kept;
}

TEST(XUtilsTest, RefObjectListHoldsOneCountPerMember) {
    int destroyed = 0, freed = 0;
    TRef<Probe> outside = MakeRef<Probe>(destroyed, freed);
    {
        TRefObjectList list;
        list.Add(outside.get());
        list.Add(new Probe(destroyed, freed));
        EXPECT_EQ(outside->RefCount, 2);
        list.FreeItems();
        EXPECT_EQ(freed, 2);
        EXPECT_EQ(destroyed, 1) << "only the member that nothing else held";
        EXPECT_EQ(outside->RefCount, 1);
        list.Add(outside.get());
    }
    EXPECT_EQ(outside->RefCount, 1);
}

TEST(XUtilsTest, TextReaderLinesAndEnd) {
    std::istringstream lines("a\r\n\r\nb");
    TTextReader reader(lines, 4);
    EXPECT_EQ(reader.ReadLine(), "a");
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_EQ(reader.ReadLine(), "b");
    EXPECT_TRUE(reader.Eof());

    std::istringstream crcr("a\r\rb\n\rc");
    TTextReader second(crcr, 2);
    EXPECT_EQ(second.ReadLine(), "a");
    EXPECT_EQ(second.ReadLine(), "");
    EXPECT_EQ(second.ReadLine(), "b");
    EXPECT_EQ(second.ReadLine(), "c");

    std::istringstream empty("");
    TTextReader third(empty, 16);
    EXPECT_TRUE(third.Eof());
    EXPECT_EQ(third.ReadChar(), '\0');
}

TEST(XUtilsTest, TextReaderCutLinesAndPositions) {
    std::istringstream data("abcdef\nxy");
    TTextReader reader(data, 3);
    char buf[5];
    EXPECT_EQ(reader.ReadLineToBuf(buf, 4), 4u);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(reader.GetPos(), 4);
    EXPECT_EQ(reader.ReadLineToBuf(buf, 4), 2u);
    EXPECT_STREQ(buf, "ef");
    EXPECT_EQ(reader.GetPos(), 7);
    reader.SetPos(1);
    EXPECT_EQ(reader.ReadChar(), 'b');
    EXPECT_EQ(reader.ReadLine(), "cdef");
    EXPECT_EQ(reader.ReadLine(), "xy");
}
