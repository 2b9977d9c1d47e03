// Growing and shrinking row blocks: rows copied from the model row, their XML lines, the
// records that let added rows be deleted after a save, the blocks below moving with them, and
// the rows that external data adds.
#include "TemplateFixture.h"

using namespace vexa;
using namespace vexa::testing;
using samples::MakeTemplateB;

namespace {

class DynamicRows : public ::testing::Test, public TemplateFiles {
protected:
    // Makes the block holding the cell active, as the editor's context menu does.
    bool Activate(TVexaTemplate& t, int sheet, int col, int row) {
        t.UpdateDRInActiveSheet(sheet);
        return t.IsDynamicRow(sheet, col, row);
    }
    TRect Rect(TVexaTemplate& t, const std::string& name) {
        int sheet = -1;
        TRect rect;
        t.GetDefinitionRect(name, sheet, rect);
        return rect;
    }
    // The declaration XML checked by xmllint and for #REF!.
    std::string CheckedXml(TVexaTemplate& t) {
        const std::string gbk = t.GetXMLStream(-1);
        EXPECT_EQ(XmlLintProblems(Folder, gbk), "");
        const std::string xml = t.GetXMLString(-1);
        EXPECT_EQ(xml.find("#REF!"), std::string::npos) << xml;
        return xml;
    }
};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(DynamicRows, AddedRowsKeepTheirXmlAcrossASaveAndGoWithIt) {
    TVexaTemplate& t = Open(MakeTemplateB());
    ASSERT_TRUE(Activate(t, 0, 1, 5));
    ASSERT_TRUE(t.DRAddRow(0, 5));
    ASSERT_TRUE(t.DRAddRow(0, 5));
    EXPECT_TRUE(t.IsModified());
    EXPECT_EQ(Rect(t, "DR_1"), (TRect{0, 5, 7, 7}));
    EXPECT_EQ(Rect(t, "DR_2"), (TRect{0, 11, 5, 12})); // the block below moved down
    EXPECT_EQ(Rect(t, "DRXML_1"), (TRect{0, 4, 1, 21}));
    EXPECT_EQ(Rect(t, "DRXML_2"), (TRect{0, 24, 1, 29}));
    const sheet::TSheet& parties = t.Book().GetSheet(0);
    // Each new row is a copy of the hidden model row, which stays hidden below the block.
    EXPECT_EQ(parties.FormulaText(0, 7), "=LEN(B8)");
    EXPECT_FALSE(parties.Locked(1, 7));
    EXPECT_EQ(parties.FormatIndex(5, 7), 4);
    EXPECT_FALSE(parties.RowHidden(7));
    EXPECT_TRUE(parties.RowHidden(8));
    ASSERT_EQ(t.DRXMLDynaRows().size(), 2u);
    EXPECT_EQ(t.DRXMLDynaRows().at("DR_1.2")->FirstRow, 16);
    EXPECT_EQ(t.DRXMLDynaRows().at("DR_1.2")->LastRow, 21);

    t.Book().GetSheet(0).SetString(1, 7, "第三方");
    t.Book().Recalculate();
    std::string xml = CheckedXml(t);
    EXPECT_NE(xml.find("<glf sheet=\"关联方\" row=\"8\">\r\n<mc>第三方</mc>"), std::string::npos);
    const std::string vfd = Folder.File("rows.vfd");
    t.SaveWorkbook(vfd);

    TVexaTemplate& back = Open(vfd);
    EXPECT_FALSE(back.IsModified());
    ASSERT_EQ(back.DRXMLDynaRows().size(), 2u);
    bool add = false, del = false;
    back.UpdateDRInActiveSheet(0);
    ASSERT_TRUE(back.IsDynamicRow(0, 1, 7, add, del));
    EXPECT_TRUE(del);
    // Only the last row may go; anything else is refused and changes nothing.
    const std::string before = back.GetXMLString(-1);
    EXPECT_FALSE(back.DRDeleteRow(0, 6));
    EXPECT_EQ(back.GetXMLString(-1), before);
    EXPECT_FALSE(back.IsModified());
    ASSERT_TRUE(back.DRDeleteRow(0, 7));
    EXPECT_EQ(Rect(back, "DR_1"), (TRect{0, 5, 7, 6}));
    EXPECT_EQ(back.DRXMLDynaRows().count("DR_1.2"), 0u);
    xml = CheckedXml(back);
    EXPECT_EQ(xml.find("第三方"), std::string::npos);
    EXPECT_EQ(Count(xml, "<glf "), 2u);
    EXPECT_EQ(Rect(back, "DRXML_1"), (TRect{0, 4, 1, 15}));
}

TEST_F(DynamicRows, RowsOfABlockWithoutRecordsTakeTheirLinesAlong) {
    TVexaTemplate& t = Open(MakeTemplateB());
    ASSERT_TRUE(Activate(t, 0, 1, 10));
    EXPECT_EQ(t.ActiveDR, "DR_2");
    const TRect upper = Rect(t, "DR_1");
    ASSERT_TRUE(t.DRAddRow(0, 10));
    EXPECT_EQ(Rect(t, "DR_1"), upper);      // a block above does not move
    EXPECT_TRUE(t.DRXMLDynaRows().empty()); // no records for this kind of block
    EXPECT_EQ(Count(CheckedXml(t), "<sm>"), 3u);
    ASSERT_TRUE(t.DRDeleteRow(0, 11));
    ASSERT_TRUE(t.DRDeleteRow(0, 10));
    EXPECT_FALSE(t.DRDeleteRow(0, 9)); // its only row stays
    const std::string xml = CheckedXml(t);
    EXPECT_EQ(Count(xml, "<sm>"), 1u);
    EXPECT_EQ(Rect(t, "DRXML_2"), (TRect{0, 12, 1, 14}));
}

TEST_F(DynamicRows, ElementsOfEveryKindAndCommandsWithoutBlock) {
    TVexaTemplate& t = Open(MakeTemplateB());
    t.ActiveDR = "DR_9";
    EXPECT_FALSE(t.DRAddRow(1, 4));
    EXPECT_FALSE(t.DRDeleteRow(1, 4));
    EXPECT_FALSE(t.DRAddAllRows(1, 2));
    EXPECT_FALSE(t.IsModified());
    ASSERT_TRUE(Activate(t, 1, 1, 4));
    t.Book().GetSheet(1).SetString(3, 4, "50");
    ASSERT_TRUE(t.DRAddRow(1, 4));
    t.Book().GetSheet(1).SetNumber(3, 5, 75);
    t.Book().Recalculate();
    // A fixed line, another sheet's text with the caption and row, and a value's tags.
    const std::string xml = CheckedXml(t);
    EXPECT_NE(xml.find("<jy>\r\n<jylx>01</jylx>\r\n<gljy sheet=\"交易明细\" row=\"6\"/>\r\n"
                       "<jyje>75</jyje>\r\n</jy>"),
              std::string::npos)
        << xml;
    // The row copied the block's last row (nothing hidden below it), value included.
    EXPECT_EQ(t.Book().GetSheet(1).FormulaText(0, 5), "=LEN(B6)");
}

TEST_F(DynamicRows, SavingMoreRecordsThanRowsInsertsControlRows) {
    TVexaTemplate& t = Open(MakeTemplateB());
    ASSERT_TRUE(Activate(t, 0, 1, 5));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(t.DRAddRow(0, 5));
    t.SaveWorkbook(Folder.File("grown.xls"));
    EXPECT_EQ(Rect(t, "CR_DRXML_DYNAROWS"), (TRect{0, 19, 14, 21}));
    EXPECT_EQ(Rect(t, "CR_ED_MAP").Top, 22); // the range below moved instead of being overwritten
    TVexaTemplate& back = Open(Folder.File("grown.xls"));
    EXPECT_EQ(back.DRXMLDynaRows().size(), 3u);
    ASSERT_EQ(back.ExtDataMaps().size(), 1u);
    EXPECT_EQ(back.ExtDataMaps()[0]->EDName, "GLF");
}

TEST_F(DynamicRows, ExternalDataFillsABlockRowsWithoutRecords) {
    TVexaTemplate& t = Open(MakeTemplateB());
    auto doc = MakeRef<TXmlDDocument>();
    doc->LoadXML("<GLF><head><nsrsbh>913</nsrsbh></head><body><glfs>"
                 "<glf><mc>一</mc><zjhm>1</zjhm></glf><glf><mc>二</mc><zjhm>2</zjhm></glf>"
                 "<glf><mc>=3</mc><zjhm>3</zjhm></glf></glfs></body></GLF>");
    ASSERT_TRUE(t.UpdateTemplateFromED("GLF", doc));
    EXPECT_EQ(Rect(t, "DR_1"), (TRect{0, 5, 7, 7}));
    const sheet::TSheet& parties = t.Book().GetSheet(0);
    EXPECT_EQ(parties.DisplayText(1, 5) + parties.DisplayText(1, 6) + parties.DisplayText(1, 7),
              "一二=3");
    EXPECT_EQ(t.GetBPValue("GLF.head.nsrsbh"), "913");
    EXPECT_TRUE(t.DRXMLDynaRows().empty());
    const std::string xml = CheckedXml(t);
    EXPECT_NE(xml.find("<mc>=3</mc>"), std::string::npos);
    // Rows that external data added keep no record: they cannot be deleted after a save.
    bool add = false, del = true;
    t.UpdateDRInActiveSheet(0);
    t.IsDynamicRow(0, 1, 7, add, del);
    EXPECT_FALSE(del);
}

TEST_F(DynamicRows, BulkLinesSideBySideForItemHeaders) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "D16", "<item>");
        PutString(b, "控制", "E16", "</item>");
    });
    auto doc = MakeRef<TXmlDDocument>();
    doc->LoadXML("<GLF><body><glfs><glf><mc>一</mc></glf><glf><mc>二</mc></glf>"
                 "<glf><mc>三</mc></glf></glfs></body></GLF>");
    t.UpdateTemplateFromED("GLF", doc);
    EXPECT_EQ(Rect(t, "DRXML_1"), (TRect{0, 4, 5, 11}));
    EXPECT_NE(t.GetXMLString(-1).find("<item><mc>二</mc><zjhm></zjhm><lx></lx><je></je></item>"),
              std::string::npos);
}
