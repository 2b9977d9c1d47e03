// Tests of the platform DOM document access: selection by name and by one attribute test, node
// and attribute texts, and saving in the declared encoding.
#include "core/xml/unitVexaCommonXmlParser.h"

#include "core/tests/XmlPeerDocuments.h"
#include "core/tests/XmlTestTools.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vexa;
using namespace vexa::xmltest;

namespace {

// A parser over a document loaded from a file holding text.
struct Loaded {
    // Non-empty bytes take the place of text as the file's content, so a test can pass raw
    // non-UTF-8 bytes. The stream is a temporary that closes at the end of its statement, so the
    // file is complete before the parser opens it.
    explicit Loaded(const std::string& text, const std::string& bytes = "") {
        std::ofstream(path, std::ios::binary) << (bytes.empty() ? text : bytes);
        parser = std::make_unique<TVexaXMLParser>(path);
    }
    // The order of the members matters: path's initializer reads dir, and the parser is destroyed
    // before the folder its document came from.
    TempFolder dir;
    std::string path = (dir.path / "doc.xml").string();
    std::unique_ptr<TVexaXMLParser> parser;
};

} // namespace

TEST(VexaCommonXmlParserTest, SelectionByAttributeComparesTheValueAsData) {
    Loaded doc("<r><item name=\"b\"/><item name=\"a\">1</item><item name='x\"]|//*[\"'/></r>");
    TVexaXMLParser& p = *doc.parser;
    ASSERT_TRUE(p.RootNode);
    EXPECT_EQ(p.GetNodeByAttribute(p.RootNode, "item", "name", "a").text().get(), std::string("1"));
    // A value that would be an expression of its own selects only the item holding it.
    pugi::xml_node odd = p.GetNodeByAttribute(p.RootNode, "item", "name", "x\"]|//*[\"");
    EXPECT_EQ(p.GetAttribute(odd, "name"), "x\"]|//*[\"");
    // Pasted between quotes in an XPath, this value would close the literal and add a second
    // branch selecting item a. Compared as data it equals no name, so the node is empty.
    EXPECT_FALSE(p.GetNodeByAttribute(p.RootNode, "item", "name", "\"] | //item[@name=\"a"));
    // No item has an id attribute, and a missing attribute must not count as one with an empty
    // value.
    EXPECT_FALSE(p.GetNodeByAttribute(p.RootNode, "item", "id", ""));
}

TEST(VexaCommonXmlParserTest, AttributesAndNodeValues) {
    TVexaXMLParser p;
    pugi::xml_node root = p.CreateNode(*p.Document, "root");
    EXPECT_EQ(p.GetAttribute(root, "a"), "");
    p.SetAttribute(root, "a", "1");
    // Setting a name again overwrites it in place: the list below holds a single a, still first,
    // with the value 2.
    p.SetAttribute(root, "a", std::string("2"));
    p.SetAttribute(root, "t", true);
    p.SetAttribute(root, "n", -5);
    EXPECT_EQ(p.GetAttributeList(root),
              (TVexaAttributeList{{"a", "2"}, {"t", "true"}, {"n", "-5"}}));
    p.SetNodeValue(root, "code", "1");
    // The second call reuses the existing code child; a second element would show up in the XML
    // compared below.
    p.SetNodeValue(root, "code", "2");
    p.SetNodeValue(root, "flag", false);
    EXPECT_EQ(p.GetNodeValue(root, "code"), "2");
    EXPECT_EQ(p.GetNodeValue(pugi::xml_node(), "x"), "");
    EXPECT_EQ(p.GetXMLDefinition(),
              "<root a=\"2\" t=\"true\" n=\"-5\"><code>2</code><flag>false</flag></root>");
    p.SetAttributeList(root, {{"b", "x&y"}});
    EXPECT_EQ(p.GetAttribute(root, "b"), "x&y");
    // An XML name can hold no space and cannot start with a digit, so both calls throw instead of
    // building a document that no parser could read back.
    EXPECT_THROW(p.CreateNode(root, "bad name"), EVexaXmlDomError);
    EXPECT_THROW(p.SetAttribute(root, "1x", "v"), EVexaXmlDomError);
}

TEST(VexaCommonXmlParserTest, NodeLocateWalksPastChildlessSiblings) {
    Loaded doc("<r><body><x/><y/><target><z/></target><target>2</target></body></r>");
    TVexaXMLParser& p = *doc.parser;
    // The first target is the expected result: it holds z, while the second holds the text 2. The
    // childless x and y before it must not end the search.
    pugi::xml_node found = p.NodeLocate(p.RootNode, "target");
    ASSERT_TRUE(found);
    EXPECT_EQ(found.first_child().name(), std::string("z"));
    EXPECT_FALSE(p.NodeLocate(p.RootNode, "x"));
}

TEST(VexaCommonXmlParserTest, FailedLoadsLeaveNoRoot) {
    EXPECT_FALSE(TVexaXMLParser("/nonexistent/file.xml").RootNode);
    EXPECT_FALSE(Loaded("<r><a></r>").parser->RootNode);
    // D6 opens a two-byte UTF-8 sequence, but D0 is no continuation byte, so the declared encoding
    // is broken. The next test loads the same two bytes as GBK.
    EXPECT_FALSE(
        Loaded("", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xD6\xD0</r>").parser->RootNode);
}

TEST(VexaCommonXmlParserTest, FilesAreReadAndWrittenInTheirDeclaredEncoding) {
    const std::string gbk = "<?xml version=\"1.0\" encoding=\"GBK\"?><r>\xD6\xD0</r>";
    Loaded doc("", gbk);
    TVexaXMLParser& p = *doc.parser;
    // The path "." reads the node's own text; D6 D0 is 中 in GBK.
    EXPECT_EQ(p.GetNodeValue(p.RootNode, "."), "中");
    p.SetNodeValue(p.RootNode, "n", "文");
    std::string out = (doc.dir.path / "out.xml").string();
    p.SaveToFile(out);
    EXPECT_TRUE(XmllintAccepts(out));
    std::ifstream in(out, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The new child follows the text as CE C4, the GBK bytes of 文, and no indentation or line
    // break is added.
    EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"GBK\"?><r>\xD6\xD0<n>\xCE\xC4</n></r>");
}

// Documents shaped unlike our own (data/xml/peer_inputs.py, every encoding a peer writes) load
// as xmllint reads them, and save in their declared encoding so that xmllint reads them the same.
TEST(VexaCommonXmlParserTest, DocumentsPeersWriteLoadAndSaveAsXmllintReadsThem) {
    ForEachPeerDocument([](const std::string& path, const std::string& copy) {
        const TVexaXMLParser parser(path);
        ASSERT_TRUE(parser.RootNode);
        const std::string theirs = TreeOfFileByXmllint(path);
        // Comparing inside EXPECT_TRUE keeps a failure short: 300 characters of our tree are
        // printed instead of two whole documents.
        EXPECT_TRUE(TreeOf(parser.RootNode) == theirs) << TreeOf(parser.RootNode).substr(0, 300);
        parser.SaveToFile(copy);
        EXPECT_TRUE(TreeOfFileByXmllint(copy) == theirs);
    });
}
