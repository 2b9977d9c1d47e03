// The print renderer: how pages are cut by paper, orientation, scale, titles and print areas,
// and what a PDF reader (poppler's pdftotext and pdfinfo) finds in the files it writes.
#include "platform/sheetview/SheetPrinter.h"
#include "platform/sheetview/tests/SampleForms.h"
#include "testsupport/Screens.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexa::sheet;

namespace {

// Runs a poppler tool on a PDF file and returns what it printed.
QString Poppler(const QString& tool, const QStringList& arguments) {
    // A missing tool is recorded as a failure but does not stop the function: gtest's ASSERT
    // macros return without a value, so a helper that returns a QString has to use EXPECT.
    const QString program = QStandardPaths::findExecutable(tool);
    EXPECT_FALSE(program.isEmpty()) << tool.toStdString() << " (poppler-utils) is not installed";
    QProcess process;
    process.start(program, arguments);
    // waitForFinished gives false when the tool never started or is still running after 30
    // seconds. The exit code below means something only once the process has ended.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of every page of a PDF, read by pdftotext keeping the layout.
QStringList PdfPages(const QString& path) {
    // The "-" argument sends the text to standard output, where Poppler collects it. pdftotext
    // ends each page with a form feed, so four pages split into five pieces, the last one empty.
    QStringList pages =
        Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    // Only one trailing piece is dropped, so a blank last page still counts: "a\f\f" splits into
    // three pieces and leaves two pages.
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// True when the texts appear in this order.
bool InOrder(const QString& text, const QStringList& parts) {
    // The search resumes behind the text just found, so a part listed twice must occur twice in
    // the page. An empty list of parts is in order.
    qsizetype at = 0;
    for (const QString& part : parts) {
        at = text.indexOf(part, at);
        if (at < 0)
            return false;
        at += part.size();
    }
    return true;
}

// The cells of one page as zero-based columns and rows, both ends included: {0, 53, 2, 105} is
// columns A to C, rows 54 to 106, which makes 53 rows. Titles tells only that the page repeats
// title cells, not which ones.
struct PageCut {
    int Left, Top, Right, Bottom;
    bool Titles;
};

std::vector<PageCut> Cuts(const std::vector<TPrintedPage>& pages) {
    std::vector<PageCut> cuts;
    for (const TPrintedPage& p : pages)
        cuts.push_back(
            {p.Cells.Left, p.Cells.Top, p.Cells.Right, p.Cells.Bottom, p.Titles.has_value()});
    return cuts;
}

// EXPECT_EQ on two vectors compares their elements with this operator, found because it stands in
// the same namespace as PageCut.
bool operator==(const PageCut& a, const PageCut& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom &&
           a.Titles == b.Titles;
}

// gtest finds this by its name and signature and uses it in failure messages; without it a PageCut
// would be shown as raw bytes.
void PrintTo(const PageCut& c, std::ostream* os) {
    *os << RectName({c.Left, c.Top, c.Right, c.Bottom}) << (c.Titles ? "+titles" : "");
}

TEST(SheetPrinter, PagesFollowPaperScaleTitlesAndPrintAreas) {
    // 120 rows of 18 pixels in three default columns. An A4 portrait page with the default
    // margins and the footer line holds 53 of them at 100%.
    struct Case {
        const char* what;
        // Changes the settings, the workbook or neither, since some cuts come from the print
        // settings and others from the sheet itself.
        std::function<void(TPrintSettings&, TWorkbook&)> set;
        std::vector<PageCut> pages;
    };
    // The expected rows of a case add up to what it prints: 53 + 53 + 14 upright, 34 + 34 + 34 +
    // 18 in landscape, 106 + 14 at half size, 51 + 51 + 18 below a page title. With 60 rows
    // hidden, the first page ends at index 112, because 113 - 60 leaves 53 visible rows.
    const Case cases[] = {
        {"A4 portrait",
         [](TPrintSettings&, TWorkbook&) {},
         {{0, 0, 2, 52, false}, {0, 53, 2, 105, false}, {0, 106, 2, 119, false}}},
        {"landscape",
         [](TPrintSettings& s, TWorkbook&) { s.Orientation = QPageLayout::Landscape; },
         {{0, 0, 2, 33, false},
          {0, 34, 2, 67, false},
          {0, 68, 2, 101, false},
          {0, 102, 2, 119, false}}},
        {"half size",
         [](TPrintSettings& s, TWorkbook&) { s.ScalePercent = 50; },
         {{0, 0, 2, 105, false}, {0, 106, 2, 119, false}}},
        {"a title row repeats",
         [](TPrintSettings& s, TWorkbook&) {
             // A range of row indexes with both ends included, here just the first row. Page one
             // holds that row among its own cells and so has no titles; page two gives up one row
             // to it and takes 52 new ones.
             s.TitleRows = std::pair{0, 0};
         },
         {{0, 0, 2, 52, false}, {0, 53, 2, 104, true}, {0, 105, 2, 119, true}}},
        {"the page title takes room",
         [](TPrintSettings& s, TWorkbook&) { s.PageTitle = QStringLiteral("明细"); },
         {{0, 0, 2, 50, false}, {0, 51, 2, 101, false}, {0, 102, 2, 119, false}}},
        {"a print area",
         [](TPrintSettings& s, TWorkbook&) {
             // The order is left, top, right, bottom, so this is B11:C30, 20 rows that fit on one
             // page.
             s.PrintArea = TRect{1, 10, 2, 29};
         },
         {{1, 10, 2, 29, false}}},
        {"the page's Print_Area name",
         [](TPrintSettings&, TWorkbook& b) {
             // The settings leave the print area unset here, so the name defined for page 0
             // decides: A1:B10.
             b.AddDefinedName("Print_Area", 0, {0, 0, 1, 9});
         },
         {{0, 0, 1, 9, false}}},
        {"hidden rows take no room",
         [](TPrintSettings&, TWorkbook& b) {
             for (int r = 0; r < 60; ++r)
                 b.GetSheet(0).SetRowHidden(r, true);
         },
         {{0, 0, 2, 112, false}, {0, 113, 2, 119, false}}},
    };
    for (const Case& c : cases) {
        TWorkbook book;
        samples::BuildLongSheet(book, "明细", 120);
        TPrintSettings settings;
        // Runs after the sheet is filled and before Add, so the printer is handed finished
        // settings. Each case has its own workbook, so hidden rows or a defined name cannot reach
        // the next one.
        c.set(settings, book);
        TSheetPrinter printer(book);
        printer.Add(0, settings);
        EXPECT_EQ(Cuts(printer.Pages()), c.pages) << c.what;
    }
}

TEST(SheetPrinter, WidePagesGoDownThenAcrossOrFitTheWidth) {
    TWorkbook book;
    TSheet& wide = book.AddSheet("宽表");
    // Every cell gets a number so that the used area is the full 30 columns by 60 rows. The
    // columns are cut 11 + 11 + 8 and the rows 53 + 7, giving three by two pages.
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 30; ++c)
            wide.SetNumber(c, r, r * 100 + c);
    TSheetPrinter printer(book);
    printer.Add(0, {});
    // 11 columns of 59 pixels fit the 657-pixel width; 53 rows the height.
    EXPECT_EQ(Cuts(printer.Pages()), (std::vector<PageCut>{{0, 0, 10, 52, false},
                                                           {0, 53, 10, 59, false},
                                                           {11, 0, 21, 52, false},
                                                           {11, 53, 21, 59, false},
                                                           {22, 0, 29, 52, false},
                                                           {22, 53, 29, 59, false}}));
    const auto numbers = printer.Pages();
    // Number counts from 1 while the vector counts from 0; Count is the total for the whole
    // printout.
    EXPECT_EQ(numbers[3].Number, 4);
    EXPECT_EQ(numbers[3].Count, 6);

    TSheetPrinter fitted(book);
    TPrintSettings fit;
    fit.FitToWidth = true;
    fitted.Add(0, fit);
    const auto pages = fitted.Pages();
    ASSERT_EQ(pages.size(), 1u); // shrunk to 37%, the 60 rows fit as well
    EXPECT_EQ(pages[0].Cells, (TRect{0, 0, 29, 59}));
    // 1770 is 30 columns of 59 pixels. The ratio is about 0.3715, and the tolerance is tight
    // enough that a scale rounded to 0.37 would fail. At that scale the 60 rows need about 401
    // pixels of height.
    EXPECT_NEAR(pages[0].Scale, 657.6 / 1770, 0.001);
}

// The form editor's check-box callback: the cell prints a box instead of its "1" or "0".
void PrintedCheckBox(TCellPaint& cell) {
    // Indexes count from zero, so this is E15. The sheet is compared too, as the same position on
    // another page is an ordinary cell.
    if (cell.Sheet == 0 && cell.Col == 4 && cell.Row == 14) {
        DrawCheckBox(*cell.Painter, cell.Rect, cell.Text == QStringLiteral("1"));
        cell.Handled = true;
    }
}

TEST(SheetPrinter, APdfReaderFindsTheCellTextsInOrderOnTheirPages) {
    TWorkbook book;
    samples::BuildPrepaymentReturn(book);
    // Added after the form, whose builder makes pages 0 to 2, so the ledger is page 3 in the Add
    // call below.
    samples::BuildLongSheet(book, "明细", 120);
    TSheetPrinter printer(book);
    TPrintSettings form;
    form.PageTitle = QStringLiteral("企业所得税预缴申报");
    form.BeforePaintCell = PrintedCheckBox;
    printer.Add(0, form);
    TPrintSettings ledger;
    ledger.TitleRows = std::pair{0, 0};
    ledger.Gridlines = true;
    printer.Add(3, ledger);

    const QString path = vexa::testsupport::ScreensDir() + QStringLiteral("/SheetPrint-forms.pdf");
    QString error;
    ASSERT_TRUE(printer.SaveAsPdf(path, &error)) << error.toStdString();
    const QStringList pages = PdfPages(path);
    // One form page and three ledger pages. This has to be an ASSERT, because the checks below
    // index into the list.
    ASSERT_EQ(pages.size(), 4);

    const QString& first = pages[0];
    // InOrder uses up each match, so "25%" must turn up twice more after the one inside the rate's
    // label: the label alone cannot satisfy the check for the values.
    EXPECT_TRUE(
        InOrder(first, {QStringLiteral("企业所得税预缴申报"),
                        QStringLiteral("中华人民共和国企业所得税月（季）度预缴纳税申报表（A类）"),
                        QStringLiteral("上海华信贸易有限公司"), QStringLiteral("营业收入"),
                        QStringLiteral("1,234,567.89"), QStringLiteral("营业成本"),
                        QStringLiteral("税率(25%)"), QStringLiteral("25%"), QStringLiteral("25%"),
                        QStringLiteral("应纳所得税额（8×9）"), QStringLiteral("97,000.19"),
                        QStringLiteral("小型微利企业"), QStringLiteral("第 1 页，共 4 页")}))
        << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("减：不征税收入"))) << "a hidden row printed";
    EXPECT_FALSE(first.contains(QStringLiteral("CR_SHEET_CONTROL")));

    // The ledger: 53 rows, then 52 under the repeated title row, then the rest; the pages
    // are numbered on from the form's, as the preview counts them.
    EXPECT_TRUE(InOrder(pages[1], {QStringLiteral("第1行"), QStringLiteral("第53行"),
                                   QStringLiteral("第 2 页，共 4 页")}));
    EXPECT_FALSE(pages[1].contains(QStringLiteral("第54行")));
    // The first row comes before row 54 only because it is repeated as a title. The closing 行
    // keeps 第1行 from matching inside 第10行 or 第105行.
    EXPECT_TRUE(InOrder(
        pages[2], {QStringLiteral("第1行"), QStringLiteral("第54行"), QStringLiteral("第105行")}));
    EXPECT_TRUE(InOrder(pages[3], {QStringLiteral("第1行"), QStringLiteral("第106行"),
                                   QStringLiteral("第120行"), QStringLiteral("第 4 页，共 4 页")}));

    // A picture of the first pages for the reviewer.
    Poppler(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
             QStringLiteral("-l"), QStringLiteral("2"), path,
             vexa::testsupport::ScreensDir() + QStringLiteral("/SheetPrint-page")});
}

TEST(SheetPrinter, PrintsThroughQPrinterWithThePaperItWasGiven) {
    TWorkbook book;
    samples::BuildPrepaymentReturn(book);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("schedule.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    TSheetPrinter renderer(book);
    TPrintSettings settings;
    settings.Orientation = QPageLayout::Landscape;
    settings.PageSize = QPageSize(QPageSize::A5);
    renderer.Add(1, settings);
    // The file is read while the QPrinter still exists, so Print must have completed the document
    // by the time it returns.
    ASSERT_TRUE(renderer.Print(printer));
    const QStringList pages = PdfPages(path);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(InOrder(pages[0], {QStringLiteral("免税收入、减计收入、所得减免等优惠明细表"),
                                   QStringLiteral("国债利息收入免征企业所得税"),
                                   QStringLiteral("3,000.00")}));
    // A5 landscape: 595 x 420 points.
    const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const auto match = size.match(Poppler(QStringLiteral("pdfinfo"), {path}));
    ASSERT_TRUE(match.hasMatch());
    // A5 is 148 x 210 mm; at 72 points to 25.4 mm that is 419.5 x 595.3. Landscape puts the longer
    // side first, so swapped sides would fail here.
    EXPECT_NEAR(match.captured(1).toDouble(), 595.3, 1);
    EXPECT_NEAR(match.captured(2).toDouble(), 419.5, 1);
}

TEST(SheetPrinter, AFailedPdfLeavesThePreviousFileAlone) {
    TWorkbook book;
    samples::BuildPrepaymentReturn(book);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.pdf"));
    {
        // The inner scope closes the file, so its bytes are on disk before SaveAsPdf is given the
        // same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }
    QString error;
    // Nothing is added to this printer, so it has no pages to write. The save must fail with a
    // message and must not have emptied the existing file on the way.
    TSheetPrinter nothing(book);
    EXPECT_FALSE(nothing.SaveAsPdf(path, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("previous"));

    TSheetPrinter form(book);
    form.Add(0, {});
    EXPECT_FALSE(form.SaveAsPdf(dir.filePath(QStringLiteral("no/such/folder/out.pdf")), &error));
}

TEST(SheetPrinter, PreviewShowsThePages) {
    TWorkbook book;
    samples::BuildPrepaymentReturn(book);
    samples::BuildLongSheet(book, "明细", 120);
    TSheetPrinter printer(book);
    TPrintSettings form;
    form.BeforePaintCell = PrintedCheckBox;
    printer.Add(0, form);
    printer.Add(3, {});
    // The test owns the dialog. Declared after the printer and the workbook, it is destroyed
    // before them.
    std::unique_ptr<QPrintPreviewDialog> preview(printer.MakePreview());
    preview->resize(900, 700);
    preview->show();
    // Lets the shown dialog handle its pending events, so the preview is laid out before its pages
    // are counted.
    QApplication::processEvents();
    auto* pages = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    // One form page plus three for the ledger, which has no title rows here and is cut 53 + 53 +
    // 14.
    EXPECT_EQ(pages->pageCount(), 4);
    vexa::testsupport::SaveScreen(*preview, QStringLiteral("SheetPrintPreview"));
}

} // namespace
