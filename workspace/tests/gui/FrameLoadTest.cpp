// Opening a form in the edit frame: editable or read-only by FORM.CANSUBMIT, the visible
// sheets, the carry-over of a new form from earlier forms' XML copies and its initial data,
// and what a failed load reports, logs and removes.
#include "EditorFixture.h"

#include "core/globals/unitVexaSystem.h"
#include "platform/rtl/Encoding.h"

#include <fstream>

using namespace vexa;
using namespace vexa::editortest;

namespace {

// Replaces the whole file, which the tests of damaged forms rely on. Binary mode keeps the bytes
// as given, and the temporary stream closes at the end of the statement, so the file is complete
// before a frame reads it.
void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class FrameLoad : public EditorFixture {};

TEST_F(FrameLoad, CanSubmitDecidesWhetherTheFormMayBeEdited) {
    struct Case {
        const char* value;
        bool editable;
    };
    int n = 0;
    // An empty value counts as permission, like "1"; any other text tried here, not just "0",
    // makes the form read-only.
    for (const Case& c : {Case{"", true}, Case{"1", true}, Case{"0", false}, Case{"x", false}}) {
        // Each case gets a file name of its own, SAMPLE_A_1.vfd to SAMPLE_A_4.vfd, so no form
        // overwrites an earlier one.
        const int id = NewQuarterForm(
            [&](sheet::TWorkbook& book) { book.FindSheet("控制")->SetString(2, 13, c.value); },
            "SAMPLE_A_" + std::to_string(++n) + ".vfd");
        TVexaEditFrame& frame = Open(id);
        EXPECT_TRUE(frame.Loaded) << c.value;
        EXPECT_EQ(frame.Editable, c.editable) << c.value;
        // The rule has to reach three places: the frame's own flag, the workbook, and the grid
        // that lets a cell be edited.
        EXPECT_EQ(frame.ssMainBook.Book().ReadOnly(), !c.editable) << c.value;
        EXPECT_EQ(frame.ssMain->CanEditCell(4, 6), c.editable) << "E7 with \"" << c.value << "\"";
        // Loading by itself must not count as a change, or closing an untouched form would look
        // like unsaved work.
        EXPECT_FALSE(frame.IsModified()) << c.value;
    }
    EXPECT_TRUE(boxes_.Shown.empty());
}

TEST_F(FrameLoad, ShowsTheFirstVisibleSheetAndKnowsTheVisibleOnes) {
    TVexaEditFrame& frame = Open(NewQuarterForm([](sheet::TWorkbook& book) {
        book.GetSheet(0).SetString(3, 17, ""); // 附表一 shows when D18 is not ticked
    }));
    ASSERT_EQ(frame.SheetCaptions->Count(), 2);
    EXPECT_EQ(frame.SheetCaptions->Strings(0), "主表");
    EXPECT_EQ(frame.SheetCaptions->Strings(1), "附表一");
    // SheetIndexes gives the workbook sheet behind each page, in the same order as SheetCaptions.
    // The numbers agree here only because the first two sheets are the visible ones.
    EXPECT_EQ(frame.SheetIndexes, (std::vector<int>{0, 1}));
    EXPECT_EQ(frame.ssMain->ActiveSheet(), 0);
    EXPECT_EQ(frame.GetActivePageIndex(), 0);
    frame.FormSelect(1);
    EXPECT_EQ(frame.GetActivePageIndex(), 1);
    // A workbook sheet without a page yields -1, so callers have to check the result before using
    // it as a page.
    EXPECT_EQ(frame.GetPageIndexByActualSheetIndex(3), -1) << "the XML sheet is hidden";
}

TEST_F(FrameLoad, AFormWithoutVisibleSheetsLoadsWithNoActivePage) {
    TVexaEditFrame& frame = Open(NewQuarterForm([](sheet::TWorkbook& book) {
        book.FindSheet("控制")->SetString(2, 24, "0"); // 主表 hidden by its sheet control
    }));
    EXPECT_TRUE(frame.Loaded);
    // 附表一 stays hidden too, since D18 is still ticked in this form. Having nothing to show is a
    // valid state and not a load error.
    EXPECT_EQ(frame.SheetCaptions->Count(), 0);
    EXPECT_EQ(frame.ssMain->ActiveSheet(), -1);
    EXPECT_EQ(frame.GetActivePageIndex(), -1);
}

TEST_F(FrameLoad, ANewFormCarriesOverTheEarlierFormsOfItsYearUntilOneHasNoCopy) {
    SetFlags("SAMPLE_A", "10000000111"); // earlier data, all earlier forms
    // Each element of the map names the data element and the sheet and cell that receive it, so
    // yysr goes to E7 of sheet 0.
    Write(root_ / "template" / "SAMPLE_A_PreData.xml",
          "<map><yysr>0!E7</yysr><yycb>0!E8</yycb><lrze>0!E9</lrze></map>");
    // Gives a period of three months, such as January to March for month 1. Day 28 exists in every
    // month, so the end date is valid for any of them.
    auto earlier = [&](const std::string& url, int month) {
        return NewForm("SAMPLE_A", samples::MakeTemplateA(), url, rtl::EncodeDate(2024, month, 1),
                       rtl::EncodeDate(2024, month + 2, 28));
    };
    earlier("Q1.vfd", 1);
    earlier("Q2.vfd", 4);
    earlier("Q3.vfd", 7);
    // Q1 has its carry-over copy (and a plain copy that must not win), Q2 none, Q3 a plain one.
    Write(DataDir() / "predata_Q1.xml", "<taxML><yysr>1000</yysr></taxML>");
    // If the plain copy won, E7 would show 9 instead of 1000.
    Write(DataDir() / "Q1.xml", "<taxML><yysr>9</yysr></taxML>");
    // The 300 would reach E8 only if the walk went on past Q2, which is why E8 must stay empty.
    Write(DataDir() / "Q3.xml", "<taxML><yycb>300</yycb></taxML>");
    const int id = NewForm("SAMPLE_A", samples::MakeTemplateA(), "Q4.vfd",
                           rtl::EncodeDate(2024, 10, 1), rtl::EncodeDate(2024, 12, 31));
    TVexaEditFrame& frame = Open(id, true);
    // A load that succeeds ends the new state, so a later activation does not treat the form as
    // new again.
    EXPECT_FALSE(frame.IsNew);
    EXPECT_EQ(Raw(0, "E7"), "1000") << "the carry-over copy of the first earlier form";
    EXPECT_EQ(Raw(0, "E8"), "") << "the walk stops at the form that has no copy";
    // The carried-over form was written back at once.
    TTemplateBook copy;
    // The file is read into a separate book, so the value must come from disk and not from the
    // frame's memory.
    TVexaTemplate saved(copy, (DataDir() / "Q4.vfd").string(), nullptr);
    EXPECT_EQ(copy.Book().GetSheet(0).RawText(4, 6), "1000");
}

TEST_F(FrameLoad, ANewFormImportsItsInitialDataAsLiterals) {
    Write(root_ / "template" / "SAMPLE_A.xml", "<map><yysr>0!E7</yysr><hy>0!B21</hy></map>");
    // Frame hands over the frame before it is activated, unlike Open. InitData has to be set in
    // between, because activation is what loads the form and imports the data.
    TVexaEditFrame& frame = Frame(NewQuarterForm(), true);
    frame.InitData = "<taxML><yysr>250.5</yysr><hy>=1+1</hy></taxML>";
    frame.SetActive(true);
    EXPECT_EQ(Raw(0, "E7"), "250.5");
    EXPECT_EQ(Raw(0, "B21"), "=1+1");
    EXPECT_FALSE(Page(0).HasFormula(1, 20)) << "outside values never become formulas";
}

TEST_F(FrameLoad, AFailedLoadOfANewFormRemovesItsFileAndRowAndReportsOnce) {
    struct Case {
        bool isNew;
        bool written;
        const char* rows;
        const char* cause;
    };
    const char* damaged = "报表文件已损坏或不是有效的报表文件：";
    int n = 0;
    // Only a new form is cleaned up: the first case loses file and row. An existing form keeps its
    // row, and its damaged file too, so nothing the user had before is deleted.
    for (const Case& c : {Case{true, true, "0", damaged}, Case{false, true, "1", damaged},
                          Case{false, false, "1", "找不到报表文件："}}) {
        // Emptied for each case, so that the count of one below belongs to this load alone.
        boxes_.Shown.clear();
        const std::string url = "broken" + std::to_string(++n) + ".vfd";
        const int id = NewQuarterForm({}, url);
        if (c.written)
            Write(DataDir() / url, "no form data at all");
        else
            std::filesystem::remove(DataDir() / url);
        TVexaEditFrame& frame = Frame(id, c.isNew);
        try {
            frame.SetActive(true);
            ADD_FAILURE() << "the load must raise";
        } catch (const TVexaException& e) {
            // The frame has already put up its message; the mark tells whoever catches the
            // exception not to show it a second time.
            EXPECT_TRUE(e.Shown);
            // rfind with start position 0 returns 0 only when the text begins with the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("加载报表文件错误！", 0), 0u) << e.what();
        }
        EXPECT_EQ(frame.IsNew, c.isNew) << "a load that raises leaves IsNew";
        EXPECT_FALSE(frame.Loaded);
        ASSERT_EQ(boxes_.Shown.size(), 1u);
        EXPECT_EQ(boxes_.Shown[0].Caption, "系统错误");
        // The user reads in Chinese which file failed; the reader's English stays in the log.
        const std::string& text = boxes_.Shown[0].Text;
        EXPECT_EQ(text.rfind(std::string("加载报表文件错误！") + c.cause, 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(url)) << text;
        EXPECT_EQ(FormRows(id), c.rows);
        // The file remains only in the second case: the first removes it, and in the third it was
        // gone before the load.
        EXPECT_EQ(std::filesystem::exists(DataDir() / url), c.written && !c.isNew);
    }
    const auto logged = ErrorLogLines("TVexaEditFrame,加载报表文件错误: ");
    ASSERT_GE(logged.size(), 3u);
    EXPECT_EQ(logged.back().find("找不到"), std::string::npos)
        << "the log keeps the reader's own words: " << logged.back();
}

TEST_F(FrameLoad, AHostileUrlOpensNothingOutsideTheDataFolder) {
    std::filesystem::create_directories(root_ / "outside");
    const std::string bytes = xls::SaveXls(*samples::MakeTemplateA());
    // The file outside is a complete, readable form, so reaching it would make the load succeed
    // and the test fail.
    rtl::WriteFileAtomically((root_ / "outside" / "x.vfd").string(),
                             TVFDGenerator("x.vfd", FormDataPassphrase()).Encrypt(bytes));
    const int id = NewQuarterForm();
    dataset::TParams params;
    // Two levels above the data folder is root_, so this path would name exactly the file written
    // above.
    params.CreateParam("u").SetAsString("../../outside/x.vfd");
    dm_->Execute("UPDATE Form SET URL = :u WHERE ID = " + std::to_string(id), &params);
    TVexaEditFrame& frame = Frame(id);
    // The name is dropped when the frame is set up, leaving just the folder, so activation finds
    // no file to read.
    EXPECT_EQ(frame.FileName, DataDir().string() + "/");
    EXPECT_THROW(frame.SetActive(true), TVexaException);
    EXPECT_FALSE(frame.Loaded);
}

TEST_F(FrameLoad, DeactivationDropsTheWorkbookAndActivationLoadsItAgain) {
    TVexaEditFrame& frame = Open(NewQuarterForm());
    frame.SetActive(false);
    EXPECT_FALSE(frame.Loaded);
    // Template and the grid's book are null between deactivation and the next load, so code that
    // can run then has to check Loaded first.
    EXPECT_EQ(frame.Template, nullptr);
    EXPECT_EQ(frame.ssMain->Book(), nullptr);
    frame.SetActive(true);
    EXPECT_TRUE(frame.Loaded);
    EXPECT_EQ(Text(0, "A7"), "营业收入");
}

} // namespace
