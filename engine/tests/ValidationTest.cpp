// Validation of a whole form (cell rules and module rules over every row of a block) and the
// single-cell check of a typed text against the cell's number format.
#include "TemplateFixture.h"

#include "platform/rtl/SysUtils.h"

using namespace vexa;
using namespace vexa::testing;
using samples::MakeTemplateA;
using samples::MakeTemplateB;

namespace {

class Validation : public ::testing::Test, public TemplateFiles {};

std::vector<std::string> Keys(const TStringList& list) {
    std::vector<std::string> keys;
    for (const auto& entry : list.Entries())
        keys.push_back(entry.Key);
    return keys;
}

} // namespace

TEST_F(Validation, CellRulesReportWhatTheirCheckShows) {
    TVexaTemplate& t = Open(MakeTemplateA());
    sheet::TSheet& main = t.Book().GetSheet(0);
    main.SetNumber(4, 6, -5);                    // E7: the total becomes negative
    main.SetNumber(4, 13, 301);                  // E14 above 300
    main.SetString(1, 24, "11010519491231002X"); // a valid identity number
    int edits = 0;
    t.BookComponent().OnFinishEdit = [&] { ++edits; };
    const auto problems = t.ValidateData(-1);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(Keys(*problems), (std::vector<std::string>{"0_4_12", "0_4_13"}));
    const auto& total = static_cast<const TVTCellValidationRule&>(*problems->Objects(0));
    EXPECT_EQ(total.Message, "营业收入合计不能为负数。");
    EXPECT_EQ(total.Level, 1);
    EXPECT_FALSE(total.Passed);
    EXPECT_EQ(static_cast<const TVTCellValidationRule&>(*problems->Objects(1)).Level, 0);

    main.SetString(1, 24, "11010519491231002Y");
    main.SetNumber(4, 6, 5);
    main.SetNumber(4, 13, 3);
    const auto again = t.ValidateData(0);
    ASSERT_EQ(again->Count(), 1);
    // The message of a cell rule is always its own, not the check's reason.
    EXPECT_EQ(static_cast<const TVTCellValidationRule&>(*again->Objects(0)).Message,
              "法定代表人身份证号码不正确。");
    EXPECT_EQ(t.CellValidationRules().size(), 1u);
}

TEST_F(Validation, ModuleRulesCheckEveryRowOfTheirBlockWithoutWritingIntoTheForm) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        b.SetDefinedNameRange(b.FindDefinedName("DR_1"), {0, 5, 7, 8});
        b.GetSheet(0).SetRowHidden(6, false);
        const char* rows[][2] = {{"甲", "11010519491231002X"},
                                 {"", "11010519491231002X"},
                                 {"甲", "11010519491231002X"},
                                 {"乙", "123"}};
        for (int r = 0; r < 4; ++r) {
            b.GetSheet(0).SetString(1, 5 + r, rows[r][0]);
            b.GetSheet(0).SetString(2, 5 + r, rows[r][1]);
        }
        b.GetSheet(2).SetString(21, 0, "模板的数据"); // column V of the rule sheet
    });
    const auto problems = t.ValidateData(-1);
    // Row 7 has no name; rows 6 and 8 repeat name and number; row 9's number is wrong.
    EXPECT_EQ(Keys(*problems), (std::vector<std::string>{"0_1_6", "0_1_5", "0_1_7", "0_2_8"}));
    auto rule = [&](int i) -> const TVTCellValidationRule& {
        return static_cast<const TVTCellValidationRule&>(*problems->Objects(i));
    };
    EXPECT_EQ(rule(0).Message, "关联方名称不能为空。");
    EXPECT_EQ(rule(1).Message, "申报项目重复: 甲,11010519491231002X");
    EXPECT_EQ(rule(3).Message.find("身份证号"), 0u); // the check's own reason
    EXPECT_EQ(rule(3).Level, 0);
    EXPECT_EQ(t.Book().GetSheet(2).DisplayText(21, 0), "模板的数据");
    EXPECT_TRUE(t.Book().GetSheet(2).IsEmpty(21, 1));
    EXPECT_FALSE(t.IsModified());

    // Module rules of another page are left out; cell rules are always taken.
    EXPECT_EQ(t.ValidateData(1)->Count(), 0);
}

TEST_F(Validation, AModuleFormulaThatDoesNotComputeFailsItsRows) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "D33", "=IF([B]>>1,1,0)");
        b.GetSheet(0).SetString(1, 5, "甲");
    });
    const auto problems = t.ValidateData(0);
    ASSERT_GE(problems->Count(), 1);
    EXPECT_EQ(problems->Strings(0), "0_1_5");
}

TEST_F(Validation, TypedTextsAgainstTheCellFormat) {
    struct Case {
        const char* cell; // E14 integer, E7 decimal, E15 percent, E16 general right-aligned
        const char* text;
        int digits;
        const char* result;
        const char* after; // the cell's text afterwards
    } cases[] = {
        {"E14", "-5", 0, "0", "-5"},          {"E14", "5", 0, "", "5"},
        {"E14", "1.5", 0, "0", "1.5"},        {"E7", "1,234.5", 0, "", "1234.50"},
        {"E7", "1234.567", 2, "", "1234.57"}, {"E7", "12.5", 1, "", "12.5"},
        {"E7", "+3", 0, "", "3.00"},          {"E7", "abc", 0, "0.0", "abc"},
        {"E7", "1,2,3", 0, "", "123.00"},     {"E15", "12.5%", 0, "", "12.5%"},
        {"E15", "12.5%", 2, "", "0.12"},      {"E15", "12.5", 2, "0.0", "12.5"},
        {"E16", "x1", 0, "0.0", "x1"},        {"E16", "-7.25", 0, "", "-7.25"},
        {"E13", "abc", 0, "", "abc"}, // locked: never checked
        {"A3", "abc", 0, "", "abc"},  // general, not right-aligned
    };
    TVexaTemplate& t = Open(MakeTemplateA());
    sheet::TSheet& main = t.Book().GetSheet(0);
    for (const Case& c : cases) {
        const TPoint p = CellTextToPoint(c.cell);
        main.SetText(p.X, p.Y, c.text);
        EXPECT_EQ(t.ValidateCellValue(0, p.X, p.Y, c.digits), c.result) << c.cell << " " << c.text;
        EXPECT_EQ(main.RawText(p.X, p.Y), c.after) << c.cell << " " << c.text;
    }
    main.SetText(4, 6, "1" + std::string(400, '0'));
    EXPECT_THROW(t.ValidateCellValue(0, 4, 6, 0), rtl::EConvertError);
}

TEST_F(Validation, EmptyAndClearedNumberCells) {
    TVexaTemplate& t = Open(MakeTemplateA());
    sheet::TSheet& main = t.Book().GetSheet(0);
    EXPECT_EQ(t.CellValueIsNull(0, 4, 13), "0"); // E14, integer
    EXPECT_EQ(t.CellValueIsNull(0, 4, 15), "");  // E16, general
    main.SetText(4, 13, "7");
    EXPECT_EQ(t.CellValueIsNull(0, 4, 13), "");
    t.ClearCellValue(0, 4, 13);
    EXPECT_EQ(main.RawText(4, 13), "0");
    EXPECT_TRUE(t.IsModified());
    t.SetIsModified(false);
    t.ClearCellValue(0, 4, 12); // locked
    EXPECT_FALSE(t.IsModified());
    t.ClearCellValue(0, 4, 15); // general: marked, not written
    EXPECT_TRUE(t.IsModified());
    t.Book().SetReadOnly(true);
    main.SetText(4, 14, "5%");
    t.ClearCellValue(0, 4, 14);
    EXPECT_EQ(main.RawText(4, 14), "5%");
}
