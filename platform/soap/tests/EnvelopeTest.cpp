// SOAP envelopes: what a request looks like on the wire (checked with pugixml and xmllint),
// every kind of value written and read back, Axis-style multiRef replies, Faults, xsd:dateTime
// texts, and the refusal of requests XML cannot carry and of hostile replies.
#include "platform/soap/tests/SoapTestTypes.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/soap/Envelope.h"
#include "platform/soap/SoapErrors.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace vexa;
using namespace vexa::soaptest;

namespace {

// The second member is the operation's namespace, so the wire test looks for it on the "put"
// wrapper. Style keeps its default here, and with that default the elements carry xsi:type; the
// document-literal test builds its own interface to change it.
const soap::TInterfaceInfo TestInterface{"TestService", "urn:TestService"};

class Envelope : public ::testing::Test {
protected:
    // Runs before every TEST_F, so one process registers the same classes many times and the
    // registry has to accept the repeats. Without the names registered here, neither the writer
    // nor the reader could match a class to its xsi:type.
    void SetUp() override { RegisterTestTypes(); }
};

// Gives each property a value that a careless writer or reader would damage. The inner record sets
// only its text, so it also covers the empty cases: a null item, no date and a null next.
std::unique_ptr<TRecord> FullRecord() {
    auto record = std::make_unique<TRecord>();
    record->text = "纳税人 <A&B> \"q\"\ttab";
    // The field holds GBK bytes, while the envelope must show the same characters as UTF-8, so
    // this property is converted on the way out and again on the way in.
    record->ansi = rtl::Utf8ToGbk("北京某某公司");
    // The smallest 32-bit value, written as a subtraction because 2147483648 on its own does not
    // fit an int.
    record->number = -2147483647 - 1;
    // This is 2^53 + 1, the first whole number a double cannot hold; a path that went through
    // floating point would bring back ...992.
    record->big = 9007199254740993LL;
    record->flag = true;
    record->real = 0.1;
    record->when = soap::TXSDateTime(rtl::EncodeDate(2024, 3, 1) + rtl::EncodeTime(8, 30, 5, 250));
    record->bytes = {0, 1, 0xfe, 0xff, 'x'};
    // The empty second name must stay an element of the array: the wire test expects a length of 2
    // and the round trip compares both entries.
    record->names = {"甲", ""};
    record->item = std::make_unique<TItem>();
    record->item->name = "one";
    record->item->count = 1;
    // Stored through a pointer to the base class, so only the xsi:type on the wire can tell the
    // reader to create a TDerivedItem.
    auto derived = std::make_unique<TDerivedItem>();
    derived->name = "two";
    derived->big = 1LL << 40;
    record->items.push_back(std::move(derived));
    // A null entry keeps its place in the array; it goes out as an element with xsi:nil and comes
    // back as a null pointer.
    record->items.push_back(nullptr);
    // The property is declared as a plain TRemotable, so the declared type gives the reader no
    // help in choosing TItem.
    auto any = std::make_shared<TItem>();
    any->name = "any";
    record->any = any;
    record->next = std::make_unique<TRecord>();
    record->next->text = "inner";
    return record;
}

std::string RecordRequest(const TRecord& record) {
    const TRecord* pointer = &record;
    return soap::WriteRequest(TestInterface, "put", {soap::Arg("record", pointer)});
}

// The destination is passed as an address beside a separate type description, so both must name
// the same type, here std::unique_ptr<TRecord>. Exceptions of the reader pass straight through,
// which the refusal tests rely on.
std::unique_ptr<TRecord> ReadRecord(const std::string& xml) {
    std::unique_ptr<TRecord> record;
    soap::ReadResponse(xml, &soap::SoapTypeOf<std::unique_ptr<TRecord>>(), &record);
    return record;
}

// A reply envelope around Body content, with the prefixes Axis uses.
std::string Reply(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
           "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body>" +
           body + "</soapenv:Body></soapenv:Envelope>";
}

// The multiRef elements go into the Body beside the response wrapper, not inside it, so a href in
// the value has to be looked up outside the wrapper.
std::string Response(const std::string& value, const std::string& multiRefs = {}) {
    return Reply("<ns1:getResponse xmlns:ns1=\"urn:TestService\">" + value + "</ns1:getResponse>" +
                 multiRefs);
}

TEST_F(Envelope, ARequestCarriesItsTypesNamespacesAndArraysOnTheWire) {
    const std::string xml = RecordRequest(*FullRecord());
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml.c_str())) << xml;
    // pugixml does not resolve namespaces: a prefix is simply part of the element's name. The test
    // therefore fixes the exact prefixes the writer chooses, SOAP-ENV, NS1 and NS2.
    const pugi::xml_node envelope = document.child("SOAP-ENV:Envelope");
    EXPECT_STREQ(envelope.attribute("xmlns:SOAP-ENV").value(), soap::SoapEnvelopeNamespace);
    const pugi::xml_node operation = envelope.child("SOAP-ENV:Body").child("NS1:put");
    ASSERT_TRUE(operation) << xml;
    EXPECT_STREQ(operation.attribute("xmlns:NS1").value(), "urn:TestService");
    EXPECT_STREQ(operation.attribute("xmlns:NS2").value(), TestNamespace);
    const pugi::xml_node record = operation.child("record");
    EXPECT_STREQ(record.attribute("xsi:type").value(), "NS2:TRecord");

    struct TField {
        const char* name;
        const char* type;
        const char* text;
    };
    // The base64 text can be checked by hand: 00 01 fe gives "AAH+", and the remaining ff 78 gives
    // "/3g=". The five bytes thus cover both special characters of the alphabet and the padding.
    for (const TField& f :
         {TField{"text", "xsd:string", "纳税人 <A&B> \"q\"\ttab"},
          TField{"ansi", "xsd:string", "北京某某公司"}, TField{"number", "xsd:int", "-2147483648"},
          TField{"big", "xsd:long", "9007199254740993"}, TField{"flag", "xsd:boolean", "true"},
          TField{"real", "xsd:double", "0.1"}, TField{"bytes", "xsd:base64Binary", "AAH+/3g="}}) {
        SCOPED_TRACE(f.name);
        EXPECT_STREQ(record.child(f.name).attribute("xsi:type").value(), f.type);
        EXPECT_STREQ(record.child(f.name).text().get(), f.text);
    }
    // Properties go out in declaration order.
    std::string order;
    for (const pugi::xml_node child : record.children())
        order += std::string(child.name()) + " ";
    EXPECT_EQ(order, "text ansi number big flag real when bytes names item items any next ");

    EXPECT_STREQ(record.child("names").attribute("xsi:type").value(), "SOAP-ENC:Array");
    EXPECT_STREQ(record.child("names").attribute("SOAP-ENC:arrayType").value(), "xsd:string[2]");
    const pugi::xml_node items = record.child("items");
    // The array of TItem carries the name given to RegisterXSArray, whereas the string array
    // above, which has no registered name, falls back to SOAP-ENC:Array.
    EXPECT_STREQ(items.attribute("xsi:type").value(), "NS2:ArrayOf_tns1_TItem");
    EXPECT_STREQ(items.attribute("SOAP-ENC:arrayType").value(), "NS2:TItem[2]");
    // The array is declared as TItem[2], yet each element states its own class when that is a
    // derived one.
    EXPECT_STREQ(items.first_child().attribute("xsi:type").value(), "NS2:TDerivedItem");
    EXPECT_STREQ(items.last_child().attribute("xsi:nil").value(), "true");
    EXPECT_STREQ(record.child("next").child("item").attribute("xsi:nil").value(), "true");
    EXPECT_STREQ(record.child("next").child("when").attribute("xsi:nil").value(), "true");

    // The standard tool reads the bytes as the well-formed document they declare.
    const auto path = std::filesystem::temp_directory_path() /
                      ("vexa-envelope-" + std::to_string(::getpid()) + ".xml");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // xmllint opens the file. The process id in the name keeps parallel runs apart.
    std::ofstream(path, std::ios::binary) << xml;
    // Zero needs xmllint to be installed as well as to accept the file; a shell that cannot find
    // the tool returns a non-zero status and the test fails.
    EXPECT_EQ(std::system(("xmllint --noout " + path.string() + " 2>/dev/null").c_str()), 0);
    std::filesystem::remove(path);
}

TEST_F(Envelope, EveryKindOfValueComesBackAsItWasWritten) {
    // A request has the shape of a reply: a wrapper element around the value.
    const std::unique_ptr<TRecord> written = FullRecord();
    const std::unique_ptr<TRecord> read = ReadRecord(RecordRequest(*written));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text, written->text);
    EXPECT_EQ(read->ansi, written->ansi);
    EXPECT_EQ(read->number, written->number);
    EXPECT_EQ(read->big, written->big);
    EXPECT_EQ(read->flag, written->flag);
    // Compared exactly, not with a tolerance: the decimal text must read back as the very same
    // double.
    EXPECT_EQ(read->real, written->real);
    ASSERT_TRUE(read->when.has_value());
    // The unit is days, so 1e-9 is about 0.09 milliseconds; losing the 250 milliseconds of the
    // written time would fail here.
    EXPECT_NEAR(read->when->AsDateTime(), written->when->AsDateTime(), 1e-9);
    EXPECT_EQ(read->bytes, written->bytes);
    EXPECT_EQ(read->names, written->names);
    ASSERT_NE(read->item, nullptr);
    EXPECT_EQ(read->item->name, "one");
    EXPECT_EQ(read->item->count, 1);
    ASSERT_EQ(read->items.size(), 2u);
    const auto* derived = dynamic_cast<const TDerivedItem*>(read->items[0].get());
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->big, 1LL << 40);
    EXPECT_EQ(read->items[1], nullptr);
    const auto* any = dynamic_cast<const TItem*>(read->any.get());
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->name, "any");
    ASSERT_NE(read->next, nullptr);
    EXPECT_EQ(read->next->text, "inner");
    EXPECT_EQ(read->next->next, nullptr);
    EXPECT_FALSE(read->next->when.has_value());
}

TEST_F(Envelope, ADocumentLiteralRequestIsTheWrapperWithUntypedPartsInTheDefaultNamespace) {
    soap::TInterfaceInfo document{"DocService", "http://doc.example/ns"};
    document.Style = soap::TSoapStyle::Document;
    // The argument is itself markup. It must travel as escaped text and not become child elements
    // of in0.
    const std::string text = "<bczl>甲&乙</bczl>";
    const std::unique_ptr<TRecord> full = FullRecord();
    const TRecord* record = full.get();
    const std::string xml = soap::WriteRequest(
        document, "saveBczl", {soap::Arg("in0", text), soap::Arg("record", record)});
    // The record holds a derived item, arrays and nulls, so these searches over the whole envelope
    // cover the places where the other style writes type attributes.
    EXPECT_EQ(xml.find("xsi:type"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("encodingStyle"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("arrayType"), std::string::npos) << xml;
    // The wrapper declares the default namespace, so in0 and record belong to it without a prefix
    // of their own.
    EXPECT_NE(xml.find("<SOAP-ENV:Body><saveBczl xmlns=\"http://doc.example/ns\"><in0>"
                       "&lt;bczl&gt;甲&amp;乙&lt;/bczl&gt;</in0><record><text>"),
              std::string::npos)
        << xml;
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(xml.c_str()));
    EXPECT_STREQ(parsed.select_node("//in0").node().child_value(), text.c_str());
    // The reply's wrapper holds the result, whatever its name ("out").
    std::string result;
    // No name is passed to ReadResponse, so it must find the result by its place inside the
    // wrapper.
    soap::ReadResponse(Reply("<ns1:saveBczlResponse xmlns:ns1=\"http://doc.example/ns\"><ns1:out>"
                             "&lt;replyCode&gt;0&lt;/replyCode&gt;</ns1:out>"
                             "</ns1:saveBczlResponse>"),
                       &soap::SoapTypeOf<std::string>(), &result);
    EXPECT_EQ(result, "<replyCode>0</replyCode>");
}

TEST_F(Envelope, TextThatXmlCannotCarryAndUnregisteredClassesAreRefused) {
    // Describes itself like any other class but is never given to the registry, so it has no name
    // to be written under.
    struct TUnregistered : soap::TRemotable {
        const soap::TRemotableClass& RemotableClass() const override {
            static const soap::TRemotableClass cls =
                soap::TDescribeClass<TUnregistered>("TUnregistered").Build();
            return cls;
        }
    };
    TRecord control;
    // The literal is split because a hex escape takes as many digits as follow: "\x01b" would be
    // the single character 0x1b. XML 1.0 has no way to carry 0x01, not even as a character
    // reference.
    control.text = std::string("a\x01") + "b";
    TRecord broken;
    // The bytes 0xff and 0xfe never occur in valid UTF-8.
    broken.text = "\xff\xfe";
    TUnregistered unregistered;
    TRecord holder;
    holder.any = std::make_shared<TUnregistered>();
    for (const TRecord* record : {&control, &broken, &holder})
        EXPECT_THROW(RecordRequest(*record), soap::ESOAPDomConvertError);
    // The holder above hides the unregistered class in a property; here it is the argument itself,
    // reached through a base pointer, so both routes must refuse it.
    const soap::TRemotable* pointer = &unregistered;
    EXPECT_THROW(soap::WriteRequest(TestInterface, "put", {soap::Arg("x", pointer)}),
                 soap::ESOAPDomConvertError);
}

TEST_F(Envelope, AxisMultiRefRepliesAreFollowedAndUnknownElementsPassedOver) {
    // The return value is only a href, and the record's real content sits in id0. The types use
    // two prefixes, ns2 and ns3, for one namespace, so they must be matched by namespace and not
    // by prefix. The element id1 is referred to twice, once by item and once by items.
    const std::string xml = Response(
        "<getReturn href=\"#id0\"/>",
        "<multiRef id=\"id0\" soapenc:root=\"0\" xsi:type=\"ns2:TRecord\" "
        "xmlns:ns2=\"urn:SoapTest\">"
        "<text xsi:type=\"xsd:string\">a&amp;b</text><unknown>x</unknown>"
        "<number xsi:type=\"xsd:int\"> 42 </number><flag xsi:type=\"xsd:boolean\">1</flag>"
        "<item href=\"#id1\"/>"
        "<items xsi:type=\"soapenc:Array\" soapenc:arrayType=\"ns2:TItem[999999999]\">"
        "<item href=\"#id1\"/><item href=\"#id2\"/></items>"
        "<names soapenc:arrayType=\"xsd:string[1]\"><item><![CDATA[c<d]]></item></names>"
        "</multiRef>"
        "<multiRef id=\"id1\" soapenc:root=\"0\" xsi:type=\"ns2:TItem\" xmlns:ns2=\"urn:SoapTest\">"
        "<name>shared</name></multiRef>"
        "<multiRef id=\"id2\" soapenc:root=\"0\" xsi:type=\"ns3:TDerivedItem\" "
        "xmlns:ns3=\"urn:SoapTest\"><name>d</name><big>7</big></multiRef>");
    const std::unique_ptr<TRecord> record = ReadRecord(xml);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text, "a&b");
    // The blanks around 42 in the reply are dropped before the number is read.
    EXPECT_EQ(record->number, 42);
    EXPECT_TRUE(record->flag);
    ASSERT_NE(record->item, nullptr);
    EXPECT_EQ(record->item->name, "shared");
    ASSERT_EQ(record->items.size(), 2u); // the declared length is not believed
    // Both item and items own their objects through unique_ptr, so the shared id1 has to be read
    // into two separate objects.
    EXPECT_EQ(record->items[0]->name, "shared");
    ASSERT_NE(dynamic_cast<TDerivedItem*>(record->items[1].get()), nullptr);
    // This cast relies on the ASSERT above, which ends the test if the element is of another
    // class.
    EXPECT_EQ(static_cast<TDerivedItem&>(*record->items[1]).big, 7);
    EXPECT_EQ(record->names, std::vector<std::string>{"c<d"});
}

TEST_F(Envelope, AFaultRaisesWithItsFields) {
    const std::string xml = Reply("<soapenv:Fault><faultcode>soapenv:Server</faultcode>"
                                  "<faultstring>登录失败</faultstring><faultactor>svc</faultactor>"
                                  "<detail>trace</detail></soapenv:Fault>");
    // The reader turns a Fault into an exception whose message is the faultstring. The faultcode
    // keeps its prefix exactly as it was sent.
    try {
        ReadRecord(xml);
        FAIL() << "no exception";
    } catch (const soap::ERemotableException& e) {
        EXPECT_STREQ(e.what(), "登录失败");
        EXPECT_EQ(e.FaultCode, "soapenv:Server");
        EXPECT_EQ(e.FaultActor, "svc");
        EXPECT_EQ(e.FaultDetail, "trace");
    }
}

TEST_F(Envelope, HostileRepliesAreRefused) {
    std::string deep = "<getReturn>";
    for (int i = 0; i < 70; ++i)
        deep += "<next>";
    for (int i = 0; i < 70; ++i)
        deep += "</next>";
    deep += "</getReturn>";
    // Each level refers twice to the next: read naively, 2^30 records.
    std::string fanOut;
    for (int i = 0; i < 30; ++i)
        fanOut += "<multiRef id=\"r" + std::to_string(i) + "\"><next href=\"#r" +
                  std::to_string(i + 1) + "\"/><next href=\"#r" + std::to_string(i + 1) +
                  "\"/></multiRef>";
    // The last element refers to nothing, so the chain has no cycle, and with 31 elements it is
    // far shorter than the 70 levels above. The refusal must therefore come from counting repeated
    // reads.
    fanOut += "<multiRef id=\"r30\"><text>end</text></multiRef>";
    struct TCase {
        const char* name;
        std::string xml;
        const char* reason;
    };
    // The reason must appear in the exception's message, so a reply refused for some other cause
    // still fails its case. The two loops differ: one runs through a property of a record, the
    // other through elements that are nothing but references. The overflowing number is one above
    // the largest 32-bit value.
    const TCase cases[] = {
        {"not XML", "<a><b></a>", "not well-formed"},
        {"not an envelope", "<Envelope2><Body/></Envelope2>", "not a SOAP envelope"},
        {"no return value", Reply("<ns1:getResponse xmlns:ns1=\"u\"/>"), "no return value"},
        {"missing reference", Response("<r href=\"#none\"/>"), "does not hold"},
        {"outside reference", Response("<r href=\"http://example.invalid/x\"/>"), "outside"},
        {"self reference",
         Response("<r href=\"#a\"/>", "<multiRef id=\"a\"><next href=\"#a\"/></multiRef>"),
         "cycle"},
        {"reference loop",
         Response("<r href=\"#a\"/>", "<x id=\"a\" href=\"#b\"/><x id=\"b\" href=\"#a\"/>"),
         "cycle"},
        {"deep nesting", Response(deep), "deep"},
        {"fan-out", Response("<r href=\"#r0\"/>", fanOut), "repeat"},
        {"bad int", Response("<r><number>12x</number></r>"), "xsd:int"},
        {"int overflow", Response("<r><number>2147483648</number></r>"), "xsd:int"},
        {"bad boolean", Response("<r><flag>yes</flag></r>"), "xsd:boolean"},
        {"bad base64", Response("<r><bytes>!!!</bytes></r>"), "Base64"},
        {"bad date", Response("<r><when>2024-13-01T00:00:00</when></r>"), "xsd:dateTime"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadRecord(c.xml);
            // ADD_FAILURE does not leave the test, so the remaining cases still run after a reply
            // is wrongly accepted.
            ADD_FAILURE() << "accepted";
        } catch (const soap::ESOAPDomConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// In POSIX notation the offset counts westwards, so "CST-8" means eight hours ahead of UTC, with
// no daylight saving. The expected values below hold only in that zone, which is why it is set
// first and removed at the end.
TEST(XSDateTime, TextsReadIntoLocalTimeAndWrittenWithTheirOffset) {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    const rtl::TDateTime local = rtl::EncodeDate(2024, 3, 1) + rtl::EncodeTime(8, 0, 0, 0);
    struct TCase {
        const char* text;
        bool valid;
        rtl::TDateTime expected;
    };
    // A text without an offset is taken as local time; one with an offset is moved to it. For
    // example, 19:00 at -05:00 on 29 February is 00:00 UTC on 1 March, which is 08:00 local. Hour
    // 24 means midnight of the following day.
    const TCase cases[] = {
        {"2024-03-01T08:00:00", true, local},
        {"2024-03-01T08:00:00+08:00", true, local},
        {"2024-03-01T00:00:00Z", true, local},
        {"2024-02-29T19:00:00.000-05:00", true, local},
        {" 2024-03-01T00:00:00.0001Z\n", true, local},
        {"2024-02-29T24:00:00", true, rtl::EncodeDate(2024, 3, 1)},
        {"2024-03-01", true, rtl::EncodeDate(2024, 3, 1)},
        {"2024-03-01T08:00:00.250", true, local + rtl::EncodeTime(0, 0, 0, 250)},
        // Any year the calendar holds, not only those a count of nanoseconds reaches.
        {"0001-01-01T00:00:00Z", true, rtl::EncodeDate(1, 1, 1) + rtl::EncodeTime(8, 0, 0, 0)},
        {"1600-02-29T16:00:00-08:00", true,
         rtl::EncodeDate(1600, 3, 1) + rtl::EncodeTime(8, 0, 0, 0)},
        {"2300-01-01T00:00:00Z", true, rtl::EncodeDate(2300, 1, 1) + rtl::EncodeTime(8, 0, 0, 0)},
        {"9999-12-31", true, rtl::EncodeDate(9999, 12, 31)},
        {"9999-12-31T15:59:59.999Z", true,
         rtl::EncodeDate(9999, 12, 31) + rtl::EncodeTime(23, 59, 59, 999)},
        {"9999-12-31T16:00:00Z", false, 0}, // the local date would be in the year 10000
        {"2023-02-29T00:00:00", false, 0},
        {"2024-03-01T08:00", false, 0},
        {"2024-03-01T08:00:00+8", false, 0},
        {"2024-03-01T08:00:00.", false, 0},
        {"2024-03-01T08:00:00Zjunk", false, 0},
        {"", false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        soap::TXSDateTime value;
        // An ASSERT, because after a refused text there is no value worth comparing.
        ASSERT_EQ(value.XSToNative(c.text), c.valid);
        // The tolerance of 1e-8 days is about 0.9 milliseconds, so the case with a fraction of
        // 0.0001 seconds passes whether that fraction is kept or dropped.
        if (c.valid) {
            EXPECT_NEAR(value.AsDateTime(), c.expected, 1e-8);
        }
    }
    // Writing gives the local time with three digits of milliseconds, so 5 becomes .005, followed
    // by the offset of the zone set above.
    EXPECT_EQ(soap::TXSDateTime(local + rtl::EncodeTime(0, 0, 1, 5)).NativeToXS(),
              "2024-03-01T08:00:01.005+08:00");
    ::unsetenv("TZ");
    ::tzset();
}

} // namespace
