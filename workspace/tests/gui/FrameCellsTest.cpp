// Editing cells in the edit frame: the checks after typing (digit cells, number formats, the
// 200-byte limit measured in GBK, the list of edited cells), the tool cells (check boxes,
// dates, code-table picks), and the rules the frame decides without a window.
#include "EditorFixture.h"

#include "core/database/dmMisc.h"
#include "core/globals/unitVexaSystem.h"
#include "engine/formToolValueDyList.h"
#include "engine/formToolValueList.h"
#include "platform/rtl/Encoding.h"
#include "workspace/formDateSelect.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace vexa;
using namespace vexa::editortest;

namespace {

// ---- Rules without a window ----

TEST(EditRules, CutsAtTheLastWholeCharacterWithinTheGbkLimit) {
    // The two bases sit one byte below the limit and exactly on it, so each appended character
    // either crosses the boundary or starts right after it.
    const std::string a199(199, 'a'), a200(200, 'a');
    struct Case {
        std::string text, cut;
    };
    for (const Case& c :
         {Case{a200, a200}, Case{a200 + "b", a200},
          Case{a199 + "中", a199} /* 中 would take bytes 200 and 201 */, Case{a200 + "中", a200},
          Case{std::string(99, 'x') + "中文", std::string(99, 'x') + "中文"}, Case{"", ""}}) {
        EXPECT_EQ(CutToGbkBytes(c.text, MaxCellTextBytes), c.cut) << c.text.size();
        // The limit is checked apart from the expected text, so a mistake in the table cannot hide
        // a result that is too long.
        EXPECT_LE(rtl::GbkLength(CutToGbkBytes(c.text, MaxCellTextBytes)), MaxCellTextBytes);
    }
    const std::string chinese = [] {
        std::string text;
        for (int i = 0; i < 101; ++i)
            text += "税";
        return text;
    }();
    // 101 characters take 202 GBK bytes, so one is dropped and 100 remain. Counting UTF-8 bytes,
    // three per character, would stop at 66 characters and fail here.
    EXPECT_EQ(rtl::GbkLength(CutToGbkBytes(chinese, 200)), 200u);
    // The leading single byte shifts every pair to an odd offset: 1 + 99 * 2 = 199, and the next
    // character would end at byte 201.
    EXPECT_EQ(rtl::GbkLength(CutToGbkBytes("a" + chinese, 200)), 199u);
}

TEST(EditRules, EditedCellsCompareWholeEntries) {
    // An entry is sheet, column and row, counted from zero; entries are separated by semicolons.
    EXPECT_EQ(AddEditedCell("", 1, 2, 3), "1,2,3");
    // "1,2,3" is the beginning of "1,2,34", so a plain substring search would take the cell for
    // already listed.
    EXPECT_EQ(AddEditedCell("1,2,34", 1, 2, 3), "1,2,34;1,2,3");
    EXPECT_EQ(AddEditedCell("0,1,1;1,2,3", 1, 2, 3), "0,1,1;1,2,3");
    // A list that already ends in a separator gets no second one.
    EXPECT_EQ(AddEditedCell(";", 0, 0, 0), ";0,0,0");
    // Of the four pieces, "x" is malformed and the one after the last semicolon is empty; both are
    // skipped, so two cells remain.
    const auto cells = EditedCells("1,2,34;x;0,4,6;");
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1], (std::array<int, 3>{0, 4, 6}));
}

TEST(EditRules, DateCellsStartWhereTheirTextSays) {
    struct Case {
        const char *text, *format;
        TDateCellStart start;
        int y, m, d;
    };
    // Parts the format lacks become 1, so "202403" means 1 March 2024. "20241340" has the right
    // length but month 13 and day 40, and "2024" is too short for a full date; such text yields
    // Preset instead of an error.
    for (const Case& c : {Case{"", "yyyymmdd", TDateCellStart::Today, 0, 0, 0},
                          Case{"20240315", "yyyymmdd", TDateCellStart::Parsed, 2024, 3, 15},
                          Case{"202403", "yyyymm", TDateCellStart::Parsed, 2024, 3, 1},
                          Case{"2020", "yyyy", TDateCellStart::Parsed, 2020, 1, 1},
                          Case{"20241340", "yyyymmdd", TDateCellStart::Preset, 0, 0, 0},
                          Case{"2024", "yyyymmdd", TDateCellStart::Preset, 0, 0, 0},
                          Case{"abc", "yyyy", TDateCellStart::Preset, 0, 0, 0}}) {
        rtl::TDateTime date = 0;
        EXPECT_EQ(DateCellStart(c.text, c.format, date), c.start) << c.text;
        // The date is compared only for Parsed; the test leaves open what the output argument
        // holds after the other two outcomes.
        if (c.start == TDateCellStart::Parsed)
            EXPECT_EQ(date, rtl::EncodeDate(c.y, c.m, c.d)) << c.text;
    }
}

TEST(EditRules, FormDataSettingReplacesTheDefaultsTokenByToken) {
    struct Case {
        const char* text;
        TVexaFormDataSetting expected;
    };
    const TVexaFormDataSetting defaults;
    // The six tokens follow the order of the fields compared below. An absent, empty or unknown
    // encryption or compression token keeps its default, as "1*2" changes only the submission
    // encryption. The two compression tokens read in opposite ways: for submission 1 means PKZip
    // and 0 none, for export 0 means PKZip and 1 none.
    for (const Case& c : {
             Case{"", defaults},
             Case{"0", {false, vfdeDES, vfdcPKZip, false, vfdeNone, vfdcNone}},
             Case{"1*2*0*0*2*1", {true, vfdeNone, vfdcNone, false, vfdeNone, vfdcNone}},
             Case{"1*1*1*1*0*0", {true, vfdePKI, vfdcPKZip, true, vfdeDES, vfdcPKZip}},
             Case{"1*2", {true, vfdeNone, vfdcPKZip, false, vfdeNone, vfdcNone}},
             Case{"x*9*9*9*9*9", {true, vfdeDES, vfdcPKZip, false, vfdeNone, vfdcNone}},
             Case{"1**", {true, vfdeDES, vfdcPKZip, false, vfdeNone, vfdcNone}},
         }) {
        const TVexaFormDataSetting s = ParseFormDataSetting(c.text);
        EXPECT_EQ(s.Flag1, c.expected.Flag1) << c.text;
        EXPECT_EQ(s.SubmitEncryption, c.expected.SubmitEncryption) << c.text;
        EXPECT_EQ(s.SubmitCompression, c.expected.SubmitCompression) << c.text;
        EXPECT_EQ(s.Flag2, c.expected.Flag2) << c.text;
        EXPECT_EQ(s.ExportEncryption, c.expected.ExportEncryption) << c.text;
        EXPECT_EQ(s.ExportCompression, c.expected.ExportCompression) << c.text;
    }
    TVexaFormDataSetting kept;
    // Flag2 starts as true so that keeping the passed value and switching it off give different
    // results. Unlike the encryption and compression tokens, this one does not fall back to what
    // was passed in.
    kept.Flag2 = true;
    EXPECT_FALSE(ParseFormDataSetting("1*0*1", kept).Flag2) << "a missing fourth token is off";
}

// ---- Typing into cells ----

class FrameCells : public EditorFixture {
protected:
    TVexaEditFrame& OpenQuarter() {
        TVexaEditFrame& frame = Open(NewQuarterForm());
        frame.show();
        return frame;
    }
};

TEST_F(FrameCells, TheLengthLimitAsksAt201BytesAndCutsOnYes) {
    TVexaEditFrame& frame = OpenQuarter();
    Type("B21", std::string(200, 'a'));
    EXPECT_TRUE(boxes_.Shown.empty()) << "200 bytes are allowed";
    // The answer is set before typing, because the question comes up while Type is still running.
    boxes_.Answer(IDNO);
    // 199 single bytes and one double-byte character make 201, the smallest length that asks.
    Type("B21", std::string(199, 'a') + "中");
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Caption, "表单校验");
    EXPECT_EQ(Raw(0, "B21"), std::string(199, 'a') + "中") << "No keeps the text";
    boxes_.Answer(IDYES);
    Type("B21", std::string(199, 'a') + "中");
    EXPECT_EQ(Raw(0, "B21"), std::string(199, 'a')) << "no half character is left";
    EXPECT_TRUE(frame.IsModified());
}

TEST_F(FrameCells, AnInvalidNumberIsReplacedWithAWarning) {
    OpenQuarter();
    // The refused text is replaced with zero in the cell's own format, "0.0" here and "0" in the
    // integer cell below.
    Type("E7", "12a");
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "输入值无效，请重新输入");
    // Flags also carries the button choice, so it is masked down to the icon before comparing.
    EXPECT_EQ(boxes_.Shown[0].Flags & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_EQ(Raw(0, "E7"), "0.0");
    Type("E14", "1.5");
    EXPECT_EQ(Raw(0, "E14"), "0") << "integer cells";
    Type("E8", "1234.5");
    // The two boxes belong to "12a" and "1.5"; this entry adds none.
    EXPECT_EQ(boxes_.Shown.size(), 2u) << "valid numbers pass";
    // Text reads the cell as displayed, with group commas and two decimals, while Raw above reads
    // the stored text. E7 is zero by now, so the total equals E8.
    EXPECT_EQ(Text(0, "E13"), "1,234.50") << "the total follows";
}

TEST_F(FrameCells, ADigitCellTakesTheTextFourColumnsRightAndSkipsTheChecks) {
    // Entries are separated by semicolons, and each holds a form type, a sheet caption and then
    // its cells. The first entry lists E7 for another form type and must not match; the second
    // lists it after B9, so the search has to go past the first cell.
    VexaSystemConfig->SetGlobalValue("TAX.CELLDIGIT", "OTHER,主表,E7;SAMPLE_A,主表,B9,E7");
    TVexaEditFrame& frame = OpenQuarter();
    Page(0).SetString(8, 6, "1234"); // I7
    // "abc" would fail the number check, so an empty box list shows that the check was skipped and
    // not passed.
    Type("E7", "abc");
    EXPECT_TRUE(boxes_.Shown.empty());
    EXPECT_EQ(Raw(0, "E7"), "1234");
    Type("E8", "abc");
    EXPECT_EQ(Raw(0, "E8"), "0.0") << "an unlisted cell is checked";
    EXPECT_TRUE(
        CellDigitListed("SAMPLE_A,主表,B9,E7", "SAMPLE_A", "主表", *frame.Template, 0, 4, 6));
    // Only the sheet caption differs from the call above, so the cell alone is not enough for a
    // match.
    EXPECT_FALSE(
        CellDigitListed("SAMPLE_A,附表一,E7", "SAMPLE_A", "主表", *frame.Template, 0, 4, 6));
}

TEST_F(FrameCells, EditedCellsAreRecordedOnceEach) {
    TVexaEditFrame& frame = OpenQuarter();
    Type("E8", "5");
    Type("E9", "6");
    // Editing E8 again neither adds a second entry nor moves the first one behind E9.
    Type("E8", "7");
    EXPECT_EQ(frame.Template->GetFPValue("FORM.EDITEDCELLIST"), "0,4,7;0,4,8");
}

TEST_F(FrameCells, AnUnlockedFormulaCellIsEditedAsItsValue) {
    TVexaEditFrame& frame = Open(NewQuarterForm([](sheet::TWorkbook& book) {
        sheet::TSheet& main = book.GetSheet(0);
        // E7 is empty and counts as zero, so the formula yields 1000.
        main.SetFormula(4, 9, "=E7+1000"); // E10, decimal input
    }));
    frame.show();
    frame.ssMain->SetActiveCell(4, 9);
    // Starting the edit is what replaces the formula with its value; nothing has been typed when
    // HasFormula is checked below.
    ASSERT_TRUE(frame.ssMain->StartEdit());
    EXPECT_EQ(frame.ssMain->EditText().toStdString(), "1000.00") << "without the group commas";
    EXPECT_FALSE(Page(0).HasFormula(4, 9));
    frame.ssMain->FinishEdit(false);
    Page(0).SetRowHidden(10, true);
    frame.ssMain->SetActiveCell(4, 10);
    EXPECT_FALSE(frame.ssMain->StartEdit()) << "a hidden row is never edited";
}

// ---- Tool cells ----

// Answers the next modal window with Act once it is shown.
template <class Window> void WhenShown(const std::function<void(Window&)>& act) {
    // A zero timer fires from the event loop, and the modal window runs that loop inside the click
    // that opens it. WhenShown must therefore be called before the click, which returns only after
    // the window closes. The action is captured by value because it runs after this function has
    // returned.
    QTimer::singleShot(0, [act] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        // The cast gives null when no modal window is open or it is of another class; the
        // assertion then leaves this callback before act can use it.
        ASSERT_NE(window, nullptr);
        act(*window);
    });
}

TEST_F(FrameCells, ACheckBoxToggles) {
    TVexaEditFrame& frame = OpenQuarter();
    std::vector<std::string> edited;
    frame.OnAfterCellEdited = [&](int s, int c, int r) {
        edited.push_back(PointToCellText({c, r}) + "@" + std::to_string(s));
    };
    frame.ssMain->SetActiveCell(2, 17); // C18 of the group XW, D18 is ticked
    // The click handler works on the active cell, so the cell has to be selected first.
    frame.ssMainClick();
    EXPECT_EQ(Text(0, "C18"), "√");
    EXPECT_EQ(edited, (std::vector<std::string>{"C18@0"}));
    EXPECT_TRUE(frame.IsModified());
    frame.ssMainClick();
    EXPECT_EQ(Text(0, "C18"), "");
    frame.ssMain->SetActiveCell(0, 17); // A18: locked, no box
    frame.ssMainClick();
    // The two entries come from the two clicks on C18; the click on A18 reported no edit.
    EXPECT_EQ(edited.size(), 2u);
}

TEST_F(FrameCells, ADateCellTakesThePickedDateOrIsCleared) {
    TVexaEditFrame& frame = Open(NewQuarterForm([](sheet::TWorkbook& book) {
        // The control is changed in the workbook the form is made from, so it is in place when the
        // frame loads.
        book.FindSheet("控制")->SetString(3, 35, "1"); // B20's cell control: an input
    }));
    frame.ssMain->SetActiveCell(1, 19);
    WhenShown<TDateSelectForm>([](TDateSelectForm& picker) {
        // The cell holds only a year, so the picker opens on the first of January of that year.
        EXPECT_EQ(picker.Date(), rtl::EncodeDate(2020, 1, 1)) << "the cell's year";
        picker.SetDate(rtl::EncodeDate(2023, 5, 6));
        picker.btnOK->click();
    });
    frame.ssMainClick();
    EXPECT_TRUE(Raw(0, "B20") == "2023" || Raw(0, "B20") == "20230506") << Raw(0, "B20");
    WhenShown<TDateSelectForm>([](TDateSelectForm& picker) { picker.btnClear->click(); });
    frame.ssMainClick();
    EXPECT_EQ(Raw(0, "B20"), "");
    EXPECT_TRUE(frame.IsModified());
}

TEST_F(FrameCells, ACodePickWritesNamesAndCodesAsLiteralText) {
    // The code tables are shared between tests. They are dropped here so that the rows inserted
    // below are read, and again at the end so that these rows do not stay behind.
    VexaCodeTables.reset();
    // The first pair is chosen to break careless writing: its name looks like a formula, and its
    // code would become 101 if taken as a number.
    for (const auto& [code, name] :
         std::vector<std::pair<std::string, std::string>>{{"0101", "=农业"}, {"0201", "林业"}}) {
        dataset::TParams params;
        params.CreateParam("c").SetAsString(code);
        params.CreateParam("n").SetAsString(name);
        dm_->Execute("INSERT INTO CodeTable (Name, Code, Description) VALUES ('HY', :c, :n)",
                     &params);
    }
    TVexaEditFrame& frame = OpenQuarter();
    // One pick fills both cells, although only B21 is active.
    frame.ssMain->SetActiveCell(1, 20); // B21 names, C21 codes
    auto pickFirst = [](TToolValueListForm& picker) {
        picker.cxListView->setCurrentItem(picker.cxListView->topLevelItem(0));
        picker.btnOK->click();
    };
    WhenShown<TToolValueListForm>(pickFirst);
    frame.ssMainClick();
    EXPECT_EQ(Raw(0, "B21"), "=农业") << "a picked name is a literal";
    EXPECT_EQ(Raw(0, "C21"), "0101") << "a picked code keeps its leading zero";
    // The raw text alone would not tell a literal "=农业" from a formula, so the formula flag is
    // checked as well.
    EXPECT_FALSE(Page(0).HasFormula(1, 20));
    VexaCodeTables.reset();
}

TEST_F(FrameCells, ARowPickCopiesTheChosenRowOrSaysThereIsNone) {
    const int id = NewForm("SAMPLE_B", samples::MakeTemplateB(), "B.vfd",
                           rtl::EncodeDate(2024, 1, 1), rtl::EncodeDate(2024, 12, 31));
    TVexaEditFrame& frame = Open(id);
    frame.show();
    // FormSelect counts visible pages, while Page and Raw count workbook sheets, hence the
    // conversion of sheet 1.
    frame.FormSelect(frame.GetPageIndexByActualSheetIndex(1)); // 交易明细
    frame.ssMain->SetActiveCell(1, 4);                         // B5 of its block DR_3
    frame.ssMainClick();
    ASSERT_EQ(boxes_.Shown.size(), 1u) << "the parties' block is empty";
    EXPECT_EQ(boxes_.Shown[0].Text, "未发现对应的关联数据！");
    EXPECT_EQ(boxes_.Shown[0].Caption, "申报选择");
    // These two cells, B6 and C6, make up the one row the picker can offer; the ID starts with an
    // equals sign to test the copying.
    Page(0).SetString(1, 5, "北京华信控股有限公司");
    Page(0).SetString(2, 5, "=110105198506150012");
    WhenShown<TToolValueDyListForm>([](TToolValueDyListForm& picker) {
        picker.lstCode->setCurrentItem(picker.lstCode->topLevelItem(0));
        picker.btnOK->click();
    });
    frame.ssMainClick();
    EXPECT_EQ(Raw(1, "B5"), "北京华信控股有限公司");
    EXPECT_EQ(Raw(1, "C5"), "=110105198506150012");
    EXPECT_FALSE(Page(1).HasFormula(2, 4)) << "a copied text that looks like a formula stays text";
    EXPECT_TRUE(frame.IsModified());
}

} // namespace
