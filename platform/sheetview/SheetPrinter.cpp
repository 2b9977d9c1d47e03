// Page layout and painting of printed workbook pages.
#include "platform/sheetview/SheetPrinter.h"

#include "platform/sheetview/SheetGeometry.h"
#include "platform/spreadsheet/Sheet.h"
#include "platform/spreadsheet/Workbook.h"

#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>
#include <strings.h>

namespace vexa::sheet {

namespace {

// Cuts queued sheets into paper pages and paints them to a PDF, a printer or a preview. Add queues
// a job, Pages splits each job's area into bands of columns and rows and numbers the result across
// all jobs, and Render sends each page through PaintPage. Cutting and painting both measure at
// zoom 100, in pixels of 1/96 inch, so they agree on every size; the painter's scale alone adapts
// to the device. The pages are worked out anew on each call.
constexpr double PixelsPerPoint = 96.0 / 72.0;
constexpr double TitlePoints = 24.0;  // the page title's line
constexpr double FooterPoints = 18.0; // the page-number line
constexpr double TitleFontPoints = 14.0;
constexpr double FooterFontPoints = 9.0;

// The rectangle of a defined name of this page ("Print_Area", "Print_Titles").
std::optional<TRect> NamedRange(const TWorkbook& book, int sheet, const char* name) {
    // The first name not deleted wins, in any letter case. The lengths must be equal as well,
    // since the comparison covers only the defined name's length and would take "Print" for
    // "Print_Area".
    for (const TDefinedName& defined : book.DefinedNames())
        if (!defined.Deleted && defined.Sheet == sheet && defined.Name.size() == strlen(name) &&
            strncasecmp(defined.Name.c_str(), name, defined.Name.size()) == 0)
            return defined.Range;
    return std::nullopt;
}

// Splits [first, last] into runs whose sizes fit into room (at least one item each).
template <typename SizeOf, typename RoomFor>
std::vector<std::pair<int, int>> Bands(int first, int last, SizeOf sizeOf, RoomFor roomFor) {
    // With a room of 90, sizes 40, 40, 40, 100 give the bands 0 to 1, 2 and 3. The first item of a
    // band is taken without a test, so an item larger than the room gets a band of its own and the
    // loop still advances. The room is asked for at each band's start because it can differ from
    // band to band.
    std::vector<std::pair<int, int>> bands;
    for (int start = first; start <= last;) {
        const double room = roomFor(start);
        int end = start;
        double used = sizeOf(start);
        while (end < last && used + sizeOf(end + 1) <= room)
            used += sizeOf(++end);
        bands.emplace_back(start, end);
        start = end + 1;
    }
    return bands;
}

} // namespace

TSheetPrinter::TSheetPrinter(const TWorkbook& book) : book_(book) {}

TSheetPrinter::~TSheetPrinter() = default;

void TSheetPrinter::Add(int sheet, const TPrintSettings& settings) {
    book_.GetSheet(sheet);
    jobs_.push_back({sheet, settings});
}

// Page cutting, painting and the set-up of the device all take the paper from here, so they work
// with the same printable area.
QPageLayout TSheetPrinter::LayoutOf(const TJob& job) const {
    return QPageLayout(job.Settings.PageSize, job.Settings.Orientation, job.Settings.MarginsMm,
                       QPageLayout::Millimeter);
}

std::vector<TPrintedPage> TSheetPrinter::PagesOf(const TJob& job) const {
    const TSheet& sheet = book_.GetSheet(job.Sheet);
    const TPrintSettings& settings = job.Settings;
    TSheetGeometry geo;
    geo.Build(sheet, 100);

    // The area comes from the settings, else from the page's Print_Area name, else from the used
    // cells. An empty sheet gives the single cell 0, 0 and so still one page.
    TRect area =
        settings.PrintArea.value_or(NamedRange(book_, job.Sheet, "Print_Area")
                                        .value_or(TRect{0, 0, std::max(0, sheet.ColumnCount() - 1),
                                                        std::max(0, sheet.RowCount() - 1)}));
    std::optional<TRect> titles;
    // Title rows in the settings go before the Print_Titles name, which counts only when it spans
    // all columns, that is, when it names whole rows. Either way the titles take the columns of
    // the printed area.
    if (settings.TitleRows)
        titles =
            TRect{area.Left, settings.TitleRows->first, area.Right, settings.TitleRows->second};
    else if (auto named = NamedRange(book_, job.Sheet, "Print_Titles");
             named && named->Left == 0 && named->Right >= MaxColumns - 1)
        titles = TRect{area.Left, named->Top, area.Right, named->Bottom};

    // The room inside the margins, turned from points into page pixels: 540 points are 720 pixels.
    // The title and footer lines are taken off the height here because PaintPage draws them in
    // that space.
    const QRectF paper = LayoutOf(job).paintRect(QPageLayout::Point);
    const double roomWidth = paper.width() * PixelsPerPoint;
    const double roomHeight = (paper.height() - (settings.PageTitle.isEmpty() ? 0 : TitlePoints) -
                               (settings.PageNumbers ? FooterPoints : 0)) *
                              PixelsPerPoint;
    double scale = std::clamp(settings.ScalePercent, 10, 400) / 100.0;
    const int areaWidth = geo.ColumnLeft(area.Right + 1) - geo.ColumnLeft(area.Left);
    // Fitting only ever shrinks: a room of 720 and an area of 960 give 0.75, while an area of 360
    // keeps the scale set. Below 0.1 it stops, and the area is split over several pages in width.
    if (settings.FitToWidth && areaWidth > 0)
        scale = std::max(0.1, std::min(scale, roomWidth / areaWidth));
    const int titleHeight = titles ? geo.RowTop(titles->Bottom + 1) - geo.RowTop(titles->Top) : 0;

    // Sizes are unscaled, so the room is divided by the scale instead: at 0.5 a room of 720 holds
    // 1440 pixels of columns.
    const auto columns = Bands(
        area.Left, area.Right, [&](int col) { return geo.ColumnWidth(col); },
        [&](int) { return roomWidth / scale; });
    const auto rows = Bands(
        area.Top, area.Bottom, [&](int row) { return geo.RowHeight(row); },
        [&](int row) {
            // Pages below the title rows give them room at their top.
            return roomHeight / scale - (titles && row > titles->Bottom ? titleHeight : 0);
        });

    std::vector<TPrintedPage> pages;
    // Pages run down all rows of the first column band before the next band to the right begins.
    for (const auto& [left, right] : columns)
        for (const auto& [top, bottom] : rows) {
            TPrintedPage page;
            page.Sheet = job.Sheet;
            page.Cells = {left, top, right, bottom};
            // The same condition as in the room for the row bands; if the two differed, rows would
            // run past the page or leave a gap. A page that starts at or above the last title row
            // gets no repeated titles.
            if (titles && top > titles->Bottom)
                page.Titles = TRect{left, titles->Top, right, titles->Bottom};
            page.Scale = scale;
            pages.push_back(page);
        }
    return pages;
}

std::vector<TPrintedPage> TSheetPrinter::Pages() const {
    std::vector<TPrintedPage> all;
    for (size_t j = 0; j < jobs_.size(); ++j) {
        for (TPrintedPage& page : PagesOf(jobs_[j])) {
            // The index leads Render back to the job's settings, since pages of all jobs end up in
            // one list.
            page.Job = static_cast<int>(j);
            all.push_back(page);
        }
    }
    // One numbering over everything printed together, as a preview counts the pages.
    for (size_t i = 0; i < all.size(); ++i) {
        all[i].Number = static_cast<int>(i) + 1;
        all[i].Count = static_cast<int>(all.size());
    }
    return all;
}

void TSheetPrinter::PaintPage(QPainter& painter, const QPagedPaintDevice& device, const TJob& job,
                              const TPrintedPage& page) const {
    const TSheet& sheet = book_.GetSheet(job.Sheet);
    const TPrintSettings& settings = job.Settings;
    TSheetGeometry geo;
    geo.Build(sheet, 100);
    const double unit = device.logicalDpiY() / 72.0; // device pixels per point
    // Only the size of the printable area is used, placed at 0, 0: the painter's origin is taken
    // to lie at the corner inside the margins.
    const QRectF paper(QPointF(0, 0), LayoutOf(job).paintRect(QPageLayout::Point).size() * unit);

    const QFont base(CellFontFamily(QString::fromStdString(book_.DefaultFontName())));
    double top = 0;
    if (!settings.PageTitle.isEmpty()) {
        QFont title = base;
        title.setPointSizeF(TitleFontPoints);
        title.setBold(true);
        painter.setFont(title);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, paper.width(), TitlePoints * unit),
                         Qt::AlignHCenter | Qt::AlignTop, settings.PageTitle);
        // Moves the cells below the title by the same height that PagesOf took off the room.
        top = TitlePoints * unit;
    }
    if (settings.PageNumbers) {
        QFont footer = base;
        footer.setPointSizeF(FooterFontPoints);
        painter.setFont(footer);
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(0, paper.height() - FooterPoints * unit, paper.width(), FooterPoints * unit),
            Qt::AlignHCenter | Qt::AlignBottom,
            QStringLiteral("第 %1 页，共 %2 页").arg(page.Number).arg(page.Count));
    }

    // CopyTexts stays off, as it is meant for raster images under a whole-pixel translation, which
    // the scaled painter here does not have.
    TCellPaintOptions options;
    options.Gridlines = settings.Gridlines;
    options.CellBackground = Qt::white;
    options.BeforePaintCell = settings.BeforePaintCell;
    // Device pixels per page pixel: at 1200 dots to the inch and a page scale of 0.8 this is 10.
    const double scale = device.logicalDpiX() / 96.0 * page.Scale;

    // Paints a rectangle of cells with its top-left corner at y (page pixels) and returns
    // its height.
    auto block = [&](const TRect& cells, int y) {
        const TPixelRect px = geo.RangeRect(cells);
        painter.save();
        // The order matters: top is in device pixels and so comes before the scaling, y is in page
        // pixels and comes after it.
        painter.translate(0, top);
        painter.scale(scale, scale);
        painter.translate(0, y);
        // Two pixels more at the left and top: the borders of the first column and row.
        painter.setClipRect(QRect(-2, -2, px.Width() + 2, px.Height() + 2));
        // The outer grid lines at the top and left lie one pixel outside the cells, within the
        // margin the clip leaves.
        if (settings.Gridlines) {
            painter.fillRect(QRect(-1, -1, px.Width() + 1, 1), options.GridColor);
            painter.fillRect(QRect(-1, -1, 1, px.Height() + 1), options.GridColor);
        }
        // Paint draws at the offsets of the whole sheet, so the block's corner is shifted back to
        // the origin. This comes after the clip and the lines above, which are given from the
        // block's own corner.
        painter.translate(-px.Left, -px.Top);
        painter_.Paint(painter, sheet, geo, cells, options);
        painter.restore();
        return px.Height();
    };
    int y = 0;
    // Repeated titles push the page's cells down by their height.
    if (page.Titles)
        y += block(*page.Titles, y);
    block(page.Cells, y);
}

bool TSheetPrinter::Render(QPagedPaintDevice& device) const {
    QPainter painter;
    bool started = false;
    for (const TPrintedPage& page : Pages()) {
        const TJob& job = jobs_[static_cast<size_t>(page.Job)];
        const QPageLayout layout = LayoutOf(job);
        // A PDF writer takes a new paper layout with the next page; a printer keeps the
        // paper it started the job with.
        if (!(device.pageLayout() == layout))
            device.setPageLayout(layout);
        // Starting the painter opens the first page by itself, so newPage is called from the
        // second page on; calling it for the first would leave an empty sheet. The layout is set
        // above, before either call, so that it applies to the page about to begin.
        if (!started) {
            if (!painter.begin(&device))
                return false;
            started = true;
        } else if (!device.newPage()) {
            return false;
        }
        PaintPage(painter, device, job, page);
    }
    // Without any page the painter was never started and the result is false.
    return started && painter.end();
}

bool TSheetPrinter::SaveAsPdf(const QString& path, QString* error) const {
    // Stores the reason if the caller asked for one and returns false, so that each failing step
    // can return it directly.
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (Pages().empty())
        return fail(QStringLiteral("没有可打印的内容"));
    // Written beside the target and renamed over it at the end: a failed print never
    // leaves a damaged file in place of the previous one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    {
        // The writer lives in a block of its own so that it is finished with the file before the
        // commit.
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Vexa"));
        if (!jobs_.front().Settings.PageTitle.isEmpty())
            writer.setTitle(jobs_.front().Settings.PageTitle);
        // Returning without a commit makes QSaveFile drop what was written and leaves the target
        // as it was.
        if (!Render(writer))
            return fail(QStringLiteral("PDF 文件无法生成"));
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool TSheetPrinter::Print(QPrinter& printer) const {
    if (jobs_.empty())
        return false;
    // Set before the job starts, because the printer keeps its first paper; the first job's layout
    // therefore decides.
    printer.setPageLayout(LayoutOf(jobs_.front()));
    return Render(printer);
}

QPrintPreviewDialog* TSheetPrinter::MakePreview(QWidget* parent) const {
    auto* dialog = new QPrintPreviewDialog(parent);
    if (!jobs_.empty())
        dialog->printer()->setPageLayout(LayoutOf(jobs_.front()));
    // Each request paints all pages afresh. The connection holds this printer by pointer, so it
    // must outlive the dialog; the dialog as context ends the connection when it goes.
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [this](QPrinter* printer) { Render(*printer); });
    return dialog;
}

void TSheetPrinter::Preview(QWidget* parent) const {
    // Deleted here even when it has a parent, since a deleted Qt child takes itself off its
    // parent. The call blocks until the dialog closes, which keeps this object alive for its
    // repaints.
    std::unique_ptr<QPrintPreviewDialog> dialog(MakePreview(parent));
    dialog->exec();
}

} // namespace vexa::sheet
