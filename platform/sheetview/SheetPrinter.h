// The print renderer: lays pages of a workbook out on paper and paints them with the grid
// view's cell painter. Pages follow the paper size, orientation, margins and scale (or the
// scale that fits the columns to the paper's width); title rows repeat at the top of every
// page and an optional page title stands above the cells; page numbers go in the footer.
// Output goes to a PDF file, to a printer through QPrinter, or to a print preview.
#pragma once

#include "platform/sheetview/CellPainter.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace vexa::sheet {

class TWorkbook;

// How one page of the workbook prints.
struct TPrintSettings {
    QPageSize PageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    int ScalePercent = 100;  // 10 to 400
    bool FitToWidth = false; // shrink (never below 10%) so that every column fits one page
    QMarginsF MarginsMm = QMarginsF(18, 19, 18, 19); // left, top, right, bottom
    // The cells to print; without one the page's "Print_Area" name, else its used area.
    std::optional<TRect> PrintArea;
    // Rows printed at the top of every page (first, last); without them the page's
    // "Print_Titles" name when it names whole rows.
    std::optional<std::pair<int, int>> TitleRows;
    QString PageTitle;              // centred above the cells of every page; empty: none
    bool Gridlines = false;         // print the light lines between cells
    bool PageNumbers = true;        // "第 n 页，共 m 页" centred in the footer, counted over
                                    // everything printed together
    TCellPaintHook BeforePaintCell; // per cell, as in the grid view (check boxes)
};

// One printed page: which cells of which workbook page it shows.
struct TPrintedPage {
    int Sheet = 0;               // workbook page
    TRect Cells;                 // the rows and columns of this paper page
    std::optional<TRect> Titles; // title rows repeated above them
    int Number = 1;              // page number among all pages printed together
    int Count = 1;               // pages printed together (what a preview counts)
    double Scale = 1.0;          // the scale it prints at (fit to width applied)
    int Job = 0;                 // the queued workbook page it belongs to, in order of Add
};

class TSheetPrinter {
public:
    explicit TSheetPrinter(const TWorkbook& book);
    ~TSheetPrinter();
    TSheetPrinter(const TSheetPrinter&) = delete;
    TSheetPrinter& operator=(const TSheetPrinter&) = delete;

    // Queues a workbook page with its settings; pages print in the order they were added.
    void Add(int sheet, const TPrintSettings& settings);
    // The paper pages of everything queued: down the rows first, then across the columns.
    std::vector<TPrintedPage> Pages() const;

    // Paints every page onto a paged device (a PDF writer or a printer) that is not yet
    // painted on. Returns false when the device refused to start.
    bool Render(QPagedPaintDevice& device) const;
    // Writes every page into a PDF file; false with a reason when it cannot be written.
    bool SaveAsPdf(const QString& path, QString* error = nullptr) const;
    // Prints on a printer (or the printer's PDF output) on the paper of the first queued page:
    // printers keep one paper for a whole job, so pages of other paper print as separate jobs.
    bool Print(QPrinter& printer) const;
    // A print preview window over the queued pages (not shown); the caller owns it.
    QPrintPreviewDialog* MakePreview(QWidget* parent = nullptr) const;
    // Shows the print preview modally.
    void Preview(QWidget* parent = nullptr) const;

private:
    struct TJob {
        int Sheet;
        TPrintSettings Settings;
    };
    QPageLayout LayoutOf(const TJob& job) const;
    void PaintPage(QPainter& painter, const QPagedPaintDevice& device, const TJob& job,
                   const TPrintedPage& page) const;
    std::vector<TPrintedPage> PagesOf(const TJob& job) const;

    const TWorkbook& book_;
    std::vector<TJob> jobs_;
    mutable TCellPainter painter_;
};

} // namespace vexa::sheet
