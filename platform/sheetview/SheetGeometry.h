// Pixel geometry of one page at a zoom: column widths and row heights in pixels (hidden ones
// are 0 wide or high), their offsets from the page's top-left corner, and the cell under a
// pixel position. The grid view and the print renderer both lay cells out through it; the
// renderer works at zoom 100 in pixels of 1/96 inch and scales its painter to the paper.
#pragma once

#include "platform/spreadsheet/CellAddress.h"

#include <vector>

namespace vexa::sheet {

class TSheet;

// A rectangle of pixels, left and top inclusive, right and bottom exclusive.
struct TPixelRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TPixelRect&) const = default;
};

class TSheetGeometry {
public:
    // Pixels of one character unit of a column width at zoom 100: the digit width of the
    // spreadsheet's default fonts, fixed so that layouts do not depend on the fonts installed.
    static constexpr double PixelsPerCharacter = 7.0;
    // Twips (1/1440 inch) per pixel at 96 pixels to the inch.
    static constexpr double TwipsPerPixel = 15.0;

    // Measures every column and the rows the page uses at a zoom in percent; rows below them
    // have the page's default height.
    void Build(const TSheet& sheet, int zoomPercent);

    int Zoom() const { return zoomPercent_; }
    // Width and height in pixels; 0 for a hidden column or row.
    int ColumnWidth(int col) const { return ColumnLeft(col + 1) - ColumnLeft(col); }
    int RowHeight(int row) const { return RowTop(row + 1) - RowTop(row); }
    // Offset of a column's left edge from column 0 (col up to MaxColumns).
    int ColumnLeft(int col) const;
    // Offset of a row's top edge from row 0 (row up to MaxRows).
    int RowTop(int row) const;
    // The shown column whose span holds x (x below 0 gives column 0's neighbourhood: -1).
    int ColumnAt(int x) const;
    // The shown row whose span holds y, or -1 for y below 0.
    int RowAt(int y) const;
    // The pixels a rectangle of cells covers.
    TPixelRect RangeRect(const TRect& cells) const;

    // Pixel size of a length in twips and of a column width in 1/256 character, at a zoom.
    static int TwipsToPixels(int twips, int zoomPercent);
    static int WidthToPixels(int width, int zoomPercent);

private:
    int zoomPercent_ = 100;
    int defaultRowPixels_ = 18;
    std::vector<int> columnOffsets_; // MaxColumns + 1 entries
    std::vector<int> rowOffsets_;    // measured rows + 1 entries
};

} // namespace vexa::sheet
