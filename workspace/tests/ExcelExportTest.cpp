// The Excel export of the annual declaration: a form and a bureau template with their cell
// map, the rules for sources, conditions, padding, the selection sheet, formula targets and
// row shifts checked through python3-xlrd, and the failures that leave an earlier file alone.
#include "core/globals/unitConsts.h"
#include "engine/unitVexaTemplate.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/xls/Xls.h"
#include "testsupport/MessageBoxRecorder.h"
#include "testsupport/XlrdCells.h"
#include "workspace/tests/WorkspaceTestTools.h"
#include "workspace/unitVexaExcelExport.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace vexa;
using namespace vexa::worktest;
namespace fs = std::filesystem;

namespace {

// Each test exports a small form workbook into a small bureau template and checks what comes out.
// The fixture writes template, cell map and form into a temporary folder, points the global root
// path there and builds the form object; a test then makes an exporter for a type name, which goes
// with the template and map file names. A target path given to doExportXls makes a silent call,
// while an empty one goes through the hooks and reports in message boxes that the recorder
// catches. Failures are judged by the return value, the boxes and the untouched target.
constexpr const char* kType = "TAX_QYSDSND_2018_JMA";

// The open form: a main sheet, a sheet with two row blocks and the selection sheet.
std::unique_ptr<sheet::TWorkbook> FormWorkbook() {
    auto book = std::make_unique<sheet::TWorkbook>();
    sheet::TSheet& main = book->AddSheet("主表");
    sheet::TSheet& annex = book->AddSheet("附表一");
    sheet::TSheet& choice = book->AddSheet("企业所得税年度纳税申报表填报表单");
    // The setters take the column first and then the row, both from zero, so (1, 1) is B2 and (1,
    // 2) is B3 in the map's notation.
    main.SetString(1, 1, "91110000123456789X");
    main.SetNumber(1, 2, 1234.5);
    // Stored as a string although it looks like a formula: the export must write these four
    // characters and not 2.
    main.SetString(1, 3, "=1+1");
    // B5 has three digits to pad to six; B6 is left unset to show that an empty value gets no
    // zeros.
    main.SetString(1, 4, "123");
    // The last two rows have an empty name but still an amount. A plain column copies all five
    // rows, while the amounts, conditioned on column D, stop after three, so 40 and 50 must not
    // arrive.
    const char* names[] = {"甲", "乙", "丙", "", ""};
    const double amounts[] = {10, 20, 30, 40, 50};
    for (int i = 0; i < 5; ++i) {
        annex.SetString(1, 4 + i, names[i]);
        annex.SetNumber(2, 4 + i, amounts[i]);
        annex.SetString(3, 4 + i, names[i]); // the condition column
    }
    // The rectangle is left, top, right, bottom: B5 to D9. The map addresses its columns as DR_1.B
    // and DR_1.C.
    book->AddDefinedName("DR_1", 1, sheet::TRect{1, 4, 3, 8});
    annex.SetString(1, 11, "x");
    annex.SetString(1, 12, "y");
    // B12 to B13, a second block whose target start depends on how many rows DR_1 filled.
    book->AddDefinedName("DR_2", 1, sheet::TRect{1, 11, 1, 12});
    book->AddDefinedName("SRZE", 0, sheet::TRect{1, 2, 1, 2});
    // The three choices cover both translated values, 1 to 是 and 0 to 否, and one value that has no
    // translation.
    choice.SetString(1, 1, "1");
    choice.SetString(1, 2, "0");
    choice.SetString(1, 3, "x");
    return book;
}

// The bureau's template: its own sheet names, a defined name, a formula and cells that must
// stay as they are.
std::string TemplateBytes() {
    sheet::TWorkbook book;
    sheet::TSheet& a = book.AddSheet("A000000");
    sheet::TSheet& b = book.AddSheet("A100000");
    sheet::TSheet& c = book.AddSheet("选择");
    a.SetString(0, 0, "中华人民共和国企业所得税年度纳税申报表");
    // C10 doubles C3, so 1234.5 must give 2469. The map also aims B3 at this very cell, which
    // proves that a formula in the template wins over a mapped value.
    a.SetFormula(2, 9, "=C3*2");
    // C6 and C7 are where the fourth and fifth amounts would land, counting from C3, if the
    // condition did not end the block.
    b.SetString(2, 5, "keep");
    b.SetString(2, 6, "keep");
    // Z1 is the [CellLists] target of DR_1.B. The marker survives only if the entry in the sheet's
    // own section replaces that one.
    b.SetString(25, 0, "never");
    c.SetString(1, 3, "原值");
    book.AddDefinedName("NSRSBH_X", 0, sheet::TRect{2, 1, 2, 1});
    // Two names that lead to no cell, one a constant and one a broken reference; the failure cases
    // use them as targets.
    book.AddDefinedFormula("KDEDUCT", "=60000");
    book.AddDefinedFormula("GONE", "=#REF!");
    return xls::SaveXls(book);
}

// A line reads source=target, with options after backslashes. On the target side 补足位数 and a width
// pad with zeros; on the source side a cell or column with 不等于空 makes the copy depend on it being
// filled. Under [目标开始行差额], DR_2 starts lower by the filled rows of DR_1.B: B10 plus 3 gives B13,
// and its second row goes to B14.
const char* const kMap = "[CellLists]\n"
                         "主表!B2=NSRSBH_X\n"
                         "SRZE=A000000!C3\n"
                         "主表!B4=A000000!C4\n"
                         "主表!B5=A000000!C5\\补足位数\\6\n"
                         "主表!B6=A000000!C6\\补足位数\\6\n"
                         "主表!B3\\主表!B2\\不等于空=A000000!C10\n"
                         "企业所得税年度纳税申报表填报表单!B2=选择!B2\n"
                         "企业所得税年度纳税申报表填报表单!B3=选择!B3\n"
                         "企业所得税年度纳税申报表填报表单!B4=选择!B4\n"
                         "DR_1.B=A100000!Z1\n"
                         "[附表一]\n"
                         "DR_1.B=A100000!B3\n"
                         "DR_1.C\\附表一\\D\\不等于空=A100000!C3\n"
                         "DR_2.B=A100000!B10\n"
                         "[目标开始行差额]\n"
                         "DR_2=DR_1.B,DR_1\n";

// A new fixture object is made for each test, so a test may overwrite the map or a target without
// disturbing the next.
class ExcelExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRoot_ = VexaGlobals->RootPath;
        // The root path is set with its trailing slash; the template folder lies directly below
        // it.
        VexaGlobals->RootPath = temp_.Path().string() + "/";
        fs::create_directories(temp_.Path() / "template");
        WriteFile(temp_.Path() / "template" / (std::string(kType) + "_Temp.Xls"), TemplateBytes());
        // The literals here are UTF-8, but the map file on disk is GBK, so every map a test writes
        // must be converted first.
        WriteFile(temp_.Path() / "template" / (std::string(kType) + ".ini"), rtl::Utf8ToGbk(kMap));
        xls::SaveXlsFile(*FormWorkbook(), temp_ / "form.xls");
        // The form is opened from a saved file, so that file must exist before this line, and the
        // regions are set up before any export.
        form_ = std::make_unique<TVexaTemplate>(book_, temp_ / "form.xls", nullptr);
        form_->InitRegions();
    }
    // The root path is global and would otherwise keep pointing into this test's folder.
    void TearDown() override { VexaGlobals->RootPath = savedRoot_; }

    TempFolder temp_;
    std::string savedRoot_;
    testsupport::TMessageBoxRecorder boxes_;
    TTemplateBook book_;
    // Declared after book_, which it is built from, so it is destroyed first.
    std::unique_ptr<TVexaTemplate> form_;
};

TEST_F(ExcelExportTest, TheMapsRulesThroughXlrd) {
    TVexaExcelExport exporter(*form_, kType);
    const std::string target = temp_ / "out.xls";
    ASSERT_TRUE(exporter.doExportXls(target));
    EXPECT_TRUE(boxes_.Shown.empty()) << "a silent export shows nothing";
    // These keys are sheet, row and column from zero, the reverse of the setters' order: "0:9:2"
    // is C10 of the first sheet.
    auto cells =
        test::XlrdCells(target, {"0:1:2",  "0:2:2",  "0:3:2", "0:4:2", "0:5:2", "0:9:2", "1:2:1",
                                 "1:4:1",  "1:6:1",  "1:2:2", "1:4:2", "1:5:2", "1:6:2", "1:12:1",
                                 "1:13:1", "1:0:25", "2:1:1", "2:2:1", "2:3:1", "0:0:0"});
    // Each fact gives the cell's type, value and number format, so a number written as text or a
    // lost format fails as well.
    const std::map<std::string, std::string> expected = {
        {"0:1:2", "text '91110000123456789X' General"}, // through the template's defined name
        {"0:2:2", "number 1234.5 General"},             // a number from the form's defined name
        {"0:3:2", "text '=1+1' General"},               // never a formula
        {"0:4:2", "text '000123' @"},                   // padded to 6 and formatted as text
        {"0:5:2", "empty '' General"},                  // an empty value: no zeros, no format
        {"0:9:2", "number 2469.0 General"},             // the formula stays and follows C3
        {"1:2:1", "text '甲' General"},                 // a row block, all its rows
        {"1:4:1", "text '丙' General"},
        {"1:6:1", "empty '' General"},
        {"1:2:2", "number 10.0 General"}, // conditioned on its own filled column
        {"1:4:2", "number 30.0 General"},
        {"1:5:2", "text 'keep' General"}, // the first empty condition ends the block
        {"1:6:2", "text 'keep' General"},
        {"1:12:1", "text 'x' General"}, // moved down by the three filled rows of DR_1.B
        {"1:13:1", "text 'y' General"},
        {"1:0:25",
         "text 'never' General"}, // the [CellLists] target of a key the sheet's section names
        {"2:1:1", "text '是' General"},
        {"2:2:1", "text '否' General"},
        {"2:3:1", "text '原值' General"}, // any other choice leaves the cell
        {"0:0:0", "text '中华人民共和国企业所得税年度纳税申报表' General"},
    };
    for (const auto& [cell, fact] : expected)
        EXPECT_EQ(cells[cell], fact) << cell;
}

// An empty target makes the export ask for one. A run that succeeds shows one box, and the two
// runs the user calls off add none.
TEST_F(ExcelExportTest, InteractiveExportAsksAndReports) {
    TVexaExcelExport exporter(*form_, kType);
    std::string proposed;
    exporter.AskTargetFile = [&](const std::string& name, std::string& chosen) {
        proposed = name;
        chosen = temp_ / "chosen.xls";
        return true;
    };
    int prompts = 0;
    // The comma expression counts the call and returns 0, the answer that lets the export go on.
    exporter.ShowExportPrompts = [&] { return ++prompts, 0; };
    ASSERT_TRUE(exporter.doExportXls(""));
    EXPECT_EQ(proposed, "TAX_SB_287_EXCEL_SDSCZZSNB_2018_V1.0.xls");
    EXPECT_EQ(prompts, 1);
    // Asserted, not just expected, because the next line indexes the first box.
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "导出报盘文件成功：\r\n" + (temp_ / "chosen.xls"));

    // An answer of 11 stops the export, unlike the 0 above.
    exporter.ShowExportPrompts = [] { return 11; };
    EXPECT_FALSE(exporter.doExportXls(""));
    exporter.ShowExportPrompts = nullptr;
    // With the prompt hook cleared, it is now the file question that declines.
    exporter.AskTargetFile = [](const std::string&, std::string&) { return false; };
    EXPECT_FALSE(exporter.doExportXls(""));
    EXPECT_EQ(boxes_.Shown.size(), 1u);
}

// The same refusal is tried silently and interactively: both return false, but only the
// interactive call shows a box.
TEST_F(ExcelExportTest, RefusedTypesAndMissingTemplates) {
    TVexaExcelExport typeB(*form_, "TAX_QYSDSND_FJMB");
    EXPECT_FALSE(typeB.doExportXls(temp_ / "b.xls"));
    EXPECT_TRUE(boxes_.Shown.empty()) << "a silent call shows nothing";
    typeB.AskTargetFile = [](const std::string&, std::string&) { return true; };
    EXPECT_FALSE(typeB.doExportXls(""));
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Caption, "报表导出");

    // The fixture writes files for kType only, so this type has no template. It has no default
    // name either, yet the chosen path is still accepted and the export fails at the template.
    TVexaExcelExport noTemplate(*form_, "TAX_OTHER");
    noTemplate.AskTargetFile = [&](const std::string& name, std::string& chosen) {
        EXPECT_EQ(name, "");
        chosen = temp_ / "x.xls";
        return true;
    };
    EXPECT_FALSE(noTemplate.doExportXls(""));
    // The box of the refused type is still recorded, hence the last one and not the first.
    EXPECT_EQ(boxes_.Shown.back().Text, "模板文件不存在");
    EXPECT_FALSE(fs::exists(temp_ / "x.xls"));
}

// Every failure leaves the earlier target file as it was.
TEST_F(ExcelExportTest, FailuresKeepTheEarlierFile) {
    // The map replaces kMap as a whole, so each case has a single cause of failure. An empty
    // message means that the text is not compared; the caption is checked in all cases. Row 70000
    // lies beyond the 65536 rows an .xls sheet can hold.
    struct Case {
        const char* name;
        std::string map;
        std::string message;
    } cases[] = {
        {"no such template sheet", "[CellLists]\n主表!B2=Z999!C2\n",
         "导入出错: Excel 模板中没有工作表 Z999。\n表单: 主表\n; Excel;  \n主表!B2"},
        {"no such template name", "[CellLists]\n主表!B2=NOPE\n", ""},
        {"a template name of a constant", "[CellLists]\n主表!B2=KDEDUCT\n",
         "导入出错: Excel 模板中没有名称 KDEDUCT。\n表单: 主表\n; Excel;  \n主表!B2"},
        {"a template name whose cells were deleted", "[CellLists]\n主表!B2=GONE\n", ""},
        {"no such form sheet", "[CellLists]\n无此表!B2=A000000!C2\n", ""},
        {"no such row block", "[附表一]\nDR_9.B=A100000!B3\n", ""},
        {"formula-free target off the grid", "[CellLists]\n主表!B2=A000000!C70000\n", ""},
        {"a padding width that is no number", "[CellLists]\n主表!B5=A000000!C5\\补足位数\\六\n",
         ""},
    };
    const std::string target = temp_ / "earlier.xls";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(target, "the earlier export");
        WriteFile(temp_.Path() / "template" / (std::string(kType) + ".ini"), rtl::Utf8ToGbk(c.map));
        TVexaExcelExport exporter(*form_, kType);
        // The silent run comes first and the interactive run repeats it with the same exporter;
        // the old content must survive both.
        EXPECT_FALSE(exporter.doExportXls(target));
        EXPECT_EQ(ReadFile(target), "the earlier export");
        exporter.AskTargetFile = [&](const std::string&, std::string& chosen) {
            chosen = target;
            return true;
        };
        // Clearing keeps the count below at one box per case.
        boxes_.Shown.clear();
        EXPECT_FALSE(exporter.doExportXls(""));
        ASSERT_EQ(boxes_.Shown.size(), 1u);
        if (!c.message.empty())
            EXPECT_EQ(boxes_.Shown[0].Text, c.message);
        EXPECT_EQ(boxes_.Shown[0].Caption, "错误信息");
        EXPECT_EQ(ReadFile(target), "the earlier export");
    }
    // A target that cannot be replaced.
    fs::create_directories(temp_.Path() / "a-folder.xls");
    // The loop leaves its last faulty map behind. The full map is put back so that only the target
    // can make this export fail.
    WriteFile(temp_.Path() / "template" / (std::string(kType) + ".ini"), rtl::Utf8ToGbk(kMap));
    TVexaExcelExport exporter(*form_, kType);
    exporter.AskTargetFile = [&](const std::string&, std::string& chosen) {
        chosen = temp_ / "a-folder.xls";
        return true;
    };
    boxes_.Shown.clear();
    EXPECT_FALSE(exporter.doExportXls(""));
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "保存导出文件冲突：" + (temp_ / "a-folder.xls") +
                                        "，\n导出未完成，请修改导出文件名称重试。");
}

} // namespace
