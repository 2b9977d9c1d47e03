// Module rules and rule conditions, the row-block look-ups, and the look-ups that turn
// captions, names and cross-sheet formulas into pages and cells.
#include "TemplateFixture.h"

using namespace vexa;
using namespace vexa::testing;
using samples::MakeTemplateA;
using samples::MakeTemplateB;

namespace {

// Each test opens a sample workbook, usually after a callback has edited its cells and defined
// names, and asks the parsed template where something lies or whether a rule holds. Cell
// coordinates are zero-based with the column first, so {1, 14} is B15. Look-ups that return
// results through reference arguments get start values that no correct result would leave there.
// The row-block queries also depend on state: UpdateDRInActiveSheet has to choose the page before
// IsDynamicRow, DynaRowFlag or CellDR can find a block on it.
class Lookups : public ::testing::Test, public TemplateFiles {};

// Sample B with DR_1 over rows 6 to 8 holding names and identity numbers.
std::function<void(sheet::TWorkbook&)> PartyRows(const std::vector<std::string>& cells) {
    // The list is captured by value because the returned function runs after the caller's
    // temporary vector is gone.
    return [cells](sheet::TWorkbook& b) {
        b.SetDefinedNameRange(b.FindDefinedName("DR_1"), {0, 5, 7, 7});
        // Cells come in pairs of name and number; six strings fill rows 5, 6 and 7 by index,
        // exactly the block set above. Writing the bound as i + 1 < size skips an unpaired last
        // string and also holds for an empty list, where size - 1 would wrap around.
        for (size_t i = 0; i + 1 < cells.size(); i += 2) {
            b.GetSheet(0).SetString(1, 5 + static_cast<int>(i / 2), cells[i]);
            b.GetSheet(0).SetString(2, 5 + static_cast<int>(i / 2), cells[i + 1]);
        }
    };
}

} // namespace

TEST_F(Lookups, ModuleRulesExpandTheirPlaceholdersOnce) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        // Expanding [B] inserts this caption, and with it another [B]. The expected formulas keep
        // that inner one as it is, so inserted text must not be searched again.
        b.GetSheet(0).SetCaption("甲[B]表"); // a caption that holds a placeholder itself
        PutString(b, "控制", "D33", "=IF(AND([B]>[C],[B]<>\"\"),1,[])&[B]");
        PutString(b, "控制", "C35", "DR_9.C"); // no such block: left out
    });
    ASSERT_EQ(t.ValidateModules().size(), 2u);
    const TVTValidateModule& m = *t.ValidateModules()[0];
    EXPECT_EQ(m.Formula,
              "=IF(AND(甲[B]表!B&Row>甲[B]表!C&Row,甲[B]表!B&Row<>\"\"),1,[])&甲[B]表!B&Row");
    EXPECT_EQ(m.DRName, "DR_1");
    EXPECT_EQ(m.ColLetters, "B");
    EXPECT_EQ(m.Level, 1);
    EXPECT_EQ(m.Title, "关联方名称");
    EXPECT_EQ(t.ValidateModules()[1]->Formula,
              "=\"CheckRecordCount|DR_1.B.C,\"&甲[B]表!B&Row&\",\"&甲[B]表!C&Row");
}

// Placeholders are taken in order of first appearance and replaced wherever they occur, until an
// empty pair ends the search. [B] is met before the pair, so the [B] at the end is replaced too;
// [C] first appears behind the pair and stays.
TEST_F(Lookups, AnEmptyPairStopsTheExpansion) {
    TVexaTemplate& t = Open(
        MakeTemplateB(), [](sheet::TWorkbook& b) { PutString(b, "控制", "D33", "[B][][C][B]"); });
    EXPECT_EQ(t.ValidateModules()[0]->Formula, "关联方!B&Row[][C]关联方!B&Row");
}

TEST_F(Lookups, AModuleRuleWithoutASheetNumberStopsInitNamingItsRow) {
    const std::string path = Write(MakeTemplateB(), "bad.xls",
                                   [](sheet::TWorkbook& b) { PutString(b, "控制", "B34", "x"); });
    // The template is built by hand here so that the Init call alone runs inside Raised, which
    // hands back the exception's text. The 34 in that text is the sheet row of the edited cell
    // B34.
    Template = std::make_unique<TVexaTemplate>(Book, path, &FormMD);
    EXPECT_EQ(Raised([&] { Template->Init(false); }),
              "[Vexa Template Parsing Error]CR_VALIDATION_RULE系统：2.34行解析出错: 'x' is not a "
              "valid integer value");
}

TEST_F(Lookups, RuleConditions) {
    TVexaTemplate& t = Open(MakeTemplateB(), PartyRows({"A", "1", "A", "1", "B", "1"}));
    // The same string goes through all the cases, so each expected "" also proves that the text
    // left by the call before, at first "old", was cleared.
    std::string msg = "old";
    // Plain conditions compare as text, which is why "1.0" fails. A record count fails when more
    // than one row matches in all the listed columns: A,1 stands in two rows and B,1 in one. With
    // an empty block name the part behind the comma decides. The two identity numbers differ only
    // in their last character, the check character, which is X for these 17 digits. A null msg
    // asks for some message without fixing its wording.
    struct Case {
        const char* expr;
        bool passes;
        const char* msg;
    } cases[] = {
        {"1", true, ""},
        {"0", false, ""},
        {"1.0", false, ""},
        {"CheckRecordCount|DR_1.B.C,A,1", false, "申报项目重复: A,1"},
        {"CheckRecordCount|DR_1.B.C,B,1", true, ""},
        {"CheckRecordCount|DR_1.B,A", false, "申报项目重复: A"},
        {"CheckRecordCount|,1", true, ""},
        {"CheckRecordCount|,0", false, ""},
        {"CheckRecordCount|DR_9.B,A", false, ""},
        {"ValidatePID,11010519491231002X", true, ""},
        {"ValidatePID,110105194912310021", false, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.CheckVexaExt(c.expr, msg), c.passes) << c.expr;
        if (c.msg)
            EXPECT_EQ(msg, c.msg) << c.expr;
        else
            EXPECT_FALSE(msg.empty()) << c.expr;
    }
}

TEST_F(Lookups, DelimitedListsAndTheirMissingConfiguration) {
    TVexaTemplate& t = Open(MakeTemplateA());
    // Blanks separate items just as the given delimiter does; only the quotes keep "D E" in one
    // piece.
    EXPECT_EQ(t.GetDelimitedList("B.C \"D E\"", '.'), (std::vector<std::string>{"B", "C", "D E"}));
    // An empty list counts as missing configuration: one box is shown and then TVTAbort ends the
    // operation.
    EXPECT_THROW(t.GetDelimitedList("", '.'), TVTAbort);
    ASSERT_EQ(Dialogs.Shown.size(), 1u);
    EXPECT_EQ(Dialogs.Shown[0].Text, "模板主从表配置未完成");
    EXPECT_EQ(Dialogs.Shown[0].Caption, "错误信息");
}

TEST_F(Lookups, CrossSheetFormulasNamesAndCaptions) {
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) { b.AddSheet("3"); });
    // Only a reference to a single cell on a named page resolves, with or without "=" or a leading
    // ""&. A sum or product gives -1 for both results. An unknown page still yields its cell, {1,
    // 4} for B5, so a caller has to test the sheet and not the point.
    struct Case {
        const char* formula;
        int sheet;
        TPoint pt;
    } cases[] = {
        {"=控制!$B$15", 2, {1, 14}},        {"控制!B5", 2, {1, 4}}, {"=\"\"&控制!B5", 2, {1, 4}},
        {"=控制!B5+主表!C6", -1, {-1, -1}}, {"=B5", -1, {-1, -1}},  {"=无此表!B5", -1, {1, 4}},
        {"=控制!B5*2", -1, {-1, -1}},
    };
    for (const Case& c : cases) {
        int sheet = 99;
        EXPECT_EQ(t.ExplaintFormula(c.formula, sheet), c.pt) << c.formula;
        EXPECT_EQ(sheet, c.sheet) << c.formula;
    }

    // A reference without a page leaves the passed sheet alone, so the caller's value serves as
    // the default. A page part is tried as a caption first and as a number second; "x" is neither
    // and gives -1.
    int sheet = 7;
    EXPECT_EQ(t.ParseCellRef("C7", sheet), (TPoint{2, 6}));
    EXPECT_EQ(sheet, 7);
    EXPECT_EQ(t.ParseCellRef("5!C7", sheet), (TPoint{2, 6}));
    EXPECT_EQ(sheet, 5); // no page of that caption: the number
    EXPECT_EQ(t.ParseCellRef("3!C7", sheet), (TPoint{2, 6}));
    EXPECT_EQ(sheet, 4); // the page captioned "3"
    EXPECT_EQ(t.ParseCellRef("附表一!A1", sheet), (TPoint{0, 0}));
    EXPECT_EQ(sheet, 1);
    EXPECT_EQ(t.ParseCellRef("x!A1", sheet), (TPoint{0, 0}));
    EXPECT_EQ(sheet, -1);
    EXPECT_THROW(t.ParseCellRef("A", sheet), TVTException);

    // An unknown name leaves the sheet argument as it was, so callers must preset a value they can
    // recognise.
    TRect rect{9, 9, 9, 9};
    sheet = 9;
    t.GetDefinitionRect("cr_hyperlink", sheet, rect); // names compare exactly
    EXPECT_EQ(sheet, 9);
    t.GetDefinitionRect("CR_HYPERLINK", sheet, rect);
    EXPECT_EQ(sheet, 2);
    EXPECT_EQ(rect, (TRect{0, 50, 14, 50}));
    EXPECT_EQ(t.GetPageIndexByName("XML"), 3);
    EXPECT_EQ(t.GetPageIndexByName("xml"), -1);
}

TEST_F(Lookups, RowBlocksUnderACell) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        // DR_1 now covers the row indexes 5 and 6, and the record written to row 20 below belongs
        // to the second of them.
        b.SetDefinedNameRange(b.FindDefinedName("DR_1"), {0, 5, 7, 6});
        PutString(b, "控制", "B20", "DR_1"); // the second row was added by the user
        PutString(b, "控制", "C20", "1");
        PutString(b, "控制", "D20", "DRXML_1");
        PutString(b, "控制", "E20", "10");
        PutString(b, "控制", "F20", "15");
    });
    bool add = false, del = false;
    EXPECT_FALSE(t.IsDynamicRow(0, 1, 5, add, del)); // no active page yet
    EXPECT_EQ(t.CellDR(0, 1, 5), nullptr);
    t.UpdateDRInActiveSheet(0);
    EXPECT_EQ(t.CellDR(0, 1, 5)->Name, "DR_1");
    EXPECT_EQ(t.CellDR(0, 8, 5), nullptr);
    // The order matters: the last case follows one that set both add and del, and so shows that a
    // miss resets them. DynaRowFlag gives 0 or 1 for a row of DR_1 without or with its record,
    // -100 in a block that has no records, and -1 outside the blocks.
    struct Case {
        int col, row;
        bool found, add, del;
        int flag;
    } cases[] = {
        {1, 5, true, true, false, 0},    // DR_1, not its last row
        {1, 6, true, true, true, 1},     // DR_1's last row, which has its record
        {1, 9, true, true, false, -100}, // DR_2 (no XML records): its first row
        {1, 10, true, true, true, -100}, // DR_2's last row
        {1, 7, false, false, false, -1}, // below DR_1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.IsDynamicRow(0, c.col, c.row, add, del), c.found) << c.row;
        EXPECT_EQ(add, c.add) << c.row;
        EXPECT_EQ(del, c.del) << c.row;
        EXPECT_EQ(t.DynaRowFlag(0, c.col, c.row), c.flag) << c.row;
    }
    t.UpdateDRInActiveSheet(1); // DR_3: one row may grow but never shrink
    EXPECT_TRUE(t.IsDynamicRow(1, 0, 4, add, del));
    EXPECT_TRUE(add);
    EXPECT_FALSE(del);
    EXPECT_EQ(t.ActiveDR, "DR_3");

    int sheet = 5;
    TRect rect{1, 1, 1, 1};
    t.GetDRInfo("DR_2", sheet, rect);
    EXPECT_EQ(sheet, 0);
    EXPECT_EQ(rect, (TRect{0, 9, 5, 10}));
    // DRXML_1 is no row block. Unlike GetDefinitionRect, GetDRInfo overwrites both arguments on a
    // miss, with -1 and an empty rectangle.
    t.GetDRInfo("DRXML_1", sheet, rect);
    EXPECT_EQ(sheet, -1);
    EXPECT_EQ(rect, (TRect{0, 0, 0, 0}));
}

TEST_F(Lookups, ABlockWithoutXmlDefinitionOrThatMayNotGrow) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "I18", "0"); // DR_3 may not grow
        b.AddDefinedName("DR_4", 0, {0, 12, 3, 12});
    });
    t.UpdateDRInActiveSheet(1);
    // Both start as true, so the false values below must come from the call.
    bool add = true, del = true;
    EXPECT_TRUE(t.IsDynamicRow(1, 0, 4, add, del));
    EXPECT_FALSE(add || del);
    EXPECT_EQ(t.DynaRowFlag(1, 0, 4), -1);
    t.UpdateDRInActiveSheet(0);
    // DR_4 has no XML definition, so its row is not dynamic, yet ActiveDR still takes its name.
    // Its flag -101 differs from the -1 of DR_3, which has a definition but may not grow.
    EXPECT_FALSE(t.IsDynamicRow(0, 0, 12, add, del));
    EXPECT_EQ(t.ActiveDR, "DR_4");
    EXPECT_EQ(t.DynaRowFlag(0, 0, 12), -101);
}

TEST_F(Lookups, XmlSheetAndSheetVisibility) {
    // A negative number, a word and an empty cell all fall back to page 3; the "2" further down is
    // a usable index and is taken.
    for (const char* value : {"-1", "abc", ""}) {
        TVexaTemplate& t =
            Open(MakeTemplateA(), [&](sheet::TWorkbook& b) { PutString(b, "控制", "C15", value); });
        EXPECT_EQ(t.GetDataXmlSheetIndex(), 3) << value;
    }
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "C15", "2");
        b.AddSheet("无控制");
    });
    EXPECT_EQ(t.GetDataXmlSheetIndex(), 2);
    EXPECT_TRUE(t.GetSheetVisible(2));  // the business-property sheet, though hidden
    EXPECT_FALSE(t.GetSheetVisible(1)); // as parsed
    EXPECT_FALSE(t.GetSheetVisible(3));
    EXPECT_TRUE(t.GetSheetVisible(0));
    EXPECT_TRUE(t.GetSheetVisible(4)); // no sheet control
}

TEST_F(Lookups, SavingWithoutAddedRowsLeavesOneEmptyRow) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        // The range shrinks to the single row index 19. Saving with no added rows must keep that
        // one row, emptied, so that the name still has an area and CR_ED_MAP still starts right
        // below it at 20.
        b.SetDefinedNameRange(b.FindDefinedName("CR_DRXML_DYNAROWS"), {0, 19, 14, 19});
    });
    t.SaveWorkbook(Folder.File("saved.xls"));
    int sheet = 0;
    TRect rect;
    t.GetDefinitionRect("CR_DRXML_DYNAROWS", sheet, rect);
    EXPECT_EQ(rect, (TRect{0, 19, 14, 19}));
    EXPECT_EQ(t.Book().GetSheet(2).DisplayText(1, 19), "");
    t.GetDefinitionRect("CR_ED_MAP", sheet, rect);
    EXPECT_EQ(rect.Top, 20);
}
