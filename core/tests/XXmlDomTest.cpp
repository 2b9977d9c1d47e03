// Tests of the document model: loading, the exact bytes of saving, tree editing with its
// insertion rules and messages, and agreement with the standard xmllint on real files.
#include "core/xml/XXmlDom.h"

#include "core/tests/XmlPeerDocuments.h"
#include "core/tests/XmlTestTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vexa;
using namespace vexa::xmltest;

namespace {

// Saving puts this line in front of a document that came without a declaration. Note the blank
// before "?>" and the CR LF after it. GetXml of such a document gives the tree alone, without this
// line.
const char* const SavedHeader = "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n";

// The flag has to be set before LoadXML, since it decides which white space texts become nodes
// during the load. A failed load leaves as an exception and frees the half-loaded document. Nodes
// reached through the result are borrowed: a test that keeps one longer must hold it in a TRef.
std::unique_ptr<TXmlDDocument> Parse(const std::string& text, bool preserve = false) {
    auto doc = std::make_unique<TXmlDDocument>();
    doc->PreserveWhiteSpace = preserve;
    doc->LoadXML(text);
    return doc;
}

// Only EXmlError becomes text; an exception of another type passes through and fails the test. The
// string "(no failure)" is a marker that callers compare with, so it must stay unlike a real
// message.
std::string FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EXmlError& e) {
        return e.Message();
    }
    return "(no failure)";
}

// The root element's text after the load, or the load's failure.
std::string TextOrFailure(TXmlDDocument& doc, const std::function<void()>& load) {
    // A load that succeeds is expected to give a root element, because its text is read without a
    // check for null. An empty input, which loads without a root, does not fit here.
    const std::string failure = FailureOf(load);
    return failure == "(no failure)" ? doc.DocumentElement()->GetText() : failure;
}

// Child names of a node joined by ",".
std::string ChildNames(TXmlDNode* node) {
    // The comma goes in front of each name except the first, so a node without children gives an
    // empty string. Texts show up as "#text", which lets one string check the order and the kinds
    // of the children.
    std::string names;
    for (int32_t i = 0; i < node->ChildNodes->Count(); ++i)
        names += (i ? "," : "") + node->ChildNodes->Item(i)->NodeName;
    return names;
}

} // namespace

// The declaration becomes a child node of the document like other instructions. Saving must write
// it from that node or from its own header, not from both.
TEST(XXmlDomTest, LoadedDeclarationIsSavedOnce) {
    auto doc = Parse("<?xml version=\"1.0\" encoding=\"GBK\"?><r a=\"x&amp;y\">t<b/></r>");
    // The count is asserted, not just expected, because the next lines cast and read the first
    // child.
    ASSERT_EQ(doc->ChildNodes->Count(), 2);
    auto* pi = static_cast<TXmlDProcessingInstruction*>(doc->FirstChild());
    EXPECT_EQ(pi->Target, "xml");
    EXPECT_EQ(pi->Data, "version=\"1.0\" encoding=\"GBK\"");
    TXmlDElement* r = doc->DocumentElement();
    // The value is held decoded, as x&y, and GetXml escapes it again, so the markup comes back as
    // it was read.
    EXPECT_EQ(r->GetAttributeValue("a"), "x&y");
    EXPECT_EQ(ChildNames(r), "#text,b");
    EXPECT_EQ(r->GetXml(), "<r a=\"x&amp;y\">t<b/></r>");
    // The source has neither a blank before "?>" nor a line break after it; saving adds both.
    EXPECT_EQ(doc->SaveToBytes(),
              "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n<r a=\"x&amp;y\">t<b/></r>");
}

// 20013 is 0x4E2D, the same character as the one typed directly, so both are saved as the GBK
// bytes D6 D0. 128512 is 0x1F600, which GBK lacks, so it goes out as a decimal reference again.
TEST(XXmlDomTest, SavedBytesAreGbkWithReferencesForTheRest) {
    auto doc = Parse("<r n=\"名\">中&#20013;&#128512;<![CDATA[<x>]]><!--c--></r>");
    // The root's text joins its texts and CDATA sections in order and leaves the comment's "c"
    // out.
    EXPECT_EQ(doc->DocumentElement()->GetText(), "中中😀<x>");
    EXPECT_EQ(doc->SaveToBytes(), "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n"
                                  "<r n=\"\xC3\xFB\">\xD6\xD0\xD6\xD0&#128512;<![CDATA[<x>]]>"
                                  "<!--c--></r>");
}

// White space between tags counts as layout when it holds a line break, and is dropped unless
// PreserveWhiteSpace is set. A single blank on one line is content and stays even with the default
// setting.
TEST(XXmlDomTest, WhitespaceRules) {
    auto dropped = Parse("<r>\r\n  <b/>\r\n</r>");
    EXPECT_EQ(ChildNames(dropped->DocumentElement()), "b");
    auto kept = Parse("<r>\r\n  <b/>\r\n</r>", true);
    EXPECT_EQ(ChildNames(kept->DocumentElement()), "#text,b,#text");
    auto blank = Parse("<r> <b/></r>");
    EXPECT_EQ(ChildNames(blank->DocumentElement()), "#text,b");
    EXPECT_EQ(blank->DocumentElement()->FirstChild()->GetNodeValue(), " ");
}

// Escaping on output does not depend on the quotes of the source: the apostrophe is written as a
// reference although the saved value stands in double quotes. A CDATA section keeps its node type,
// so its content is written back unescaped.
TEST(XXmlDomTest, TextsAndAttributesRoundTrip) {
    auto doc = Parse("<r q=\"it's\">a &lt; b</r>");
    TXmlDElement* r = doc->DocumentElement();
    EXPECT_EQ(r->GetText(), "a < b");
    EXPECT_EQ(r->GetXml(), "<r q=\"it&apos;s\">a &lt; b</r>");
    auto cdata = Parse("<r><![CDATA[<x>]]></r>");
    EXPECT_EQ(cdata->DocumentElement()->FirstChild()->NodeType, XMLDNODE_CDATA_SECTION);
    EXPECT_EQ(cdata->DocumentElement()->GetXml(), "<r><![CDATA[<x>]]></r>");
}

// Texts and values that references put line breaks into read back the same from the saved
// bytes; a text of blanks and line breaks among them, which the loader would take for layout,
// only while the document drops layout.
TEST(XXmlDomTest, LineBreaksFromReferencesSurviveSavingAndLoading) {
    for (bool preserve : {false, true}) {
        // Two of the texts hold nothing but white space: the carriage return after b, and the
        // blank, line feed and tab after p. Each has a character that came from a reference, so
        // each must stay a node even when layout is dropped.
        auto doc =
            Parse("<r a=\"x&#13;y&#13;&#10;z\">a&#13;b<b/>&#13;<?p?> &#10;\t<c/></r>", preserve);
        // The second load uses the same flag as the first; with false it shows that saving wrote
        // those characters so that they are not mistaken for layout.
        auto reloaded = Parse(doc->SaveToBytes(), preserve);
        EXPECT_EQ(reloaded->DocumentElement()->GetXml(), doc->DocumentElement()->GetXml())
            << preserve;
        EXPECT_EQ(ChildNames(reloaded->DocumentElement()), "#text,b,#text,p,#text,c") << preserve;
        EXPECT_EQ(reloaded->DocumentElement()->GetAttributeValue("a"), "x\ry\r\nz");
    }
    // With layout preserved, line breaks that stood in the source as they are go out as they are,
    // not as references.
    EXPECT_EQ(Parse("<r>\r\n  <b/>\r\n</r>", true)->SaveToBytes(),
              std::string(SavedHeader) + "<r>\r\n  <b/>\r\n</r>");
}

// Values are searched and decoded a byte at a time over their first bytes and by blocks
// beyond: runs on both sides of those edges come out whole, wherever their references stand.
TEST(XXmlDomTest, ValuesOfEveryLengthLoadWhole) {
    // The lengths lie just below, at and just above 16 and 32. With 0 the attribute a is a lone
    // reference, b is empty, and the text is made of two references with nothing between them.
    for (std::size_t n : {0, 1, 7, 15, 16, 17, 31, 32, 33, 100}) {
        std::string run;
        // The letters run through the alphabet and start again after z, so a byte that is lost,
        // doubled or moved changes the string; a run of one letter would hide a shift.
        for (std::size_t i = 0; i < n; ++i)
            run += static_cast<char>('a' + i % 26);
        // In the text the references start at n and at 2n + 4, as "&lt;" takes four bytes: for n =
        // 16 that is 16 and 36. The attribute b has no reference, which covers a value that needs
        // no decoding.
        auto doc = Parse("<r a=\"" + run + "&amp;" + run + "\" b='" + run + "'>" + run + "&lt;" +
                         run + "&#20013;" + run + "</r>");
        TXmlDElement* r = doc->DocumentElement();
        EXPECT_EQ(r->GetAttributeValue("a"), run + "&" + run) << n;
        EXPECT_EQ(r->GetAttributeValue("b"), run) << n;
        EXPECT_EQ(r->GetText(), run + "<" + run + "中" + run) << n;
    }
}

// Names are matched by case: "i" finds two children and "I" only the fourth one, at index 3. A
// name without a match gives a null node from SelectSingleNode.
TEST(XXmlDomTest, Selection) {
    auto doc = Parse("<r><i/><i/><j/><I/></r>");
    TXmlDElement* r = doc->DocumentElement();
    EXPECT_EQ(r->SelectNodes("i")->Count(), 2);
    EXPECT_EQ(r->SelectSingleNode("I"), r->ChildNodes->Item(3));
    EXPECT_EQ(r->SelectSingleNode("x"), nullptr);
    // The selection is made before the children go. It is a list of its own with its own counts,
    // so emptying the parent takes nothing out of it; the node only loses its ParentNode.
    auto list = r->SelectNodes("j");
    r->RemoveAllChildren();
    EXPECT_EQ(list->Item(0)->NodeName, "j") << "a selection keeps its members alive";
    EXPECT_EQ(list->Item(0)->ParentNode, nullptr);
}

// A document may be empty or have several top elements; neither is a load failure. DocumentElement
// then gives null or the first element, so callers have to be ready for null.
TEST(XXmlDomTest, DocumentLevelShapes) {
    EXPECT_EQ(Parse("")->DocumentElement(), nullptr);
    EXPECT_EQ(Parse("  \r\n")->ChildNodes->Count(), 0);
    auto two = Parse("<a/><b/>");
    EXPECT_EQ(ChildNames(two.get()), "a,b");
    EXPECT_EQ(two->DocumentElement()->NodeName, "a");
    // Both children are named r: the document type takes the name it declares, and the element
    // follows it. The type is written back with its bracket part, empty here, and without the
    // SYSTEM literal.
    auto typed = Parse("<!DOCTYPE r SYSTEM \"r.dtd\"><r/>");
    EXPECT_EQ(ChildNames(typed.get()), "r,r");
    EXPECT_EQ(typed->Doctype()->GetXml(), "<!DOCTYPE r []>");
}

// The pull reader reports the end of "<a><b>" as a plain end of input with two elements open. A
// document load turns the same text into a failure, as it would otherwise leave a tree cut short.
TEST(XXmlDomTest, LoadFailures) {
    struct Case {
        std::string input, message;
    } cases[] = {
        {"<![CDATA[x]]>", "XML: неправильная конструкция в XML-документе"},
        {"<a><b>", "Ошибка в XML-документе: неожидаемое завершение текста"},
        {"<a><!DOCTYPE x></a>",
         "XML: узел \"element\" не может содержать подузел \"documenttype\""},
        {"<a></b>",
         "Ошибка в XML-документе: несоответствие имени закрывающего тэга имени открывающему"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureOf([&] { Parse(c.input); }), c.message) << c.input;
    // None of the 5000 elements is closed, yet the message is about depth and not about the
    // unexpected end. So the load stops at its depth limit before it reaches the end of the text.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    EXPECT_EQ(FailureOf([&] { Parse(deep); }), "XML: слишком глубокая вложенность элементов");
}

// The pull reader on its own refuses a byte order mark as text outside an element. A document
// accepts one both from a stream and from a string passed to LoadXML.
TEST(XXmlDomTest, ByteOrderMarkIsAccepted) {
    std::istringstream stream("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>中</r>");
    TXmlDDocument doc;
    doc.Load(stream);
    EXPECT_EQ(doc.DocumentElement()->GetText(), "中");
    EXPECT_EQ(Parse("\xEF\xBB\xBF<r/>")->DocumentElement()->NodeName, "r");
    EXPECT_THROW(Parse("\xEF\xBB\xBF<r>\xF7</r>"), EXmlError) << "a UTF-8 mark promises UTF-8";
}

// D6 D0 is the test character in GBK. The declaration may use either kind of quotes and may name
// gb2312, and bytes with no declaration and no mark are read as GBK.
TEST(XXmlDomTest, StreamsAreDecodedByTheirDeclaration) {
    struct Case {
        std::string bytes;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"GBK\"?><r>\xD6\xD0</r>"},
        {"<?xml version='1.0' encoding='gb2312' ?><r>\xD6\xD0</r>"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>中</r>"},
        {"<r>\xD6\xD0</r>"},
    };
    for (const auto& c : cases) {
        std::istringstream stream(c.bytes);
        TXmlDDocument doc;
        doc.Load(stream);
        EXPECT_EQ(doc.DocumentElement()->GetText(), "中") << c.bytes;
    }
    // D6 opens a two-byte sequence in UTF-8, and D0 cannot continue it. A declared UTF-8 is
    // binding: the load fails instead of falling back to GBK.
    std::istringstream wrong("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xD6\xD0</r>");
    TXmlDDocument doc;
    EXPECT_THROW(doc.Load(wrong), EXmlError);
}

// Only the first colon splits, so "a:b:c" has the prefix a and the local name b:c. Without a colon
// the prefix is empty and the local name is the whole name.
TEST(XXmlDomTest, NamesSplitAtTheFirstColon) {
    struct Case {
        const char *name, *prefix, *local;
    } cases[] = {{"x:y", "x", "y"}, {"a:b:c", "a", "b:c"}, {"abc", "", "abc"}};
    for (const auto& c : cases) {
        TXmlDElement element(c.name);
        EXPECT_EQ(element.Prefix, c.prefix);
        EXPECT_EQ(element.LocalName, c.local);
    }
    TXmlDElement element("a");
    // Renaming has to renew the parts of the name together with NodeName, or lookups by prefix
    // would go on with the old one.
    element.SetTagName("p:q");
    EXPECT_EQ(element.NodeName, "p:q");
    EXPECT_EQ(element.Prefix, "p");
}

TEST(XXmlDomTest, TreeEditing) {
    auto doc = Parse("<r><a/><b/></r>");
    TXmlDElement* r = doc->DocumentElement();
    TXmlDNode* a = r->FirstChild();
    // Appending a node that is already a child moves it to the end; the list keeps two entries.
    // The sibling links have to follow the new order, which the next lines check in both
    // directions.
    r->AppendChild(a);
    EXPECT_EQ(ChildNames(r), "b,a");
    EXPECT_EQ(a->PreviousSibling, r->FirstChild());
    EXPECT_EQ(r->FirstChild()->NextSibling, a);
    EXPECT_EQ(a->NextSibling, nullptr);

    // The elements are made as temporaries whose own counts end with each statement, so from then
    // on the fragment's child list is what keeps them alive.
    TRef<TXmlDDocumentFragment> fragment = MakeRef<TXmlDDocumentFragment>();
    fragment->AppendChild(MakeRef<TXmlDElement>("X").get());
    fragment->AppendChild(MakeRef<TXmlDElement>("Y").get());
    // Inserting a fragment moves its children, in their order, to the given index and leaves the
    // fragment empty; the fragment itself does not become a child.
    r->InsertChild(fragment.get(), 1);
    EXPECT_EQ(ChildNames(r), "b,X,Y,a");
    EXPECT_FALSE(fragment->HasChildNodes());

    r->ReplaceChild(MakeRef<TXmlDComment>("c").get(), r->ChildNodes->Item(1));
    EXPECT_EQ(ChildNames(r), "b,#comment,Y,a");
    // The raw pointer a does not count. Without this holder, RemoveChild would drop the last count
    // and the checks after it would read a destroyed object. The count of 1 below is the holder's.
    TRef<TXmlDNode> holder(a);
    // RemoveChild returns the index that the child had: a was the last of b, #comment, Y, a, hence
    // 3.
    EXPECT_EQ(r->RemoveChild(a), 3);
    EXPECT_EQ(a->RefCount, 1) << "the list's count is dropped";
    EXPECT_EQ(a->ParentNode, nullptr);
    EXPECT_EQ(r->LastChild()->NextSibling, nullptr);

    // Setting the text of an element replaces all its children, elements and comments included, by
    // a single text node.
    r->SetText("v");
    EXPECT_EQ(ChildNames(r), "#text");
    EXPECT_EQ(r->GetText(), "v");

    auto text = static_cast<TXmlDText*>(r->FirstChild());
    text->SetNodeValue("abcde");
    // The node keeps the first two characters, and a new text with the rest becomes its next
    // sibling. This needs a parent to insert into; the next test shows the failure without one.
    TXmlDText* rest = text->SplitText(2);
    EXPECT_EQ(text->Data, "ab");
    EXPECT_EQ(rest->Data, "cde");
    EXPECT_EQ(text->NextSibling, rest);
}

TEST(XXmlDomTest, EditingFailuresCarryTheirMessages) {
    auto doc = Parse("<r a=\"1\"><b/></r>");
    TXmlDElement* r = doc->DocumentElement();
    // These two nodes have no parent and stay so: each action below is refused, so the cases can
    // share one tree and do not depend on their order.
    TRef<TXmlDElement> loose = MakeRef<TXmlDElement>("x");
    TRef<TXmlDText> text = MakeRef<TXmlDText>("t");
    // The node list itself refuses a node that sits in another list, for elements and attributes
    // alike. Moving is the work of AppendChild and its kin, which take the node out of its old
    // place first.
    struct Case {
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {[&] { r->SetNodeValue("v"); }, "XML: Нельзя изменять значение узла \"element\""},
        {[&] { doc->SetText("v"); }, "XML: Нельзя изменять текст узла \"document\""},
        {[&] { r->NeedAttr("id"); }, "Не задан атрибут \"id\" у элемента \"r\"."},
        {[&] { text->SplitText(1); }, "XML: у узла не установлен родительский узел"},
        {[&] { text->AppendChild(loose.get()); }, "XML: узел \"text\" не может содержать подузлы"},
        {[&] { doc->AppendChild(text.get()); },
         "XML: узел \"document\" не может содержать подузел \"text\""},
        {[&] { r->RemoveChild(loose.get()); }, "XML: Не найден подузел для удаления"},
        {[&] { r->ReplaceChild(text.get(), loose.get()); }, "XML: Не найден подузел для замены"},
        {[&] { loose->ChildNodes->Insert(r->FirstChild(), -1); },
         "XML: Нельзя добавлять узел в два списка"},
        {[&] { r->Attributes->Replace(r->FirstChild(), 0); },
         "XML: Нельзя добавлять подузел в два списка"},
        {[&] { r->Attributes->GetValidNamedItem("z"); },
         "XML: в списке не найден узел с именем \"z\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureOf(c.action), c.message);
    // GetAttr answers a missing attribute with the given default, where NeedAttr throws.
    EXPECT_EQ(r->GetAttr("z", "d"), "d");
    // Messages are held as UTF-8, two bytes per Cyrillic letter. The conversion gives one byte per
    // letter and leaves the ASCII part as it is.
    EXPECT_EQ(EXmlError("XML: узел").Cp1251Message(), "XML: \xF3\xE7\xE5\xEB");
}

TEST(XXmlDomTest, AttributesAndClones) {
    auto doc = Parse("<r a=\"1\"><b c=\"2\">t</b></r>");
    TXmlDElement* r = doc->DocumentElement();
    // A known attribute changes its value in place and keeps its position; an unknown name is
    // added at the end.
    r->SetAttributeValue("a", "3");
    r->SetAttributeValue("z", "4");
    EXPECT_EQ(r->GetXml(), "<r a=\"3\" z=\"4\"><b c=\"2\">t</b></r>");
    // A shallow clone copies the attributes but no children, so it is written in the short form. A
    // deep clone gives the same markup as its source.
    TRef<TXmlDNode> shallow = r->CloneNode(false);
    EXPECT_EQ(shallow->GetXml(), "<r a=\"3\" z=\"4\"/>");
    TRef<TXmlDNode> deep = r->CloneNode(true);
    EXPECT_EQ(deep->GetXml(), r->GetXml());
    // The result is the index the attribute had, or -1 if there was none, so removing twice is not
    // an error.
    EXPECT_EQ(r->RemoveAttribute("a"), 0);
    EXPECT_EQ(r->RemoveAttribute("a"), -1);
    TRef<TXmlDAttribute> replacement = MakeRef<TXmlDAttribute>("z", "5");
    // An attribute node takes the place of the one with the same name. As a has been removed, the
    // list ends with one attribute, not two.
    r->SetAttributeNode(replacement.get());
    EXPECT_EQ(r->GetAttributeValue("z"), "5");
    EXPECT_EQ(r->Attributes->Count(), 1);
}

TEST(XXmlDomTest, CharacterDataEditing) {
    TXmlDText text("abcdef");
    EXPECT_EQ(text.SubstringData(2, 3), "cde");
    // Only two characters are left from offset 4, so the count of 10 is cut to what is there and
    // does not fail.
    EXPECT_EQ(text.SubstringData(4, 10), "ef");
    // Traced: the insert gives aXbcdef, and the delete takes c and d at offsets 3 and 4, which
    // leaves aXbef. The replace then puts Q in place of aX.
    text.InsertData(1, "X");
    text.DeleteData(3, 2);
    EXPECT_EQ(text.Data, "aXbef");
    text.ReplaceData(0, 2, "Q");
    EXPECT_EQ(text.Data, "Qbef");
    EXPECT_EQ(text.Count(), 4);
}

TEST(XXmlDomTest, SaveToFileKeepsTheOldFileOnFailure) {
    TempFolder dir;
    auto path = (dir.path / "doc.xml").string();
    auto doc = Parse("<r>中</r>");
    doc->Save(path);
    TXmlDDocument again;
    again.Load(path);
    EXPECT_EQ(again.DocumentElement()->GetText(), "中");
    // The folder does not exist, so the file cannot be created. File trouble reaches the caller as
    // EXmlError, both on saving and on loading.
    EXPECT_THROW(doc->Save((dir.path / "missing" / "x.xml").string()), EXmlError);
    EXPECT_THROW(again.Load((dir.path / "missing.xml").string()), EXmlError);
}

TEST(XXmlDomTest, SavedDocumentsAreWellFormedForXmllint) {
    const char* sources[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"&quot;'&lt;\">x &amp; y<b/></r>",
        "<r><!-- note --><![CDATA[a<b]]><?pi data?>中文&#128512;&#x41;</r>",
        "<!DOCTYPE r><r xmlns:p=\"u\"><p:a p:b=\"1\">\t</p:a></r>",
        // Tabs and line breaks of values, which other readers turn into blanks when they
        // stand in the file as they are.
        "<r a=\"one&#9;two&#10;three&#13;&#10;four&#13;\" b=\"&#10;\">x\ty</r>",
    };
    TempFolder dir;
    for (const char* source : sources) {
        auto path = (dir.path / "saved.xml").string();
        auto doc = Parse(source);
        doc->Save(path);
        // Being well-formed is not enough: a wrongly escaped value can still parse. So the tree
        // that xmllint reads from the file is also compared with the one in memory.
        EXPECT_TRUE(XmllintAccepts(path)) << source;
        // The standard parser sees the same tree in what we wrote.
        EXPECT_EQ(TreeOfFileByXmllint(path), TreeOf(*doc)) << source;
    }
}

TEST(XXmlDomTest, FilesThatXmllintAcceptsLoadAsTheSameTree) {
    for (const char* name : {"gbk-declared.xml", "utf8-declared.xml", "bom-utf8.xml"}) {
        std::string path = std::string(VEXA_TEST_DATA_DIR) + "/xml/" + name;
        // A file that xmllint refuses has no tree to compare with, so the test stops there.
        ASSERT_TRUE(XmllintAccepts(path)) << name;
        TXmlDDocument doc;
        doc.Load(path);
        EXPECT_EQ(TreeOf(doc), TreeOfFileByXmllint(path)) << name;
    }
}

// The cases share the bytes C3 A9 and differ only in what comes before them: a mark or a
// declaration is each enough for UTF-8. A string given to LoadXML is UTF-8 already, so the GBK
// default applies to bytes from a stream only.
TEST(XXmlDomTest, UndeclaredBytesAreGbkUnlessMarkedUtf8) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        // C3 A9 is GBK for 茅 and would also pass for the UTF-8 of é.
        {"<r>\xC3\xA9</r>", "茅"},
        {"\xEF\xBB\xBF<r>\xC3\xA9</r>", "é"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xC3\xA9</r>", "é"},
    };
    for (const auto& c : cases) {
        std::istringstream stream(c.bytes);
        TXmlDDocument doc;
        doc.Load(stream);
        EXPECT_EQ(doc.DocumentElement()->GetText(), c.text) << c.bytes;
    }
    // Program text stays UTF-8.
    EXPECT_EQ(Parse("<r>é</r>")->DocumentElement()->GetText(), "é");
}

// The result is the old child's index before anything moved. In the second case a replaces c: the
// result is 2, though a ends at index 1, because taking it from the front shifts b down. Replacing
// a node by itself must leave the list as it was.
TEST(XXmlDomTest, ReplaceChildPutsTheNewNodeInTheOldOnesPlace) {
    struct Case {
        const char* source;
        int newIndex; // the child that replaces; -1 for a new node
        int oldIndex;
        const char* children;
    } cases[] = {
        {"<r><a/><b/><c/></r>", -1, 1, "a,n,c"},
        {"<r><a/><b/><c/></r>", 0, 2, "b,a"},
        {"<r><a/><b/><c/></r>", 2, 0, "c,b"},
        {"<r><a/><b/><c/></r>", 1, 1, "a,b,c"},
    };
    for (const auto& c : cases) {
        auto doc = Parse(c.source);
        TXmlDElement* r = doc->DocumentElement();
        // The holder keeps the new element alive until the list has its own count; newChild is
        // only a raw pointer. Cases that move an existing child leave this element unused.
        TRef<TXmlDNode> made = MakeRef<TXmlDElement>("n");
        TXmlDNode* newChild = c.newIndex < 0 ? made.get() : r->ChildNodes->Item(c.newIndex);
        EXPECT_EQ(r->ReplaceChild(newChild, r->ChildNodes->Item(c.oldIndex)), c.oldIndex)
            << c.children;
        EXPECT_EQ(ChildNames(r), c.children);
    }
}

TEST(XXmlDomTest, SavingRefusesWhatGbkCannotHoldOutsideTextsAndValues) {
    // Texts and attribute values take a character reference, which reads back as the character.
    auto fine = Parse("<r a=\"😀\">😀</r>");
    EXPECT_EQ(fine->SaveToBytes(), std::string(SavedHeader) + "<r a=\"&#128512;\">&#128512;</r>");
    // Comments, CDATA sections, instructions and names have no character references: "&#128512;"
    // in them would read back as those very characters. So the save is refused, and the message
    // names the node, which for an attribute's name is the attribute and not its element.
    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        {"<r><!--😀--></r>",
         "XML: в узле \"#comment\" есть символ U+1F600, которого нет в кодировке GBK"},
        {"<r><![CDATA[😀]]></r>",
         "XML: в узле \"#cdata-section\" есть символ U+1F600, которого нет в кодировке GBK"},
        {"<r><?p 😀?></r>", "XML: в узле \"p\" есть символ U+1F600, которого нет в кодировке GBK"},
        {"<r😀/>", "XML: в узле \"r😀\" есть символ U+1F600, которого нет в кодировке GBK"},
        {"<r a😀=\"1\"/>", "XML: в узле \"a😀\" есть символ U+1F600, которого нет в кодировке GBK"},
    };
    TempFolder dir;
    auto path = (dir.path / "doc.xml").string();
    // A good file is put at the path first, so that each refused save has something it could
    // damage. All cases save to this same path.
    fine->Save(path);
    for (const auto& c : cases) {
        auto doc = Parse(c.source);
        EXPECT_EQ(FailureOf([&] { doc->Save(path); }), c.message) << c.source;
    }
    TXmlDDocument again;
    again.Load(path);
    EXPECT_EQ(again.DocumentElement()->GetText(), "😀") << "the refused saves left the file";
}

TEST(XXmlDomTest, NodesOutliveTheirDocumentWhileHeld) {
    // It is declared outside the block so that it outlives the document. Values are decoded inside
    // the document's copy of its text, so a held node needs that memory even after the document is
    // gone.
    TRef<TXmlDNode> kept;
    {
        auto doc = Parse("<r><a x=\"1\">t</a></r>");
        kept = TRef<TXmlDNode>(doc->DocumentElement()->FirstChild());
    }
    EXPECT_EQ(kept->GetXml(), "<a x=\"1\">t</a>");

    // A node moved into another document keeps the document it came from alive.
    TXmlDDocument target;
    {
        auto source = Parse("<r><b y=\"2\"/></r>");
        // The element has a parent in the source document; appending moves it out of there. Its
        // source is released at the end of the block, before the tree is written.
        target.AppendChild(source->DocumentElement());
    }
    EXPECT_EQ(target.GetXml(), "<r><b y=\"2\"/></r>");

    // A reload leaves a held node of the old content as it was.
    auto doc = Parse("<r>old</r>");
    // The hold has to be taken before the reload, which drops the document's own counts on its old
    // content.
    TRef<TXmlDNode> old(doc->DocumentElement());
    doc->LoadXML("<n/>");
    EXPECT_EQ(old->GetXml(), "<r>old</r>");
    EXPECT_EQ(doc->GetXml(), "<n/>");
}

// Values with references are decoded where they stand in the document's copy of its text, and
// the memory of documents released since is handed to later ones: a document still held keeps
// its values, large documents included.
TEST(XXmlDomTest, DecodedValuesStayWhileLaterDocumentsReuseMemory) {
    // Row 0 with the tag a has the value "&lt;0&amp;&#20013;", which decodes to <0&中, and the text
    // 中>0. The row number makes each value different, so a value taken from another row would
    // show.
    auto rows = [](int count, const std::string& tag) {
        std::string xml = "<r>";
        for (int i = 0; i < count; ++i)
            xml += "<" + tag + " v=\"&lt;" + std::to_string(i) + "&amp;&#20013;\">&#x4E2D;&gt;" +
                   std::to_string(i) + "</" + tag + ">";
        return xml + "</r>";
    };
    auto held = Parse(rows(30000, "a"));
    // Each of these documents is released at the end of its statement, so the next one can get its
    // memory. The longer tag and the changing row count put other bytes at the same places, which
    // would show up in the held values if they shared that memory.
    for (int round = 0; round < 3; ++round)
        Parse(rows(30000 + round, "bcdefghijk"));
    TXmlDNode* last = held->DocumentElement()->LastChild();
    EXPECT_EQ(static_cast<TXmlDElement*>(last)->GetAttributeValue("v"), "<29999&中");
    EXPECT_EQ(last->GetText(), "中>29999");
    EXPECT_EQ(held->DocumentElement()->ChildNodes->Count(), 30000);
    EXPECT_EQ(
        static_cast<TXmlDElement*>(held->DocumentElement()->FirstChild())->GetAttributeValue("v"),
        "<0&中");
}

// Documents shaped unlike our own (data/xml/peer_inputs.py) load as xmllint reads them, and
// what we save of them xmllint reads as the same tree; a save refused for a name GBK cannot
// hold names the node.
TEST(XXmlDomTest, DocumentsPeersWriteLoadAndSaveAsXmllintReadsThem) {
    ForEachPeerDocument([](const std::string& path, const std::string& copy) {
        // ASSERT returns from the lambda only, so it ends the check of this one document.
        ASSERT_TRUE(XmllintAccepts(path));
        TXmlDDocument doc;
        if (const std::string failure = FailureOf([&] { doc.Load(path); });
            failure != "(no failure)") {
            ADD_FAILURE() << failure;
            return;
        }
        const std::string ours = TreeOf(doc), theirs = TreeOfFileByXmllint(path);
        // Comparing with EXPECT_TRUE keeps a failure short: it prints the first 300 bytes of each
        // tree instead of two whole trees.
        EXPECT_TRUE(ours == theirs)
            << "ours:   " << ours.substr(0, 300) << "\nxmllint: " << theirs.substr(0, 300);
        if (const std::string failure = FailureOf([&] { doc.Save(copy); });
            failure != "(no failure)") {
            // A refused save is accepted only when its message speaks of GBK; another reason fails
            // the test.
            EXPECT_NE(failure.find("GBK"), std::string::npos) << failure;
            return;
        }
        EXPECT_TRUE(XmllintAccepts(copy));
        // The saved copy is compared with what xmllint read from the original, not with our own
        // tree, so loading and saving are both measured against the outside parser.
        EXPECT_TRUE(TreeOfFileByXmllint(copy) == theirs) << test::ReadFile(copy);
    });
}

TEST(XXmlDomTest, Utf16DocumentsAreDecodedByTheirMarkOrFirstCharacters) {
    using namespace std::string_literals;
    // The literals need the s suffix: they are full of zero bytes, and a plain C string would end
    // at the first one. In the first case 2D 4E is U+4E2D and 3D D8 00 DE is the surrogate pair of
    // U+1F600, low byte first.
    struct Case {
        // The cases without a mark are told by the zero byte before or after the "<" and "?" they
        // start with; their declarations name no character set.
        std::string bytes, result;
    } cases[] = {
        {"\xFF\xFE<\0r\0>\0-N=\xD8\0\xDE<\0/\0r\0>\0"s, "中😀"},
        {"\xFE\xFF\0<\0r\0>N-\xD8=\xDE\0\0<\0/\0r\0>"s, "中😀"},
        {"<\0?\0x\0m\0l\0?\0>\0<\0r\0>\0-N<\0/\0r\0>\0"s, "中"},
        {"\0<\0?\0x\0m\0l\0?\0>\0<\0r\0>N-\0<\0/\0r\0>"s, "中"},
        // An odd byte at the end is no UTF-16.
        {"\xFF\xFE<\0r\0/\0>\0\0"s, "XML: текст не соответствует кодировке \"UTF-16LE\""},
    };
    for (const auto& c : cases) {
        std::istringstream stream(c.bytes);
        TXmlDDocument doc;
        EXPECT_EQ(TextOrFailure(doc, [&] { doc.Load(stream); }), c.result) << test::Hex(c.bytes);
    }
}

TEST(XXmlDomTest, DocumentTypesHoldMarkupCharactersInLiteralsCommentsAndInstructions) {
    // An opened literal, comment or instruction hides each ">" until its own end. When that end is
    // missing, the search runs to the end of the text, past the root element, and gives this
    // message. An open bracket does the same: in the last case the ">" closes only the inner
    // declaration.
    const std::string unclosed = "Ошибка в XML-документе: ожидается \">\" для типа документа";
    struct Case {
        std::string text, result;
    } cases[] = {
        {"<!DOCTYPE r [<!ENTITY e \"v>w\">]><r>t</r>", "t"},
        {"<!DOCTYPE r [<!ENTITY e 'v<w'>]><r>t</r>", "t"},
        {"<!DOCTYPE r SYSTEM \"a>b.dtd\"><r>t</r>", "t"},
        {"<!DOCTYPE r [<!-- > < -->]><r>t</r>", "t"},
        {"<!DOCTYPE r [<?pi > <?>]><r>t</r>", "t"},
        {"<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r a CDATA \"x\">]><r>t</r>", "t"},
        {"<!DOCTYPE r [<!ENTITY e \"v>]><r>t</r>", unclosed},
        {"<!DOCTYPE r [<!-- >]><r>t</r>", unclosed},
        {"<!DOCTYPE r [<? >]><r>t</r>", unclosed},
        {"<!DOCTYPE r [<!ELEMENT r ANY>", unclosed},
    };
    for (const auto& c : cases) {
        TXmlDDocument doc;
        EXPECT_EQ(TextOrFailure(doc, [&] { doc.LoadXML(c.text); }), c.result) << c.text;
    }
}
