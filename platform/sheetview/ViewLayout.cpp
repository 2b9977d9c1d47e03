// Panes, hit testing and cell rectangles of the grid view's viewport.
#include "platform/sheetview/ViewLayout.h"

#include "platform/spreadsheet/Sheet.h"

#include <algorithm>

namespace vexa::sheet {

// Clamps the scroll position, measures the frozen band and lists the panes once; the queries then
// work from these numbers and the geometry. A viewport pixel is a page pixel plus an offset that
// depends on which side of the frozen boundary the cell lies, so hit testing subtracts what the
// rectangle methods add. The geometry is held by reference: it must outlive the layout, and
// rebuilding it leaves the frozen sizes and the panes stale.
TViewLayout::TViewLayout(const TSheetGeometry& geometry, const TViewFrame& frame)
    : geo_(geometry), frameValue_(frame) {
    // Without this a frozen column could show a second time in the scrolled pane, and
    // OffsetXFor(LeftCol) would not take its scrolled branch.
    frameValue_.LeftCol = std::max(frameValue_.LeftCol, frameValue_.FrozenCols);
    frameValue_.TopRow = std::max(frameValue_.TopRow, frameValue_.FrozenRows);
    frozenWidth_ = geo_.ColumnLeft(frameValue_.FrozenCols);
    frozenHeight_ = geo_.RowTop(frameValue_.FrozenRows);

    const TViewFrame& f = frameValue_;
    const int x0 = f.HeaderWidth + frozenWidth_;
    const int y0 = f.HeaderHeight + frozenHeight_;
    // The page x of the viewport's last pixel gives the last column: with x0 at 99, LeftCol
    // starting at page x 188 and a width of 800, that is 188 + 701 - 1 = 888. The max keeps the
    // range from running backwards when the frozen columns leave no room.
    const int lastCol =
        std::max(f.LeftCol, geo_.ColumnAt(geo_.ColumnLeft(f.LeftCol) + (f.Width - x0) - 1));
    const int lastRow = std::max(f.TopRow, geo_.RowAt(geo_.RowTop(f.TopRow) + (f.Height - y0) - 1));
    const int frozenRight = std::min(x0, f.Width);
    const int frozenBottom = std::min(y0, f.Height);

    auto add = [&](const TRect& cells, const TPixelRect& area) {
        if (area.Empty())
            return;
        // One offset serves the whole pane because no pane straddles the frozen boundary.
        paneList_.push_back({cells, area, OffsetXFor(cells.Left), OffsetYFor(cells.Top)});
    };
    if (f.FrozenCols > 0 && f.FrozenRows > 0)
        add({0, 0, f.FrozenCols - 1, f.FrozenRows - 1},
            {f.HeaderWidth, f.HeaderHeight, frozenRight, frozenBottom});
    if (f.FrozenRows > 0)
        add({f.LeftCol, 0, lastCol, f.FrozenRows - 1}, {x0, f.HeaderHeight, f.Width, frozenBottom});
    if (f.FrozenCols > 0)
        add({0, f.TopRow, f.FrozenCols - 1, lastRow}, {f.HeaderWidth, y0, frozenRight, f.Height});
    add({f.LeftCol, f.TopRow, lastCol, lastRow}, {x0, y0, f.Width, f.Height});
}

int TViewLayout::OffsetXFor(int col) const {
    if (col < frameValue_.FrozenCols)
        return frameValue_.HeaderWidth;
    // Brings LeftCol's left edge to just after the frozen columns: 40 + 59 - 188 = -89 puts page x
    // 188 at viewport x 99.
    return frameValue_.HeaderWidth + frozenWidth_ - geo_.ColumnLeft(frameValue_.LeftCol);
}

int TViewLayout::OffsetYFor(int row) const {
    if (row < frameValue_.FrozenRows)
        return frameValue_.HeaderHeight;
    return frameValue_.HeaderHeight + frozenHeight_ - geo_.RowTop(frameValue_.TopRow);
}

int TViewLayout::ColumnAtX(int x) const {
    const TViewFrame& f = frameValue_;
    if (x < f.HeaderWidth || x >= f.Width)
        return -1;
    if (x < f.HeaderWidth + frozenWidth_)
        return geo_.ColumnAt(x - f.HeaderWidth);
    return geo_.ColumnAt(x - OffsetXFor(f.LeftCol));
}

int TViewLayout::RowAtY(int y) const {
    const TViewFrame& f = frameValue_;
    if (y < f.HeaderHeight || y >= f.Height)
        return -1;
    if (y < f.HeaderHeight + frozenHeight_)
        return geo_.RowAt(y - f.HeaderHeight);
    return geo_.RowAt(y - OffsetYFor(f.TopRow));
}

std::optional<TCellPos> TViewLayout::CellAt(int x, int y) const {
    int col = ColumnAtX(x);
    int row = RowAtY(y);
    if (col < 0 || row < 0)
        return std::nullopt;
    return TCellPos{col, row};
}

int TViewLayout::ColumnX(int col) const {
    return geo_.ColumnLeft(col) + OffsetXFor(col);
}

int TViewLayout::RowY(int row) const {
    return geo_.RowTop(row) + OffsetYFor(row);
}

// The top-left cell's offset moves all four edges, so a range that starts frozen and runs into
// scrolled columns keeps its full page width instead of following the scroll.
TPixelRect TViewLayout::RangeRect(const TRect& cells) const {
    TPixelRect r = geo_.RangeRect(cells);
    const int dx = OffsetXFor(cells.Left);
    const int dy = OffsetYFor(cells.Top);
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

TPixelRect TViewLayout::CellRect(const TSheet& sheet, int col, int row) const {
    auto merge = sheet.MergeAt(col, row);
    return RangeRect(merge ? *merge : TRect{col, row, col, row});
}

bool TViewLayout::FullyShown(const TSheet& sheet, int col, int row) const {
    const TViewFrame& f = frameValue_;
    // The main cell picks the pane, in step with the offset CellRect uses for a merge. A merge
    // that starts frozen and reaches past the frozen edge is therefore not fully shown.
    const auto [mainCol, mainRow] = sheet.MainCell(col, row);
    const TPixelRect cell = CellRect(sheet, col, row);
    const int x0 = f.HeaderWidth + frozenWidth_;
    const int y0 = f.HeaderHeight + frozenHeight_;
    const TPixelRect pane{
        mainCol < f.FrozenCols ? f.HeaderWidth : x0, mainRow < f.FrozenRows ? f.HeaderHeight : y0,
        mainCol < f.FrozenCols ? x0 : f.Width, mainRow < f.FrozenRows ? y0 : f.Height};
    return cell.Left >= pane.Left && cell.Top >= pane.Top && cell.Right <= pane.Right &&
           cell.Bottom <= pane.Bottom;
}

TPixelRect TViewLayout::CellsArea() const {
    return {frameValue_.HeaderWidth, frameValue_.HeaderHeight, frameValue_.Width,
            frameValue_.Height};
}

} // namespace vexa::sheet
