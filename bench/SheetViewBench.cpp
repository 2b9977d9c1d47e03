// Speed and size of the grid view and the print renderer: painting a full-HD viewport of a
// busy form page, a full repaint of a 4K viewport beside a QTableWidget with the same cells (by
// turns in one loop), scrolling a 10,000-row page by a screen, switching the pages of a 20-page
// workbook, printing 20 pages to PDF (beside LibreOffice converting the same workbook), and
// the memory the view takes over a 20-page workbook beyond the model.
#include "EditorFigures.h"
#include "platform/sheetview/SheetPrinter.h"
#include "platform/sheetview/SheetView.h"
#include "platform/sheetview/tests/SampleForms.h"
#include "platform/xls/Xls.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <vector>

using namespace vexa::sheet;
using namespace vexa::benchfigures;

namespace {

// A view of 1920 x 1080 (or another size) laid out and shown offscreen.
struct ShownView {
    explicit ShownView(TWorkbook& book, QSize size = {1920, 1080}) {
        view.resize(size);
        view.SetWorkbook(&book);
        view.show();
        QApplication::processEvents();
        image = QImage(view.viewport()->size(), QImage::Format_RGB32);
    }
    // Paints the whole viewport as a repaint of the window would.
    void Paint() { view.viewport()->render(&image, {}, {}, QWidget::DrawChildren); }
    TSheetView view;
    QImage image;
};

void BM_PaintFullHdViewportOfAFormPage(benchmark::State& state) {
    TWorkbook book;
    samples::BuildBusyForm(book, "表", 60, 20);
    ShownView shown(book);
    for (auto _ : state)
        shown.Paint();
    state.counters["cells"] = 60 * 20;
}
BENCHMARK(BM_PaintFullHdViewportOfAFormPage)->Unit(benchmark::kMillisecond);

// The peer: a QTableWidget of 3840 x 2160 holding the page's display texts, with its column
// widths, row heights, fonts and alignments, shown offscreen.
struct ShownTable {
    ShownTable(const TSheet& sheet, int rows, int cols, QSize size) {
        TSheetGeometry geometry;
        geometry.Build(sheet, 100);
        table.setRowCount(rows);
        table.setColumnCount(cols);
        for (int c = 0; c < cols; ++c)
            table.setColumnWidth(c, geometry.ColumnWidth(c));
        for (int r = 0; r < rows; ++r) {
            table.setRowHeight(r, geometry.RowHeight(r));
            for (int c = 0; c < cols; ++c) {
                if (sheet.IsEmpty(c, r))
                    continue;
                auto* item = new QTableWidgetItem(QString::fromStdString(sheet.DisplayText(c, r)));
                if (sheet.GetValue(c, r).Kind == TValueKind::Number)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                table.setItem(r, c, item);
            }
        }
        table.resize(size);
        table.show();
        QApplication::processEvents();
        image = QImage(table.viewport()->size(), QImage::Format_RGB32);
    }
    void Paint() { table.viewport()->render(&image, {}, {}, QWidget::DrawChildren); }
    QTableWidget table;
    QImage image;
};

// A full repaint of a 3840 x 2160 viewport of a busy form page (about 4,800 cells show), ours
// and the QTableWidget's by turns, each going first every other time. The counters give each
// one's minimum and median, the ratios (ours over the table's) and the visible cells.
void BM_PaintA4kViewportBesideQTableWidget(benchmark::State& state) {
    const QSize size(3840, 2160);
    constexpr int Rows = 160, Cols = 64;
    TWorkbook book;
    const TSheet& sheet = samples::BuildBusyForm(book, "表", Rows, Cols);
    ShownView ours(book, size);
    ShownTable table(sheet, Rows, Cols, size);
    // First paints touch fresh images and fill the glyph caches: they are not counted.
    ours.Paint();
    table.Paint();
    TSeries view, peer;
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst) {
            view.Add([&] { ours.Paint(); });
            peer.Add([&] { table.Paint(); });
        } else {
            peer.Add([&] { table.Paint(); });
            view.Add([&] { ours.Paint(); });
        }
        oursFirst = !oursFirst;
    }
    double cells = 0;
    for (const TRect& range : ours.view.VisibleRanges())
        cells += static_cast<double>(range.Width()) * range.Height();
    state.counters["cells"] = cells;
    state.counters["vexa_min_ms"] = view.Min();
    state.counters["vexa_median_ms"] = view.Median();
    state.counters["table_min_ms"] = peer.Min();
    state.counters["table_median_ms"] = peer.Median();
    state.counters["ratio_min"] = view.Min() / peer.Min();
    state.counters["ratio_median"] = view.Median() / peer.Median();
    state.counters["vexa_faults"] = view.Faults();
    state.counters["table_faults"] = peer.Faults();
}
BENCHMARK(BM_PaintA4kViewportBesideQTableWidget)->Unit(benchmark::kMillisecond)->Iterations(31);

void BM_ScrollA10kRowPageByOneScreen(benchmark::State& state) {
    TWorkbook book;
    samples::BuildLongSheet(book, "明细", 10000);
    ShownView shown(book);
    int top = 0;
    for (auto _ : state) {
        top = (top + 55) % 9900;
        shown.view.SetTopLeft(0, top);
        shown.Paint();
    }
}
BENCHMARK(BM_ScrollA10kRowPageByOneScreen)->Unit(benchmark::kMillisecond);

// Twenty copies of the prepayment return's main page; its other pages hidden.
void BuildTwentyPages(TWorkbook& book) {
    samples::BuildPrepaymentReturn(book);
    book.GetSheet(1).SetVisible(false);
    for (int i = 2; i <= 20; ++i)
        book.CopySheet(0, "主表" + std::to_string(i));
}

void BuildTwentyBusyPages(TWorkbook& book) {
    for (int i = 0; i < 20; ++i)
        samples::BuildBusyForm(book, "表" + std::to_string(i + 1), 60, 20);
}

void BM_SwitchPagesOfA20PageWorkbook(benchmark::State& state) {
    TWorkbook book;
    BuildTwentyBusyPages(book);
    ShownView shown(book);
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % 20;
        shown.view.SetActiveSheet(page);
        shown.Paint();
    }
}
BENCHMARK(BM_SwitchPagesOfA20PageWorkbook)->Unit(benchmark::kMillisecond);

void BM_Print20PagesToPdf(benchmark::State& state) {
    TWorkbook book;
    BuildTwentyPages(book);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("forms.pdf"));
    TSheetPrinter printer(book);
    for (int i = 0; i < book.SheetCount(); ++i)
        if (book.GetSheet(i).Visible())
            printer.Add(i, {});
    for (auto _ : state)
        printer.SaveAsPdf(path);
    state.counters["pages"] = static_cast<double>(printer.Pages().size());
}
BENCHMARK(BM_Print20PagesToPdf)->Unit(benchmark::kMillisecond);

// The peer: LibreOffice converting the same workbook, saved as .xls, to PDF (its start-up
// included, as a user would wait for it).
void BM_LibreOfficePrints20PagesToPdf(benchmark::State& state) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    TWorkbook book;
    BuildTwentyPages(book);
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("forms.xls"));
    vexa::xls::SaveXlsFile(book, xls.toStdString());
    for (auto _ : state) {
        QProcess process;
        process.start(soffice,
                      {QStringLiteral("-env:UserInstallation=file://") +
                           dir.filePath(QStringLiteral("profile")),
                       QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                       QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), xls});
        process.waitForFinished(120000);
    }
}
BENCHMARK(BM_LibreOfficePrints20PagesToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

size_t HeapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Shows every page once, as a user leafing through the form does.
void LeafThrough(ShownView& shown) {
    for (int page = 0; page < 20; ++page) {
        shown.view.SetActiveSheet(page);
        shown.view.SetActiveCell(5, 30);
        shown.Paint();
    }
}

void BM_ViewMemoryOverA20PageForm(benchmark::State& state) {
    for (auto _ : state) {
        {
            // Qt's one-time costs (font database, glyph caches, style) go to a first view.
            TWorkbook warmUp;
            BuildTwentyBusyPages(warmUp);
            ShownView first(warmUp);
            LeafThrough(first);
        }
        TWorkbook book;
        BuildTwentyBusyPages(book);
        const size_t model = HeapInUse();
        size_t withView = 0;
        {
            ShownView shown(book);
            LeafThrough(shown);
            // The benchmark's paint target and the window's backing store (one 32-bit pixel
            // per pixel of the window, as for any window that size) are not the view's.
            const size_t backingStore = size_t{1920} * 1080 * 4;
            withView = HeapInUse() - shown.image.sizeInBytes() - backingStore;
        }
        state.counters["view_MB"] = (static_cast<double>(withView) - model) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_ViewMemoryOverA20PageForm)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
