// Hit testing and cell rectangles of the grid view's layout, keyboard moves, and finding cells
// by display text: plain functions over the model, no window.
#include "platform/sheetview/SheetFind.h"
#include "platform/sheetview/SheetNavigation.h"
#include "platform/sheetview/ViewLayout.h"
#include "platform/spreadsheet/Sheet.h"
#include "platform/spreadsheet/Workbook.h"

#include <gtest/gtest.h>

using namespace vexa::sheet;

namespace {

// Default columns are 59 pixels wide at zoom 100, column B 70; rows 18 high, row 3 (index 2)
// hidden; B4:C5 merged.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        sheet = &book.AddSheet("表");
        sheet->SetColumnWidth(1, 10 * 256);
        sheet->SetRowHidden(2, true);
        sheet->Merge({1, 3, 2, 4});
        // Row index 40 starts at page y 39 * 18 = 702, past the 580 pixels that Frame() leaves
        // below the header.
        sheet->SetNumber(5, 40, 1); // rows in use beyond the screen
    }
    // Rebuilds the one geometry that all layouts of a test refer to. A test that keeps two layouts
    // at once must ask for the same zoom, or the first would mix its old frozen sizes with the new
    // column and row sizes.
    TViewLayout Layout(const TViewFrame& frame, int zoom = 100) {
        geometry.Build(*sheet, zoom);
        return TViewLayout(geometry, frame);
    }
    TWorkbook book;
    TSheet* sheet = nullptr;
    // A member rather than a local of Layout(), since the returned layout keeps a reference to it.
    TSheetGeometry geometry;
};

// Columns come before rows in both pairs of arguments. Cell A1 starts at viewport point (40, 20)
// when nothing is scrolled, and the last pixel that can hit a cell is (799, 599).
TViewFrame Frame(int frozenCols = 0, int frozenRows = 0, int leftCol = 0, int topRow = 0) {
    TViewFrame f;
    f.HeaderWidth = 40;
    f.HeaderHeight = 20;
    f.FrozenCols = frozenCols;
    f.FrozenRows = frozenRows;
    f.LeftCol = leftCol;
    f.TopRow = topRow;
    f.Width = 800;
    f.Height = 600;
    return f;
}

TEST_F(LayoutTest, PixelSizesFollowTheModelAndTheZoom) {
    geometry.Build(*sheet, 100);
    EXPECT_EQ(geometry.ColumnWidth(0), 59); // the default 8.43 characters
    EXPECT_EQ(geometry.ColumnWidth(1), 70);
    EXPECT_EQ(geometry.RowHeight(0), 18); // 270 twips
    EXPECT_EQ(geometry.RowHeight(2), 0);  // hidden
    EXPECT_EQ(geometry.RowTop(3), 36);
    // A hundred rows lie above, but the hidden one adds no height.
    EXPECT_EQ(geometry.RowTop(100), 99 * 18); // beyond the rows in use: default heights
    geometry.Build(*sheet, 200);
    EXPECT_EQ(geometry.ColumnWidth(0), 118);
    EXPECT_EQ(geometry.RowTop(3), 72);
    // At zoom 200 row index 1 covers page y 36 to 71. The hidden row has no pixels of its own, so
    // 72 already belongs to row index 3.
    EXPECT_EQ(geometry.RowAt(71), 1);
    EXPECT_EQ(geometry.RowAt(72), 3); // the hidden row is never hit
}

TEST_F(LayoutTest, PointsGiveTheCellUnderThem) {
    struct Case {
        const char* what;
        TViewFrame frame;
        int zoom;
        int x, y;
        std::optional<TCellPos> cell;
    };
    // Unscrolled, column A covers x 40 to 98 and row 1 covers y 20 to 37, so the cases sit on both
    // sides of these edges. In the scrolled frame columns A to C take 59 + 70 + 59 = 188 page
    // pixels, which gives an x offset of 99 - 188 = -89; x 158 is then page x 247, the left edge
    // of column index 4.
    const Case cases[] = {
        {"first cell's corner", Frame(), 100, 40, 20, TCellPos{0, 0}},
        {"row header", Frame(), 100, 39, 30, std::nullopt},
        {"column header", Frame(), 100, 60, 19, std::nullopt},
        {"last pixel of A1", Frame(), 100, 98, 37, TCellPos{0, 0}},
        {"first pixel of B2", Frame(), 100, 99, 38, TCellPos{1, 1}},
        {"below row 2 the hidden row is skipped", Frame(), 100, 99, 56, TCellPos{1, 3}},
        {"zoom 200", Frame(), 200, 40 + 118, 20 + 36, TCellPos{1, 1}},
        {"frozen corner", Frame(1, 1, 3, 10), 100, 45, 30, TCellPos{0, 0}},
        // Scrolled to D11 behind a frozen A column and row 1: x 99 is the first scrolled pixel.
        {"frozen row, scrolled columns", Frame(1, 1, 3, 10), 100, 99, 30, TCellPos{3, 0}},
        {"frozen column, scrolled rows", Frame(1, 1, 3, 10), 100, 50, 38, TCellPos{0, 10}},
        {"scrolled pane", Frame(1, 1, 3, 10), 100, 99 + 59, 38 + 18, TCellPos{4, 11}},
        {"past the viewport", Frame(), 100, 800, 100, std::nullopt},
    };
    for (const Case& c : cases) {
        // The layout is built anew for each case because the zoom changes the geometry too.
        TViewLayout layout = Layout(c.frame, c.zoom);
        EXPECT_EQ(layout.CellAt(c.x, c.y), c.cell) << c.what;
    }
}

TEST_F(LayoutTest, CellRectanglesCoverMergesAndFollowTheirPane) {
    TViewLayout plain = Layout(Frame());
    // B4:C5 from any of its cells: x 40 + 59, y 20 + two shown rows, 70 + 59 wide, 36 high.
    EXPECT_EQ(plain.CellRect(*sheet, 2, 4), (TPixelRect{99, 56, 228, 92}));
    EXPECT_TRUE(plain.FullyShown(*sheet, 1, 3));

    TViewLayout scrolled = Layout(Frame(1, 1, 3, 10));
    // Column A and row 1 are frozen, so A1 gets only the header offsets, whatever the scroll
    // position.
    EXPECT_EQ(scrolled.CellRect(*sheet, 0, 0), (TPixelRect{40, 20, 99, 38})); // frozen corner stays
    EXPECT_EQ(scrolled.CellRect(*sheet, 3, 10), (TPixelRect{99, 38, 158, 56}));
    // C11 starts at page x 129, and 129 - 89 = 40 lies left of the scrolled pane's edge at 99.
    EXPECT_FALSE(scrolled.FullyShown(*sheet, 2, 10)); // scrolled off under the frozen column
    // Freezing both a column and a row gives all four panes. Their order matters here: index 0 is
    // the corner and index 3 the scrolled pane.
    ASSERT_EQ(scrolled.Panes().size(), 4u);
    EXPECT_EQ(scrolled.Panes()[0].Cells, (TRect{0, 0, 0, 0}));
    EXPECT_EQ(scrolled.Panes()[3].Cells.Left, 3);
    EXPECT_EQ(scrolled.Panes()[3].Cells.Top, 10);
}

// A 10 x 10 page: row 4 (index 3) and column C (index 2) hidden, B5:C6 merged, row 9 filled
// in A-E and H.
class NavigationTest : public ::testing::Test {
protected:
    // The gap at columns 5 and 6 of row index 8 splits its cells into a block and a lone cell for
    // the block moves. Column 2 is filled although hidden, so the block runs on beneath it.
    void SetUp() override {
        s = &book.AddSheet("导航");
        s->SetRowHidden(3, true);
        s->SetColumnHidden(2, true);
        s->Merge({1, 4, 2, 5});
        for (int c : {0, 1, 2, 3, 4, 7})
            s->SetNumber(c, 8, c);
        // A zero still counts as content, which makes J10 the last cell in use.
        s->SetNumber(9, 9, 0); // the used area is 10 x 10
    }
    TWorkbook book;
    TSheet* s = nullptr;
};

TEST_F(NavigationTest, MovesPassHiddenCellsAndMerges) {
    struct Case {
        const char* what;
        TCellPos from;
        TCellMove move;
        TCellPos to;
    };
    // A merge is left from its far edge, not from its main cell: B5:C6 covers row indexes 4 and 5,
    // so down from {1, 4} gives row 6, and right passes column 2 to reach 3. Entering it from {0,
    // 5} changes the row as well, since the main cell is in row 4.
    const Case cases[] = {
        {"down over the hidden row into a merge", {1, 2}, TCellMove::Down, {1, 4}},
        {"down out of a merge from its bottom", {1, 4}, TCellMove::Down, {1, 6}},
        {"right into a merge lands on its main cell", {0, 5}, TCellMove::Right, {1, 4}},
        {"right out of a merge over the hidden column", {1, 4}, TCellMove::Right, {3, 4}},
        {"left over the hidden column", {3, 0}, TCellMove::Left, {1, 0}},
        {"up at the top stays", {0, 0}, TCellMove::Up, {0, 0}},
        {"Enter goes down", {0, 6}, TCellMove::Enter, {0, 7}},
        {"Tab on an open page goes right", {0, 0}, TCellMove::Tab, {1, 0}},
        {"page down counts shown rows", {0, 0}, TCellMove::PageDown, {0, 4}},
        {"Home", {5, 7}, TCellMove::Home, {0, 7}},
        {"End: last filled cell of the row", {0, 8}, TCellMove::End, {7, 8}},
        {"to the end of a block", {0, 8}, TCellMove::BlockRight, {4, 8}},
        {"from a block's end to the next filled cell", {4, 8}, TCellMove::BlockRight, {7, 8}},
        {"back to the block", {7, 8}, TCellMove::BlockLeft, {4, 8}},
        {"down an empty column to the edge in use", {5, 0}, TCellMove::BlockDown, {5, 9}},
        {"last cell in use", {0, 0}, TCellMove::DocumentEnd, {9, 9}},
        {"first cell", {6, 6}, TCellMove::DocumentStart, {0, 0}},
    };
    // The last argument is the page size in rows. Three shown rows down from row 0 are 1, 2 and 4,
    // as row 3 is hidden.
    for (const Case& c : cases)
        EXPECT_EQ(MoveCell(*s, c.from, c.move, 3), c.to) << c.what;
}

TEST_F(NavigationTest, TabOnAProtectedPageGoesFromInputToInput) {
    // Listed out of reading order on purpose of the check below: Tab goes row by row, so {4, 1}
    // comes before {1, 7} although its column is higher.
    for (TCellPos input :
         {TCellPos{4, 1}, TCellPos{1, 7}, TCellPos{5, 7}, TCellPos{6, 3}, TCellPos{2, 8}})
        s->SetLocked(input.Col, input.Row, false); // the last two are hidden
    s->SetProtected(true);
    struct Case {
        TCellPos from;
        TCellMove move;
        TCellPos to;
    };
    // The hidden inputs {6, 3} and {2, 8} appear in no result. After {5, 7} the search therefore
    // wraps to {4, 1} instead of stopping at {2, 8}.
    const Case cases[] = {
        {{0, 0}, TCellMove::Tab, {4, 1}},
        {{4, 1}, TCellMove::Tab, {1, 7}},
        {{1, 7}, TCellMove::Tab, {5, 7}},
        {{5, 7}, TCellMove::Tab, {4, 1}}, // wraps round
        {{4, 1}, TCellMove::BackTab, {5, 7}},
        {{0, 0}, TCellMove::Right, {1, 0}}, // arrows go anywhere
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveCell(*s, c.from, c.move), c.to) << c.from.Col << "," << c.from.Row;

    // Cells are locked unless unlocked, so protecting an untouched page leaves no input cell and
    // Tab must return the start rather than search forever.
    TWorkbook empty;
    TSheet& locked = empty.AddSheet("全锁");
    locked.SetProtected(true);
    EXPECT_EQ(MoveCell(locked, {2, 2}, TCellMove::Tab), (TCellPos{2, 2})); // nowhere to go
}

TEST_F(NavigationTest, EditableCellsFollowProtectionAndReadOnlyFlags) {
    s->SetLocked(0, 0, false);
    // B2 is both unlocked and read-only, so once the page is protected only the read-only flag can
    // explain its refusal.
    s->SetReadOnly(1, 1, true);
    s->SetLocked(1, 1, false);
    EXPECT_TRUE(CellEditable(*s, 5, 5)); // locked, but the page is open
    // The lock flags start to count here: the same cell F6 was editable just before.
    s->SetProtected(true);
    EXPECT_FALSE(CellEditable(*s, 5, 5));
    EXPECT_TRUE(CellEditable(*s, 0, 0));
    EXPECT_FALSE(CellEditable(*s, 1, 1)); // read-only wins over unlocked
    // A1 passed on the protected page, so its refusal now comes from the workbook's flag alone.
    book.SetReadOnly(true);
    EXPECT_FALSE(CellEditable(*s, 0, 0));
}

// Page 0 "甲", page 1 hidden, page 2 "丙".
class FindTest : public ::testing::Test {
protected:
    // Cells are set as column, row, while a TFoundCell lists page, column, row. The searched text
    // also stands in a hidden row and on a hidden page, so a search that ignored visibility would
    // give extra matches.
    void SetUp() override {
        TSheet& a = book.AddSheet("甲");
        a.SetString(0, 0, "应纳税额");
        // Contains the shorter search text but not the longer one used in the whole-cell case.
        a.SetString(1, 2, "实际应纳税所得额");
        a.SetString(0, 3, "应纳税额");
        a.SetRowHidden(3, true);
        a.SetNumber(2, 5, 1234.5);
        // Shows the number as 1,234.50, so a search for the display text differs from one for the
        // value.
        a.SetFormatIndex(2, 5, 4);
        a.SetString(3, 6, "ABC");
        // The only unlocked cell, and the upper-case partner of the locked "abc" on the last page.
        // The pair serves both the letter-case and the unlocked cases.
        a.SetLocked(3, 6, false);
        TSheet& hidden = book.AddSheet("乙");
        hidden.SetString(0, 0, "应纳税额");
        hidden.SetVisible(false);
        TSheet& c = book.AddSheet("丙");
        c.SetString(2, 5, "本期应纳税额");
        c.SetString(0, 9, "abc");
    }
    TWorkbook book;
};

TEST_F(FindTest, FindsByDisplayTextInReadingOrderSkippingHiddenCells) {
    struct Case {
        const char* what;
        std::string text;
        TFindOptions options;
        TFoundCell from;
        bool includeFrom;
        std::optional<TFoundCell> found;
    };
    TFindOptions whole;
    whole.WholeCell = true;
    TFindOptions all;
    all.AllSheets = true;
    // Copied after AllSheets is set, so backward searches cross pages too.
    TFindOptions back = all;
    back.Backward = true;
    TFindOptions exact;
    exact.MatchCase = true;
    exact.AllSheets = true;
    TFindOptions unlocked;
    unlocked.OnlyUnlocked = true;
    unlocked.AllSheets = true;
    // The search does not wrap round: going forward from {0, 1, 2} on one page finds nothing,
    // although A1 matches. The start cell itself counts only when includeFrom is true, which is
    // why the whole-cell case also comes back empty.
    const Case cases[] = {
        {"part of a text, start included", "应纳税", {}, {0, 0, 0}, true, TFoundCell{0, 0, 0}},
        {"next match after the start", "应纳税", {}, {0, 0, 0}, false, TFoundCell{0, 1, 2}},
        {"a hidden row is skipped, one page only", "应纳税", {}, {0, 1, 2}, false, std::nullopt},
        {"all pages skip the hidden page", "应纳税", all, {0, 1, 2}, false, TFoundCell{2, 2, 5}},
        {"whole cell does not match a part", "应纳税额", whole, {0, 0, 0}, false, std::nullopt},
        {"backward across pages", "应纳税", back, {2, 2, 5}, false, TFoundCell{0, 1, 2}},
        {"backward within a page", "应纳税", back, {0, 1, 2}, false, TFoundCell{0, 0, 0}},
        {"the display text counts, not the value",
         "1,234.50",
         whole,
         {0, 0, 0},
         true,
         TFoundCell{0, 2, 5}},
        {"letter case folded", "abc", {}, {0, 0, 0}, true, TFoundCell{0, 3, 6}},
        {"letter case kept", "abc", exact, {0, 0, 0}, true, TFoundCell{2, 0, 9}},
        {"only unlocked cells", "B", unlocked, {0, 0, 0}, true, TFoundCell{0, 3, 6}},
        {"an empty text finds nothing", "", all, {0, 0, 0}, true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindCell(book, c.text, c.options, c.from, c.includeFrom), c.found) << c.what;
}

TEST_F(FindTest, FindAllListsEveryShownMatch) {
    TFindOptions all;
    all.AllSheets = true;
    // Five cells contain the text; the one in the hidden row and the one on the hidden page are
    // left out.
    EXPECT_EQ(FindAllCells(book, "应纳税", all, 0),
              (std::vector<TFoundCell>{{0, 0, 0}, {0, 1, 2}, {2, 2, 5}}));
    // Without AllSheets the last argument selects the page to search, so the matches on page 0 are
    // absent.
    EXPECT_EQ(FindAllCells(book, "应纳税", {}, 2), (std::vector<TFoundCell>{{2, 2, 5}}));
}

} // namespace
