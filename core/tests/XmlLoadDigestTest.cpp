// Guards what loading makes of any text while the loader is tuned for speed: about 4,000
// inputs (the fuzz corpus, hand-made documents and fixed-seed mutations of both) are loaded
// three ways, and everything a caller can see of the result (every node with its links, names,
// values and attributes, the error's class and message with the part of the tree built before
// it, the written XML and the saved bytes or the save's error) is reduced to one hash per
// input, which must equal the recorded one in data/xml/load_digests.txt.
//
// When loading changes on purpose, run the test with VEXA_XML_LOAD_DIGESTS_WRITE=<file> to
// write the new hashes, review the inputs whose hash moved, and replace the recorded file.
#include "core/tests/XmlTestTools.h"
#include "core/xml/XXml.h"
#include "core/xml/XXmlDom.h"

#include "testsupport/FuzzReplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vexa;

// Named apart: test files are compiled together in batches.
namespace xml_load_digest {
namespace {

const std::filesystem::path DataDir = VEXA_TEST_DATA_DIR "/xml";

// Documents with every construct the loader meets, in UTF-8, GBK and broken encodings.
const char* const HandMade[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<codetable name=\"行业\">\r\n  <code id=\"1\" "
    "parent='0' level=2 >\r\n    <name>制造业 &amp; 服务业 1</name>\r\n    <note>说明 &#20013;"
    "&#x4e2d;&#0;&#xD800;&bogus;&amp</note>\r\n  </code>\r\n  <code id=\"2\" id=\"3\"/>\r\n"
    "</codetable>\r\n",
    "<?xml version=\"1.0\" encoding=\"GBK\"?><r a=\"\xD6\xD0\">\xCE\xC4<b/></r>",
    "<r>\xD6\xD0\xCE\xC4</r>",
    "\xEF\xBB\xBF<r x:y=\"1\" a:b:c='2'><x:y>t</x:y></r>",
    "<!DOCTYPE r [<!ENTITY e \"v\">]>\n<!-- c -- d -->\n<?pi data ?>\n<r><![CDATA[<x>]]  >"
    "<?p?><!----></r>\n<s/>",
    "<r>\r\n  <b/>\r\n \t<c> </c>\n<d>\r</d><e>&lt;&gt;&quot;&apos;&amp;amp;</e></r>",
    "<a><b><c><d>deep</d></c></b></a>",
    "< r >text< / r >",
    "<r a=\"1\"\n\tb = '2'  c=3/><r2 x=\"&#60;\" />",
    "<r>\xE4\xB8</r>",
    "<r>\xF0\x9F\x98\x80 \xC3\xA9 \xFF</r>",
    "<r><!DOCTYPE x></r>",
    "<r/><![CDATA[x]]>",
    "<a><b></a>",
    "<a><b>",
};

// Inputs in a fixed order: the corpus by file name, the hand-made documents, the sample
// files, then the mutations of all of them.
std::vector<std::string> Inputs() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(DataDir / "fuzz_corpus"))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const char* sample : {"bom-utf8.xml", "gbk-declared.xml", "utf8-declared.xml"})
        files.push_back(DataDir / sample);
    std::vector<std::string> seeds(std::begin(HandMade), std::end(HandMade));
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> inputs = seeds;
    const std::string alphabet = "<>/?!-[]=\"' &;#x\r\n\tabAB01CDATA中\xD6\xFF\xC3:";
    testsupport::ForEachMutation(seeds, alphabet, 20261218, 4000,
                                 [&](const std::string& text) { inputs.push_back(text); });
    return inputs;
}

// Everything a caller can see of a node and its subtree, with a mark where a link is wrong.
void Describe(const TXmlDNode& node, std::string& out) {
    out += std::to_string(node.NodeType) + '|' + std::string(node.NodeName) + '|' +
           std::string(node.Prefix) + '|' + std::string(node.LocalName) + '|' +
           node.GetNodeValue() + '|';
    if (node.NodeType == XMLDNODE_ELEMENT) {
        const TXmlDNamedNodeMap& attributes = *node.Attributes;
        for (int32_t i = 0; i < attributes.Count(); ++i) {
            const TXmlDNode& attribute = *attributes.Item(i);
            out += std::string(attribute.NodeName) + '=' + attribute.GetNodeValue() + ';';
            if (attribute.ParentNode != &node)
                out += "!parent";
        }
    }
    out += '(';
    const TXmlDNode* previous = nullptr;
    for (const TXmlDNode* child = node.FirstChild(); child != nullptr; child = child->NextSibling) {
        if (child->ParentNode != &node || child->PreviousSibling != previous)
            out += "!link";
        Describe(*child, out);
        previous = child;
    }
    if (previous != node.LastChild())
        out += "!last";
    out += ')';
}

template <class Load> std::string Outcome(TXmlDDocument& doc, Load load) {
    std::string out;
    try {
        load();
        out = "ok";
    } catch (const EXmlReader& error) {
        out = "reader:" + error.Message();
    } catch (const EXmlError& error) {
        out = "error:" + error.Message();
    }
    out += '\n';
    Describe(doc, out);
    out += '\n' + doc.GetXml() + '\n';
    try {
        out += doc.SaveToBytes();
    } catch (const EXmlError& error) {
        out += "save:" + error.Message();
    }
    return out;
}

// The three loads: from program text, from a stream as a file is read, and from program text
// again keeping whitespace, into a document whose earlier content someone still holds.
std::string Outcomes(const std::string& input) {
    TXmlDDocument text;
    std::string out = Outcome(text, [&] { text.LoadXML(input); });
    TXmlDDocument stream;
    out += Outcome(stream, [&] {
        std::istringstream in(input);
        stream.Load(in);
    });
    TXmlDDocument again;
    again.LoadXML("<held><kept a=\"1\">v</kept></held>");
    TRef<TXmlDNode> held(again.DocumentElement()->FirstChild());
    again.PreserveWhiteSpace = true;
    out += Outcome(again, [&] { again.LoadXML(input); });
    if (xmltest::TreeOf(*held) != "kept[a=1;](\"v\")")
        out += "!held";
    return out;
}

uint64_t Fnv1a(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        }
    }
    return out;
}

TEST(XmlLoadDigest, EveryInputLoadsAsRecorded) {
    const std::vector<std::string> inputs = Inputs();
    std::vector<std::string> hashes;
    for (const std::string& input : inputs)
        hashes.push_back(Hex(Fnv1a(Outcomes(input))));

    if (const char* target = std::getenv("VEXA_XML_LOAD_DIGESTS_WRITE")) {
        std::ofstream out(target, std::ios::binary);
        for (const std::string& hash : hashes)
            out << hash << '\n';
        GTEST_SKIP() << "wrote " << hashes.size() << " hashes to " << target;
    }

    std::ifstream recorded(DataDir / "load_digests.txt");
    std::vector<std::string> expected;
    for (std::string line; std::getline(recorded, line);)
        expected.push_back(line);
    ASSERT_EQ(expected.size(), inputs.size());
    int shown = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (hashes[i] != expected[i] && shown++ < 5)
            ADD_FAILURE() << "input " << i << ": " << Printable(inputs[i]) << "\nnow loads as\n"
                          << Printable(Outcomes(inputs[i]));
    EXPECT_EQ(shown, 0) << "inputs that load otherwise than recorded";
}

} // namespace
} // namespace xml_load_digest
