// The edit frame's validation, row blocks, sheet pages and import of XML data: what the
// context menu offers, rows added and refused, pages copied from a template sheet, and an
// import that is all or nothing.
#include "EditWindowFixture.h"

#include "core/utils/unitSystem_Codec.h"
#include "platform/rtl/Encoding.h"
#include "testsupport/TestFiles.h"

#include <QListWidget>
#include <QMenu>

using namespace vexa;
using namespace vexa::editortest;

namespace {

class FrameRows : public EditorFixture {
protected:
    // A test that opens a second form of this type has to pass another url, as the array formula
    // case does.
    int NewRelatedForm(const Edit& edit = {}, const std::string& url = "SAMPLE_B_1.vfd") {
        return NewForm("SAMPLE_B", samples::MakeTemplateB(), url, rtl::EncodeDate(2024, 1, 1),
                       rtl::EncodeDate(2024, 12, 31), edit);
    }
    int NewBranchForm() {
        return NewForm("SAMPLE_C", samples::MakeTemplateC(), "SAMPLE_C_1.vfd",
                       rtl::EncodeDate(2024, 1, 1), rtl::EncodeDate(2024, 12, 31));
    }
    // The rows of a row block now.
    TRect Block(const std::string& name) {
        // GetDRInfo fills in both the sheet and the rows; only the rows are returned. The result
        // is a copy, so it has to be fetched again after rows are added or imported. Top and
        // Bottom are both inclusive: a block of one row has them equal.
        int page = -1;
        TRect rect;
        frame_->Template->GetDRInfo(name, page, rect);
        return rect;
    }
    void At(const std::string& a1) {
        // The qualified name is needed because this member hides the free function of the same
        // name. The menu and row commands work on the active cell, so tests call this first.
        const TPoint p = editortest::At(a1);
        frame_->ssMain->SetActiveCell(p.X, p.Y);
    }
    // The import map of the related-party sample for declaration XML.
    void WriteImportMap() {
        // A plain target such as 0!B3 is a single cell, while DR_1!0!B names a row block, its
        // sheet and the column that takes one value for each repeat.
        WriteText(root_ / "template" / "SAMPLE_B.xml",
                  "<map><head><nsrsbh>0!B3</nsrsbh></head>"
                  "<body><glfs><glf><mc>DR_1!0!B</mc><je>DR_1!0!F</je></glf></glfs></body>"
                  "<sbbGlywwlbgb><body><sbbDwtzqkb><mc>DR_3!1!B</mc></sbbDwtzqkb></body>"
                  "</sbbGlywwlbgb></map>");
    }
};

TEST_F(FrameRows, AFormWithoutRulesPassesAndTheResultWindowShowsAList) {
    TVexaEditFrame& frame = Open(NewBranchForm());
    EXPECT_TRUE(frame.FormValidate());
    // Without a result list there is nothing to show, so no window opens and the call returns
    // false.
    EXPECT_FALSE(frame.DoValidate(nullptr));

    // The first frame is released before the second form opens.
    frame_.reset();
    // The negative income in E7 breaks a rule of the sample, which gives the result list its
    // content.
    TVexaEditFrame& quarter = Open(NewQuarterForm(
        [](sheet::TWorkbook& book) { book.GetSheet(0).SetNumber(4, 6, -5000); })); // E7 < 0
    EXPECT_FALSE(quarter.FormValidate());
    // FormValidate has to run first, since it fills the Validations list that is shown here.
    ASSERT_TRUE(quarter.DoValidate(quarter.Validations.get()));
    ASSERT_NE(ToolValidateForm, nullptr);
    EXPECT_EQ(ToolValidateForm->EditFrame, &quarter);
    EXPECT_TRUE(ToolValidateForm->isVisible());
    EXPECT_EQ(ToolValidateForm->lstResult->count(), quarter.Validations->Count());
    quarter.SetActive(false);
    EXPECT_EQ(ToolValidateForm, nullptr) << "deactivating the frame frees the shared window";
}

TEST_F(FrameRows, TheContextMenuOffersRowCommandsOnlyInsideABlock) {
    TVexaEditFrame& frame = Open(NewRelatedForm());
    struct Case {
        const char* cell;
        bool add;
        bool del;
    };
    // B3 lies outside any block. B6 is the first row of DR_1, which may be added to but not
    // deleted.
    for (const Case& c : {Case{"B3", false, false}, Case{"B6", true, false}}) {
        At(c.cell);
        // The handler is called directly: it sets the commands' visibility from the active cell,
        // and no menu has to open.
        frame.menuSSMainPopup();
        EXPECT_EQ(frame.cmdFormAddRow->isVisible(), c.add) << c.cell;
        EXPECT_EQ(frame.cmdFormDeleteRow->isVisible(), c.del) << c.cell;
    }
    At("B6");
    frame.AddDynaRow();
    EXPECT_EQ(Block("DR_1").Bottom - Block("DR_1").Top, 1) << "one row added";
    EXPECT_TRUE(frame.IsModified());
    At("B7");
    frame.menuSSMainPopup();
    EXPECT_TRUE(frame.cmdFormDeleteRow->isVisible()) << "the added last row may go";
    // Going back outside the block shows that the handler also hides commands it made visible
    // earlier.
    At("B3");
    frame.menuSSMainPopup();
    EXPECT_FALSE(frame.cmdFormAddRow->isVisible());
}

TEST_F(FrameRows, ARowThatMayNotGoIsRefusedWithAMessage) {
    TVexaEditFrame& frame = Open(NewRelatedForm());
    // Taken before the attempt, so that the comparison at the end shows the block did not shrink.
    const TRect before = Block("DR_1");
    At("B6");
    frame.DeleteDynaRow();
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "删除失败：当前行不能被删除。");
    EXPECT_EQ(boxes_.Shown[0].Caption, "删除行");
    EXPECT_EQ(Block("DR_1").Bottom, before.Bottom);
}

TEST_F(FrameRows, AReadOnlyFormKeepsTheMenuAsItWas) {
    TVexaEditFrame& frame = Open(NewRelatedForm(
        [](sheet::TWorkbook& book) { book.FindSheet("控制")->SetString(2, 5, "0"); }));
    ASSERT_FALSE(frame.Editable);
    // On an editable form the handler would hide this command at B3. Setting it visible first
    // means it can stay so only if the handler changes nothing on a read-only form.
    frame.cmdFormAddRow->setVisible(true);
    At("B3");
    frame.menuSSMainPopup();
    EXPECT_TRUE(frame.cmdFormAddRow->isVisible());
}

TEST_F(FrameRows, ASheetPageJoinsTheVisibleSheetsAndAReloadReadsTheControlsAgain) {
    TVexaEditFrame& frame = Open(NewBranchForm());
    const int before = frame.SheetCaptions->Count();
    // The argument is the workbook index of the sheet to copy; the result is a position among the
    // visible pages. A new page goes to the end, so its position equals the former count.
    const int position = frame.AddSheetPage(1);
    ASSERT_EQ(position, before);
    EXPECT_EQ(static_cast<int>(frame.SheetIndexes.size()), before + 1);
    EXPECT_EQ(frame.SheetCaptions->Strings(position), "A-1");
    // The position has to go through SheetIndexes to reach the sheet, since hidden sheets make the
    // two numberings differ.
    EXPECT_EQ(frame.ssMainBook.Book().GetSheet(frame.SheetIndexes[position]).Caption(), "A-1");
    EXPECT_EQ(frame.AddSheetPage(1), before + 1);
    EXPECT_EQ(frame.SheetCaptions->Strings(before + 1), "A-2");

    Page(0).SetNumber(1, 5, 1); // 汇总表!B6 shows 附表B
    // Changing a cell does not by itself update the page list here; this call evaluates the sheet
    // controls again and keeps the first page active.
    frame.ReInitFormList();
    EXPECT_NE(frame.SheetCaptions->IndexOf("附表B"), -1);
    EXPECT_EQ(frame.GetActivePageIndex(), 0);
}

// ---- Import ----

TEST_F(FrameRows, TheKeptSubtreeImportsOnlyItsFirstRepeatOtherRepeatsAll) {
    WriteImportMap();
    TVexaEditFrame& frame = Open(NewRelatedForm());
    // Both lists have three repeats, so the difference in the result comes from where they stand:
    // the glf rows are in the main body, the sbbDwtzqkb rows under sbbGlywwlbgb.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><taxML><head><nsrsbh>9111</nsrsbh></head>"
        "<body><glfs><glf><mc>甲</mc><je>1</je></glf><glf><mc>乙</mc><je>2</je></glf>"
        "<glf><mc>丙</mc><je>3</je></glf></glfs></body>"
        "<sbbGlywwlbgb><body><sbbDwtzqkb><mc>一</mc></sbbDwtzqkb>"
        "<sbbDwtzqkb><mc>二</mc></sbbDwtzqkb><sbbDwtzqkb><mc>三</mc></sbbDwtzqkb></body>"
        "</sbbGlywwlbgb></taxML>";
    ASSERT_TRUE(frame.FormImportStream(xml, ""));
    EXPECT_TRUE(frame.IsModified());
    EXPECT_EQ(Raw(0, "B3"), "9111");
    // Read after the import, because the block has grown to take the three rows.
    const TRect parties = Block("DR_1");
    std::vector<std::string> names;
    for (int row = parties.Top; row <= parties.Bottom; ++row)
        if (!Page(0).RawText(1, row).empty())
            names.push_back(Page(0).RawText(1, row));
    EXPECT_EQ(names, (std::vector<std::string>{"甲", "乙", "丙"}));
    const TRect deals = Block("DR_3");
    EXPECT_EQ(Page(1).RawText(1, deals.Top), "一");
    // The second and third repeats must leave no trace in the rest of the block, whatever its
    // size.
    for (int row = deals.Top + 1; row <= deals.Bottom; ++row)
        EXPECT_EQ(Page(1).RawText(1, row), "") << row;
}

// Import files from other programs: in UTF-16 either way round (with a byte-order mark, or told
// by the declaration's first characters), in GBK and in UTF-8 with a byte-order mark.
TEST_F(FrameRows, ImportFilesInEveryEncodingAPeerWritesImportTheSameValues) {
    WriteImportMap();
    TVexaEditFrame& frame = Open(NewRelatedForm());
    // The value holds Chinese characters on purpose: digits alone would read the same in GBK and
    // UTF-8, and a wrong guess would go unnoticed.
    const std::string body = "<taxML><head><nsrsbh>纳税人9111</nsrsbh></head></taxML>";
    // The real and the declared charset are given separately. A file with a byte-order mark
    // declares plain UTF-16 and leaves the order to the mark; one without it names the order
    // itself.
    const auto encoded = [&](const std::string& charset, const std::string& declared) {
        const std::string text = "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>" + body;
        rtl::TIconv converter(charset, "UTF-8");
        std::string out;
        const char* in = text.data();
        std::size_t left = text.size();
        converter.Run(in, left, out);
        return out;
    };
    // The marks are put in front by hand, since converting to a charset with a fixed byte order
    // writes none.
    const std::string files[] = {"\xFF\xFE" + encoded("UTF-16LE", "UTF-16"),
                                 "\xFE\xFF" + encoded("UTF-16BE", "UTF-16"),
                                 encoded("UTF-16LE", "UTF-16LE"),
                                 encoded("UTF-16BE", "UTF-16BE"),
                                 encoded("GBK", "GBK"),
                                 std::string(rtl::Utf8ByteOrderMark) + encoded("UTF-8", "UTF-8")};
    for (const std::string& file : files) {
        SCOPED_TRACE(test::Hex(file.substr(0, 8)));
        // B3 is emptied before each file, so a value left by the previous one cannot pass for a
        // successful import.
        Page(0).SetString(1, 2, "");
        ASSERT_TRUE(frame.FormImportStream(file, ""));
        EXPECT_EQ(Raw(0, "B3"), "纳税人9111");
    }
}

TEST_F(FrameRows, AnEmptyOrMissingFileImportsNothing) {
    WriteImportMap();
    TVexaEditFrame& frame = Open(NewRelatedForm());
    WriteText(root_ / "empty.xml", "");
    // Having nothing to import is reported by the return value, while malformed content raises, as
    // a later test shows.
    EXPECT_FALSE(frame.FormImport((root_ / "empty.xml").string(), ""));
    EXPECT_FALSE(frame.FormImport((root_ / "none.xml").string(), ""));
    EXPECT_FALSE(frame.IsModified());
    // The map is removed while the form is open, which shows that it is looked up at import time
    // and not kept from loading.
    std::filesystem::remove(root_ / "template" / "SAMPLE_B.xml");
    WriteText(root_ / "data.xml", "<taxML><head><nsrsbh>1</nsrsbh></head></taxML>");
    EXPECT_FALSE(frame.FormImport((root_ / "data.xml").string(), "")) << "no import map";
    EXPECT_EQ(Raw(0, "B3"), "");
}

TEST_F(FrameRows, AnEncryptedFileIsDecryptedFirst) {
    WriteImportMap();
    SetFlags("SAMPLE_B", "01"); // encrypted XML
    TVexaEditFrame& frame = Open(NewRelatedForm());
    // Confirms that the flag string switched on the intended feature; otherwise a failed import
    // below would be hard to explain.
    ASSERT_TRUE(frame.FormType->SupportXmlEncrypt()) << "the flag position of encrypted XML";
    const std::string plain =
        "<?xml version=\"1.0\" "
        "encoding=\"UTF-8\"?><taxML><head><nsrsbh>加密9111</nsrsbh></head></taxML>";
    // The second argument chooses the direction: true encrypts, false decrypts.
    WriteText(root_ / "secret.xml", DESEncryptStream(plain, true));
    ASSERT_TRUE(frame.FormImport((root_ / "secret.xml").string(), ""));
    EXPECT_EQ(Raw(0, "B3"), "加密9111");
}

TEST_F(FrameRows, AMalformedFileLeavesTheFormAsItWas) {
    WriteImportMap();
    TVexaEditFrame& frame = Open(NewRelatedForm());
    // The whole workbook is kept as bytes, so a change in any cell would show, not just one in B3.
    const std::string before = frame.ssMainBook.SaveToBytes();
    // The glf element is never closed, so the file cannot be parsed.
    WriteText(root_ / "broken.xml",
              "<taxML><head><nsrsbh>1</nsrsbh></head><body><glfs><glf><mc>甲</mc></glfs>");
    EXPECT_ANY_THROW(frame.FormImport((root_ / "broken.xml").string(), ""));
    EXPECT_EQ(Raw(0, "B3"), "");
    EXPECT_FALSE(frame.IsModified());
    EXPECT_EQ(frame.ssMainBook.SaveToBytes(), before);

    // A block that cannot grow through the form's array formula fails inside the write, after
    // the head went in: the head value goes too.
    frame_.reset();
    WriteImportMap();
    TVexaEditFrame& arrays = Open(NewRelatedForm(
        [](sheet::TWorkbook& book) {
            // DR_1 has a single row, row 6. Any row added after it would split the array that
            // spans rows 6 and 7, which is not possible.
            book.GetSheet(0).SetArrayFormula({6, 5, 6, 6}, "=1"); // G6:G7 across the block's end
        },
        "SAMPLE_B_2.vfd"));
    // Three repeats need two more rows than the block has, so the import must try to grow it.
    WriteText(root_ / "data.xml", "<taxML><head><nsrsbh>9111</nsrsbh></head><body><glfs>"
                                  "<glf><mc>x</mc></glf><glf><mc>y</mc></glf><glf><mc>z</mc></glf>"
                                  "</glfs></body></taxML>");
    EXPECT_ANY_THROW(arrays.FormImport((root_ / "data.xml").string(), ""));
    EXPECT_EQ(Raw(0, "B3"), "");
    EXPECT_FALSE(arrays.IsModified());
    // The block is back to one row: restoring covers the structure of the sheet as well as its
    // values.
    EXPECT_EQ(Block("DR_1").Bottom, Block("DR_1").Top);
    // A failure in the middle of a write must not leave the book in an unfinished state, so typing
    // is tried next.
    EXPECT_TRUE(arrays.Template->Book().Ready());
    At("B3");
    Type("B3", "1");
    EXPECT_EQ(Raw(0, "B3"), "1") << "the restored form still takes input";
}

} // namespace
