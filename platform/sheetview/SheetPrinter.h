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

class Workbook;

// How one page of the workbook prints.
struct PrintSettings {
    QPageSize PageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    int ScalePercent = 100;  // 10 to 400
    bool FitToWidth = false; // shrink (never below 10%) so that every column fits one page
    QMarginsF MarginsMm = QMarginsF(18, 19, 18, 19); // left, top, right, bottom
    // The cells to print; without one the page's "Print_Area" name, else its used area.
    std::optional<Rect> PrintArea;
    // Rows printed at the top of every page (first, last); without them the page's
    // "Print_Titles" name when it names whole rows.
    std::optional<std::pair<int, int>> TitleRows;
    QString PageTitle;             // centred above the cells of every page; empty: none
    bool Gridlines = false;        // print the light lines between cells
    bool PageNumbers = true;       // "第 n 页，共 m 页" centred in the footer
    CellPaintHook BeforePaintCell; // per cell, as in the grid view (check boxes)
};

// One printed page: which cells of which workbook page it shows.
struct PrintedPage {
    int Sheet = 0;              // workbook page
    Rect Cells;                 // the rows and columns of this paper page
    std::optional<Rect> Titles; // title rows repeated above them
    int Number = 1;             // page number within its workbook page
    int Count = 1;              // pages of that workbook page
    double Scale = 1.0;         // the scale it prints at (fit to width applied)
};

class SheetPrinter {
public:
    explicit SheetPrinter(const Workbook& book);
    ~SheetPrinter();
    SheetPrinter(const SheetPrinter&) = delete;
    SheetPrinter& operator=(const SheetPrinter&) = delete;

    // Queues a workbook page with its settings; pages print in the order they were added.
    void Add(int sheet, const PrintSettings& settings);
    // The paper pages of everything queued: down the rows first, then across the columns.
    std::vector<PrintedPage> Pages() const;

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
    struct Job {
        int Sheet;
        PrintSettings Settings;
    };
    QPageLayout LayoutOf(const Job& job) const;
    void PaintPage(QPainter& painter, const QPagedPaintDevice& device, const Job& job,
                   const PrintedPage& page) const;
    std::vector<PrintedPage> PagesOf(const Job& job) const;

    const Workbook& Book;
    std::vector<Job> Jobs;
    mutable CellPainter Painter;
};

} // namespace vexa::sheet
