// Column and row offsets of a page at a zoom, and their lookup by pixel position.
#include "platform/sheetview/SheetGeometry.h"

#include "platform/spreadsheet/Sheet.h"

#include <algorithm>
#include <cmath>

namespace vexa::sheet {

// Turns a page's column widths and row heights into running sums of whole pixels, and looks up
// edges and the cell under a pixel in them. Build has to run first and again after a change of
// sizes or zoom, as the lookups read only the stored sums. Each size is rounded before it is
// added, so neighbouring cells share an edge exactly.
int TSheetGeometry::TwipsToPixels(int twips, int zoomPercent) {
    return static_cast<int>(std::lround(twips / TwipsPerPixel * zoomPercent / 100.0));
}

// A width of 2048 is 8 characters: 56 pixels at zoom 100, 28 at zoom 50.
int TSheetGeometry::WidthToPixels(int width, int zoomPercent) {
    return static_cast<int>(std::lround(width * PixelsPerCharacter / 256.0 * zoomPercent / 100.0));
}

void TSheetGeometry::Build(const TSheet& sheet, int zoomPercent) {
    zoomPercent_ = zoomPercent;
    // At least one pixel, because RowAt divides by it.
    defaultRowPixels_ = std::max(1, TwipsToPixels(sheet.DefaultRowHeight(), zoomPercent));

    columnOffsets_.assign(MaxColumns + 1, 0);
    for (int col = 0; col < MaxColumns; ++col) {
        int width =
            sheet.ColumnHidden(col) ? 0 : WidthToPixels(sheet.ColumnWidth(col), zoomPercent);
        columnOffsets_[col + 1] = columnOffsets_[col] + width;
    }

    const int rows = sheet.RowCount();
    rowOffsets_.assign(rows + 1, 0);
    for (int row = 0; row < rows; ++row) {
        int height = sheet.RowHidden(row) ? 0 : TwipsToPixels(sheet.RowHeight(row), zoomPercent);
        rowOffsets_[row + 1] = rowOffsets_[row] + height;
    }
}

int TSheetGeometry::ColumnLeft(int col) const {
    if (columnOffsets_.empty())
        return 0;
    return columnOffsets_[std::clamp(col, 0, MaxColumns)];
}

int TSheetGeometry::RowTop(int row) const {
    row = std::clamp(row, 0, MaxRows);
    const int measured = static_cast<int>(rowOffsets_.size()) - 1;
    if (measured < 0)
        return row * defaultRowPixels_;
    if (row <= measured)
        return rowOffsets_[row];
    // With 10 measured rows ending at pixel 200 and a default of 18, row 12 starts at 236.
    return rowOffsets_[measured] + (row - measured) * defaultRowPixels_;
}

int TSheetGeometry::ColumnAt(int x) const {
    if (x < 0 || columnOffsets_.empty())
        return -1;
    // The last column whose left edge is at or before x: hidden columns share their
    // neighbour's edge and are passed over.
    auto it = std::upper_bound(columnOffsets_.begin(), columnOffsets_.end(), x);
    // With offsets 0, 50, 50, 80 (column 1 hidden), x = 50 gives column 2. An x beyond the last
    // column gives the last column.
    return std::min(static_cast<int>(it - columnOffsets_.begin()) - 1, MaxColumns - 1);
}

int TSheetGeometry::RowAt(int y) const {
    if (y < 0)
        return -1;
    const int measured = static_cast<int>(rowOffsets_.size()) - 1;
    if (measured >= 0 && y < rowOffsets_[measured]) {
        auto it = std::upper_bound(rowOffsets_.begin(), rowOffsets_.end(), y);
        return static_cast<int>(it - rowOffsets_.begin()) - 1;
    }
    const int base = measured >= 0 ? rowOffsets_[measured] : 0;
    const int first = std::max(measured, 0);
    return std::min(first + (y - base) / defaultRowPixels_, MaxRows - 1);
}

// Cell ranges include their last column and row while pixel rectangles exclude their right and
// bottom edge, hence the + 1.
TPixelRect TSheetGeometry::RangeRect(const TRect& cells) const {
    return {ColumnLeft(cells.Left), RowTop(cells.Top), ColumnLeft(cells.Right + 1),
            RowTop(cells.Bottom + 1)};
}

} // namespace vexa::sheet
