// Tests of the XML-bean writer and parser: the message format, round trips of beans and item
// trees, and what xmllint makes of the written bytes.
#include "core/service/unitVexaCommonXmlBeanParser.h"

#include "core/tests/XmlTestTools.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vexa;
using namespace vexa::xmltest;

namespace {

// Compares written XML with exact expected text, and reads XML back to compare the resulting item
// trees. Dump flattens a tree into one line, so keys, element names, name attributes, order and
// nesting are all covered by a single string comparison. Writing reports bad content by throwing
// EVexaXmlDomError, whereas parsing returns null and puts the reason into an optional error text.
// One test hands the written bytes to xmllint as an independent reader.
const std::string Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A comparable text of an item tree: kinds, keys, names and texts, recursively.
std::string Dump(const TItem& item) {
    // Each item is shown as element@nameAttribute{key:content;...}. Entries keep their stored
    // order, so a change of order makes the comparison fail.
    std::string out = item.NodeName + "@" + item.NameAttribute + "{";
    for (const auto& entry : item.Entries.Entries()) {
        out += entry.Key + ":";
        // The dynamic type decides the form: a sub item recurses, a single property prints as
        // p(...), and the members of a group print as g(...). An object of another type would
        // leave just its key.
        if (auto* sub = dynamic_cast<TItem*>(entry.Object.get()))
            out += Dump(*sub);
        else if (auto* prop = dynamic_cast<TItemProperty*>(entry.Object.get()))
            out += "p(" + prop->Name + "=" + prop->Text + "|" + prop->Value + "|" + prop->DataType +
                   ")";
        else if (auto* group = dynamic_cast<TStringList*>(entry.Object.get()))
            for (const auto& line : group->Entries()) {
                // The unchecked cast relies on groups holding nothing but TItemProperty objects.
                auto& grouped = static_cast<TItemProperty&>(*line.Object);
                out += "g(" + grouped.Name + "=" + grouped.Text + "|" + grouped.Value + "|" +
                       grouped.DataType + ")";
            }
        out += ";";
    }
    return out + "}";
}

} // namespace

TEST(VexaCommonXmlBeanParserTest, EmptyBeansAndHeadOrder) {
    // The true argument creates the service and user parts, so their fixed elements are written
    // even when empty. With false, the head is an empty element.
    TVexaCommonXmlBean withHead(true);
    EXPECT_EQ(TVexaXMLBeanParser::GenerateXMLFromBean(withHead),
              Declaration + "<root identity=\"\" version=\"1.0\"><head><service><handler/>"
                            "<handleTime/><action/><replyCode/><replyMsg/>"
                            "<synchronize>false</synchronize></service><user/></head><body/>"
                            "</root>");
    TVexaCommonXmlBean bare(false);
    EXPECT_EQ(TVexaXMLBeanParser::GenerateXMLFromBean(bare),
              Declaration + "<root identity=\"\" version=\"1.0\"><head/><body/></root>");

    TVexaCommonXmlBean filled(true);
    TUser& u = *filled.User;
    // The fields are set in the reverse of the expected order, which shows that the writer fixes
    // the order and not the assignment. The extra node cadn follows the fixed elements.
    u.UserType = "6";
    u.EncryptedPassword = "5";
    u.Password = "4";
    u.LoginType = "3";
    u.LoginName = "2";
    u.UserId = "1";
    u.SetNodeValue("cadn", "c");
    std::string xml = TVexaXMLBeanParser::GenerateXMLFromBean(filled);
    EXPECT_NE(xml.find("<user><userId>1</userId><loginName>2</loginName><loginType>3</loginType>"
                       "<password>4</password><encryptedPassword>5</encryptedPassword>"
                       "<userType>6</userType><cadn>c</cadn></user>"),
              std::string::npos)
        << xml;
}

TEST(VexaCommonXmlBeanParserTest, RequestAndResponseBodies) {
    TVexaCommonXmlBean bean(false);
    // Ordinary properties are wrapped in items, while simple properties stand directly in the
    // request. The simple ones come out sorted by name: b is added first, yet a is written first.
    bean.Request->AddProperty("e", "1");
    bean.Request->AddSimpleProperty("b", "2");
    bean.Request->AddSimpleProperty("a", "3");
    bean.Response->AddSimpleProperty("resultCode", "");
    EXPECT_EQ(TVexaXMLBeanParser::GenerateXMLFromBean(bean),
              Declaration + "<root identity=\"\" version=\"1.0\"><head/><body><request><items>"
                            "<e>1</e></items><a>3</a><b>2</b></request><response><resultCode/>"
                            "</response></body></root>");

    TVexaCommonXmlBean raw(false);
    raw.Request->RawXml = "<x>1</x>";
    // Raw XML takes the place of the whole request content, so this property does not appear in
    // the output.
    raw.Request->AddProperty("ignored", "1");
    EXPECT_EQ(TVexaXMLBeanParser::GenerateXMLFromBean(raw),
              Declaration + "<root identity=\"\" version=\"1.0\"><head/><body><request><x>1</x>"
                            "</request></body></root>");
    // The raw text is parsed before it is embedded, so an unclosed element raises instead of
    // spoiling the message.
    raw.Request->RawXml = "<x>";
    EXPECT_THROW(TVexaXMLBeanParser::GenerateXMLFromBean(raw), EVexaXmlDomError);

    TVexaCommonXmlBean bad(false);
    // The property name becomes an element name, and XML names cannot contain a blank.
    bad.Items->AddProperty("bad name", "v");
    EXPECT_THROW(TVexaXMLBeanParser::GenerateXMLFromBean(bad), EVexaXmlDomError);
}

TEST(VexaCommonXmlBeanParserTest, GroupsAndHiddenProperties) {
    TVexaCommonXmlBean bean(false);
    // The form with three arguments collects properties in a group. Both calls name the same
    // group, so one item element with two prop children is written.
    bean.Items->AddProperty("params", "mainVersionName", "v1");
    bean.Items->AddProperty("params", "currentVersion", "2");
    // Names that start with # are kept in the tree but not written.
    bean.Items->AddProperty("#hidden", "x");
    EXPECT_EQ(TVexaXMLBeanParser::GenerateXMLFromBean(bean),
              Declaration + "<root identity=\"\" version=\"1.0\"><head/><body>"
                            "<item name=\"params\"><prop name=\"mainVersionName\">v1</prop>"
                            "<prop name=\"currentVersion\">2</prop></item></body></root>");
}

TEST(VexaCommonXmlBeanParserTest, BeanRoundTrip) {
    TVexaCommonXmlBean bean(true);
    TService& s = *bean.Service;
    s.Handler = "账户服务";
    s.Action = "download";
    s.HandleTime = "2024-01-02";
    s.ReplyCode = "0";
    s.ReplyMsg = "a < b & \"c\"";
    s.Synchronize = true;
    bean.User->LoginName = "用户";
    bean.User->SetNodeValue("signedPassword", "sig");
    TItem* account = bean.Items->AddSubItem("account");
    account->NameAttribute = "A1";
    account->AddProperty("taxNo", "9133");
    // The text contains the five characters &amp; literally. It must be written as &amp;amp; and
    // come back unchanged, so escaping or unescaping twice would show here.
    account->AddProperty("name", "公司 &amp; 名");
    // An empty sub item without a name attribute is written as a bare element. It cannot be told
    // from an empty property when read, so it returns as a property in the dump below.
    account->AddSubItem("empty");

    TVexaXMLBeanParser writer;
    std::string xml = writer.GenerateXML(bean);
    std::string error;
    auto parsed = TVexaXMLBeanParser::ParseXMLToBean(xml, &error);
    ASSERT_NE(parsed, nullptr) << error;
    const TService& p = *parsed->Service;
    EXPECT_EQ(p.Handler, s.Handler);
    EXPECT_EQ(p.Action, s.Action);
    EXPECT_EQ(p.HandleTime, s.HandleTime);
    EXPECT_EQ(p.ReplyCode, s.ReplyCode);
    EXPECT_EQ(p.ReplyMsg, s.ReplyMsg);
    // The written flag comes back as the extra node value "true", and the field keeps its initial
    // false.
    EXPECT_FALSE(p.Synchronize);
    EXPECT_EQ(p.GetNodeValue("synchronize"), "true");
    EXPECT_EQ(parsed->User->LoginName, "用户");
    EXPECT_EQ(parsed->User->GetNodeValue("signedPassword"), "sig");
    // A sub item with a name attribute is keyed by that attribute, hence A1 and not account.
    // Without the attribute, the element name is the key.
    EXPECT_EQ(Dump(*parsed->Items), "body@{A1:account@A1{taxNo:p(taxNo=9133||);"
                                    "name:p(name=公司 &amp; 名||);empty:p(empty=||);};}");

    // Written again, the parsed items give the same text: extras replace, not repeat.
    TVexaCommonXmlBean again(false);
    // The parsed tree goes into a fresh bean without a head, so only the body is compared.
    again.Items = parsed->Items;
    std::string body = TVexaXMLBeanParser::GenerateXMLFromBean(again);
    EXPECT_NE(body.find("<account name=\"A1\"><taxNo>9133</taxNo><name>公司 &amp;amp; 名</name>"
                        "<empty/></account>"),
              std::string::npos)
        << body;
}

TEST(VexaCommonXmlBeanParserTest, WrittenBytesMatchTheirDeclarationForXmllint) {
    TVexaCommonXmlBean bean(true);
    bean.Service->Handler = "中文服务";
    bean.Items->AddProperty("grp", "名称", "值");
    TempFolder dir;
    std::string path = (dir.path / "bean.xml").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it. Binary mode keeps the bytes exactly as generated.
    std::ofstream(path, std::ios::binary) << TVexaXMLBeanParser::GenerateXMLFromBean(bean);
    EXPECT_TRUE(XmllintAccepts(path));
    EXPECT_NE(TreeOfFileByXmllint(path).find("handler[](\"中文服务\")"), std::string::npos);
}

TEST(VexaCommonXmlBeanParserTest, ReadingAReply) {
    // The leading blanks, the missing XML declaration and the line break at the end must not
    // disturb the parsing.
    const std::string reply =
        "  <root><head><createTime>1700000000123</createTime><service><replyCode>1</replyCode>"
        "<lastGetTime>t</lastGetTime></service></head><body><response><resultCode>0</resultCode>"
        "<items><item name=\"VexaUser\"><userName>u</userName></item></items></response></body>"
        "</root>\r\n";
    auto bean = TVexaXMLBeanParser::ParseXMLToBean(reply);
    ASSERT_NE(bean, nullptr);
    // The value needs 64 bits; a 32-bit field could not hold it.
    EXPECT_EQ(bean->CreateTime, 1700000000123);
    EXPECT_EQ(bean->Service->LastGetTime, "t");
    EXPECT_FALSE(bean->Service->IsSucceed());
    EXPECT_EQ(bean->Response->GetSimpleProperty("resultCode"), "0");
    EXPECT_EQ(bean->GetPropFromResponeItems("VexaUser", "userName")->Text, "u");
    // When the body has a response, Items refers to that same object and not to a copy, so a
    // change through one is seen through the other.
    EXPECT_EQ(bean->Items, bean->Response);

    // A createTime that is not a number becomes 0 without failing the parse. The element without
    // children or attributes becomes a property, while the attribute on the other one turns it
    // into a sub item.
    auto plain = TVexaXMLBeanParser::ParseXMLToBean(
        "<root><head><createTime>x</createTime></head><body><a/><b k=\"1\"/></body></root>");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->CreateTime, 0);
    EXPECT_EQ(Dump(*plain->Items), "body@{a:p(a=||);b:b@{};}");
}

TEST(VexaCommonXmlBeanParserTest, FailuresKeepTheirReason) {
    for (const std::string text : {"abc", "", "<root><a></root>"}) {
        std::string error;
        EXPECT_EQ(TVexaXMLBeanParser::ParseXMLToBean(text, &error), nullptr) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string deep;
    // The 3000 nested elements are well-formed, so the refusal comes from the depth limit of the
    // item tree and not from the XML syntax.
    for (int i = 0; i < 3000; ++i)
        deep += "<a x=\"1\">";
    for (int i = 0; i < 3000; ++i)
        deep += "</a>";
    std::string error;
    EXPECT_EQ(TVexaXMLBeanParser::ParseXmlToItem(deep, &error), nullptr);
    EXPECT_EQ(error, "The item tree is nested too deeply");
}

TEST(VexaCommonXmlBeanParserTest, ItemTreeRoundTrip) {
    TItem data("data");
    // The name attribute of the root item is left out of the output, unlike that of sub items, so
    // the parsed root has none.
    data.NameAttribute = "not written";
    TItem* account = data.AddSubItem("Account");
    account->AddProperty("ID", "5");
    std::string xml = TVexaXMLBeanParser::GenerateXmlFromItem(data);
    EXPECT_EQ(xml, "<data><Account><ID>5</ID></Account></data>");
    auto parsed = TVexaXMLBeanParser::ParseXmlToItem(xml);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(Dump(*parsed), "data@{Account:Account@{ID:p(ID=5||);};}");

    TItem groups("list");
    groups.AddProperty("g", "a", "1");
    // Entry 0 is the group list, and its first object is the property. The casts hold because the
    // three-argument AddProperty builds exactly this structure.
    auto& grouped = static_cast<TItemProperty&>(
        *static_cast<TStringList&>(*groups.Entries.Object(0)).Objects(0));
    grouped.Value = "v";
    grouped.DataType = "string";
    auto back = TVexaXMLBeanParser::ParseXmlToItem(TVexaXMLBeanParser::GenerateXmlFromItem(groups));
    ASSERT_NE(back, nullptr);
    // A group does not come back as a group: it returns as a sub item called item with key g, and
    // its prop elements become properties that keep value and data type.
    EXPECT_EQ(Dump(*back), "list@{g:item@g{a:p(a=1|v|string);};}");
    EXPECT_THROW(TVexaXMLBeanParser::GenerateXmlFromItem(TItem()), EVexaXmlDomError);
}
