// Data packets: values of every kind through the XML text and back, NULL as an absent
// attribute, packets in GBK and UTF-8 and of other writers' field types, xmllint as the peer
// that reads ours, and the refusals of bad packets.
#include "workspace/tests/WorkspaceTestTools.h"
#include "workspace/unitDataPacket.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

#include <gtest/gtest.h>

using namespace vexa;
using namespace vexa::worktest;
using dataset::TValue;

namespace {

TEST(DataPacket, ValuesSurviveTheRoundTrip) {
    TDataPacket packet;
    packet.Fields = {{"ID", "i4", 0},
                     {"Big", "i8", 0},
                     {"Amount", "r8", 0},
                     {"Name", "string.uni", 40},
                     {"Memo", "string.uni", 40}};
    // The values sit where a text form easily loses something: 1 << 40 needs more than 32 bits,
    // 0.1 has no exact binary form, and the empty string must come back as a string, not as NULL.
    // An XML reader turns raw line breaks and tabs in an attribute into blanks, so the text with
    // breaks survives only if the writer puts them as character references.
    packet.Rows = {
        {TValue{std::int64_t{1}}, TValue{std::int64_t{1} << 40}, TValue{0.1},
         TValue{std::string("甲 \"引号\" & <尖括号> '单'")}, TValue{}},
        {TValue{std::int64_t{-2}}, TValue{}, TValue{1e300},
         TValue{std::string("  leading and trailing  ")},
         TValue{std::string("line\nbreak\r\nand\ttab")}},
        {TValue{}, TValue{std::int64_t{0}}, TValue{-43466.125}, TValue{std::string("")}, TValue{}},
    };
    const std::string xml = DataPacketToXml(packet);
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u);
    EXPECT_NE(xml.find("<ROW ID=\"1\" Big=\"1099511627776\" Amount=\"0.1\" Name="),
              std::string::npos)
        << "NULL is an absent attribute";
    TDataPacket back = XmlToDataPacket(xml);
    ASSERT_EQ(back.Fields.size(), 5u);
    EXPECT_EQ(back.Rows, packet.Rows);

    TempFolder temp;
    SaveDataPacket(packet, temp / "p.xml");
    // xmllint --noout prints nothing for a well-formed file; with its error output joined in, an
    // empty text also rules out warnings.
    EXPECT_EQ(RunCommand("xmllint --noout " + Quoted(temp / "p.xml") + " 2>&1"),
              std::make_pair(0, std::string()));
    EXPECT_EQ(LoadDataPacket(temp / "p.xml").Rows, packet.Rows);
}

TEST(DataPacket, ReadsOtherWritersTypesAndGbk) {
    // The literal is UTF-8 and is converted as a whole, so the bytes match the declared GBK, field
    // names included.
    const std::string gbk = rtl::Utf8ToGbk(
        "<?xml version=\"1.0\" encoding=\"GBK\"?><DATAPACKET Version=\"2.0\">"
        "<METADATA><FIELDS><FIELD attrname=\"名称\" fieldtype=\"string\" WIDTH=\"20\"/>"
        "<FIELD attrname=\"When\" fieldtype=\"dateTime\"/>"
        "<FIELD attrname=\"Day\" fieldtype=\"date\"/>"
        "<FIELD attrname=\"Flag\" fieldtype=\"boolean\"/>"
        "<FIELD attrname=\"Small\" fieldtype=\"i2\"/>"
        "</FIELDS></METADATA><ROWDATA>"
        "<ROW 名称=\"税务局\" When=\"20180102T08:30:00000\" Day=\"20181231\" "
        "Flag=\"TRUE\" Small=\"-7\"/><ROW Flag=\"FALSE\"/></ROWDATA></DATAPACKET>");
    TDataPacket read = XmlToDataPacket(gbk);
    ASSERT_EQ(read.Rows.size(), 2u);
    EXPECT_EQ(read.Text(0, "名称"), "税务局");
    EXPECT_DOUBLE_EQ(std::get<double>(read.Value(0, "When")),
                     rtl::EncodeDate(2018, 1, 2) + rtl::EncodeTime(8, 30, 0, 0));
    EXPECT_DOUBLE_EQ(std::get<double>(read.Value(0, "Day")), rtl::EncodeDate(2018, 12, 31));
    // Booleans and i2 share the 64-bit integer kind of value: TRUE is 1 and FALSE 0.
    EXPECT_EQ(read.Value(0, "Flag"), TValue{std::int64_t{1}});
    EXPECT_EQ(read.Value(1, "Flag"), TValue{std::int64_t{0}});
    EXPECT_EQ(read.Value(0, "Small"), TValue{std::int64_t{-7}});
    // A declared field missing from the row and a name no field has both read as NULL, so the
    // value alone does not tell them apart.
    EXPECT_TRUE(dataset::IsNull(read.Value(1, "名称")));
    EXPECT_TRUE(dataset::IsNull(read.Value(0, "NoSuchField")));
}

TEST(DataPacket, BadPacketsAreRefused) {
    // One i4 field N is declared, so the cases built on this differ from a good packet only in the
    // row's value.
    const std::string head =
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"i4\"/>"
        "</FIELDS></METADATA><ROWDATA>";
    // A number must be used up to its last character ("12x"), the row of nines overflows 64 bits,
    // 20181345 has no such month or day, and "inf" is no finite number. The field without attrname
    // has no name to look its values up by.
    for (const std::string& bytes :
         {std::string("not xml"), std::string("<DATAPACKET/>"), std::string("<OTHER/>"),
          head + "<ROW N=\"12x\"/></ROWDATA></DATAPACKET>",
          head + "<ROW N=\"99999999999999999999\"/></ROWDATA></DATAPACKET>",
          std::string("<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA>"
                      "</DATAPACKET>"),
          std::string("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"D\" fieldtype=\"date\"/>"
                      "</FIELDS></METADATA><ROWDATA><ROW D=\"20181345\"/></ROWDATA></DATAPACKET>"),
          std::string("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"R\" fieldtype=\"r8\"/>"
                      "</FIELDS></METADATA><ROWDATA><ROW R=\"inf\"/></ROWDATA></DATAPACKET>")}) {
        SCOPED_TRACE(bytes);
        EXPECT_THROW(XmlToDataPacket(bytes), EDataPacketError);
    }
    try {
        // Rows are counted from one and the empty row counts too: the bad "x" stands in the third,
        // after a NULL and a 7.
        XmlToDataPacket(head + "<ROW/><ROW N=\"7\"/><ROW N=\"x\"/></ROWDATA></DATAPACKET>");
        ADD_FAILURE() << "a bad value is refused";
    } catch (const EDataPacketError& e) {
        EXPECT_NE(std::string(e.what()).find("第 3 行的 N"), std::string::npos) << e.what();
    }
    TDataPacket packet;
    packet.Fields = {{"T", "string.uni", 2}};
    // XML 1.0 has no way to write the control character 0x07, not even as a reference, and the
    // bytes FF FE below are not UTF-8.
    packet.Rows = {{TValue{std::string("bell\x07")}}};
    EXPECT_THROW(DataPacketToXml(packet), EDataPacketError);
    packet.Rows = {{TValue{std::string("\xff\xfe")}}};
    EXPECT_THROW(DataPacketToXml(packet), EDataPacketError);
}

// A packet can make the reader allocate no more than its size pays for: a value per row and
// field beyond one per byte, or more than 1,024 fields, is refused before the rows are read.
// Values are found in one pass over each row's attributes; the first of a repeated name counts.
TEST(DataPacket, SizeBoundsAndOnePassOverAttributes) {
    const auto packet = [](int fields, int rows, const std::string& row) {
        std::string xml = "<DATAPACKET><METADATA><FIELDS>";
        for (int i = 0; i < fields; ++i)
            xml += "<FIELD attrname=\"F" + std::to_string(i) + "\" fieldtype=\"i4\"/>";
        xml += "</FIELDS></METADATA><ROWDATA>";
        for (int i = 0; i < rows; ++i)
            xml += row;
        return xml + "</ROWDATA></DATAPACKET>";
    };
    EXPECT_THROW(XmlToDataPacket(packet(1025, 1, "<ROW/>")), EDataPacketError);
    // 300 fields are within the field limit, but 300 x 4000 asks for 1,200,000 values from about
    // 36 KB of text.
    EXPECT_THROW(XmlToDataPacket(packet(300, 4000, "<ROW/>")), EDataPacketError);

    // Each row names its 100 fields, so 200,000 values stand against more than 1.7 MB of text and
    // the packet is let in.
    std::string full = "<ROW";
    for (int i = 0; i < 100; ++i)
        full += " F" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    TDataPacket wide = XmlToDataPacket(packet(100, 2000, full + "/>"));
    ASSERT_EQ(wide.Rows.size(), 2000u);
    EXPECT_EQ(wide.Value(1999, "F99"), TValue{std::int64_t{99}});

    // Other belongs to no declared field and is passed over; F0 is declared but absent, so it is
    // NULL.
    TDataPacket repeated = XmlToDataPacket(packet(2, 1, "<ROW F1=\"1\" F1=\"2\" Other=\"x\"/>"));
    EXPECT_EQ(repeated.Value(0, "F1"), TValue{std::int64_t{1}});
    EXPECT_TRUE(dataset::IsNull(repeated.Value(0, "F0")));
}

} // namespace
