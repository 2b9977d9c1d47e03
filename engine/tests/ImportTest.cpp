// Import of form data: the import map, values into cells and row blocks (grown with their
// formats and XML lines), dates, texts that stay texts, and the boxes of bad map entries.
#include "TemplateFixture.h"

using namespace vexa;
using namespace vexa::testing;
using samples::MakeTemplateB;

namespace {

// The map pairs element paths with targets: "0!B3" is a cell of page 0, and "DR_1!0!B" is column B
// of the row block DR_1 on page 0.
const std::string kMap = SourceFile("dist/template/B_关联.xml");

class Import : public ::testing::Test, public TemplateFiles {
protected:
    // Imports the data file (or text) through the map into the open form.
    void ImportFile(TVexaTemplate& t, const std::string& data) {
        auto doc = MakeRef<TXmlDDocument>();
        doc->Load(DataFile(data));
        ImportDoc(t, doc);
    }
    // The document is first flattened into a list of entries, which the import then works off. The
    // list must be empty afterwards, even when entries had no target or a bad one. The false
    // argument lets a target be used again by later entries, as the rows of a block need.
    void ImportDoc(TVexaTemplate& t, TRef<TXmlDDocument> doc) {
        auto items = BuildImportItems(*doc);
        t.ImportXmlData(*items, false);
        EXPECT_EQ(items->Count(), 0);
    }
    // DR_1 of sample B with Rows rows.
    static std::function<void(sheet::TWorkbook&)> BlockOf(int rows) {
        // Row 5 (zero-based) is the block's first row and row 6 the hidden model row. Inserting at
        // 6 pushes the model row down: for two rows, one is inserted, the block covers 5 to 6 and
        // the model row lands on 7. The name is then set to exactly these rows. With a single row
        // nothing is inserted.
        return [rows](sheet::TWorkbook& b) {
            if (rows > 1) // the hidden model row stays right below the block
                b.GetSheet(0).InsertRows(6, rows - 1);
            b.SetDefinedNameRange(b.FindDefinedName("DR_1"), {0, 5, 7, 5 + rows - 1});
        };
    }
};

} // namespace

TEST_F(Import, TheMapSkipsHiddenSheetsAndKeepsTheLaterOfTwoPaths) {
    TVexaTemplate& t = Open(MakeTemplateB());
    EXPECT_FALSE(t.LoadImportConfig(Folder.File("none.xml"), false));
    ASSERT_TRUE(t.LoadImportConfig(kMap, false));
    // Keys are element paths joined with backslashes and without the root element, so they match
    // data files whatever their root is called.
    const auto& table = t.ImportTable();
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(table.at("\\head\\sbrq").Targets[0]->CellText, "D3");
    EXPECT_EQ(table.at("\\body\\glfs\\glf\\mc").Targets[0]->DRAreaName, "DR_1");
    EXPECT_FALSE(table.count("\\kz"));     // the XML sheet is hidden
    EXPECT_FALSE(table.count("\\kz\\nr")); // and so is everything below it

    const std::string twice = Folder.File("twice.xml");
    rtl::WriteFileAtomically(twice, "<m><a>0!B3</a><a>0!D3</a><b><c>1!B5</c></b></m>");
    ASSERT_TRUE(t.LoadImportConfig(twice, false));
    // With false, a repeated path replaces its earlier target, so D3 wins over B3.
    EXPECT_EQ(t.ImportTable().at("\\a").Targets.size(), 1u);
    EXPECT_EQ(t.ImportTable().at("\\a").Targets[0]->CellText, "D3");
    EXPECT_EQ(t.ImportTable().at("\\b\\c").Targets[0]->SheetIndex, 1);
    // With true, both targets are kept in the order of the map. Finding two and not three also
    // shows that a load starts from an empty table instead of adding to the previous one.
    ASSERT_TRUE(t.LoadImportConfig(twice, true));
    EXPECT_EQ(t.ImportTable().at("\\a").Targets.size(), 2u);

    // A sheet index is a plain decimal: anything else ends the load with the number error.
    for (const char* sheet : {"$0", "0x0", "+0"}) {
        // These are hexadecimal and signed spellings of zero. Accepting them would quietly send
        // the value to page 0, so the load must raise an error that quotes the text as written.
        const std::string bad = Folder.File("bad.xml");
        rtl::WriteFileAtomically(bad, std::string("<m><a>") + sheet + "!B3</a></m>");
        EXPECT_EQ(Raised([&] { t.LoadImportConfig(bad, false); }),
                  std::string("'") + sheet + "' is not a valid integer value");
    }

    const std::string rootless = Folder.File("rootless.xml");
    rtl::WriteFileAtomically(rootless, "<?xml version=\"1.0\"?><!-- nothing -->");
    // A file with just a declaration and a comment has no root element to walk. The load answers
    // false and the table is empty, so no import can run on entries of an earlier map.
    EXPECT_FALSE(t.LoadImportConfig(rootless, false));
    EXPECT_TRUE(t.ImportTable().empty());
}

TEST_F(Import, FiveRowsIntoABlockOfTwoGrowItWithFormatsAndXml) {
    // Two rows are present and five arrive, so three are added: the block grows from rows 5 to 6
    // to rows 5 to 9, and three records of added rows are expected further down.
    TVexaTemplate& t = Open(MakeTemplateB(), BlockOf(2));
    ASSERT_TRUE(t.LoadImportConfig(kMap, false));
    ImportFile(t, "B_data_5.xml");
    EXPECT_TRUE(t.IsModified());
    int sheet = -1;
    TRect rect;
    t.GetDRInfo("DR_1", sheet, rect);
    EXPECT_EQ(rect, (TRect{0, 5, 7, 9}));
    const sheet::TSheet& p = t.Book().GetSheet(0);
    EXPECT_EQ(p.DisplayText(1, 2), "91110000MA01ABCD3X");
    EXPECT_EQ(p.DisplayText(3, 2), "2024-01-31"); // eight digits of a date element
    // The second name would show as 2 if it were taken for a formula, and the first one checks the
    // escaping in the XML below.
    const char* names[] = {"甲&乙", "=1+1", "丙公司", "丁公司", "戊公司"};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p.DisplayText(1, 5 + k), names[k]) << k;
        EXPECT_FALSE(p.HasFormula(1, 5 + k)) << k; // imported texts stay texts
        EXPECT_EQ(p.FormatIndex(5, 5 + k), 4) << k;
        EXPECT_FALSE(p.Locked(1, 5 + k)) << k;
        // The formula of column A must point at its own row after the copy. For k = 4 that is
        // zero-based row 9, hence B10.
        EXPECT_EQ(p.FormulaText(0, 5 + k), "=LEN(B" + std::to_string(6 + k) + ")") << k;
    }
    EXPECT_EQ(p.DisplayText(5, 6), "200.50");
    EXPECT_TRUE(p.RowHidden(10));            // the model row, still below the block
    EXPECT_EQ(t.DRXMLDynaRows().size(), 3u); // the added rows keep their XML lines' records
    const std::string xml = t.GetXMLString(-1);
    EXPECT_EQ(XmlLintProblems(Folder, t.GetXMLStream(-1)), "");
    EXPECT_NE(xml.find("<mc>甲&amp;乙</mc>"), std::string::npos);
    // The last imported row has its own XML lines with its own row number, so the lines were
    // copied and their references moved on, not just repeated.
    EXPECT_NE(xml.find("<glf sheet=\"关联方\" row=\"10\">\r\n<mc>戊公司</mc>"), std::string::npos);
}

TEST_F(Import, FiveRowsIntoABlockOfEightLeaveTheRestEmpty) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        // The block covers rows 5 to 12. Five data rows fill 5 to 9, and the old text in row 12
        // lies in the part they do not reach.
        BlockOf(8)(b);
        b.GetSheet(0).SetString(1, 12, "旧值"); // row 13 of the block
    });
    ASSERT_TRUE(t.LoadImportConfig(kMap, false));
    ImportFile(t, "B_data_5.xml");
    int sheet = -1;
    TRect rect;
    t.GetDRInfo("DR_1", sheet, rect);
    // A block is not shrunk to fit the data. The three surplus rows are emptied but keep their
    // number format, so they can still be filled in by hand.
    EXPECT_EQ(rect.Height(), 8);
    const sheet::TSheet& p = t.Book().GetSheet(0);
    EXPECT_EQ(p.DisplayText(1, 9), "戊公司");
    for (int row = 10; row <= 12; ++row) {
        EXPECT_EQ(p.DisplayText(1, row), "") << row;
        EXPECT_EQ(p.FormatIndex(5, row), 4) << row;
    }
    // No row had to be added, so there is nothing to record for a later deletion.
    EXPECT_TRUE(t.DRXMLDynaRows().empty());
}

TEST_F(Import, FormulasAreNeverOverwrittenAndEmptyValuesKeepCells) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        b.GetSheet(0).SetFormula(3, 2, "=\"公式\"");
        b.GetSheet(0).SetString(1, 2, "原有");
    });
    const std::string map = Folder.File("map.xml");
    // Each kind of target gets one formula and one empty value: D3 and column A of the block hold
    // formulas, B3 and column B receive nothing. The two empty values act differently: the fixed
    // cell keeps its text, the block's cell loses it.
    rtl::WriteFileAtomically(map, "<m><h><a>0!D3</a><b>0!B3</b></h><r><row><x>DR_1!0!A</x>"
                                  "<y>DR_1!0!B</y></row></r></m>");
    ASSERT_TRUE(t.LoadImportConfig(map, false));
    auto doc = MakeRef<TXmlDDocument>();
    doc->LoadXML("<d><h><a>新</a><b></b></h><r><row><x>9</x><y></y></row></r></d>");
    t.Book().GetSheet(0).SetString(1, 5, "将被清空");
    ImportDoc(t, doc);
    const sheet::TSheet& p = t.Book().GetSheet(0);
    EXPECT_EQ(p.DisplayText(3, 2), "公式");
    EXPECT_EQ(p.DisplayText(1, 2), "原有");
    EXPECT_EQ(p.FormulaText(0, 5), "=LEN(B6)"); // a formula of the block stays
    EXPECT_EQ(p.DisplayText(1, 5), "");         // an empty value inside a block clears its cell
}

TEST_F(Import, BadMapCellsAreReportedAndTheRestGoesOn) {
    TVexaTemplate& t = Open(MakeTemplateB());
    const std::string map = Folder.File("bad.xml");
    // "5B" has its row before its column and "B?" is no column, so both fail when a value is to be
    // written and not when the map is loaded. Each bad target stands before a good one, to show
    // how far an error reaches: after the bad cell, B3 is still filled, but after the bad column
    // the rest of the block's fields is dropped.
    rtl::WriteFileAtomically(map, "<m><a>0!5B</a><b>0!B3</b><r><row><x>DR_1!0!B</x>"
                                  "<y>DR_1!0!B?</y><z>DR_1!0!C</z></row></r></m>");
    ASSERT_TRUE(t.LoadImportConfig(map, false));
    auto doc = MakeRef<TXmlDDocument>();
    doc->LoadXML("<d><a>1</a><b>好</b><r><row><x>名</x><y>2</y><z>3</z></row></r></d>");
    ImportDoc(t, doc);
    ASSERT_EQ(Dialogs.Shown.size(), 2u);
    EXPECT_EQ(Dialogs.Shown[0].Caption, "导入错误");
    // ObjPath gives the position of the element in the data: 0 for the root, then 0 for its first
    // child. With it the entry can be found even if its name repeats.
    EXPECT_EQ(Dialogs.Shown[0].Text, " ID: \r ObjName: \\a\r ObjPath: 0.0\r DRAreaName: \r "
                                     "SheetIndex: 0\r CellText: 5B\r Value: 1");
    EXPECT_EQ(Dialogs.Shown[1].Text, "DrName: DR_1\r FieldName: B?");
    const sheet::TSheet& p = t.Book().GetSheet(0);
    EXPECT_EQ(p.DisplayText(1, 2), "好");
    EXPECT_EQ(p.DisplayText(1, 5), "名"); // the fields before the bad one were filled
    EXPECT_EQ(p.DisplayText(2, 5), "");   // the block stopped at the bad field
    EXPECT_TRUE(t.IsModified());
}

TEST_F(Import, ConsumedTargetsFillOneAfterTheOther) {
    TVexaTemplate& t = Open(MakeTemplateB());
    const std::string map = Folder.File("multi.xml");
    rtl::WriteFileAtomically(map, "<m><v>0!B3</v><v>0!D3</v></m>");
    // True keeps both targets of the repeated path; with false just D3 would be left and there
    // would be nothing to take in turn.
    ASSERT_TRUE(t.LoadImportConfig(map, true));
    auto doc = MakeRef<TXmlDDocument>();
    doc->LoadXML("<d><v>一</v><v>二</v><v>三</v></d>");
    auto items = BuildImportItems(*doc);
    // Called directly because ImportDoc passes false. With true, a target is used up once filled:
    // the first value takes B3, the second D3, and the third finds none left. It must not start
    // over at B3 or overwrite D3.
    t.ImportXmlData(*items, true);
    const sheet::TSheet& p = t.Book().GetSheet(0);
    EXPECT_EQ(p.DisplayText(1, 2), "一");
    EXPECT_EQ(p.DisplayText(3, 2), "二");
}

TEST_F(Import, NoRowsLeavesTheBlockAsItWas) {
    TVexaTemplate& t =
        Open(MakeTemplateB(), [](sheet::TWorkbook& b) { b.GetSheet(0).SetString(1, 5, "保留"); });
    ASSERT_TRUE(t.LoadImportConfig(kMap, false));
    // Without data rows the block is not cleared, unlike a block that gets fewer rows than it has.
    // The fixed date cell is still filled, so the import did run.
    ImportFile(t, "B_data_0.xml");
    EXPECT_EQ(t.Book().GetSheet(0).DisplayText(1, 5), "保留");
    EXPECT_EQ(t.Book().GetSheet(0).DisplayText(3, 2), "2024-01-31");
}

TEST_F(Import, DescriptionsOfCrossSheetFormulasAreEscaped) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        b.GetSheet(0).SetString(1, 5, "甲&乙");
        b.GetSheet(1).SetFormula(5, 0, "=\"<v>\"&关联方!B6&\"</v>\"");
    });
    // The answer describes the cell that the formula refers to, not the formula's own result: B6
    // is given as zero-based row 5 and column 1, and its value comes without the "<v>" tags. The
    // ampersand is escaped because the description is itself XML.
    EXPECT_EQ(t.AnalyseCellText(1, 5, 0),
              "<item><SheetName>关联方</SheetName><cellrow>5</cellrow>"
              "<cellcol>1</cellcol><cellvalue>甲&amp;乙</cellvalue></item>");
    EXPECT_EQ(t.AnalyseCellText(1, 1, 3), "");
}

TEST_F(Import, MapRowsOfAControlRangeEnterTheTable) {
    TVexaTemplate& t = Open(MakeTemplateB(), [](sheet::TWorkbook& b) {
        sheet::TSheet& ctl = b.GetSheet(2);
        // The columns are an ID, the element path, an empty third cell, the page index and the
        // cell. They lead to the same kind of entry as a map file does, so the import below needs
        // no file.
        const char* row[] = {"7", "\\head\\nsrsbh", "", "0", "B3"};
        for (int c = 0; c < 5; ++c)
            ctl.SetString(c, 60, row[c]);
        b.AddDefinedName("CR_IMPORT_MAP", 2, {0, 60, 4, 60});
    });
    // The handler is passed in explicitly and enters the rows of the named range into the import
    // table.
    t.ParseRegion("CR_IMPORT_MAP", &TVexaTemplate::EPRangeHandler);
    ASSERT_TRUE(t.ImportTable().count("\\head\\nsrsbh"));
    const TVTExport& target = *t.ImportTable().at("\\head\\nsrsbh").Targets[0];
    EXPECT_EQ(target.ID + "|" + target.CellText + "|" + std::to_string(target.SheetIndex),
              "7|B3|0");
    auto doc = MakeRef<TXmlDDocument>();
    doc->LoadXML("<d><head><nsrsbh>91110000MA01ABCD3X</nsrsbh></head></d>");
    ImportDoc(t, doc);
    EXPECT_EQ(t.Book().GetSheet(0).DisplayText(1, 2), "91110000MA01ABCD3X");
}

TEST(ImportItems, KeepOnlyTheFirstInvestmentSubtreeAndEveryOtherRepeat) {
    auto doc = MakeRef<TXmlDDocument>();
    doc->LoadXML("<taxML><sbbGlywwlbgb><body>"
                 "<sbbDwtzqkb><mc>一</mc></sbbDwtzqkb><sbbDwtzqkb><mc>二</mc></sbbDwtzqkb>"
                 "<sbbDwtzqkb><mc>三</mc></sbbDwtzqkb><glf>a</glf><glf>b</glf><glf>c</glf>"
                 "</body></sbbGlywwlbgb></taxML>");
    auto items = BuildImportItems(*doc);
    std::vector<std::string> seen;
    for (const auto& entry : items->Entries())
        seen.push_back(entry.Key + "=" + std::static_pointer_cast<TVTExport>(entry.Object)->Value +
                       "@" + std::static_pointer_cast<TVTExport>(entry.Object)->ObjPath);
    const std::string form = "\\sbbGlywwlbgb", body = form + "\\body";
    EXPECT_EQ(seen, (std::vector<std::string>{
                        form + "=@0.0", body + "=@0.0.0", body + "\\sbbDwtzqkb=@0.0.0.0",
                        body + "\\sbbDwtzqkb\\mc=一@0.0.0.0.0", body + "\\glf=a@0.0.0.3",
                        body + "\\glf=b@0.0.0.4", body + "\\glf=c@0.0.0.5"}));
}
