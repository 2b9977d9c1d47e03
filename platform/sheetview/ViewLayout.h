// Where the cells of a page appear in the grid view's viewport: the header strips, up to four
// panes (frozen corner, frozen rows, frozen columns, the scrolled cells), the cell under a
// point and the rectangle of a cell. Plain geometry, so that hit testing is tested without a
// window.
#pragma once

#include "platform/sheetview/SheetGeometry.h"
#include "platform/spreadsheet/CellAddress.h"

#include <optional>
#include <vector>

namespace vexa::sheet {

class TSheet;

// A cell position, 0-based.
struct TCellPos {
    int Col = 0;
    int Row = 0;
    bool operator==(const TCellPos&) const = default;
};

// One pane of the viewport: which cells it shows and where.
struct TViewPane {
    TRect Cells;     // the cells that at least partly show in it
    TPixelRect Area; // the viewport pixels it covers
    int OffsetX = 0; // viewport x of a page pixel x: x + OffsetX
    int OffsetY = 0; // viewport y of a page pixel y: y + OffsetY
};

// What fixes the layout besides the page's own sizes.
struct TViewFrame {
    int HeaderWidth = 0;  // row-number strip at the left; 0 when hidden
    int HeaderHeight = 0; // column-letter strip at the top; 0 when hidden
    int FrozenCols = 0;   // columns 0..FrozenCols-1 stay put
    int FrozenRows = 0;   // rows 0..FrozenRows-1 stay put
    int LeftCol = 0;      // first scrolled column shown (at least FrozenCols)
    int TopRow = 0;       // first scrolled row shown (at least FrozenRows)
    int Width = 0;        // viewport size in pixels
    int Height = 0;
};

class TViewLayout {
public:
    TViewLayout(const TSheetGeometry& geometry, const TViewFrame& frame);

    // The panes that have room, frozen corner first and the scrolled pane last.
    const std::vector<TViewPane>& Panes() const { return paneList_; }
    // The cell under a viewport point, not resolved to its merge; nothing over the headers
    // or past the grid.
    std::optional<TCellPos> CellAt(int x, int y) const;
    // The column (row) under a viewport x (y), also over the header strip of the other axis;
    // -1 when none.
    int ColumnAtX(int x) const;
    int RowAtY(int y) const;
    // Viewport x of a column's left edge and y of a row's top edge in the pane that shows it;
    // frozen ones stay put, scrolled ones move with the scroll position.
    int ColumnX(int col) const;
    int RowY(int row) const;
    // The viewport rectangle of a rectangle of cells, placed in the pane of its top-left cell.
    TPixelRect RangeRect(const TRect& cells) const;
    // The viewport rectangle of one cell, merges included: the merge's whole area.
    TPixelRect CellRect(const TSheet& sheet, int col, int row) const;
    // True when the whole cell lies inside its pane.
    bool FullyShown(const TSheet& sheet, int col, int row) const;
    // The cells-area of the viewport (below and right of the headers).
    TPixelRect CellsArea() const;

    const TViewFrame& Frame() const { return frameValue_; }
    const TSheetGeometry& Geometry() const { return geo_; }

private:
    const TSheetGeometry& geo_;
    TViewFrame frameValue_;
    int frozenWidth_ = 0;
    int frozenHeight_ = 0;
    std::vector<TViewPane> paneList_;

    int OffsetXFor(int col) const;
    int OffsetYFor(int row) const;
};

} // namespace vexa::sheet
