// The edit window's printing: the queue of sheets in order, the page set-up from the sheet
// control rows, the validation list as a table (read back from the PDF by pdftotext), the
// print formats of the form's properties, and the print preview of a two-page sheet.
#include "EditWindowFixture.h"

#include "testsupport/Screens.h"
#include "testsupport/TestFiles.h"
#include "workspace/dlgFormExportAndPrint.h"
#include "workspace/formPrintContainer.h"
#include "workspace/formVexaEdit.h"

#include <QAction>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "platform/sheetview/SheetPrinter.h"

using namespace vexa;
using namespace vexa::editortest;

namespace {

// Drives the edit window's print commands and checks what comes out of them. Show installs a
// PrintOutput hook that notes each job's first sheet and preview flag and saves the job as a PDF;
// the tests then trigger an action or call a parse method and compare the queue, the notes and the
// PDF's text or page size. Queue entries live in the window's PrintSheets, and CurrentPrintSheet
// points at the one in progress. Jobs are numbered from 1, so Pdf(n) belongs to jobs_[n - 1]. The
// last test puts its own hook in place of this one.
class EditPrint : public EditWindowFixture {
protected:
    // The window over the form, every print job of which becomes a PDF file; the first page
    // of each job is remembered.
    TVexaEditForm& Show(int formID) {
        TVexaEditForm& window = EditWindowFixture::Show(formID);
        window.PrintOutput = [this](const sheet::TSheetPrinter& printer, bool preview) {
            const std::vector<sheet::TPrintedPage> pages = printer.Pages();
            // A job without pages is noted as -1, since front() on an empty vector is undefined.
            jobs_.push_back(pages.empty() ? -1 : pages.front().Sheet);
            previews_.push_back(preview);
            // The size is read after the push, so the first job becomes job1.pdf, the number
            // Pdf(1) asks for.
            const std::string file = "job" + std::to_string(jobs_.size()) + ".pdf";
            return printer.SaveAsPdf(QString::fromStdString((out_ / file).string()));
        };
        return window;
    }
    // Returns what the tool prints about a job's file. The "-" makes pdftotext write to standard
    // output, while pdfinfo takes no such argument. Error output is merged in, so a missing tool
    // or file shows up in the message of the failed expectation.
    std::string Pdf(int job, const std::string& tool = "pdftotext -layout") {
        const std::string file = (out_ / ("job" + std::to_string(job) + ".pdf")).string();
        return test::RunCommand(tool + " '" + file + "' " + (tool == "pdfinfo" ? "" : "-") +
                                " 2>&1");
    }
    // Runs the event loop until the queue has no current sheet, which marks its end; a timeout
    // counts as a failure.
    void WaitForQueue() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return window_->CurrentPrintSheet == nullptr; }));
    }

    std::vector<int> jobs_;
    std::vector<bool> previews_;
};

TEST_F(EditPrint, AllSheetsPrintInQueueOrderOneJobEach) {
    TVexaEditForm& window = Show(ThreeSheetForm());
    // The answer has to be lined up before the trigger, because the question is raised and
    // answered inside it.
    boxes_.Answer(IDYES);
    window.actPrintAllForms->trigger();
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "确定打印全部申报表吗？");
    WaitForQueue();
    // These are workbook sheet indexes, not positions in the queue: the third queued sheet is
    // sheet 4.
    EXPECT_EQ(jobs_, (std::vector<int>{0, 1, 4}));
    for (const auto& entry : window.PrintSheets)
        EXPECT_EQ(entry->State, printOk);

    // The page without a control row prints landscape at 100 percent.
    EXPECT_NE(Pdf(3, "pdfinfo").find("842 x 595"), std::string::npos) << Pdf(3, "pdfinfo");
    // pdfinfo gives sizes in points: A4 is 595 by 842 upright and 842 by 595 on its side.
    EXPECT_NE(Pdf(1, "pdfinfo").find("595 x 842"), std::string::npos) << "主表 is portrait";
    // A print title replaces the caption as the report title.
    EXPECT_NE(Pdf(2).find("附表一（打印）"), std::string::npos) << Pdf(2);
    EXPECT_NE(Pdf(1).find("营业收入"), std::string::npos);
}

TEST_F(EditPrint, PickedSheetsPrintInThePickedOrderAndNothingTickedPrintsNothing) {
    TVexaEditForm& window = Show(ThreeSheetForm());
    // The hook confirms the dialog without ticking a sheet, which is the case where nothing may
    // print.
    TFormExportAndPrintDialog::OnShowing = [](TFormExportAndPrintDialog& dialog) {
        EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("打印(&P)"));
        // Queued, so the click arrives from the event loop after this hook has returned, not in
        // the middle of showing the dialog.
        QMetaObject::invokeMethod(dialog.btnOK, "click", Qt::QueuedConnection);
    };
    window.actPrintMultiForms->trigger();
    // Gives work posted by the command a chance to run; without it the empty job list would prove
    // little.
    QApplication::processEvents();
    EXPECT_TRUE(jobs_.empty());

    // The captions are given against the workbook's order, so the indexes 4 and then 0 show that
    // the order of picking wins.
    TStringList captions;
    captions.Add("附表二");
    captions.Add("主表");
    window.GetPrintSheetsByCaptions(captions);
    ASSERT_EQ(window.PrintSheets.size(), 2u);
    EXPECT_EQ(window.PrintSheets[0]->SheetIndex, 4);
    EXPECT_EQ(window.PrintSheets[1]->SheetIndex, 0);
}

TEST_F(EditPrint, ANewQueueWhileOnePrintsAsksFirst) {
    TVexaEditForm& window = Show(ThreeSheetForm());
    window.GetPrintSheetsByFormsList();
    // A running queue is faked by hand: no job is started, the window just sees a current sheet in
    // the printing state.
    window.CurrentPrintSheet = window.PrintSheets[1].get();
    window.CurrentPrintSheet->State = printing;
    boxes_.Answer(IDNO);
    EXPECT_FALSE(window.CheckPrint());
    EXPECT_EQ(boxes_.Shown.back().Text, "正在打印多张表单,要重新打印吗");
    // The first answer served the direct CheckPrint call; the command raises the question again
    // and needs its own.
    boxes_.Answer(IDNO);
    window.actPrintAllForms->trigger(); // No again: the queue goes on as it was
    EXPECT_EQ(window.CurrentPrintSheet, window.PrintSheets[1].get());
    EXPECT_TRUE(jobs_.empty());
}

TEST_F(EditPrint, TheValidationListPrintsAsATableUnderTheHeading) {
    // Cell positions are column then row, both from 0: (4, 6) is E7 and (1, 24) is B25. With these
    // values the form ends up with one validation entry.
    TVexaEditForm& window = Show(ThreeSheetForm([](sheet::TWorkbook& book) {
        book.GetSheet(0).SetNumber(4, 6, -5000);
        book.GetSheet(0).SetString(1, 24, "11010519491231002X");
    }));
    ASSERT_EQ(window.lvValidations->topLevelItemCount(), 1);
    // A second entry, as a check of another module would add it.
    auto* extra = new QTreeWidgetItem(*window.lvValidations->topLevelItem(0));
    // The copied item keeps the texts of columns 0 and 1; columns 2 and 3 are replaced so that the
    // second row can be told apart in the PDF.
    extra->setText(2, QStringLiteral("附加疑点"));
    extra->setText(3, QStringLiteral("附加说明文字"));
    window.lvValidations->addTopLevelItem(extra);
    EXPECT_TRUE(window.actPrintValidations->isEnabled());
    window.actPrintValidations->trigger();
    // The list prints within the trigger itself, so there is no queue to wait for.
    ASSERT_EQ(jobs_.size(), 1u);
    ASSERT_NE(PrintContainerForm, nullptr);
    // One row of cells for each of the two list entries, under four captions.
    EXPECT_EQ(PrintContainerForm->Cells.size(), 2u);
    EXPECT_EQ(PrintContainerForm->ColumnCaptions.size(), 4u);
    EXPECT_EQ(PrintContainerForm->Style.ColumnWidths.back(), 550);
    const std::string text = Pdf(1);
    for (const char* expected :
         {"企业所得税月（季）度预缴纳税申报表（示例）", "纳税人名称：北京华信会计服务有限公司",
          "纳税人识别号：91110105MA01ABCD2X", "所属时期：", "报表", "疑点", "营业收入合计",
          "附加疑点", "附加说明文字"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_NE(Pdf(1, "pdfinfo").find("842 x 595"), std::string::npos) << "landscape";

    window.ShowValidations(nullptr);
    EXPECT_FALSE(window.actPrintValidations->isEnabled());
}

TEST_F(EditPrint, PrintFormatsAndNamesOfTheFormsProperties) {
    struct Case {
        const char* format;
        bool raises;
    };
    int n = 0;
    // Groups are split by "*". "0~1.P.0.80" covers pages 0 and 1 with orientation 0, no print
    // option and 80 percent; "3" adds page 3 with the defaults, which makes three formats. A range
    // running backwards and a page that is no number both raise.
    for (const Case& c : {Case{"0~1.P.0.80*3", false}, Case{"3~1", true}, Case{"x.P", true}}) {
        Show(NewQuarterForm(
            [&](sheet::TWorkbook& book) {
                AddFormProperty(book, "FORM.PRINT.FORMAT", c.format);
                AddFormProperty(book, "FORM.PRINT.SAVENAME", "B3*A1");
            },
            "SAMPLE_A_" + std::to_string(++n) + ".vfd"));
        // ADD_FAILURE is reached when the parse does not throw, so a silently accepted format
        // fails the test too.
        if (c.raises) {
            try {
                window_->ParsePrintFormat();
                ADD_FAILURE() << c.format;
            } catch (const TVexaException& e) {
                EXPECT_STREQ(e.what(), "打印初始化数据出错！");
            }
            // A failed parse must leave no formats behind that a later print could pick up.
            EXPECT_TRUE(window_->PrintFormats.empty());
            continue;
        }
        window_->ParsePrintFormat();
        ASSERT_EQ(window_->PrintFormats.size(), 3u);
        const TFormPrintFormat& first = *window_->PrintFormats.at(1);
        EXPECT_EQ(first.Orientation, 0);
        EXPECT_FALSE(first.PrintOption);
        EXPECT_EQ(first.Scale, 80);
        // Page 3 named no settings, so it falls back to orientation 1 at 100 percent. The key is
        // the page number, not a position: there is no page 2.
        EXPECT_EQ(window_->PrintFormats.at(3)->Orientation, 1);
        EXPECT_EQ(window_->PrintFormats.at(3)->Scale, 100);
        ASSERT_NE(window_->GetPrintFormat(), nullptr) << "the shown page 0";
        window_->ParsePrintSaveFileName();
        // The property holds a reference, B3*A1, and the name read back is the taxpayer number
        // from the form.
        EXPECT_EQ(window_->GetPrinSaveFileName(), "91110105MA01ABCD2X");
    }
}

TEST_F(EditPrint, ThePreviewOfATwoPageSheet) {
    TVexaEditForm& window = Show(NewQuarterForm([](sheet::TWorkbook& book) {
        // Fills E7 to E12 with rising amounts, from 1250.5 in the first row to 7503 in the last.
        for (int row = 6; row < 12; ++row)
            book.GetSheet(0).SetNumber(4, row, 1250.5 * (row - 5));
        book.FindSheet("控制")->SetString(4, 24, "160"); // 主表 at 160 percent: two pages
    }));
    bool shown = false;
    // Replaces the fixture's hook, so this job writes no PDF and is not noted in jobs_.
    window.PrintOutput = [&](const sheet::TSheetPrinter& printer, bool isPreview) {
        EXPECT_TRUE(isPreview);
        EXPECT_EQ(printer.Pages().size(), 2u);
        // The preview paints from the printer: it lives only as long as the job.
        std::unique_ptr<QPrintPreviewDialog> preview(printer.MakePreview(&window));
        preview->resize(900, 700);
        testsupport::SaveScreen(*preview, "TVexaEditForm_preview");
        // The expectations above sit inside the hook and would pass unseen if it were never
        // called; the flag proves that it ran.
        shown = true;
        return true;
    };
    window.actFormPrintPreview->trigger();
    EXPECT_TRUE(shown);
}

} // namespace
