// The grid view: pages, layout, scrolling, display settings, the active cell and painting.
#include "platform/sheetview/SheetView.h"

#include "platform/spreadsheet/Sheet.h"
#include "platform/spreadsheet/Workbook.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTabBar>

#include <algorithm>
#include <cmath>

namespace vexa::sheet {

namespace {

// Limits in percent that SetZoom clamps to; the text sizes of the headers have a floor of their
// own in ZoomedHeaderFont.
constexpr int MinZoom = 10;
constexpr int MaxZoom = 400;

// Takes two opposite corners in any order, so a selection dragged up or left still gives Left <=
// Right and Top <= Bottom. Columns and rows (5, 7) and (2, 9) give Left 2, Top 7, Right 5, Bottom
// 9, all inclusive.
TRect Normalized(TCellPos a, TCellPos b) {
    return {std::min(a.Col, b.Col), std::min(a.Row, b.Row), std::max(a.Col, b.Col),
            std::max(a.Row, b.Row)};
}

// Grows a rectangle until no merge sticks out of it.
TRect CoverMerges(const TSheet& sheet, TRect range) {
    // One pass is not enough: growing over one merge can reach another that the pass has already
    // gone by. The passes repeat until one of them changes nothing.
    for (bool grown = true; grown;) {
        grown = false;
        for (const TRect& merge : sheet.Merges()) {
            if (!merge.Intersects(range))
                continue;
            TRect wider{std::min(range.Left, merge.Left), std::min(range.Top, merge.Top),
                        std::max(range.Right, merge.Right), std::max(range.Bottom, merge.Bottom)};
            // Only real growth asks for another pass. A merge that already lies inside the range
            // intersects it every time and would otherwise keep the loop running for ever.
            if (!(wider == range)) {
                range = wider;
                grown = true;
            }
        }
    }
    return range;
}

} // namespace

TSheetView::TSheetView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Without tracking, Qt sends mouse moves only while a button is held down.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport itself, so Qt need not fill it first.
    viewport()->setAutoFillBackground(false);
    headerFontValue_ = font();
    headerFontValue_.setPixelSize(12);

    tabs_ = new QTabBar(this);
    tabs_->setShape(QTabBar::RoundedSouth);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setDrawBase(false);
    tabs_->setFocusPolicy(Qt::NoFocus);
    // Tab positions are not page numbers, because invisible pages get no tab; tabSheets_
    // translates one into the other. With page 1 of three hidden, tab 1 stands for page 2. The
    // range check also drops the -1 that Qt sends when no tab is current.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int tab) {
        if (tab < 0 || tab >= static_cast<int>(tabSheets_.size()) ||
            tabSheets_[tab] == activeIndex_)
            return;
        if (!SetActiveSheet(tabSheets_[tab]))
            SyncTabs(); // refused: the tab of the shown page stays selected
    });

    // A child of the viewport, so its position is in viewport coordinates and it is clipped at the
    // viewport's edges. Its events pass through the view's event filter before the box handles
    // them.
    editorBox_ = new QLineEdit(viewport());
    editorBox_->setFrame(false);
    editorBox_->hide();
    editorBox_->installEventFilter(this);

    // The bars count rows and columns, not pixels, so one step is one row or column.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    PlaceTabs();
}

TSheetView::~TSheetView() {
    // The callbacks registered in SetWorkbook capture this and must not outlive the view. If the
    // workbook died first, WorkbookGone has already cleared bookPtr_.
    if (bookPtr_)
        bookPtr_->RemoveObserver(observerId_);
}

// --- workbook and pages ---

void TSheetView::SetWorkbook(TWorkbook* book) {
    // The edit ends while bookPtr_ and activeIndex_ still point at the page it belongs to.
    if (Editing())
        FinishEdit(false);
    if (bookPtr_)
        bookPtr_->RemoveObserver(observerId_);
    // Has to follow RemoveObserver, since it clears both the pointer and the id needed for that
    // call.
    ForgetWorkbook();
    bookPtr_ = book;
    if (bookPtr_) {
        observerId_ = bookPtr_->AddObserver([this] { ModelChanged(); }, [this] { WorkbookGone(); });
        // An empty workbook would give std::clamp an upper bound of -1, below its lower bound,
        // which is undefined. activeIndex_ then stays at -1, and ModelChanged picks up a page once
        // there is one.
        if (bookPtr_->SheetCount() > 0)
            activeIndex_ = std::clamp(bookPtr_->ActiveSheet(), 0, bookPtr_->SheetCount() - 1);
    }
    Relayout();
}

// Drops everything tied to a workbook without calling into it, so it also works while that
// workbook is being destroyed. It does not unregister the observer; a caller whose workbook lives
// on does that first.
void TSheetView::ForgetWorkbook() {
    bookPtr_ = nullptr;
    observerId_ = 0;
    mode_ = TEditMode::None;
    editorBox_->hide();
    // The states are keyed by page number, so keeping them would give the next workbook's pages
    // the scroll positions and selections of this one.
    states_.clear();
    painter_.ClearFonts();
    activeIndex_ = -1;
    showsNoPage_ = false;
}

void TSheetView::WorkbookGone() {
    // Told from the workbook's destructor: nothing of it may be touched any more, an edit in
    // progress included.
    ForgetWorkbook();
    // With bookPtr_ null, CurrentSheet returns null and the new layout no longer reaches for the
    // workbook; its tabs go as well.
    Relayout();
}

const TSheet* TSheetView::CurrentSheet() const {
    // activeIndex_ can be -1 for no page, or past the end after pages were removed. Callers
    // therefore test the result for null rather than the index.
    if (!bookPtr_ || activeIndex_ < 0 || activeIndex_ >= bookPtr_->SheetCount())
        return nullptr;
    return &bookPtr_->GetSheet(activeIndex_);
}

TSheet* TSheetView::CurrentSheet() {
    // Reuses the checks of the const overload. SetWorkbook receives a non-const workbook, so the
    // cast only takes off the const added by as_const.
    return const_cast<TSheet*>(std::as_const(*this).CurrentSheet());
}

TSheetView::TSheetState& TSheetView::State() {
    // Creates a default state the first time a page is used, so pages need no registration.
    return states_[activeIndex_];
}

const TSheetView::TSheetState& TSheetView::State() const {
    // A const call cannot insert an entry, so a page without one reads as this shared default
    // state.
    static const TSheetState none;
    auto it = states_.find(activeIndex_);
    return it == states_.end() ? none : it->second;
}

// Shows another page, or none for -1. The edit is finished first, then the owner may refuse, and
// only then does anything change; a false result leaves the old page shown. Asking for the page
// already shown succeeds without any callback.
bool TSheetView::SetActiveSheet(int index) {
    if (!bookPtr_ || index < -1 || index >= bookPtr_->SheetCount())
        return false;
    if (index == activeIndex_)
        return true;
    if (Editing() && !FinishEdit(true))
        return false;
    bool allow = true;
    if (OnActiveSheetChanging)
        OnActiveSheetChanging(index, allow);
    if (!allow)
        return false;
    // Set before the workbook is told: if that call comes back through ModelChanged, the two
    // indexes already agree and the page is not followed and announced a second time.
    activeIndex_ = index;
    // Tells a chosen -1 from the -1 of an empty workbook; ModelChanged leaves the first alone and
    // follows out of the second.
    showsNoPage_ = index < 0;
    if (index >= 0 && bookPtr_->ActiveSheet() != index)
        bookPtr_->SetActiveSheet(index);
    Relayout();
    if (OnActiveSheetChanged)
        OnActiveSheetChanged(index);
    return true;
}

void TSheetView::ModelChanged() {
    // Marked even inside BeginUpdate and EndUpdate, so code that asks for Geometry during a batch
    // gets the sizes of the changed page.
    geoDirty_ = true;
    if (!bookPtr_)
        return;
    // The owner moved the workbook to another page, or gave pages to an empty workbook: the
    // view follows, unless its owner chose to show no page.
    const int modelActive = bookPtr_->ActiveSheet();
    const bool follow = activeIndex_ >= 0 || !showsNoPage_;
    // The last test keeps the view from moving to page 0 of a workbook without pages, where 0 < 0
    // fails.
    if (follow && modelActive != activeIndex_ && modelActive < bookPtr_->SheetCount()) {
        // The workbook has already moved, so unlike in SetActiveSheet a refused edit cannot hold
        // the switch back; it is ended with false instead. activeIndex_ changes only afterwards,
        // while the edit's own page is still current.
        if (Editing() && !FinishEdit(true))
            FinishEdit(false);
        activeIndex_ = modelActive;
        Relayout();
        if (OnActiveSheetChanged)
            OnActiveSheetChanged(activeIndex_);
        return;
    }
    if (updateDepth_ == 0)
        Relayout();
}

// Brings everything that depends on sizes up to date. The order matters: the tabs can change the
// viewport's height, the scroll bars count the rows that fit in it, and the editor is placed last.
// Inside a batch only the dirty mark is set and EndUpdate does the rest.
void TSheetView::Relayout() {
    geoDirty_ = true;
    if (updateDepth_ > 0)
        return;
    SyncTabs();
    UpdateScrollBars();
    PlaceEditor();
    Repaint();
}

void TSheetView::Repaint() {
    // A request dropped during a batch is not lost, because the closing EndUpdate runs Relayout,
    // which repaints.
    if (updateDepth_ == 0)
        viewport()->update();
}

void TSheetView::BeginUpdate() {
    // Batches nest: after two BeginUpdate calls the first EndUpdate only lowers the depth to 1,
    // and the second reaches 0 and lays out once.
    ++updateDepth_;
}

void TSheetView::EndUpdate() {
    // A surplus EndUpdate finds the depth at 0 and does nothing, so the count cannot go negative.
    if (updateDepth_ > 0 && --updateDepth_ == 0)
        Relayout();
}

// --- layout ---

const TSheetGeometry& TSheetView::Geometry() const {
    // Built on first use after a change, so several changes in a row cost one build. Whatever
    // alters row or column sizes, the zoom or the shown page has to set geoDirty_, usually through
    // Relayout.
    if (geoDirty_) {
        if (const TSheet* sheet = CurrentSheet())
            geo_.Build(*sheet, zoomPercent_);
        geoDirty_ = false;
    }
    return geo_;
}

QFont TSheetView::ZoomedHeaderFont() const {
    QFont zoomed = headerFontValue_;
    // pixelSize() is -1 for a font sized in points; 12 stands in for it.
    const int base = headerFontValue_.pixelSize() > 0 ? headerFontValue_.pixelSize() : 12;
    // 12 pixels at 150% become 18; at 10% they would round to 1, and the floor of 4 takes over.
    zoomed.setPixelSize(std::max(4, static_cast<int>(std::lround(base * zoomPercent_ / 100.0))));
    return zoomed;
}

int TSheetView::HeaderHeight() const {
    if (!showColumnHeaders_)
        return 0;
    return QFontMetrics(ZoomedHeaderFont()).height() + 4;
}

int TSheetView::HeaderWidth() const {
    if (!showRowHeaders_)
        return 0;
    // A width set by the owner is meant for 100% zoom: 40 gives 60 at 150%. Zero means that the
    // width follows the row numbers.
    if (rowHeaderBase_ > 0)
        return static_cast<int>(std::lround(rowHeaderBase_ * zoomPercent_ / 100.0));
    // Looks 100 rows ahead, so the header grows before longer numbers scroll into view. With
    // TopRow 950 and fewer than 1000 rows in use it measures 1050, hence four digits; three is the
    // least.
    const int lastRow = std::max(Extent().Row, State().TopRow + 100);
    const int digits = std::max(3, static_cast<int>(std::to_string(lastRow).size()));
    return QFontMetrics(ZoomedHeaderFont()).horizontalAdvance(QString(digits, QLatin1Char('0'))) +
           10;
}

// A snapshot of the scroll position, frozen panes and viewport size. A method that changes any of
// them needs a new layout afterwards.
TViewLayout TSheetView::Layout() const {
    const TSheetState& state = State();
    TViewFrame frame;
    frame.HeaderWidth = HeaderWidth();
    frame.HeaderHeight = HeaderHeight();
    frame.FrozenCols = state.FrozenCols;
    frame.FrozenRows = state.FrozenRows;
    frame.LeftCol = state.LeftCol;
    frame.TopRow = state.TopRow;
    frame.Width = viewport()->width();
    frame.Height = viewport()->height();
    return TViewLayout(Geometry(), frame);
}

TCellPos TSheetView::Extent() const {
    const TSheet* sheet = CurrentSheet();
    if (!sheet)
        return {1, 1};
    // The cells in use, and as far as the user went beyond them.
    const TSheetState& state = State();
    // These are counts, one past the last index: 20 used rows with the active cell at row index 49
    // give 50. Including LeftCol and TopRow keeps the current scroll position within the scroll
    // bars' range.
    return {std::max({sheet->ColumnCount(), state.Active.Col + 1, state.Corner.Col + 1,
                      state.LeftCol + 1}),
            std::max(
                {sheet->RowCount(), state.Active.Row + 1, state.Corner.Row + 1, state.TopRow + 1})};
}

int TSheetView::ShownRowsInPane() const {
    const TViewLayout layout = Layout();
    if (layout.Panes().empty())
        return 1;
    // The scrolled pane is the last.
    const TViewPane& pane = layout.Panes().back();
    int rows = 0;
    const TSheetGeometry& geo = Geometry();
    // RowTop(row + 1) is the bottom edge of the row, so a row cut off by the pane does not count;
    // hidden rows have no height and are passed over.
    for (int row = pane.Cells.Top; row <= pane.Cells.Bottom; ++row)
        if (geo.RowHeight(row) > 0 && geo.RowTop(row + 1) + pane.OffsetY <= pane.Area.Bottom)
            ++rows;
    // At least 1, so that a page step still moves when the pane is lower than a single row.
    return std::max(1, rows);
}

void TSheetView::UpdateScrollBars() {
    // setRange and setValue can call scrollContentsBy at once. Without the flag, a half-updated
    // bar would write its value back into the state it is being set from.
    syncingBars_ = true;
    const TSheetState& state = State();
    QScrollBar* vertical = verticalScrollBar();
    // The value is the first row of the scrolled pane, so it starts after the frozen rows and ends
    // at the last row. With 100 rows and 2 frozen the range is 2 to 99.
    vertical->setRange(state.FrozenRows, std::max(state.FrozenRows, Extent().Row - 1));
    vertical->setPageStep(ShownRowsInPane());
    vertical->setValue(state.TopRow);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(state.FrozenCols, std::max(state.FrozenCols, Extent().Col - 1));
    horizontal->setPageStep(5);
    horizontal->setValue(state.LeftCol);
    syncingBars_ = false;
}

// The pixel distances Qt passes are ignored: the bars hold row and column numbers, which are read
// from them directly. Nothing is shifted on the screen; the viewport is painted anew.
void TSheetView::scrollContentsBy(int, int) {
    const TSheet* sheet = CurrentSheet();
    if (syncingBars_ || !sheet)
        return;
    TSheetState& state = State();
    // Hidden rows and columns are passed over in the direction of the scroll.
    auto shownRow = [&](int row, int step) {
        for (int r = row; r >= state.FrozenRows && r < MaxRows; r += step)
            if (!sheet->RowHidden(r))
                return r;
        return row;
    };
    auto shownCol = [&](int col, int step) {
        for (int c = col; c >= state.FrozenCols && c < MaxColumns; c += step)
            if (!sheet->ColumnHidden(c))
                return c;
        return col;
    };
    const int row = verticalScrollBar()->value();
    const int col = horizontalScrollBar()->value();
    state.TopRow = shownRow(row, row >= state.TopRow ? 1 : -1);
    state.LeftCol = shownCol(col, col >= state.LeftCol ? 1 : -1);
    PlaceEditor();
    Repaint();
}

void TSheetView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Comes first because the tabs settle the viewport's final height, which the page step of the
    // vertical bar is counted from.
    PlaceTabs();
    UpdateScrollBars();
    PlaceEditor();
}

// --- tabs ---

void TSheetView::PlaceTabs() {
    const int height = showTabs_ ? tabs_->sizeHint().height() : 0;
    // The margin leaves a strip for the tabs below the viewport; height 0 gives it back to the
    // cells. The viewport's geometry is read only after this call has moved its bottom edge.
    setViewportMargins(0, 0, 0, height);
    tabs_->setVisible(showTabs_);
    const QRect area = viewport()->geometry();
    // QRect::bottom() is the last pixel row inside: for a viewport from 0 with height 300 it is
    // 299, and the tabs start at 300.
    tabs_->setGeometry(area.left(), area.bottom() + 1, area.width(), height);
}

void TSheetView::SyncTabs() {
    // Page number and caption of each visible page. Relayout comes here often, so the tabs are
    // rebuilt only when this list differs from the last one.
    std::vector<std::pair<int, std::string>> signature;
    if (bookPtr_)
        for (int i = 0; i < bookPtr_->SheetCount(); ++i)
            if (bookPtr_->GetSheet(i).Visible())
                signature.emplace_back(i, bookPtr_->GetSheet(i).Caption());
    // Removing, adding and selecting tabs emits currentChanged, which would switch pages through
    // the handler in the constructor.
    const QSignalBlocker blocker(tabs_);
    if (signature != tabSignature_) {
        tabSignature_ = signature;
        tabSheets_.clear();
        while (tabs_->count() > 0)
            tabs_->removeTab(0);
        for (const auto& [index, caption] : signature) {
            tabs_->addTab(QString::fromStdString(caption));
            tabSheets_.push_back(index);
        }
        // The height the tab bar asks for can change with its tabs.
        PlaceTabs();
    }
    // After a refused click this puts the selection back. If the active page has no tab, or no
    // page is shown, the selected tab is left alone.
    auto it = std::find(tabSheets_.begin(), tabSheets_.end(), activeIndex_);
    if (it != tabSheets_.end())
        tabs_->setCurrentIndex(static_cast<int>(it - tabSheets_.begin()));
}

void TSheetView::SetTabsVisible(bool visible) {
    showTabs_ = visible;
    PlaceTabs();
}

// --- display settings ---

void TSheetView::SetZoom(int percent) {
    zoomPercent_ = std::clamp(percent, MinZoom, MaxZoom);
    Relayout();
}

void TSheetView::SetGridlinesVisible(bool visible) {
    paintOptions_.Gridlines = visible;
    Repaint();
}

void TSheetView::SetColumnHeadersVisible(bool visible) {
    // Headers take room from the cells, so a full Relayout is needed; gridlines and colours change
    // no sizes and get by with Repaint.
    showColumnHeaders_ = visible;
    Relayout();
}

void TSheetView::SetRowHeadersVisible(bool visible) {
    showRowHeaders_ = visible;
    Relayout();
}

void TSheetView::SetScrollBarsVisible(bool horizontal, bool vertical) {
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TSheetView::FreezePanes(int cols, int rows) {
    if (!CurrentSheet())
        return;
    TSheetState& state = State();
    // Counts from the left and top edges. The limit of one less than the maximum leaves at least
    // one column and row to scroll.
    state.FrozenCols = std::clamp(cols, 0, MaxColumns - 1);
    state.FrozenRows = std::clamp(rows, 0, MaxRows - 1);
    // The scrolled pane must not start among the frozen columns, or they would show twice: LeftCol
    // 0 with 2 frozen columns becomes 2.
    state.LeftCol = std::max(state.LeftCol, state.FrozenCols);
    state.TopRow = std::max(state.TopRow, state.FrozenRows);
    Relayout();
}

int TSheetView::FrozenColumns() const {
    return State().FrozenCols;
}

int TSheetView::FrozenRows() const {
    return State().FrozenRows;
}

void TSheetView::SetCellBackground(const QColor& color) {
    paintOptions_.CellBackground = color;
    Repaint();
}

void TSheetView::SetGridColor(const QColor& color) {
    paintOptions_.GridColor = color;
    Repaint();
}

void TSheetView::SetHeaderColor(const QColor& color) {
    headerColor_ = color;
    Repaint();
}

void TSheetView::SetHeaderFont(const QFont& font) {
    headerFontValue_ = font;
    // ZoomedHeaderFont scales pixel sizes, so a font given in points gets one here, taken from its
    // height on the screen.
    if (headerFontValue_.pixelSize() <= 0)
        headerFontValue_.setPixelSize(QFontMetrics(font).height() - 2);
    Relayout();
}

void TSheetView::SetRowHeaderWidth(int pixels) {
    // Zero or less returns to the width measured from the row numbers.
    rowHeaderBase_ = std::max(0, pixels);
    Relayout();
}

// --- active cell and selection ---

TCellPos TSheetView::ActiveCell() const {
    return State().Active;
}

TRect TSheetView::SelectionOf(const TSheetState& state) const {
    const TSheet* sheet = CurrentSheet();
    // Anchor and Corner are stored as set and widened over merges only when read, so a merge made
    // later counts too. Anchor (1, 1) and corner (1, 3) with a merge over columns 1 to 2 of row 3
    // give columns 1 to 2, rows 1 to 3.
    TRect range = Normalized(state.Anchor, state.Corner);
    return sheet ? CoverMerges(*sheet, range) : range;
}

TRect TSheetView::Selection() const {
    return SelectionOf(State());
}

TCellPos TSheetView::TopLeft() const {
    return {State().LeftCol, State().TopRow};
}

void TSheetView::SetTopLeft(int col, int row) {
    if (!CurrentSheet())
        return;
    TSheetState& state = State();
    // FreezePanes keeps the frozen counts below the maximum, so the bounds of both clamps are in
    // order.
    state.LeftCol = std::clamp(col, state.FrozenCols, MaxColumns - 1);
    state.TopRow = std::clamp(row, state.FrozenRows, MaxRows - 1);
    UpdateScrollBars();
    PlaceEditor();
    Repaint();
}

// Moves the active cell for SetActiveCell, SetSelection, MoveActive and FindNext, so limits,
// merges, a running edit and the owner's veto are handled in one place. False means that the
// active cell did not change.
bool TSheetView::ChangeActive(TCellPos target) {
    const TSheet* sheet = CurrentSheet();
    if (!sheet)
        return false;
    target.Col = std::clamp(target.Col, 0, MaxColumns - 1);
    target.Row = std::clamp(target.Row, 0, MaxRows - 1);
    // A cell inside a merge stands for the merge's main cell. Resolving it before the comparison
    // means that going to another part of the same merge is not a move.
    const auto [col, row] = sheet->MainCell(target.Col, target.Row);
    target = {col, row};
    if (Editing() && !FinishEdit(true))
        return false;
    TSheetState& state = State();
    // Choosing the active cell again skips both callbacks, yet still reduces the selection to that
    // cell and scrolls it into view.
    const bool moved = !(target == state.Active);
    if (moved) {
        bool allow = true;
        if (OnActiveCellChanging)
            OnActiveCellChanging(activeIndex_, target, allow);
        if (!allow)
            return false;
    }
    state.Active = state.Anchor = state.Corner = target;
    ScrollToCell(target.Col, target.Row);
    Repaint();
    if (moved && OnActiveCellChanged)
        OnActiveCellChanged(activeIndex_, target);
    return true;
}

bool TSheetView::SetActiveCell(int col, int row) {
    return ChangeActive({col, row});
}

bool TSheetView::SetSelection(const TRect& range) {
    const TSheet* sheet = CurrentSheet();
    if (!sheet)
        return false;
    const TSheetState& current = State();
    // An active cell inside the range stays where it is. Otherwise it moves to the top left cell,
    // which an unfinished edit or the owner can refuse; the selection then stays as it was.
    if (!range.Contains(current.Active.Col, current.Active.Row) &&
        !ChangeActive({range.Left, range.Top}))
        return false;
    TSheetState& state = State();
    // Set after ChangeActive, which reduces the selection to a single cell.
    state.Anchor = {range.Left, range.Top};
    state.Corner = {range.Right, range.Bottom};
    Repaint();
    return true;
}

void TSheetView::ExtendSelection(TCellPos corner) {
    // Only the corner moves. The active cell and the anchor stay, so no callback runs, and a later
    // call can shrink the selection again.
    State().Corner = corner;
    ScrollToCell(corner.Col, corner.Row);
    Repaint();
}

// Changes the scroll position no more than needed to show the cell, and does not repaint;
// ChangeActive and ExtendSelection do that after it.
void TSheetView::ScrollToCell(int col, int row) {
    const TSheet* sheet = CurrentSheet();
    if (!sheet)
        return;
    TSheetState& state = State();
    const TSheetGeometry& geo = Geometry();
    // A merge is brought into view as one block, whichever of its cells was asked for.
    const TRect cell = sheet->MergeAt(col, row).value_or(TRect{col, row, col, row});
    const TViewLayout layout = Layout();
    const TPixelRect area = layout.CellsArea();
    // The frozen columns take their width from the area, and only the rest scrolls.
    const int paneWidth = area.Width() - geo.ColumnLeft(state.FrozenCols);
    const int paneHeight = area.Height() - geo.RowTop(state.FrozenRows);
    // Frozen columns are on the screen at any scroll position, so nothing moves for a cell that
    // starts in them.
    if (cell.Left >= state.FrozenCols) {
        if (cell.Left < state.LeftCol) {
            state.LeftCol = cell.Left;
        } else {
            // The first left column that still shows the cell's right edge.
            int left = state.LeftCol;
            // With columns of 100 pixels, a pane of 250 and LeftCol 0, column 3 ends at 400:
            // starting at 0 or 1 leaves 400 or 300 to show, at 2 only 200, so LeftCol becomes 2. A
            // cell wider than the pane stops the loop at its own left edge.
            while (left < cell.Left &&
                   geo.ColumnLeft(cell.Right + 1) - geo.ColumnLeft(left) > paneWidth)
                ++left;
            state.LeftCol = left;
        }
    }
    if (cell.Top >= state.FrozenRows) {
        if (cell.Top < state.TopRow) {
            state.TopRow = cell.Top;
        } else {
            int top = state.TopRow;
            if (geo.RowTop(cell.Bottom + 1) - geo.RowTop(top) > paneHeight) {
                // Far below: start from the cell and walk up as far as the pane allows.
                top = cell.Top;
                // With rows of 20 pixels, a pane of 100 and TopRow 0, going to row 1000 takes four
                // steps back to 996, instead of 996 steps down from the top.
                while (top > std::max(state.TopRow, state.FrozenRows) &&
                       geo.RowTop(cell.Bottom + 1) - geo.RowTop(top - 1) <= paneHeight)
                    --top;
            }
            state.TopRow = top;
        }
    }
    UpdateScrollBars();
    PlaceEditor();
}

bool TSheetView::MoveActive(TCellMove move) {
    const TSheet* sheet = CurrentSheet();
    if (!sheet)
        return false;
    const TSheetState& state = State();
    const int pageRows = ShownRowsInPane();
    const TCellPos target = MoveCell(*sheet, state.Active, move, pageRows);
    // Needed before ChangeActive, whose ScrollToCell would otherwise move the page only just far
    // enough to show the cell.
    if (move == TCellMove::PageDown || move == TCellMove::PageUp) {
        // The page scrolls with the cell, so that it keeps its place on the screen.
        const TCellPos top = MoveCell(*sheet, {state.LeftCol, state.TopRow}, move, pageRows);
        State().TopRow = std::max(top.Row, state.FrozenRows);
    }
    return ChangeActive(target);
}

// --- geometry for owners ---

QRect TSheetView::CellRect(int col, int row) const {
    const TSheet* sheet = CurrentSheet();
    if (!sheet)
        return {};
    return ToQRect(Layout().CellRect(*sheet, col, row));
}

std::vector<TRect> TSheetView::VisibleRanges() const {
    std::vector<TRect> ranges;
    if (!CurrentSheet())
        return ranges;
    const TViewLayout layout = Layout();
    for (const TViewPane& pane : layout.Panes())
        ranges.push_back(pane.Cells);
    return ranges;
}

bool TSheetView::FindNext(const std::string& text, const TFindOptions& options) {
    if (!bookPtr_ || activeIndex_ < 0)
        return false;
    const TCellPos from = State().Active;
    auto hit = FindCell(*bookPtr_, text, options, {activeIndex_, from.Col, from.Row});
    // The page has to be switched first, because ChangeActive works on the active page. Either
    // step can be refused, and the search then reports false.
    if (!hit || !SetActiveSheet(hit->Sheet))
        return false;
    return ChangeActive({hit->Col, hit->Row});
}

// --- painting ---

void TSheetView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), paintOptions_.CellBackground);
    const TSheet* sheet = CurrentSheet();
    if (!sheet)
        return;
    const TViewLayout layout = Layout();
    // A copy, so the hook and the text setting hold for this painting only and the view's stored
    // options stay as they are.
    TCellPaintOptions options = paintOptions_;
    options.BeforePaintCell = OnBeforePaintCell;
    options.CopyTexts = true; // the cells area was filled above
    qsizetype visibleCells = 0;
    // Widened before multiplying, so large panes cannot overflow int.
    for (const TViewPane& pane : layout.Panes())
        visibleCells += qsizetype{pane.Cells.Width()} * pane.Cells.Height();
    painter_.KeepTextsFor(visibleCells, qsizetype{viewport()->width()} * viewport()->height());
    for (const TViewPane& pane : layout.Panes()) {
        painter.save();
        // The clip is in viewport coordinates and has to be set before the translation, which lets
        // the cells be painted at their positions on the sheet.
        painter.setClipRect(ToQRect(pane.Area));
        painter.translate(pane.OffsetX, pane.OffsetY);
        painter_.Paint(painter, *sheet, Geometry(), pane.Cells, options);
        painter.restore();
    }
    const TViewFrame& frame = layout.Frame();
    const TSheetGeometry& geo = Geometry();
    if (frame.FrozenCols > 0 || frame.FrozenRows > 0) {
        // The line between frozen and scrolled cells.
        const QColor line(0x70, 0x70, 0x70);
        // The line takes the last pixel of the frozen columns: with a header of 40 and frozen
        // columns of 200 pixels it stands at 239.
        if (frame.FrozenCols > 0)
            painter.fillRect(QRect(frame.HeaderWidth + geo.ColumnLeft(frame.FrozenCols) - 1,
                                   frame.HeaderHeight, 1, frame.Height),
                             line);
        if (frame.FrozenRows > 0)
            painter.fillRect(QRect(frame.HeaderWidth,
                                   frame.HeaderHeight + geo.RowTop(frame.FrozenRows) - 1,
                                   frame.Width, 1),
                             line);
    }
    PaintSelection(painter, layout);
    PaintHeaders(painter, layout);
    // Painted after the headers, because the line runs across them as well.
    if (drag_) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        if (drag_->Column)
            painter.drawLine(drag_->Position, 0, drag_->Position, frame.Height);
        else
            painter.drawLine(0, drag_->Position, frame.Width, drag_->Position);
    }
    if (OnAfterPaint) {
        painter.save();
        // Whatever the owner paints stays within the cells and cannot cover the headers.
        painter.setClipRect(ToQRect(layout.CellsArea()));
        OnAfterPaint(painter);
        painter.restore();
    }
}

// Has no null check of its own: paintEvent calls it only when there is a page.
void TSheetView::PaintSelection(QPainter& painter, const TViewLayout& layout) const {
    const TSheet* sheet = CurrentSheet();
    const TSheetState& state = State();
    const TRect selection = Selection();
    const QColor frameColor = palette().color(QPalette::Highlight);
    QColor shade = frameColor;
    shade.setAlpha(40);
    const QRect active = ToQRect(layout.CellRect(*sheet, state.Active.Col, state.Active.Row));
    // A selection can cross the frozen line, and each pane has its own offset, so each paints its
    // part under its own clip.
    for (const TViewPane& pane : layout.Panes()) {
        if (!selection.Intersects(pane.Cells))
            continue;
        painter.save();
        painter.setClipRect(ToQRect(pane.Area));
        const TPixelRect px = Geometry().RangeRect(selection);
        const QRect rect(px.Left + pane.OffsetX, px.Top + pane.OffsetY, px.Width(), px.Height());
        if (selection.Width() > 1 || selection.Height() > 1) {
            // Leaves the active cell unshaded. IntersectClip keeps the pane's clip in force, and
            // the plain clip is put back before the frame is drawn so that the frame is not cut at
            // the active cell.
            painter.setClipRegion(QRegion(rect).subtracted(QRegion(active)), Qt::IntersectClip);
            painter.fillRect(rect, shade);
            painter.setClipRect(ToQRect(pane.Area));
        }
        painter.setPen(QPen(frameColor, 2));
        painter.setBrush(Qt::NoBrush);
        // drawRect places the right and bottom lines one pixel beyond the rectangle's size; the
        // adjustment brings them back to the edge of the range.
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void TSheetView::PaintHeaders(QPainter& painter, const TViewLayout& layout) const {
    const TViewFrame& frame = layout.Frame();
    if (frame.HeaderWidth == 0 && frame.HeaderHeight == 0)
        return;
    const TSheetGeometry& geo = Geometry();
    const TRect selection = Selection();
    const QColor line = headerColor_.darker(135);
    const QColor selected = headerColor_.darker(115);
    painter.save();
    painter.setFont(ZoomedHeaderFont());
    // Draws only the right and bottom lines, as the neighbour before supplies the other two; the
    // text is centred in what remains inside them.
    auto headerCell = [&](const QRect& rect, const QString& text, bool inSelection) {
        painter.fillRect(rect, inSelection ? selected : headerColor_);
        painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), line);
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect.adjusted(0, 0, -1, -1), Qt::AlignCenter, text);
    };
    // Each distinct column span and row span of the panes once.
    std::vector<std::pair<int, int>> columnSpans, rowSpans;
    for (const TViewPane& pane : layout.Panes()) {
        // Panes one above the other show the same columns, so the first of them draws the header
        // for both. First column and left pixel together identify a span.
        if (frame.HeaderHeight > 0 &&
            std::find(columnSpans.begin(), columnSpans.end(),
                      std::pair{pane.Cells.Left, pane.Area.Left}) == columnSpans.end()) {
            columnSpans.emplace_back(pane.Cells.Left, pane.Area.Left);
            painter.save();
            // Keeps a column that is only partly in view from running into the header of the next
            // pane.
            painter.setClipRect(QRect(pane.Area.Left, 0, pane.Area.Width(), frame.HeaderHeight));
            for (int col = pane.Cells.Left; col <= pane.Cells.Right; ++col) {
                if (geo.ColumnWidth(col) == 0)
                    continue;
                headerCell(QRect(geo.ColumnLeft(col) + pane.OffsetX, 0, geo.ColumnWidth(col),
                                 frame.HeaderHeight),
                           QString::fromStdString(ColumnLetters(col)),
                           col >= selection.Left && col <= selection.Right);
            }
            painter.restore();
        }
        if (frame.HeaderWidth > 0 &&
            std::find(rowSpans.begin(), rowSpans.end(), std::pair{pane.Cells.Top, pane.Area.Top}) ==
                rowSpans.end()) {
            rowSpans.emplace_back(pane.Cells.Top, pane.Area.Top);
            painter.save();
            painter.setClipRect(QRect(0, pane.Area.Top, frame.HeaderWidth, pane.Area.Height()));
            for (int row = pane.Cells.Top; row <= pane.Cells.Bottom; ++row) {
                if (geo.RowHeight(row) == 0)
                    continue;
                // Rows count from 0 in the code and from 1 on the screen.
                headerCell(
                    QRect(0, geo.RowTop(row) + pane.OffsetY, frame.HeaderWidth, geo.RowHeight(row)),
                    QString::number(row + 1), row >= selection.Top && row <= selection.Bottom);
            }
            painter.restore();
        }
    }
    // The blank corner is drawn last, over both headers. If one of them is off its size is 0, and
    // the minimum of 1 keeps the rectangle from being empty.
    headerCell(QRect(0, 0, std::max(frame.HeaderWidth, 1), std::max(frame.HeaderHeight, 1)),
               QString(), false);
    painter.restore();
}

} // namespace vexa::sheet
