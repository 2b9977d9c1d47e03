// Sheet pages made from a template sheet: captions, their own row blocks, XML lines, sheet
// control and control rows, references re-pointed without touching texts; and the mapping of
// inputs to their addresses on a scratch copy.
#include "TemplateFixture.h"

#include "platform/rtl/Encoding.h"

using namespace vexa;
using namespace vexa::testing;
using samples::MakeTemplateC;

namespace {

class SheetPages : public ::testing::Test, public TemplateFiles {
protected:
    TRect Rect(TVexaTemplate& t, const std::string& name) {
        int sheet = -1;
        TRect rect;
        t.GetDefinitionRect(name, sheet, rect);
        return rect;
    }
};

} // namespace

TEST_F(SheetPages, CaptionsTakeTheSmallestFreeNumber) {
    struct Case {
        std::vector<std::string> present;
        std::string caption;
    } cases[] = {{{}, "A-1"}, {{"A-1", "a-2"}, "A-3"}, {{"A-1", "A-3"}, "A-2"}};
    for (const Case& c : cases) {
        TVexaTemplate& t = Open(MakeTemplateC(), [&](sheet::TWorkbook& b) {
            for (const std::string& caption : c.present)
                b.AddSheet(caption);
        });
        const int page = t.AddSheetPage(1);
        EXPECT_EQ(page, t.Book().SheetCount() - 1);
        EXPECT_EQ(t.Book().GetSheet(page).Caption(), c.caption);
    }
}

TEST_F(SheetPages, APageGetsItsOwnBlocksLinesAndControls) {
    TVexaTemplate& t = Open(MakeTemplateC());
    const int page = t.AddSheetPage(1);
    ASSERT_EQ(page, 6);
    EXPECT_TRUE(t.IsModified());
    const sheet::TSheet& added = t.Book().GetSheet(page);
    EXPECT_TRUE(added.Visible());
    EXPECT_EQ(t.Book().ActiveSheet(), page);
    // The template's row block, its XML definition and its XML line block, named _6.
    EXPECT_EQ(Rect(t, "DR_5_6"), (TRect{0, 5, 4, 5}));
    ASSERT_TRUE(t.DRXMLDefs().count("DR_5_6"));
    EXPECT_EQ(t.DRXMLDefs().at("DR_5_6")->XmlBlockName, "DRXML_5_6");
    const sheet::TSheet& ctl = t.Book().GetSheet(4);
    const int drxmlRow = t.DRXMLDefs().at("DR_5_6")->ControlRow;
    EXPECT_EQ(ctl.DisplayText(1, drxmlRow) + "|" + ctl.DisplayText(2, drxmlRow) + "|" +
                  ctl.DisplayText(5, drxmlRow),
              "DR_5_6|DRXML_5_6|B.E");
    // The XML part is copied below the template's, the lines after it move down.
    EXPECT_EQ(Rect(t, "XMLPART_A_6"), (TRect{0, 10, 1, 16}));
    EXPECT_EQ(Rect(t, "DRXML_5_6"), (TRect{0, 12, 1, 15}));
    EXPECT_EQ(Rect(t, "DRXML_9"), (TRect{0, 17, 1, 17}));
    EXPECT_TRUE(t.XmlRegions().count("DRXML_5_6"));
    // Check box, date and picker of the block's columns.
    t.UpdateDRInActiveSheet(page);
    EXPECT_TRUE(t.IsCheckboxCell(page, 2, 5));
    std::string format;
    EXPECT_TRUE(t.IsDateCell(page, 3, 5, format));
    EXPECT_TRUE(t.IsListCell(page, 4, 5));
    EXPECT_TRUE(t.Checkboxes().count("DR_5_6.C"));
    // The sheet control: caption, page, shown, nothing exported, no reload key.
    const TVTSheetControl& control = *t.SheetControls().back();
    EXPECT_EQ(control.SheetIndex, 6);
    EXPECT_TRUE(control.Visible);
    EXPECT_EQ(control.PrintScale, 80);
    EXPECT_EQ(control.TemplateSheetIndex, 1);
    EXPECT_TRUE(control.IsDynamicSheet());
    const int scRow = 14;
    EXPECT_EQ(ctl.DisplayText(0, scRow) + "|" + ctl.DisplayText(1, scRow) + "|" +
                  ctl.DisplayText(2, scRow) + "|" + ctl.DisplayText(9, scRow) + "|" +
                  ctl.DisplayText(12, scRow),
              "A-1|6|1||");
    // A later parse of the controls reads the same page.
    t.ParseSheetControls();
    EXPECT_EQ(t.SheetControls()[6]->Caption, "A-1");
    EXPECT_FALSE(t.SheetControls()[6]->Export);
}

TEST_F(SheetPages, ReferencesMoveToThePageTextsStayAsWritten) {
    TVexaTemplate& t = Open(MakeTemplateC());
    const int page = t.AddSheetPage(1);
    sheet::TSheet& added = t.Book().GetSheet(page);
    EXPECT_EQ(added.FormulaText(1, 2), "=A3*2");
    EXPECT_EQ(added.DisplayText(2, 2), "<AMOUNT>");
    EXPECT_EQ(added.FormulaText(3, 2), "='A-1'!A3+1");
    added.SetNumber(0, 2, 7);
    added.SetString(1, 5, "分支一");
    t.Book().Recalculate();
    EXPECT_EQ(added.DisplayText(3, 2), "8");
    EXPECT_EQ(t.Book().GetSheet(1).DisplayText(3, 2), "6"); // the template sheet is untouched
    const std::string xml = t.GetXMLString(-1);
    EXPECT_EQ(XmlLintProblems(Folder, t.GetXMLStream(-1)), "");
    EXPECT_NE(xml.find("<fzjgs sheet=\"A\">\r\n<amount>7</amount>\r\n<fzjg>\r\n<mc>分支一</mc>"),
              std::string::npos)
        << xml;
    // The page's block grows like any other, its lines in its own XML block.
    bool add = false, del = false;
    t.UpdateDRInActiveSheet(page);
    ASSERT_TRUE(t.IsDynamicRow(page, 1, 5, add, del));
    EXPECT_EQ(t.ActiveDR, "DR_5_6");
    ASSERT_TRUE(t.DRAddRow(page, 5));
    EXPECT_EQ(Rect(t, "DRXML_5_6").Bottom, 19);
    EXPECT_EQ(XmlLintProblems(Folder, t.GetXMLStream(-1)), "");
}

TEST_F(SheetPages, ATemplateSheetWithoutControlRowsStillGetsAPage) {
    TVexaTemplate& t = Open(MakeTemplateC(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "B10", "9");
        PutString(b, "控制", "I10", "");
    });
    const size_t controls = t.SheetControls().size();
    const int page = t.AddSheetPage(1);
    EXPECT_EQ(t.Book().GetSheet(page).Caption(), "A-1");
    EXPECT_EQ(t.SheetControls().size(), controls);
    EXPECT_EQ(Rect(t, "DRXML_9"), (TRect{0, 10, 1, 10}));
}

TEST_F(SheetPages, MappingWorksOnACopyOfTheForm) {
    TVexaTemplate& t = Open(MakeTemplateC(), [](sheet::TWorkbook& b) {
        b.GetSheet(1).SetString(1, 5, "*固定");
        b.GetSheet(1).SetString(4, 5, "—");
    });
    const std::string before = t.GetXMLString(-1);
    const std::string mapped = rtl::GbkToUtf8(t.MappingFormulaToTemp(100, 25));
    EXPECT_EQ(t.GetXMLString(-1), before);
    EXPECT_EQ(t.Book().GetSheet(0).DisplayText(1, 4), "1");
    EXPECT_NE(mapped.find("<hz>0!B5</hz>"), std::string::npos) << mapped;
    EXPECT_NE(mapped.find("<amount>1!A3</amount>"), std::string::npos);
    EXPECT_NE(mapped.find("<mc>0.00</mc>"), std::string::npos);
    EXPECT_NE(mapped.find("<lx>0.00</lx>"), std::string::npos);
}

TEST_F(SheetPages, RowsInsertedMoveHintsAndRulesBelowThem) {
    TVexaTemplate& t = Open(samples::MakeTemplateA());
    ASSERT_NE(t.ValidateData(-1), nullptr);
    const size_t rules = t.CellValidationRules().size();
    t.UpdateCellData(0, 5, 3);
    // The hint of E7 moves to E10; the hint of B3:D4 lies above and stays.
    std::string title;
    EXPECT_EQ(t.GetCellHint(0, 4, 9, title), "营业收入按会计制度规定填写。");
    EXPECT_EQ(t.GetCellHint(0, 4, 6, title), "");
    EXPECT_EQ(t.GetCellHint(0, 1, 2, title), "纳税人信息由系统带出。");
    for (const auto& rule : t.CellValidationRules())
        EXPECT_GT(rule->Row, 8);
    EXPECT_EQ(t.CellValidationRules().size(), rules);
    // The control rows say the same, a rule still one cell, so that they parse again.
    const sheet::TSheet& ctl = t.Book().GetSheet(2);
    EXPECT_EQ(ctl.DisplayText(2, 39) + "|" + ctl.DisplayText(2, 40), "E10:E10|B3:D4");
    EXPECT_EQ(ctl.DisplayText(2, 52) + "|" + ctl.DisplayText(2, 53) + "|" + ctl.DisplayText(2, 54),
              "E16|E17|B28");
    EXPECT_NO_THROW(t.UpdateRegion("CR_VALIDATION_RULE"));
    EXPECT_NO_THROW(t.UpdateRegion("CR_CELL_HINT"));
}
