// Opening a form: the workbook file (plain or encrypted), Init's control ranges with their row
// errors, the application of sheet and cell controls, and saving without losing the old file.
#include "TemplateFixture.h"

#include "core/domain/unitVexaFormData.h"
#include "platform/rtl/FileIO.h"

using namespace vexa;
using namespace vexa::testing;
using samples::MakeTemplateA;
using samples::MakeTemplateB;

namespace {

class TemplateWorkbook : public ::testing::Test, public TemplateFiles {};

const std::string kPrefix = "[Vexa Template Parsing Error]";

} // namespace

TEST_F(TemplateWorkbook, SampleOpensUnmodifiedWithEveryTable) {
    TVexaTemplate& t = Open(MakeTemplateA());
    EXPECT_FALSE(t.IsModified());
    EXPECT_EQ(t.ControlRegions().size(), 11u);
    EXPECT_EQ(t.BizProperties().size(), 11u);
    EXPECT_EQ(t.FormProperties().size(), 10u);
    ASSERT_EQ(t.SheetControls().size(), 4u);
    EXPECT_EQ(t.SheetControls()[3]->PrintScale, 100); // "abc" gives the default
    EXPECT_EQ(t.SheetControls()[1]->PrintScale, 90);
    EXPECT_EQ(t.SheetControls()[1]->PrintCaption, "附表一（打印）");
    EXPECT_EQ(t.SheetControls()[0]->Orientation, 0);
    EXPECT_EQ(t.SheetControls()[2]->Orientation, 1);
    EXPECT_EQ(t.SheetControls()[0]->ExportFileName, "A_main.xml");
    EXPECT_EQ(t.SheetControls()[1]->ReloadKey, "R1");
    ASSERT_EQ(t.CellFormatControls().size(), 9u);
    EXPECT_EQ(t.CellHints().size(), 7u); // B3:D4 is six keys, E7 one
    EXPECT_EQ(t.FormProperties().at("FORM.MSG.SR")->Value, "0");
    EXPECT_EQ(t.FormProperties().at("FORM.MSG.SR")->PropertyType, ptMsgType_2);
    // Hidden pages stay hidden, visible ones visible, as their sheet controls say.
    EXPECT_TRUE(t.Book().GetSheet(0).Visible());
    EXPECT_FALSE(t.Book().GetSheet(1).Visible());
}

TEST_F(TemplateWorkbook, CellControlColumnsAreReadAsWritten) {
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "F33", "XSWS|RelateDefaultValue=0|RelateDefaultValueEx=Blank");
        PutString(b, "控制", "F34", "RelateDefaultValueEx=0");
        PutString(b, "控制", "F32", "RelateDefaultValue=7|XSWS=x");
        PutString(b, "控制", "D32", "5");
    });
    const auto& c = t.CellFormatControls();
    // " 1" (a blank before the digit) is no lock code: the cells are locked and changed.
    EXPECT_FALSE(c[6]->Editable);
    EXPECT_TRUE(c[6]->NotChange.empty());
    EXPECT_TRUE(c[1]->ReadOnly);             // "3"
    EXPECT_EQ(c[2]->NotChange, "NotChange"); // "5"
    EXPECT_EQ(c[2]->DefaultValue1, "7");
    EXPECT_EQ(c[2]->FormatIndex, 0); // XSWS=x is no number
    EXPECT_EQ(c[3]->FormatIndex, 0); // XSWS without "="
    EXPECT_EQ(c[3]->DefaultValue1, "0");
    EXPECT_EQ(c[3]->DefaultValue2, "Blank");
    EXPECT_EQ(c[4]->DefaultValue1, ""); // RelateDefaultValueEx sets only the second value
    EXPECT_EQ(c[4]->DefaultValue2, "0");
    EXPECT_EQ(c[0]->FormatIndex, 4);
    EXPECT_EQ(c[5]->RowVisible, vtHide);
}

TEST_F(TemplateWorkbook, RangesAreSortedByTheirExactPrefix) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        b.AddDefinedName("dr_9", 0, {0, 20, 3, 20});
        b.AddDefinedName("Cr_X", 2, {0, 40, 3, 40});
        b.AddDefinedName("PRINT_AREA", 0, {0, 0, 3, 3});
    });
    EXPECT_EQ(t.DynaRegions().size(), 3u);
    EXPECT_EQ(t.XmlRegions().size(), 3u);
    EXPECT_TRUE(t.XmlRegions().count("DRXML_1"));
    EXPECT_FALSE(t.DynaRegions().count("DRXML_1"));
    EXPECT_FALSE(t.DynaRegions().count("dr_9"));
    EXPECT_FALSE(t.ControlRegions().count("Cr_X"));
    EXPECT_EQ(t.DynaRegions().at("DR_2")->Rect, (TRect{0, 9, 5, 10}));
}

TEST_F(TemplateWorkbook, ColumnsCountFromAWhateverTheRangeStartsAt) {
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        const int link = b.FindDefinedName("CR_HYPERLINK");
        b.SetDefinedNameRange(link, {2, 50, 4, 50}); // C51:E51
        // Two hint rows over one cell: the later row answers.
        PutString(b, "控制", "C41", "E7");
    });
    EXPECT_TRUE(t.HyperLinks().count("0.B22"));
    EXPECT_EQ(t.CellHints().at("0.4.6")->Hint, "纳税人信息由系统带出。");
}

TEST_F(TemplateWorkbook, BadControlRowsNameTheRangeSheetAndRow) {
    struct Case {
        std::function<std::unique_ptr<sheet::TWorkbook>()> make;
        const char* cell;
        std::string text;
        std::string message;
    } cases[] = {
        {MakeTemplateA, "B26", "abc" + std::to_string(getpid()),
         "CR_SHEET_CONTROL系统：2.26行解析出错: 'abc" + std::to_string(getpid()) +
             "' is not a valid integer value"},
        {MakeTemplateA, "C30", "5B",
         "CR_CELL_CONTROL系统：2.30行解析出错: '' is not a valid "
         "integer value"},
        {MakeTemplateA, "B44", "",
         "CR_CHECKBOX系统：2.44行解析出错: '' is not a valid integer "
         "value"},
        {MakeTemplateB, "H17", "x",
         "CR_DRXML系统：2.17行解析出错: 'x' is not a valid integer "
         "value"},
        {MakeTemplateB, "C29", "DR_1.ABC",
         "CR_CELL_HINT系统：2.29行解析出错: " + kPrefix + "Invalid cell point string: ABC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        const std::string path = Write(c.make(), "bad.xls", [&](sheet::TWorkbook& b) {
            PutString(b, "控制", c.cell, c.text);
        });
        Template.reset();
        Template = std::make_unique<TVexaTemplate>(Book, path, &FormMD);
        EXPECT_EQ(Raised([&] { Template->Init(false); }), kPrefix + c.message);
    }
    // The tables read before the failing row stay filled; those after it were not read.
    EXPECT_EQ(Template->CellFormatControls().size(), 2u);
    EXPECT_TRUE(Template->DRXMLDefs().empty());
    // The error log gets the line of the first case, once.
    const auto lines = ErrorLogLines("'abc" + std::to_string(getpid()) + "'");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("】"), std::string::npos);
    EXPECT_NE(lines[0].find(" 系统解析出错: CR_SHEET_CONTROL 'abc"), std::string::npos);
}

// Every number column reads plain decimals only, and every cell a control row names must be a
// cell of the grid: anything else fails that row with the engine's own error, never with a
// stray exception of the workbook or of the number parser.
TEST_F(TemplateWorkbook, BadNumbersAndCellsFailTheirRow) {
    const std::string notANumber = "' is not a valid integer value";
    const std::string notACell = kPrefix + "Invalid cell point string: ";
    struct Case {
        std::function<std::unique_ptr<sheet::TWorkbook>()> make;
        std::vector<std::pair<const char*, const char*>> cells;
        std::string message;
    } cases[] = {
        {MakeTemplateA, {{"B30", "$0"}}, "CR_CELL_CONTROL系统：2.30行解析出错: '$0" + notANumber},
        {MakeTemplateA, {{"B30", "0x0"}}, "CR_CELL_CONTROL系统：2.30行解析出错: '0x0" + notANumber},
        {MakeTemplateA, {{"B30", " 0"}}, "CR_CELL_CONTROL系统：2.30行解析出错: ' 0" + notANumber},
        {MakeTemplateA, {{"B30", "+0"}}, "CR_CELL_CONTROL系统：2.30行解析出错: '+0" + notANumber},
        {MakeTemplateA, {{"C30", "A0"}}, "CR_CELL_CONTROL系统：2.30行解析出错: " + notACell + "A0"},
        {MakeTemplateA, {{"C30", "@1"}}, "CR_CELL_CONTROL系统：2.30行解析出错: " + notACell + "@1"},
        {MakeTemplateA,
         {{"C30", "E7:E0"}},
         "CR_CELL_CONTROL系统：2.30行解析出错: " + notACell + "E0"},
        {MakeTemplateA,
         {{"C30", "IW1"}},
         "CR_CELL_CONTROL系统：2.30行解析出错: " + notACell + "IW1"},
        {MakeTemplateA, {{"C30", "E+7"}}, "CR_CELL_CONTROL系统：2.30行解析出错: '+7" + notANumber},
        {MakeTemplateA, {{"D2", "+1"}}, "CR_BIZ_PROPERTY系统：2.2行解析出错: '+1" + notANumber},
        {MakeTemplateA, {{"E14", "$4"}}, "CR_FORM_PROPERTY系统：2.14行解析出错: '$4" + notANumber},
        {MakeTemplateA,
         {{"B25", "0x0"}},
         "CR_SHEET_CONTROL系统：2.25行解析出错: '0x0" + notANumber},
        {MakeTemplateA, {{"C40", "A0"}}, "CR_CELL_HINT系统：2.40行解析出错: " + notACell + "A0"},
        {MakeTemplateA, {{"C43", "@18"}}, "CR_CHECKBOX系统：2.43行解析出错: " + notACell + "@18"},
        {MakeTemplateA, {{"C46", "B0"}}, "CR_DATE系统：2.46行解析出错: " + notACell + "B0"},
        {MakeTemplateA, {{"D49", "C0"}}, "CR_LISTVALUE系统：2.49行解析出错: " + notACell + "C0"},
        {MakeTemplateA, {{"C51", "@1"}}, "CR_HYPERLINK系统：2.51行解析出错: " + notACell + "@1"},
        {MakeTemplateB, {{"H16", "+1"}}, "CR_DRXML系统：2.16行解析出错: '+1" + notANumber},
        {MakeTemplateB,
         {{"B20", "DR_1"}, {"C20", "$0"}},
         "CR_DRXML_DYNAROWS系统：2.20行解析出错: '$0" + notANumber},
        {MakeTemplateB, {{"G21", "$1"}}, "CR_ED_MAP系统：2.21行解析出错: '$1" + notANumber},
        {MakeTemplateB,
         {{"B34", "$0"}},
         "CR_VALIDATION_RULE系统：2.34行解析出错: '$0" + notANumber},
        {MakeTemplateB,
         {{"C35", "DR_1.@"}},
         "CR_VALIDATION_RULE系统：2.35行解析出错: " + notACell + "@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string path = Write(c.make(), "bad.xls", [&](sheet::TWorkbook& b) {
            for (const auto& [cell, text] : c.cells)
                PutString(b, "控制", cell, text);
        });
        Template.reset();
        Template = std::make_unique<TVexaTemplate>(Book, path, &FormMD);
        try {
            Template->Init(false);
            ADD_FAILURE() << "Init accepted the row";
        } catch (const TVTException& e) {
            EXPECT_EQ(e.what(), kPrefix + c.message);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not the engine's error: " << e.what();
        }
    }

    // A column with a default takes the default for such a text.
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "E25", "$50");
        PutString(b, "控制", "H25", "0x0");
    });
    EXPECT_EQ(t.SheetControls()[0]->PrintScale, 100);
    EXPECT_EQ(t.SheetControls()[0]->TemplateSheetIndex, -1);

    // Rows read later, by validation and by the restore of lost formulas, fail the same way.
    PutString(t.Book(), "控制", "C55", "A0"); // the failing identity-number rule
    EXPECT_EQ(Raised([&] { t.ValidateData(-1); }),
              kPrefix + "CR_VALIDATION_RULE系统：2.55行解析出错: " + notACell + "A0");
    PutString(t.Book(), "控制", "G31", "@13");
    EXPECT_EQ(Raised([&] { t.ResLostFormula(); }),
              kPrefix + "CR_CELL_CONTROL系统：2.31行解析出错: " + notACell + "@13");
    PutString(t.Book(), "控制", "B31", "9");
    EXPECT_EQ(Raised([&] { t.ResLostFormula(); }),
              kPrefix + "CR_CELL_CONTROL系统：2.31行解析出错: " + kPrefix +
                  "Invalid sheet index: 9");
}

TEST_F(TemplateWorkbook, SheetControlOfAMissingPageIsSkipped) {
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "B28", "4"); // the page count
        PutString(b, "控制", "C28", "1");
    });
    EXPECT_FALSE(t.Book().GetSheet(3).Visible());
}

TEST_F(TemplateWorkbook, CellControlsChangeRowsAndLocksOnlyWhereTheyDiffer) {
    // The sample hides the schedule's rows already: its "0" control changes nothing.
    EXPECT_FALSE(Open(MakeTemplateA()).IsModified());

    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        Put(b, "主表", "D18", ""); // the schedule applies: its rows show and unlock
    });
    EXPECT_TRUE(t.IsModified());
    const sheet::TSheet& schedule = t.Book().GetSheet(1);
    EXPECT_FALSE(schedule.RowHidden(4));
    EXPECT_EQ(schedule.RowHeight(4), 300); // 20 pixels
    EXPECT_FALSE(schedule.Locked(0, 4));
    EXPECT_EQ(schedule.BackgroundColor(0, 4), 1);
    EXPECT_EQ(schedule.BackgroundColor(0, 9), sheet::AutomaticColor); // outside the range

    // Cells that are already as the control wants are left alone.
    const sheet::TSheet& main = t.Book().GetSheet(0);
    EXPECT_FALSE(main.Locked(4, 6));
    EXPECT_EQ(main.BackgroundColor(4, 6), sheet::AutomaticColor);
    EXPECT_TRUE(main.Locked(1, 19)); // " 1" locks
    EXPECT_EQ(main.BackgroundColor(1, 19), sheet::AutomaticColor);
    EXPECT_TRUE(main.ReadOnly(4, 12));
    EXPECT_EQ(main.FormatIndex(4, 13), 1);
}

TEST_F(TemplateWorkbook, DefaultValuesReplaceFormulasOnlyWhenTheSecondKind) {
    TVexaTemplate& t = Open(MakeTemplateA(), [](sheet::TWorkbook& b) {
        PutString(b, "控制", "F31", "RelateDefaultValue=5");   // E13 holds a formula
        PutString(b, "控制", "F34", "RelateDefaultValueEx=7"); // E16, no formula
        PutString(b, "控制", "C33", "H13");                    // a formula as well
        PutString(b, "控制", "D33", "5");                      // its lock stays
        PutString(b, "控制", "F33", "RelateDefaultValueEx=Blank|XSWS=4");
    });
    const sheet::TSheet& main = t.Book().GetSheet(0);
    EXPECT_EQ(main.FormulaText(4, 12), "=SUM(E7:E12)");
    EXPECT_FALSE(main.HasFormula(7, 12)); // the second kind replaced it: "0" in a number cell
    EXPECT_EQ(main.RawText(7, 12), "0");
    EXPECT_EQ(main.DisplayText(4, 15), "7");
    EXPECT_FALSE(t.IsModified()); // default values do not mark the form
}

TEST_F(TemplateWorkbook, NewFormsTakeTheirInitialPropertiesAndAreMarked) {
    FormMD.BizDateBegin = rtl::EncodeDate(2024, 1, 1);
    FormMD.BizDateEnd = rtl::EncodeDate(2024, 3, 31);
    const std::string path = Write(MakeTemplateA(), "new.xls");
    TVexaTemplate& old = Open(path, false);
    EXPECT_FALSE(old.IsModified());
    EXPECT_EQ(old.GetBPValue("System.BizDateBegin.1"), "");

    int fired = 0;
    TVexaTemplate& t = Open(path, true);
    EXPECT_TRUE(t.IsModified());
    t.OnModified = [&](TVexaTemplate&) { ++fired; };
    EXPECT_EQ(t.GetBPValue("System.BizDateBegin.1"), "2024-01-01");
    EXPECT_EQ(t.Book().GetSheet(0).DisplayText(3, 3), "2024-03-31"); // D4 = 控制!C6
    EXPECT_EQ(t.GetBPValue("System.CurrentDate.1"), DateToCellText(rtl::Date()));
    t.SetIsModified(true);
    EXPECT_EQ(fired, 1);
}

TEST_F(TemplateWorkbook, EncryptedRoundTripKeepsTheFormAsItWas) {
    TVexaTemplate& t = Open(MakeTemplateA());
    sheet::TSheet& main = t.Book().GetSheet(0);
    main.SetText(4, 6, "1,234.50");
    main.SetText(4, 7, "100");
    main.SetString(1, 24, "110101199003077777");
    t.Book().Recalculate();
    const std::string vfd = Folder.File("form.vfd");
    t.SaveWorkbook(vfd);
    EXPECT_NE(rtl::ReadFileBytes(vfd).substr(0, 4), "\xD0\xCF\x11\xE0"); // encrypted

    TVexaTemplate& back = Open(vfd);
    EXPECT_FALSE(back.IsModified()); // restoring read-only cells is no change
    const sheet::TSheet& again = back.Book().GetSheet(0);
    EXPECT_EQ(again.DisplayText(4, 6), "1,234.50");
    EXPECT_EQ(again.DisplayText(4, 12), "1,334.50");
    EXPECT_EQ(again.DisplayText(1, 24), "110101199003077777");
    EXPECT_TRUE(again.ReadOnly(4, 12));
    EXPECT_TRUE(again.Locked(4, 12));
    EXPECT_FALSE(again.Locked(4, 6));
    EXPECT_TRUE(back.Book().GetSheet(1).RowHidden(4));
    EXPECT_FALSE(back.Book().GetSheet(1).Visible());
}

TEST_F(TemplateWorkbook, OnlyALowerCaseVfdExtensionIsEncrypted) {
    TVexaTemplate& t = Open(MakeTemplateA());
    const std::string upper = Folder.File("FORM.VFD");
    t.SaveWorkbook(upper);
    EXPECT_EQ(rtl::ReadFileBytes(upper).substr(0, 4), "\xD0\xCF\x11\xE0");
    EXPECT_NO_THROW(Open(upper));
}

TEST_F(TemplateWorkbook, AFailedSaveKeepsThePreviousFile) {
    TVexaTemplate& t = Open(MakeTemplateA());
    const std::string vfd = Folder.File("keep.vfd");
    t.SaveWorkbook(vfd);
    const std::string before = rtl::ReadFileBytes(vfd);
    t.Book().GetSheet(0).SetString(1, 30, std::string(70000, 'x')); // more than a cell holds
    EXPECT_ANY_THROW(t.SaveWorkbook(vfd));
    EXPECT_TRUE(rtl::ReadFileBytes(vfd) == before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path),
                            std::filesystem::directory_iterator()),
              2); // form.xls and keep.vfd: no temporary file is left behind
}

TEST_F(TemplateWorkbook, UnreadableFilesRaiseAndKeepTheShownWorkbook) {
    Open(MakeTemplateA());
    sheet::TWorkbook* shown = &Book.Book();
    const std::string garbage = Folder.File("garbage.vfd");
    rtl::WriteFileAtomically(garbage, std::string(64, 'x'));
    EXPECT_ANY_THROW(TVexaTemplate(Book, garbage, nullptr));
    EXPECT_ANY_THROW(TVexaTemplate(Book, Folder.File("missing.xls"), nullptr));
    EXPECT_EQ(&Book.Book(), shown);
}
