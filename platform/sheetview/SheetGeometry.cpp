// Column and row offsets of a page at a zoom, and their lookup by pixel position.
#include "platform/sheetview/SheetGeometry.h"

#include "platform/spreadsheet/Sheet.h"

#include <algorithm>
#include <cmath>

namespace vexa::sheet {

int SheetGeometry::TwipsToPixels(int twips, int zoomPercent) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel * zoomPercent / 100.0));
}

int SheetGeometry::WidthToPixels(int width, int zoomPercent) {
    return static_cast<int>(std::lround(width * kPixelsPerCharacter / 256.0 * zoomPercent / 100.0));
}

void SheetGeometry::Build(const Sheet& sheet, int zoomPercent) {
    ZoomPercent = zoomPercent;
    DefaultRowPixels = std::max(1, TwipsToPixels(sheet.DefaultRowHeight(), zoomPercent));

    ColumnOffsets.assign(kMaxColumns + 1, 0);
    for (int col = 0; col < kMaxColumns; ++col) {
        int width =
            sheet.ColumnHidden(col) ? 0 : WidthToPixels(sheet.ColumnWidth(col), zoomPercent);
        ColumnOffsets[col + 1] = ColumnOffsets[col] + width;
    }

    const int rows = sheet.RowCount();
    RowOffsets.assign(rows + 1, 0);
    for (int row = 0; row < rows; ++row) {
        int height = sheet.RowHidden(row) ? 0 : TwipsToPixels(sheet.RowHeight(row), zoomPercent);
        RowOffsets[row + 1] = RowOffsets[row] + height;
    }
}

int SheetGeometry::ColumnLeft(int col) const {
    if (ColumnOffsets.empty())
        return 0;
    return ColumnOffsets[std::clamp(col, 0, kMaxColumns)];
}

int SheetGeometry::RowTop(int row) const {
    row = std::clamp(row, 0, kMaxRows);
    const int measured = static_cast<int>(RowOffsets.size()) - 1;
    if (measured < 0)
        return row * DefaultRowPixels;
    if (row <= measured)
        return RowOffsets[row];
    return RowOffsets[measured] + (row - measured) * DefaultRowPixels;
}

int SheetGeometry::ColumnAt(int x) const {
    if (x < 0 || ColumnOffsets.empty())
        return -1;
    // The last column whose left edge is at or before x: hidden columns share their
    // neighbour's edge and are passed over.
    auto it = std::upper_bound(ColumnOffsets.begin(), ColumnOffsets.end(), x);
    return std::min(static_cast<int>(it - ColumnOffsets.begin()) - 1, kMaxColumns - 1);
}

int SheetGeometry::RowAt(int y) const {
    if (y < 0)
        return -1;
    const int measured = static_cast<int>(RowOffsets.size()) - 1;
    if (measured >= 0 && y < RowOffsets[measured]) {
        auto it = std::upper_bound(RowOffsets.begin(), RowOffsets.end(), y);
        return static_cast<int>(it - RowOffsets.begin()) - 1;
    }
    const int base = measured >= 0 ? RowOffsets[measured] : 0;
    const int first = std::max(measured, 0);
    return std::min(first + (y - base) / DefaultRowPixels, kMaxRows - 1);
}

PixelRect SheetGeometry::RangeRect(const Rect& cells) const {
    return {ColumnLeft(cells.Left), RowTop(cells.Top), ColumnLeft(cells.Right + 1),
            RowTop(cells.Bottom + 1)};
}

} // namespace vexa::sheet
