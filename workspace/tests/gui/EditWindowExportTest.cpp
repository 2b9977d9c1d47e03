// The edit window's export of declaration XML (checked by xmllint) and of sheets to Excel
// (read back by python3-xlrd), with the guard and the overwrite question, the import of a
// declaration XML file, and the export-and-print dialog.
#include "EditWindowFixture.h"

#include "testsupport/Screens.h"
#include "testsupport/TestFiles.h"
#include "workspace/dlgFormExportAndPrint.h"
#include "workspace/formVexaEdit.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

using namespace vexa;
using namespace vexa::editortest;

namespace {

// Each test here drives a window whose file dialogs are replaced by lambdas, so a command runs to
// its end without a person. Names queued in answers_ are used up in call order, and what each
// dialog suggested collects in offered_.
class EditExport : public EditWindowFixture {
protected:
    // The window over the form; its file dialogs answer with the names queued in answers_
    // (an empty queue cancels) and remember what they offered; the folder is out_.
    TVexaEditForm& Show(int formID) {
        // The base Show is named in full because this one hides it. It replaces window_, which
        // destroys the window of an earlier call, so a test that shows a second form must go on
        // through window_ and not through its old reference.
        TVexaEditForm& window = EditWindowFixture::Show(formID);
        window.FileDialogs.Save = [this](const std::string& filter, std::string& name) {
            // Recorded before name is overwritten, so the entry holds the suggested name, as
            // "filter|name", even when the dialog is then cancelled.
            offered_.push_back(filter + "|" + name);
            if (answers_.empty())
                return false;
            name = answers_.front();
            answers_.erase(answers_.begin());
            return true;
        };
        // Open is a copy of the same lambda, so imports and exports draw on one queue and one list
        // of offers.
        window.FileDialogs.Open = window.FileDialogs.Save;
        window.FileDialogs.Folder = [this](std::string& folder) {
            folder = out_.string();
            return true;
        };
        return window;
    }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& box : boxes_.Shown)
            texts.push_back(box.Text);
        return texts;
    }
    // Runs edit after the two default cells are set, so a test can override them: the guard test
    // puts -1 over the 1200 in E7.
    int ExportableQuarter(const Edit& edit = {}) {
        SetFlags("SAMPLE_A", "101");
        return NewQuarterForm([edit](sheet::TWorkbook& book) {
            book.GetSheet(0).SetNumber(4, 6, 1200); // E7: the total passes its rule
            book.GetSheet(0).SetString(1, 24, "11010519491231002X");
            // An empty std::function would throw when called, and the default argument is empty.
            if (edit)
                edit(book);
        });
    }

    std::vector<std::string> answers_;
    std::vector<std::string> offered_;
};

TEST_F(EditExport, TheListOfXmlFilesByKind) {
    TVexaEditForm& window = Show(ExportableQuarter());
    auto list = window.GetExportXmlList(false);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Strings(0), "A_20240401_20240630.xml") << "FORM.ExportFileNamePattern";
    EXPECT_EQ(std::dynamic_pointer_cast<TVTIndexObject>(list->Objects(0))->Value, -1);
    list = window.GetExportXmlList(true);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Strings(0), "SAMPLE_A_1");
    std::string keyed;
    // The names before the comma fill the three %s in order: the taxpayer's name, the period as
    // 2024年第2季度 and the number as 02. The extension is then appended.
    window.GetDefExportFileName("NSRMC_SSSQ_XH,%s_%s_%s", ".xml", keyed);
    EXPECT_EQ(keyed, "北京华信会计服务有限公司_2024年第2季度_02.xml");

    const int branch = NewForm("SAMPLE_C", samples::MakeTemplateC(), "SAMPLE_C_1.vfd",
                               rtl::EncodeDate(2024, 1, 1), rtl::EncodeDate(2024, 12, 31));
    // This destroys the window behind the reference above, so the rest of the test reads window_.
    Show(branch);
    list = window_->GetExportXmlList(false);
    ASSERT_EQ(list->Count(), 2) << "the flagged sheets";
    EXPECT_EQ(list->Strings(0), "C_A.xml.xml") << "a sheet's name resolves as a date pattern";
    EXPECT_EQ(window_->GetExportXmlList(true)->Strings(1), "SAMPLE_C_1_3");
    Show(NewForm("SAMPLE_C", samples::MakeTemplateC(), "SAMPLE_C_2.vfd",
                 rtl::EncodeDate(2024, 1, 1), rtl::EncodeDate(2024, 12, 31),
                 [](sheet::TWorkbook& book) {
                     // Arguments are column, then row, both from zero, so these two lines clear
                     // J11 and J12 of the control sheet. With both at "0" the form has no file
                     // left to export.
                     book.FindSheet("控制")->SetString(9, 10, "0");
                     book.FindSheet("控制")->SetString(9, 11, "0");
                 }));
    EXPECT_EQ(window_->GetExportXmlList(false)->Count(), 0) << "FORM.CANHASNOEXPORTFILE";
    SetFlags("SAMPLE_C", "1");
    window_->ExportAsXML();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"该报表不支持导出申报报盘文件！"}));
}

TEST_F(EditExport, OneXmlFileGetsItsExtensionAndAnOverwriteQuestion) {
    TVexaEditForm& window = Show(ExportableQuarter());
    // The answer has no extension, so the file found below proves that the command added ".xml".
    answers_ = {(out_ / "季报").string()};
    window.ExportAsXML();
    ASSERT_TRUE(std::filesystem::exists(out_ / "季报.xml"));
    EXPECT_EQ(offered_.front(), "申报报盘文件(*.xml)|A_20240401_20240630.xml");
    EXPECT_EQ(Texts().back(), "已成功导出1个申报报盘文件。");
    // The declaration XML is GBK, as the sample template declares.
    int status = -1;
    // The error stream is merged into the output so that a failure prints what xmllint objected
    // to. The status starts at -1 so that it can't pass unless the command sets it.
    const std::string lint =
        test::RunCommand("xmllint --noout '" + (out_ / "季报.xml").string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << lint;
    // The search works on raw bytes because the tag and the digits are ASCII, which GBK leaves
    // unchanged.
    EXPECT_NE(rtl::ReadFileBytes((out_ / "季报.xml").string()).find("<yysr>1200"),
              std::string::npos);

    answers_ = {(out_ / "UPPER.XML").string()};
    window.ExportAsXML();
    EXPECT_TRUE(std::filesystem::exists(out_ / "UPPER.XML")) << "\".XML\" is kept";
    EXPECT_FALSE(std::filesystem::exists(out_ / "UPPER.XML.xml"));

    // Known content stands where the export would go. After the answer No it must still read
    // "old", and the exact list of texts shows that no success message followed.
    WriteText(out_ / "季报.xml", "old");
    boxes_.Shown.clear();
    boxes_.Answer(IDNO);
    answers_ = {(out_ / "季报.xml").string()};
    window.ExportAsXML();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"文件“季报.xml”已经存在，是否覆盖现有文件？"}));
    EXPECT_EQ(rtl::ReadFileBytes((out_ / "季报.xml").string()), "old");
}

TEST_F(EditExport, TheGuardSavesFirstAndWarnsOfProblems) {
    TVexaEditForm& window = Show(ExportableQuarter());
    window.Frame->SetIsModified(true);
    boxes_.Answer(IDNO);
    EXPECT_FALSE(window.CheckExportAsXml());
    EXPECT_TRUE(window.Frame->IsModified());
    // Two answers are queued in order: Yes for the question about saving, then OK for the box
    // after it.
    boxes_.Answer(IDYES);
    boxes_.Answer(IDOK);
    EXPECT_TRUE(window.CheckExportAsXml());
    EXPECT_FALSE(window.Frame->IsModified());

    Show(ExportableQuarter([](sheet::TWorkbook& book) { book.GetSheet(0).SetNumber(4, 6, -1); }));
    // Cleared after Show, so the count below covers only what the guard itself asks.
    boxes_.Shown.clear();
    boxes_.Answer(IDNO);
    EXPECT_FALSE(window_->CheckExportAsXml());
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    // rfind with position 0 tests only the start of the text, so the rest of the message is free
    // to vary.
    EXPECT_EQ(boxes_.Shown[0].Text.rfind("报表有审核问题", 0), 0u);

    // The form is made with NewQuarterForm directly, because ExportableQuarter would set the flags
    // back to "101".
    SetFlags("SAMPLE_A", "0");
    Show(NewQuarterForm({}, "SAMPLE_A_9.vfd"));
    boxes_.Shown.clear();
    EXPECT_FALSE(window_->CheckExportAsXml());
    EXPECT_EQ(Texts(), (std::vector<std::string>{"该报表不支持导出申报报盘文件！"}));
}

TEST_F(EditExport, SheetsGoToExcelWithoutTheControlSheets) {
    TVexaEditForm& window = Show(ExportableQuarter([](sheet::TWorkbook& book) {
        book.GetSheet(0).SetString(3, 17, ""); // two visible sheets
    }));
    answers_ = {(out_ / "sheets").string()};
    window.actExportAllFormsAsExcel->trigger();
    ASSERT_TRUE(std::filesystem::exists(out_ / "sheets.xls"));
    EXPECT_EQ(Texts().back(), "已成功导出报表文件。");
    EXPECT_EQ(offered_.back(), "Excel文件(*.xls)|企业所得税月（季）度预缴纳税申报表（示例）.xls");
    // xlrd takes the row first, the reverse of SetNumber: cell_value(6,4) is E7, which was set
    // with (4, 6). Errors are merged into the output, so a failed read breaks the comparison.
    const std::string cells = test::RunCommand(
        "/usr/bin/python3 -c \"import xlrd,sys; b=xlrd.open_workbook(sys.argv[1]); "
        "print('|'.join(b.sheet_names())); s=b.sheet_by_index(0); print(s.cell_value(6,4)); "
        "print(s.cell_value(12,4)); print(s.cell_value(2,1))\" '" +
        (out_ / "sheets.xls").string() + "' 2>&1");
    EXPECT_EQ(cells, "主表|附表一\n1200.0\n1200.0\n91110105MA01ABCD2X\n")
        << "values of formulas, no control sheet";

    answers_ = {(out_ / "one.xls").string()};
    window.actExportCurrentFormAsExcel->trigger();
    EXPECT_EQ(offered_.back(),
              "Excel文件(*.xls)|企业所得税月（季）度预缴纳税申报表（示例）_主表.xls");

    // The hook runs while the command is showing its dialog, and the fixture's TearDown resets it.
    TFormExportAndPrintDialog::OnShowing = [](TFormExportAndPrintDialog& dialog) {
        EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("导出(&E)"));
        EXPECT_EQ(dialog.cxCheckListBox1->count(), 2);
        // Everything is ticked and then the first sheet unticked, which leaves only 附表一 to be
        // exported.
        dialog.rbSelectAll->click();
        dialog.cxCheckListBox1->item(0)->setCheckState(Qt::Unchecked);
        testsupport::SaveScreen(dialog, "TFormExportAndPrintDialog");
        // Queued, so the click arrives after this hook has returned and not in the middle of
        // showing the dialog.
        QMetaObject::invokeMethod(dialog.btnOK, "click", Qt::QueuedConnection);
    };
    answers_ = {(out_ / "picked.xls").string()};
    window.actExportMultiFormsAsExcel->trigger();
    const std::string names =
        test::RunCommand("/usr/bin/python3 -c \"import xlrd,sys; "
                         "print(xlrd.open_workbook(sys.argv[1]).sheet_names())\" '" +
                         (out_ / "picked.xls").string() + "' 2>&1");
    EXPECT_EQ(names, "['附表一']\n");

    TFormExportAndPrintDialog::OnShowing = [](TFormExportAndPrintDialog& dialog) {
        QMetaObject::invokeMethod(dialog.btnOK, "click", Qt::QueuedConnection);
    };
    // The answer queue is empty by now, but a dialog would still add to offered_, so an unchanged
    // size proves that none was opened.
    const std::size_t offers = offered_.size();
    window.actExportMultiFormsAsExcel->trigger();
    EXPECT_EQ(offered_.size(), offers) << "nothing ticked: no export";
}

TEST_F(EditExport, ImportIsRefusedOnASubmittedFormAndWithoutAMap) {
    const int submitted = NewQuarterForm(
        [](sheet::TWorkbook& book) { book.FindSheet("控制")->SetString(2, 13, "0"); });
    TVexaEditForm& window = Show(submitted);
    EXPECT_FALSE(window.actImportXMLData->isEnabled()) << "the command is grey";
    // A disabled QAction ignores trigger(), so the handler is called directly to reach its own
    // refusal.
    window.actImportXMLDataExecute();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"该报表已成功申报，不允许导入！"}));
    EXPECT_TRUE(offered_.empty()) << "refused before any dialog";

    Show(NewQuarterForm({}, "SAMPLE_A_2.vfd"));
    boxes_.Shown.clear();
    // No map for the form type has been written yet, hence the refusal. The map is added below
    // with this window still open, and the next import finds it.
    window_->actImportXMLData->trigger();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"该报表不支持导入！"}));

    // The map ties a tag to a sheet index and a cell: yysr goes to E7 of sheet 0, read back below
    // as (4, 6).
    WriteText(root_ / "template" / "SAMPLE_A.xml", "<map><yysr>0!E7</yysr></map>");
    WriteText(out_ / "in.xml", "<taxML><yysr>777</yysr></taxML>");
    // The yysr element is never closed, so this is not well-formed XML.
    WriteText(out_ / "bad.xml", "<taxML><yysr>1</taxML>");
    boxes_.Shown.clear();
    // The two triggers take these in turn, the broken file first, so the success also shows that a
    // failed import doesn't block the next one.
    answers_ = {(out_ / "bad.xml").string(), (out_ / "in.xml").string()};
    window_->actImportXMLData->trigger();
    window_->actImportXMLData->trigger();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"报表数据导入失败！", "报表数据导入成功。"}));
    EXPECT_EQ(window_->Frame->ssMainBook.Book().GetSheet(0).RawText(4, 6), "777");
    EXPECT_TRUE(window_->Frame->IsModified());
}

TEST_F(EditExport, TheAnnualExcelCommandShowsOnlyForTheAnnualReturns) {
    TVexaEditForm& window = Show(ExportableQuarter());
    // Emitted by hand so that the menu's commands are brought up to date without opening a popup.
    emit window.dxBarSubItemExport->menu()->aboutToShow();
    EXPECT_FALSE(window.dxBarButtonExport->isVisible());
    EXPECT_FALSE(window.doExportXls((out_ / "annual.xls").string()))
        << "no bureau workbook for this type";
    // The boxes are not cleared in this test, so opening the form must have been silent too.
    EXPECT_TRUE(boxes_.Shown.empty()) << "a silent export shows nothing";
}

} // namespace
