// Panes, hit testing and cell rectangles of the grid view's viewport.
#include "platform/sheetview/ViewLayout.h"

#include "platform/spreadsheet/Sheet.h"

#include <algorithm>

namespace vexa::sheet {

ViewLayout::ViewLayout(const SheetGeometry& geometry, const ViewFrame& frame)
    : Geo(geometry), FrameValue(frame) {
    FrameValue.LeftCol = std::max(FrameValue.LeftCol, FrameValue.FrozenCols);
    FrameValue.TopRow = std::max(FrameValue.TopRow, FrameValue.FrozenRows);
    FrozenWidth = Geo.ColumnLeft(FrameValue.FrozenCols);
    FrozenHeight = Geo.RowTop(FrameValue.FrozenRows);

    const ViewFrame& f = FrameValue;
    const int x0 = f.HeaderWidth + FrozenWidth;
    const int y0 = f.HeaderHeight + FrozenHeight;
    const int lastCol =
        std::max(f.LeftCol, Geo.ColumnAt(Geo.ColumnLeft(f.LeftCol) + (f.Width - x0) - 1));
    const int lastRow = std::max(f.TopRow, Geo.RowAt(Geo.RowTop(f.TopRow) + (f.Height - y0) - 1));
    const int frozenRight = std::min(x0, f.Width);
    const int frozenBottom = std::min(y0, f.Height);

    auto add = [&](const Rect& cells, const PixelRect& area) {
        if (area.Empty())
            return;
        PaneList.push_back({cells, area, OffsetXFor(cells.Left), OffsetYFor(cells.Top)});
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

int ViewLayout::OffsetXFor(int col) const {
    if (col < FrameValue.FrozenCols)
        return FrameValue.HeaderWidth;
    return FrameValue.HeaderWidth + FrozenWidth - Geo.ColumnLeft(FrameValue.LeftCol);
}

int ViewLayout::OffsetYFor(int row) const {
    if (row < FrameValue.FrozenRows)
        return FrameValue.HeaderHeight;
    return FrameValue.HeaderHeight + FrozenHeight - Geo.RowTop(FrameValue.TopRow);
}

int ViewLayout::ColumnAtX(int x) const {
    const ViewFrame& f = FrameValue;
    if (x < f.HeaderWidth || x >= f.Width)
        return -1;
    if (x < f.HeaderWidth + FrozenWidth)
        return Geo.ColumnAt(x - f.HeaderWidth);
    return Geo.ColumnAt(x - OffsetXFor(f.LeftCol));
}

int ViewLayout::RowAtY(int y) const {
    const ViewFrame& f = FrameValue;
    if (y < f.HeaderHeight || y >= f.Height)
        return -1;
    if (y < f.HeaderHeight + FrozenHeight)
        return Geo.RowAt(y - f.HeaderHeight);
    return Geo.RowAt(y - OffsetYFor(f.TopRow));
}

std::optional<CellPos> ViewLayout::CellAt(int x, int y) const {
    int col = ColumnAtX(x);
    int row = RowAtY(y);
    if (col < 0 || row < 0)
        return std::nullopt;
    return CellPos{col, row};
}

int ViewLayout::ColumnX(int col) const {
    return Geo.ColumnLeft(col) + OffsetXFor(col);
}

int ViewLayout::RowY(int row) const {
    return Geo.RowTop(row) + OffsetYFor(row);
}

PixelRect ViewLayout::RangeRect(const Rect& cells) const {
    PixelRect r = Geo.RangeRect(cells);
    const int dx = OffsetXFor(cells.Left);
    const int dy = OffsetYFor(cells.Top);
    return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

PixelRect ViewLayout::CellRect(const Sheet& sheet, int col, int row) const {
    auto merge = sheet.MergeAt(col, row);
    return RangeRect(merge ? *merge : Rect{col, row, col, row});
}

bool ViewLayout::FullyShown(const Sheet& sheet, int col, int row) const {
    const ViewFrame& f = FrameValue;
    const auto [mainCol, mainRow] = sheet.MainCell(col, row);
    const PixelRect cell = CellRect(sheet, col, row);
    const int x0 = f.HeaderWidth + FrozenWidth;
    const int y0 = f.HeaderHeight + FrozenHeight;
    const PixelRect pane{
        mainCol < f.FrozenCols ? f.HeaderWidth : x0, mainRow < f.FrozenRows ? f.HeaderHeight : y0,
        mainCol < f.FrozenCols ? x0 : f.Width, mainRow < f.FrozenRows ? y0 : f.Height};
    return cell.Left >= pane.Left && cell.Top >= pane.Top && cell.Right <= pane.Right &&
           cell.Bottom <= pane.Bottom;
}

PixelRect ViewLayout::CellsArea() const {
    return {FrameValue.HeaderWidth, FrameValue.HeaderHeight, FrameValue.Width, FrameValue.Height};
}

} // namespace vexa::sheet
