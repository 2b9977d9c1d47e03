// Tests of the XML pull reader: token sequences, failures with their messages, and the cutting
// of long values into parts.
#include "core/xml/XXml.h"

#include <gtest/gtest.h>

using namespace vexa;

namespace {

// The token type is used as an index, so the texts must stand in the order of the enumeration; a
// kind added in the middle needs its text at the same place. B and E are the begin and end of an
// element, CD is a CDATA section.
const char* KindText(TXmlReaderTokenType t) {
    static const char* const texts[] = {"PI", "DT", "C", "CD", "B", "E", "A", "T", "EOF"};
    return texts[t];
}

// The tokens of input as "kind:name=value" joined by "|".
std::string Tokens(const std::string& input) {
    // The loop ends at the end of input or by an exception from ReadNextToken, which passes to the
    // caller; the failure test relies on that.
    TXmlReader reader;
    reader.OpenXml(input);
    std::string out;
    for (;;) {
        TXmlReaderTokenType t = reader.ReadNextToken();
        if (!out.empty())
            out += '|';
        out += KindText(t);
        // The end is written without a colon, as its name and value are not looked at.
        if (t == xrtEof)
            return out;
        out += ":" + reader.Name;
        // An empty value leaves out the "=", so an empty comment is just "C:".
        if (!reader.Value.empty())
            out += "=" + reader.Value;
    }
}

} // namespace

// The reader gives raw pieces: references stay undecoded and layout inside elements comes as text,
// while white space before the first element is skipped. An empty element gives both a begin and
// an end. Blanks may stand between "]]" and ">" of a CDATA section, so "]] >" ends it and the
// "]]>" after it is text. A comment ends at the first "-->", so in "--->" the first dash belongs
// to the value.
TEST(XXmlTest, TokenSequences) {
    struct Case {
        std::string input;
        std::string tokens;
    } cases[] = {
        {"<a>x</a>", "B:a|T:=x|E:a|EOF"},
        {"<a/>", "B:a|E:a|EOF"},
        {"<a b=\"1\" c=2 >t</a>", "B:a|A:b=1|A:c=2|T:=t|E:a|EOF"},
        {"<a b='x\"/>'/>", "B:a|A:b=x\"/>|E:a|EOF"},
        {" \r\n <?xml version=\"1.0\"?><r/>", "PI:xml=version=\"1.0\"|B:r|E:r|EOF"},
        {"<a>\r\n <b/>\r\n</a>", "B:a|T:=\r\n |B:b|E:b|T:=\r\n|E:a|EOF"},
        {"<a><!----><!-- a -- b --></a>", "B:a|C:|C:= a -- b |E:a|EOF"},
        {"<r><![CDATA[x]] >]]></r>", "B:r|CD:=x|T:=]]>|E:r|EOF"},
        {"<!DOCTYPE r [<!ENTITY e \"v\">]><r/>", "DT:r=[<!ENTITY e \"v\">]|B:r|E:r|EOF"},
        {"< a >t</ a >", "B:a|T:=t|E:a|EOF"},
        {"", "EOF"},
        {"  \r\n ", "EOF"},
        {"<a>中文&amp;</a>", "B:a|T:=中文&amp;|E:a|EOF"},
        {"<a b=1/>", "B:a|A:b=1|E:a|EOF"},
        {"<?pi  data ?><a/>", "PI:pi=data |B:a|E:a|EOF"},
        {"<a><!-- x --->-</a>", "B:a|C:= x -|T:=-|E:a|EOF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.input), c.tokens) << c.input;
}

TEST(XXmlTest, FailuresCarryTheirMessages) {
    const std::string prefix = "Ошибка в XML-документе: ";
    // The class tells two groups of failures apart: true stands for EXmlReader, false for an
    // EXmlError that is not one. Callers can catch them separately, so the class is checked as
    // well as the message.
    struct Case {
        std::string input;
        std::string message;
        bool readerClass;
    } cases[] = {
        {"<a b>", "ожидается \"=\" для атрибута элемента", true},
        {"<a =1>", "не задано имя атрибута элемента", true},
        {"<a></A>", "несоответствие имени закрывающего тэга имени открывающему", false},
        {"<a/></a>", "несоответствие имени закрывающего тэга имени открывающему", false},
        {"<a/>x", "текст вне элемента", false},
        {"<a><![CDATA[a]]b]]></a>", "ожидается \"]]>\"", false},
        {"<!doctype r><r/>", "неизвестная специальная инструкция", false},
        {"\xEF\xBB\xBF<a/>", "текст вне элемента", false},
        {"x<a/>", "текст вне элемента", false},
        {"<", "неожидаемое завершение текста", false},
        {"<?"
         "?>",
         "не задано имя в обрабатывающей инструкции", true},
        {"<?x abc", "ожидается \"?>\"", true},
        {"<!DOCTYPE>", "не задано имя в типе документа", true},
        {"<!DOCTYPE r [", "ожидается \">\" для типа документа", true},
        {"<a><!-- x", "ожидается \"-->\"", true},
        {"<a><![CDATA[x", "ожидается \"]]\"", true},
        {"<abc", "ожидается \">\" для открывающего тэга элемента", true},
        {"<>", "не задано имя открывающего тэга элемента", true},
        {"<a /x", "ожидается \"/>\"", true},
        {"<a b=", "не задано значение атрибута элемента", true},
        // The end right after a name: the failure table's message, not the "=" one that the
        // step-by-step reading would give.
        {"<a b", "не задано значение атрибута элемента", true},
        {"<a b \r\n", "не задано значение атрибута элемента", true},
        {"<a b=\"1", "ожидается атрибут элемента", true},
        {"<a></a", "ожидается \">\" для закрывающего тэга элемента", true},
        {"</a>", "несоответствие имени закрывающего тэга имени открывающему", false},
    };
    for (const auto& c : cases) {
        try {
            // The tokens are of no interest here; the call is made for its exception. EXmlReader
            // is caught first so that the handler for EXmlError gets only the failures outside
            // that class.
            Tokens(c.input);
            ADD_FAILURE() << "no failure for " << c.input;
        } catch (const EXmlReader& e) {
            EXPECT_TRUE(c.readerClass) << c.input;
            EXPECT_EQ(e.Message(), prefix + c.message) << c.input;
        } catch (const EXmlError& e) {
            EXPECT_FALSE(c.readerClass) << c.input;
            EXPECT_EQ(e.Message(), prefix + c.message) << c.input;
        }
    }
}

// Open elements at the end are not an error for the reader. The caller has to look at
// ElementLevel, which still counts both, and reading on gives the end again.
TEST(XXmlTest, EndOfInputWithOpenElements) {
    TXmlReader reader;
    reader.OpenXml("<a><b>");
    EXPECT_EQ(reader.ReadNextToken(), xrtElementBegin);
    EXPECT_EQ(reader.ReadNextToken(), xrtElementBegin);
    EXPECT_EQ(reader.ReadNextToken(), xrtEof);
    EXPECT_EQ(reader.ElementLevel(), 2);
    EXPECT_EQ(reader.ElementPath(), "a\\b");
    EXPECT_EQ(reader.ReadNextToken(), xrtEof);
}

// A reader that has not been given input behaves like one at its end, so reading from it is
// harmless.
TEST(XXmlTest, ReaderIsClosedUntilOpened) {
    TXmlReader reader;
    EXPECT_TRUE(reader.Eof);
    EXPECT_EQ(reader.ReadNextToken(), xrtEof);
}

TEST(XXmlTest, LongValuesAreCutAtChunkBoundaries) {
    const std::string text(20000, 'x');
    TXmlReader reader;
    // The limit turns cutting on but is not the length of a part: the first part has 16381
    // characters, more than 10000. The second has the remaining 20000 - 16381 = 3619.
    reader.MaxValueLength = 10000;
    reader.OpenXml("<a>" + text + "</a>");
    ASSERT_EQ(reader.ReadNextToken(), xrtElementBegin);
    ASSERT_EQ(reader.ReadNextToken(), xrtText);
    EXPECT_EQ(reader.Value.size(), 16381u);
    EXPECT_TRUE(reader.IsFirstPart);
    EXPECT_FALSE(reader.IsLastPart);
    // The first part is copied before the next read puts the second one into Value.
    std::string joined = reader.Value;
    ASSERT_EQ(reader.ReadNextToken(), xrtText);
    EXPECT_EQ(reader.Value.size(), 3619u);
    EXPECT_FALSE(reader.IsFirstPart);
    EXPECT_TRUE(reader.IsLastPart);
    EXPECT_EQ(joined + reader.Value, text);
    EXPECT_EQ(reader.ReadNextToken(), xrtElementEnd);
}

TEST(XXmlTest, CutCommentsAndCDataKeepTheirClosingSequence) {
    // Each value ends right where a cut falls, so the closing sequence straddles the cut.
    struct Case {
        std::string open, close;
        TXmlReaderTokenType kind;
        std::size_t keptBack;
    } cases[] = {{"<!--", "-->", xrtComment, 2}, {"<![CDATA[", "]]>", xrtCData, 1}};
    for (const auto& c : cases) {
        // For comments the first length is 16382 - 2 = 16380, for CDATA sections 16382 - 1 =
        // 16381. The other lengths move the end of the value past that point, and 30000 puts it
        // far behind.
        for (std::size_t length :
             {16382 - c.keptBack, std::size_t{16382}, std::size_t{16383}, std::size_t{30000}}) {
            std::string value(length, 'v');
            // A single "-" or "]" inside the value is only the start of a closing sequence; it
            // must neither end the value nor get lost.
            value[100] = c.close[0];
            TXmlReader reader;
            reader.MaxValueLength = 100;
            reader.OpenXml("<a>" + c.open + value + c.close + "</a>");
            ASSERT_EQ(reader.ReadNextToken(), xrtElementBegin);
            std::string joined;
            int parts = 0;
            while (reader.ReadNextToken() == c.kind) {
                EXPECT_EQ(reader.IsFirstPart, parts == 0);
                joined += reader.Value;
                ++parts;
                // The loop has to stop here. Its condition would otherwise read the end of the
                // element, and the check after the loop would then find the end of input.
                if (reader.IsLastPart)
                    break;
            }
            EXPECT_EQ(joined, value) << c.open << length;
            EXPECT_GT(parts, 1);
            EXPECT_EQ(reader.ReadNextToken(), xrtElementEnd);
        }
    }
}

// MaxValueLength is left at its default, which means no limit: 50000 characters come in one part,
// and that part is also marked as the last.
TEST(XXmlTest, WithoutLimitNothingIsCut) {
    const std::string text(50000, 'y');
    TXmlReader reader;
    reader.OpenXml("<a>" + text + "</a>");
    reader.ReadNextToken();
    ASSERT_EQ(reader.ReadNextToken(), xrtText);
    EXPECT_EQ(reader.Value, text);
    EXPECT_TRUE(reader.IsLastPart);
}
