// What a cell is for the editor: hints, code-table pickers, check boxes and their clicks,
// dates, links and row pickers, for fixed cells and for the columns of row blocks.
#include "TemplateFixture.h"

using namespace vexa;
using namespace vexa::testing;
using samples::MakeTemplateA;
using samples::MakeTemplateB;

namespace {

class CellTools : public ::testing::Test, public TemplateFiles {};

// Appends a row to a control range of the control sheet (the row below it must be free).
void AddControlRow(sheet::TWorkbook& b, const std::string& range,
                   const std::vector<std::string>& cells) {
    const int index = b.FindDefinedName(range);
    sheet::TRect r = b.DefinedNames()[index].Range;
    ++r.Bottom;
    b.SetDefinedNameRange(index, r);
    for (size_t c = 0; c < cells.size(); ++c)
        b.GetSheet(2).SetString(static_cast<int>(c), r.Bottom, cells[c]);
}

// Lets DR_1 of sample B cover rows 6 to 8.
void GrowFirstBlock(sheet::TWorkbook& b) {
    b.SetDefinedNameRange(b.FindDefinedName("DR_1"), {0, 5, 7, 7});
}

} // namespace

TEST_F(CellTools, HintsOfCellsAndOfBlockColumns) {
    TVexaTemplate& a = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        Put(b, "控制", "G41", "无标题"); // G without the title flag
    });
    std::string title = "x";
    EXPECT_EQ(a.GetCellHint(0, 4, 6, title), "营业收入按会计制度规定填写。");
    EXPECT_EQ(title, "营业收入");
    for (const char* cell : {"B3", "B4", "C3", "C4", "D3", "D4"}) {
        const TPoint p = CellTextToPoint(cell);
        EXPECT_EQ(a.GetCellHint(0, p.X, p.Y, title), "纳税人信息由系统带出。") << cell;
        EXPECT_EQ(title, "") << cell;
    }
    for (const char* cell : {"A3", "E4", "B5", "B2"}) {
        const TPoint p = CellTextToPoint(cell);
        EXPECT_EQ(a.GetCellHint(0, p.X, p.Y, title), "") << cell;
    }
    EXPECT_EQ(a.GetCellHint(1, 1, 2, title), ""); // another page

    TVexaTemplate& b = Open(MakeTemplateB(), [](sheet::TWorkbook& book) {
        GrowFirstBlock(book);
        AddControlRow(book, "CR_CELL_HINT", {"", "0", "F7", "固定单元格", "0", "0"});
    });
    b.UpdateDRInActiveSheet(0);
    for (int row : {5, 6, 7})
        EXPECT_EQ(b.GetCellHint(0, 5, row, title), "填写与该关联方的交易金额。") << row;
    EXPECT_EQ(b.GetCellHint(0, 4, 5, title), "");
    b.UpdateDRInActiveSheet(1); // a block is only found on the active page
    EXPECT_EQ(b.GetCellHint(0, 5, 6, title), "固定单元格");
}

TEST_F(CellTools, CodeTablePickersOpenOnTheirCells) {
    struct Case {
        const char* action;
        bool label, value;
    } cases[] = {{"2", true, true}, {"1", false, true}, {"0", true, false}, {"x", true, false}};
    for (const Case& c : cases) {
        TVexaTemplate& t = Open(
            MakeTemplateA(), [&](sheet::TWorkbook& b) { PutString(b, "控制", "H49", c.action); });
        EXPECT_EQ(t.IsListCell(0, 1, 20), c.label) << c.action;
        EXPECT_EQ(t.IsListCell(0, 2, 20), c.value) << c.action;
    }
    TVexaTemplate& t = Open(MakeTemplateA());
    std::string table = "unchanged";
    TPoint label, value;
    bool multi = true;
    EXPECT_FALSE(t.CellHasListValue(0, 1, 19, table, label, value, multi));
    EXPECT_EQ(table, "unchanged");
    ASSERT_TRUE(t.CellHasListValue(0, 2, 20, table, label, value, multi));
    EXPECT_EQ(table, "HY");
    EXPECT_EQ(label, (TPoint{1, 20}));
    EXPECT_EQ(value, (TPoint{2, 20}));
    EXPECT_FALSE(multi);
    EXPECT_FALSE(t.IsListCell(1, 2, 20)); // the definition's sheet must match
}

TEST_F(CellTools, PickersOfABlockFillTheClickedRow) {
    TVexaTemplate& t = Open(MakeTemplateB(), GrowFirstBlock);
    t.UpdateDRInActiveSheet(0);
    std::string table;
    TPoint label, value;
    bool multi = true;
    ASSERT_TRUE(t.CellHasListValue(0, 4, 7, table, label, value, multi));
    EXPECT_EQ(table, "GLLX");
    EXPECT_EQ(label, (TPoint{3, 7}));
    EXPECT_EQ(value, (TPoint{4, 7}));
    EXPECT_EQ(t.ActiveDR, "DR_1");
    t.ListHandle();
    EXPECT_EQ(t.ListValues().size(), 2u);
}

TEST_F(CellTools, CheckBoxPairsAndGroups) {
    TVexaTemplate& t = Open(MakeTemplateA());
    const sheet::TSheet& main = t.Book().GetSheet(0);
    auto shown = [&] { return main.DisplayText(2, 17) + "|" + main.DisplayText(3, 17); };
    EXPECT_EQ(shown(), "|√");
    EXPECT_EQ(t.CellCheckCount(0, "XW"), 2);
    // Clicking the checked box of a pair unchecks it and checks its partner, and back.
    EXPECT_TRUE(t.SetCheckStatus(0, {3, 17}, true, ""));
    EXPECT_EQ(shown(), "√|");
    EXPECT_TRUE(t.SetCheckStatus(0, {2, 17}, true, ""));
    EXPECT_EQ(shown(), "|√");
    // Clicking the unchecked one checks it and unchecks the group.
    EXPECT_TRUE(t.SetCheckStatus(0, {2, 17}, true, ""));
    EXPECT_EQ(shown(), "√|");
    // A preset of "1" on the unchecked box checks it and unchecks the others.
    EXPECT_TRUE(t.SetCheckStatus(0, {3, 17}, false, "1"));
    EXPECT_EQ(shown(), "|√");
    EXPECT_TRUE(t.SetCheckStatus(0, {3, 17}, false, "0"));
    EXPECT_EQ(shown(), "√|");
    // Cells that are no check box, and bad positions.
    EXPECT_FALSE(t.SetCheckStatus(0, {4, 17}, true, ""));
    EXPECT_FALSE(t.SetCheckStatus(-1, {2, 17}, true, ""));
    EXPECT_FALSE(t.SetCheckStatus(0, {-1, 17}, true, ""));
    EXPECT_FALSE(t.SetCheckStatus(9, {2, 17}, true, ""));
}

TEST_F(CellTools, AGroupOfThreeOnlyUnchecksTheClickedBox) {
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        AddControlRow(b, "CR_CHECKBOX", {"", "0", "E18", "XW", "√", ""});
    });
    const sheet::TSheet& main = t.Book().GetSheet(0);
    EXPECT_TRUE(t.SetCheckStatus(0, {3, 17}, true, ""));
    EXPECT_EQ(main.DisplayText(2, 17) + main.DisplayText(3, 17) + main.DisplayText(4, 17), "");
}

TEST_F(CellTools, ColumnBoxesOfABlock) {
    TVexaTemplate& t = Open(MakeTemplateB(), GrowFirstBlock);
    t.UpdateDRInActiveSheet(0);
    std::shared_ptr<TVTCheckbox> box;
    EXPECT_TRUE(t.IsCheckboxCell(0, 6, 6, box)); // G7: the cell key misses, DR_1.G hits
    EXPECT_EQ(box->CellText, "DR_1.G");
    EXPECT_FALSE(t.IsCheckboxCell(0, 6, 8)); // below the block
    EXPECT_FALSE(box == nullptr);
    EXPECT_FALSE(t.IsCheckboxCell(0, 5, 6, box));
    EXPECT_EQ(box, nullptr);
    t.SetCellCheckState(0, *t.Checkboxes().at("DR_1.G"), 6, true);
    EXPECT_EQ(t.Book().GetSheet(0).DisplayText(6, 6), "√");
    t.SetCellCheckState(0, *t.Checkboxes().at("DR_1.G"), -1, false); // no row: skipped
    EXPECT_EQ(t.Book().GetSheet(0).DisplayText(6, 6), "√");
    EXPECT_TRUE(t.SetCheckStatus(0, {6, 7}, true, ""));
    EXPECT_EQ(t.Book().GetSheet(0).DisplayText(6, 7), "√");
}

TEST_F(CellTools, DatesLinksAndRepeatedKeys) {
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        AddControlRow(b, "CR_HYPERLINK", {"", "0", "b23"}); // lower case never matches
        AddControlRow(b, "CR_CHECKBOX", {"", "0", "D18", "XW", "是", "否"});
    });
    std::string format = "keep";
    EXPECT_TRUE(t.IsDateCell(0, 1, 19, format));
    EXPECT_EQ(format, "yyyy"); // the first of two rows stays
    format = "keep";
    EXPECT_FALSE(t.IsDateCell(0, 1, 20, format));
    EXPECT_EQ(format, "keep");
    EXPECT_TRUE(t.IsHyperLink(0, 1, 22)); // the 1-based row number
    EXPECT_FALSE(t.IsHyperLink(0, 1, 21));
    EXPECT_FALSE(t.IsHyperLink(0, 1, 23));
    std::shared_ptr<TVTCheckbox> box;
    ASSERT_TRUE(t.IsCheckboxCell(0, 3, 17, box));
    EXPECT_EQ(box->CheckedText, "是"); // the later of two rows answers
}

TEST_F(CellTools, RowPickersNeedMatchingColumnLists) {
    TVexaTemplate& t = Open(MakeTemplateB());
    t.UpdateDRInActiveSheet(1);
    std::shared_ptr<TVTDynaRegion> region;
    std::vector<std::string> source, target;
    ASSERT_TRUE(t.CellHasDyListValue(1, 1, 4, region, source, target));
    EXPECT_EQ(region->Name, "DR_1");
    EXPECT_EQ(source, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(target, source);
    EXPECT_FALSE(t.IsDynamicListCell(1, 2, 4));

    TVexaTemplate& odd =
        Open(MakeTemplateB(), [](sheet::TWorkbook& b) { PutString(b, "控制", "F31", "D"); });
    odd.UpdateDRInActiveSheet(1);
    EXPECT_FALSE(odd.CellHasDyListValue(1, 1, 4, region, source, target));
    EXPECT_EQ(target, (std::vector<std::string>{"D"}));
}

TEST_F(CellTools, CellTextByReference) {
    TVexaTemplate& t = Open(MakeTemplateA());
    t.SetCellText(0, "B5:C6", "=1+2");
    EXPECT_EQ(t.Book().GetSheet(0).DisplayText(2, 5), "3");
    EXPECT_EQ(t.Book().GetSheet(0).DisplayText(1, 4), "");
    t.SetCellText(-1, "B5", "x");
    t.SetCellText(4, "B5", "x");
    EXPECT_THROW(t.SetCellText(0, "5", "x"), TVTException);
    EXPECT_TRUE(t.CellIsNumFormat(0, 4, 6));
    EXPECT_TRUE(t.CellIsPerFormat(0, 4, 14));
    EXPECT_FALSE(t.CellIsNumFormat(0, 4, 14));
    t.SetCellBackgroundColor(0, 4, 12, 5);
    EXPECT_EQ(t.Book().GetSheet(0).BackgroundColor(4, 12), 5);
}
