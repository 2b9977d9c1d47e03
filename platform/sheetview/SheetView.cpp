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

constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 400;

Rect Normalized(CellPos a, CellPos b) {
    return {std::min(a.Col, b.Col), std::min(a.Row, b.Row), std::max(a.Col, b.Col),
            std::max(a.Row, b.Row)};
}

// Grows a rectangle until no merge sticks out of it.
Rect CoverMerges(const Sheet& sheet, Rect range) {
    for (bool grown = true; grown;) {
        grown = false;
        for (const Rect& merge : sheet.Merges()) {
            if (!merge.Intersects(range))
                continue;
            Rect wider{std::min(range.Left, merge.Left), std::min(range.Top, merge.Top),
                       std::max(range.Right, merge.Right), std::max(range.Bottom, merge.Bottom)};
            if (!(wider == range)) {
                range = wider;
                grown = true;
            }
        }
    }
    return range;
}

} // namespace

SheetView::SheetView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    HeaderFontValue = font();
    HeaderFontValue.setPixelSize(12);

    Tabs = new QTabBar(this);
    Tabs->setShape(QTabBar::RoundedSouth);
    Tabs->setExpanding(false);
    Tabs->setUsesScrollButtons(true);
    Tabs->setDrawBase(false);
    Tabs->setFocusPolicy(Qt::NoFocus);
    connect(Tabs, &QTabBar::currentChanged, this, [this](int tab) {
        if (tab < 0 || tab >= static_cast<int>(TabSheets.size()) || TabSheets[tab] == ActiveIndex)
            return;
        if (!SetActiveSheet(TabSheets[tab]))
            SyncTabs(); // refused: the tab of the shown page stays selected
    });

    EditorBox = new QLineEdit(viewport());
    EditorBox->setFrame(false);
    EditorBox->hide();
    EditorBox->installEventFilter(this);

    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    PlaceTabs();
}

SheetView::~SheetView() {
    if (BookPtr)
        BookPtr->RemoveObserver(ObserverId);
}

// --- workbook and pages ---

void SheetView::SetWorkbook(Workbook* book) {
    if (Editing())
        FinishEdit(false);
    if (BookPtr)
        BookPtr->RemoveObserver(ObserverId);
    ForgetWorkbook();
    BookPtr = book;
    if (BookPtr) {
        ObserverId = BookPtr->AddObserver([this] { ModelChanged(); }, [this] { WorkbookGone(); });
        if (BookPtr->SheetCount() > 0)
            ActiveIndex = std::clamp(BookPtr->ActiveSheet(), 0, BookPtr->SheetCount() - 1);
    }
    Relayout();
}

void SheetView::ForgetWorkbook() {
    BookPtr = nullptr;
    ObserverId = 0;
    Mode = EditMode::None;
    EditorBox->hide();
    States.clear();
    Painter.ClearFonts();
    ActiveIndex = -1;
    ShowsNoPage = false;
}

void SheetView::WorkbookGone() {
    // Told from the workbook's destructor: nothing of it may be touched any more, an edit in
    // progress included.
    ForgetWorkbook();
    Relayout();
}

const Sheet* SheetView::CurrentSheet() const {
    if (!BookPtr || ActiveIndex < 0 || ActiveIndex >= BookPtr->SheetCount())
        return nullptr;
    return &BookPtr->GetSheet(ActiveIndex);
}

Sheet* SheetView::CurrentSheet() {
    return const_cast<Sheet*>(std::as_const(*this).CurrentSheet());
}

SheetView::SheetState& SheetView::State() {
    return States[ActiveIndex];
}

const SheetView::SheetState& SheetView::State() const {
    static const SheetState none;
    auto it = States.find(ActiveIndex);
    return it == States.end() ? none : it->second;
}

bool SheetView::SetActiveSheet(int index) {
    if (!BookPtr || index < -1 || index >= BookPtr->SheetCount())
        return false;
    if (index == ActiveIndex)
        return true;
    if (Editing() && !FinishEdit(true))
        return false;
    bool allow = true;
    if (OnActiveSheetChanging)
        OnActiveSheetChanging(index, allow);
    if (!allow)
        return false;
    ActiveIndex = index;
    ShowsNoPage = index < 0;
    if (index >= 0 && BookPtr->ActiveSheet() != index)
        BookPtr->SetActiveSheet(index);
    Relayout();
    if (OnActiveSheetChanged)
        OnActiveSheetChanged(index);
    return true;
}

void SheetView::ModelChanged() {
    GeoDirty = true;
    if (!BookPtr)
        return;
    // The owner moved the workbook to another page, or gave pages to an empty workbook: the
    // view follows, unless its owner chose to show no page.
    const int modelActive = BookPtr->ActiveSheet();
    const bool follow = ActiveIndex >= 0 || !ShowsNoPage;
    if (follow && modelActive != ActiveIndex && modelActive < BookPtr->SheetCount()) {
        if (Editing() && !FinishEdit(true))
            FinishEdit(false);
        ActiveIndex = modelActive;
        Relayout();
        if (OnActiveSheetChanged)
            OnActiveSheetChanged(ActiveIndex);
        return;
    }
    if (UpdateDepth == 0)
        Relayout();
}

void SheetView::Relayout() {
    GeoDirty = true;
    if (UpdateDepth > 0)
        return;
    SyncTabs();
    UpdateScrollBars();
    PlaceEditor();
    Repaint();
}

void SheetView::Repaint() {
    if (UpdateDepth == 0)
        viewport()->update();
}

void SheetView::BeginUpdate() {
    ++UpdateDepth;
}

void SheetView::EndUpdate() {
    if (UpdateDepth > 0 && --UpdateDepth == 0)
        Relayout();
}

// --- layout ---

const SheetGeometry& SheetView::Geometry() const {
    if (GeoDirty) {
        if (const Sheet* sheet = CurrentSheet())
            Geo.Build(*sheet, ZoomPercent);
        GeoDirty = false;
    }
    return Geo;
}

QFont SheetView::ZoomedHeaderFont() const {
    QFont zoomed = HeaderFontValue;
    const int base = HeaderFontValue.pixelSize() > 0 ? HeaderFontValue.pixelSize() : 12;
    zoomed.setPixelSize(std::max(4, static_cast<int>(std::lround(base * ZoomPercent / 100.0))));
    return zoomed;
}

int SheetView::HeaderHeight() const {
    if (!ShowColumnHeaders)
        return 0;
    return QFontMetrics(ZoomedHeaderFont()).height() + 4;
}

int SheetView::HeaderWidth() const {
    if (!ShowRowHeaders)
        return 0;
    if (RowHeaderBase > 0)
        return static_cast<int>(std::lround(RowHeaderBase * ZoomPercent / 100.0));
    const int lastRow = std::max(Extent().Row, State().TopRow + 100);
    const int digits = std::max(3, static_cast<int>(std::to_string(lastRow).size()));
    return QFontMetrics(ZoomedHeaderFont()).horizontalAdvance(QString(digits, QLatin1Char('0'))) +
           10;
}

ViewLayout SheetView::Layout() const {
    const SheetState& state = State();
    ViewFrame frame;
    frame.HeaderWidth = HeaderWidth();
    frame.HeaderHeight = HeaderHeight();
    frame.FrozenCols = state.FrozenCols;
    frame.FrozenRows = state.FrozenRows;
    frame.LeftCol = state.LeftCol;
    frame.TopRow = state.TopRow;
    frame.Width = viewport()->width();
    frame.Height = viewport()->height();
    return ViewLayout(Geometry(), frame);
}

CellPos SheetView::Extent() const {
    const Sheet* sheet = CurrentSheet();
    if (!sheet)
        return {1, 1};
    // The cells in use, and as far as the user went beyond them.
    const SheetState& state = State();
    return {std::max({sheet->ColumnCount(), state.Active.Col + 1, state.Corner.Col + 1,
                      state.LeftCol + 1}),
            std::max(
                {sheet->RowCount(), state.Active.Row + 1, state.Corner.Row + 1, state.TopRow + 1})};
}

int SheetView::ShownRowsInPane() const {
    const ViewLayout layout = Layout();
    if (layout.Panes().empty())
        return 1;
    // The scrolled pane is the last.
    const ViewPane& pane = layout.Panes().back();
    int rows = 0;
    const SheetGeometry& geo = Geometry();
    for (int row = pane.Cells.Top; row <= pane.Cells.Bottom; ++row)
        if (geo.RowHeight(row) > 0 && geo.RowTop(row + 1) + pane.OffsetY <= pane.Area.Bottom)
            ++rows;
    return std::max(1, rows);
}

void SheetView::UpdateScrollBars() {
    SyncingBars = true;
    const SheetState& state = State();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(state.FrozenRows, std::max(state.FrozenRows, Extent().Row - 1));
    vertical->setPageStep(ShownRowsInPane());
    vertical->setValue(state.TopRow);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(state.FrozenCols, std::max(state.FrozenCols, Extent().Col - 1));
    horizontal->setPageStep(5);
    horizontal->setValue(state.LeftCol);
    SyncingBars = false;
}

void SheetView::scrollContentsBy(int, int) {
    const Sheet* sheet = CurrentSheet();
    if (SyncingBars || !sheet)
        return;
    SheetState& state = State();
    // Hidden rows and columns are passed over in the direction of the scroll.
    auto shownRow = [&](int row, int step) {
        for (int r = row; r >= state.FrozenRows && r < kMaxRows; r += step)
            if (!sheet->RowHidden(r))
                return r;
        return row;
    };
    auto shownCol = [&](int col, int step) {
        for (int c = col; c >= state.FrozenCols && c < kMaxColumns; c += step)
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

void SheetView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    PlaceTabs();
    UpdateScrollBars();
    PlaceEditor();
}

// --- tabs ---

void SheetView::PlaceTabs() {
    const int height = ShowTabs ? Tabs->sizeHint().height() : 0;
    setViewportMargins(0, 0, 0, height);
    Tabs->setVisible(ShowTabs);
    const QRect area = viewport()->geometry();
    Tabs->setGeometry(area.left(), area.bottom() + 1, area.width(), height);
}

void SheetView::SyncTabs() {
    std::vector<std::pair<int, std::string>> signature;
    if (BookPtr)
        for (int i = 0; i < BookPtr->SheetCount(); ++i)
            if (BookPtr->GetSheet(i).Visible())
                signature.emplace_back(i, BookPtr->GetSheet(i).Caption());
    const QSignalBlocker blocker(Tabs);
    if (signature != TabSignature) {
        TabSignature = signature;
        TabSheets.clear();
        while (Tabs->count() > 0)
            Tabs->removeTab(0);
        for (const auto& [index, caption] : signature) {
            Tabs->addTab(QString::fromStdString(caption));
            TabSheets.push_back(index);
        }
        PlaceTabs();
    }
    auto it = std::find(TabSheets.begin(), TabSheets.end(), ActiveIndex);
    if (it != TabSheets.end())
        Tabs->setCurrentIndex(static_cast<int>(it - TabSheets.begin()));
}

void SheetView::SetTabsVisible(bool visible) {
    ShowTabs = visible;
    PlaceTabs();
}

// --- display settings ---

void SheetView::SetZoom(int percent) {
    ZoomPercent = std::clamp(percent, kMinZoom, kMaxZoom);
    Relayout();
}

void SheetView::SetGridlinesVisible(bool visible) {
    PaintOptions.Gridlines = visible;
    Repaint();
}

void SheetView::SetColumnHeadersVisible(bool visible) {
    ShowColumnHeaders = visible;
    Relayout();
}

void SheetView::SetRowHeadersVisible(bool visible) {
    ShowRowHeaders = visible;
    Relayout();
}

void SheetView::SetScrollBarsVisible(bool horizontal, bool vertical) {
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void SheetView::FreezePanes(int cols, int rows) {
    if (!CurrentSheet())
        return;
    SheetState& state = State();
    state.FrozenCols = std::clamp(cols, 0, kMaxColumns - 1);
    state.FrozenRows = std::clamp(rows, 0, kMaxRows - 1);
    state.LeftCol = std::max(state.LeftCol, state.FrozenCols);
    state.TopRow = std::max(state.TopRow, state.FrozenRows);
    Relayout();
}

int SheetView::FrozenColumns() const {
    return State().FrozenCols;
}

int SheetView::FrozenRows() const {
    return State().FrozenRows;
}

void SheetView::SetCellBackground(const QColor& color) {
    PaintOptions.CellBackground = color;
    Repaint();
}

void SheetView::SetGridColor(const QColor& color) {
    PaintOptions.GridColor = color;
    Repaint();
}

void SheetView::SetHeaderColor(const QColor& color) {
    HeaderColor = color;
    Repaint();
}

void SheetView::SetHeaderFont(const QFont& font) {
    HeaderFontValue = font;
    if (HeaderFontValue.pixelSize() <= 0)
        HeaderFontValue.setPixelSize(QFontMetrics(font).height() - 2);
    Relayout();
}

void SheetView::SetRowHeaderWidth(int pixels) {
    RowHeaderBase = std::max(0, pixels);
    Relayout();
}

// --- active cell and selection ---

CellPos SheetView::ActiveCell() const {
    return State().Active;
}

Rect SheetView::SelectionOf(const SheetState& state) const {
    const Sheet* sheet = CurrentSheet();
    Rect range = Normalized(state.Anchor, state.Corner);
    return sheet ? CoverMerges(*sheet, range) : range;
}

Rect SheetView::Selection() const {
    return SelectionOf(State());
}

CellPos SheetView::TopLeft() const {
    return {State().LeftCol, State().TopRow};
}

void SheetView::SetTopLeft(int col, int row) {
    if (!CurrentSheet())
        return;
    SheetState& state = State();
    state.LeftCol = std::clamp(col, state.FrozenCols, kMaxColumns - 1);
    state.TopRow = std::clamp(row, state.FrozenRows, kMaxRows - 1);
    UpdateScrollBars();
    PlaceEditor();
    Repaint();
}

bool SheetView::ChangeActive(CellPos target) {
    const Sheet* sheet = CurrentSheet();
    if (!sheet)
        return false;
    target.Col = std::clamp(target.Col, 0, kMaxColumns - 1);
    target.Row = std::clamp(target.Row, 0, kMaxRows - 1);
    const auto [col, row] = sheet->MainCell(target.Col, target.Row);
    target = {col, row};
    if (Editing() && !FinishEdit(true))
        return false;
    SheetState& state = State();
    const bool moved = !(target == state.Active);
    if (moved) {
        bool allow = true;
        if (OnActiveCellChanging)
            OnActiveCellChanging(ActiveIndex, target, allow);
        if (!allow)
            return false;
    }
    state.Active = state.Anchor = state.Corner = target;
    ScrollToCell(target.Col, target.Row);
    Repaint();
    if (moved && OnActiveCellChanged)
        OnActiveCellChanged(ActiveIndex, target);
    return true;
}

bool SheetView::SetActiveCell(int col, int row) {
    return ChangeActive({col, row});
}

bool SheetView::SetSelection(const Rect& range) {
    const Sheet* sheet = CurrentSheet();
    if (!sheet)
        return false;
    const SheetState& current = State();
    if (!range.Contains(current.Active.Col, current.Active.Row) &&
        !ChangeActive({range.Left, range.Top}))
        return false;
    SheetState& state = State();
    state.Anchor = {range.Left, range.Top};
    state.Corner = {range.Right, range.Bottom};
    Repaint();
    return true;
}

void SheetView::ExtendSelection(CellPos corner) {
    State().Corner = corner;
    ScrollToCell(corner.Col, corner.Row);
    Repaint();
}

void SheetView::ScrollToCell(int col, int row) {
    const Sheet* sheet = CurrentSheet();
    if (!sheet)
        return;
    SheetState& state = State();
    const SheetGeometry& geo = Geometry();
    const Rect cell = sheet->MergeAt(col, row).value_or(Rect{col, row, col, row});
    const ViewLayout layout = Layout();
    const PixelRect area = layout.CellsArea();
    const int paneWidth = area.Width() - geo.ColumnLeft(state.FrozenCols);
    const int paneHeight = area.Height() - geo.RowTop(state.FrozenRows);
    if (cell.Left >= state.FrozenCols) {
        if (cell.Left < state.LeftCol) {
            state.LeftCol = cell.Left;
        } else {
            // The first left column that still shows the cell's right edge.
            int left = state.LeftCol;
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

bool SheetView::MoveActive(CellMove move) {
    const Sheet* sheet = CurrentSheet();
    if (!sheet)
        return false;
    const SheetState& state = State();
    const int pageRows = ShownRowsInPane();
    const CellPos target = MoveCell(*sheet, state.Active, move, pageRows);
    if (move == CellMove::PageDown || move == CellMove::PageUp) {
        // The page scrolls with the cell, so that it keeps its place on the screen.
        const CellPos top = MoveCell(*sheet, {state.LeftCol, state.TopRow}, move, pageRows);
        State().TopRow = std::max(top.Row, state.FrozenRows);
    }
    return ChangeActive(target);
}

// --- geometry for owners ---

QRect SheetView::CellRect(int col, int row) const {
    const Sheet* sheet = CurrentSheet();
    if (!sheet)
        return {};
    return ToQRect(Layout().CellRect(*sheet, col, row));
}

std::vector<Rect> SheetView::VisibleRanges() const {
    std::vector<Rect> ranges;
    if (!CurrentSheet())
        return ranges;
    const ViewLayout layout = Layout();
    for (const ViewPane& pane : layout.Panes())
        ranges.push_back(pane.Cells);
    return ranges;
}

bool SheetView::FindNext(const std::string& text, const FindOptions& options) {
    if (!BookPtr || ActiveIndex < 0)
        return false;
    const CellPos from = State().Active;
    auto hit = FindCell(*BookPtr, text, options, {ActiveIndex, from.Col, from.Row});
    if (!hit || !SetActiveSheet(hit->Sheet))
        return false;
    return ChangeActive({hit->Col, hit->Row});
}

// --- painting ---

void SheetView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), PaintOptions.CellBackground);
    const Sheet* sheet = CurrentSheet();
    if (!sheet)
        return;
    const ViewLayout layout = Layout();
    CellPaintOptions options = PaintOptions;
    options.BeforePaintCell = OnBeforePaintCell;
    for (const ViewPane& pane : layout.Panes()) {
        painter.save();
        painter.setClipRect(ToQRect(pane.Area));
        painter.translate(pane.OffsetX, pane.OffsetY);
        Painter.Paint(painter, *sheet, Geometry(), pane.Cells, options);
        painter.restore();
    }
    const ViewFrame& frame = layout.Frame();
    const SheetGeometry& geo = Geometry();
    if (frame.FrozenCols > 0 || frame.FrozenRows > 0) {
        // The line between frozen and scrolled cells.
        const QColor line(0x70, 0x70, 0x70);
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
    if (Drag) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        if (Drag->Column)
            painter.drawLine(Drag->Position, 0, Drag->Position, frame.Height);
        else
            painter.drawLine(0, Drag->Position, frame.Width, Drag->Position);
    }
    if (OnAfterPaint) {
        painter.save();
        painter.setClipRect(ToQRect(layout.CellsArea()));
        OnAfterPaint(painter);
        painter.restore();
    }
}

void SheetView::PaintSelection(QPainter& painter, const ViewLayout& layout) const {
    const Sheet* sheet = CurrentSheet();
    const SheetState& state = State();
    const Rect selection = Selection();
    const QColor frameColor = palette().color(QPalette::Highlight);
    QColor shade = frameColor;
    shade.setAlpha(40);
    const QRect active = ToQRect(layout.CellRect(*sheet, state.Active.Col, state.Active.Row));
    for (const ViewPane& pane : layout.Panes()) {
        if (!selection.Intersects(pane.Cells))
            continue;
        painter.save();
        painter.setClipRect(ToQRect(pane.Area));
        const PixelRect px = Geometry().RangeRect(selection);
        const QRect rect(px.Left + pane.OffsetX, px.Top + pane.OffsetY, px.Width(), px.Height());
        if (selection.Width() > 1 || selection.Height() > 1) {
            painter.setClipRegion(QRegion(rect).subtracted(QRegion(active)), Qt::IntersectClip);
            painter.fillRect(rect, shade);
            painter.setClipRect(ToQRect(pane.Area));
        }
        painter.setPen(QPen(frameColor, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void SheetView::PaintHeaders(QPainter& painter, const ViewLayout& layout) const {
    const ViewFrame& frame = layout.Frame();
    if (frame.HeaderWidth == 0 && frame.HeaderHeight == 0)
        return;
    const SheetGeometry& geo = Geometry();
    const Rect selection = Selection();
    const QColor line = HeaderColor.darker(135);
    const QColor selected = HeaderColor.darker(115);
    painter.save();
    painter.setFont(ZoomedHeaderFont());
    auto headerCell = [&](const QRect& rect, const QString& text, bool inSelection) {
        painter.fillRect(rect, inSelection ? selected : HeaderColor);
        painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), line);
        painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect.adjusted(0, 0, -1, -1), Qt::AlignCenter, text);
    };
    // Each distinct column span and row span of the panes once.
    std::vector<std::pair<int, int>> columnSpans, rowSpans;
    for (const ViewPane& pane : layout.Panes()) {
        if (frame.HeaderHeight > 0 &&
            std::find(columnSpans.begin(), columnSpans.end(),
                      std::pair{pane.Cells.Left, pane.Area.Left}) == columnSpans.end()) {
            columnSpans.emplace_back(pane.Cells.Left, pane.Area.Left);
            painter.save();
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
                headerCell(
                    QRect(0, geo.RowTop(row) + pane.OffsetY, frame.HeaderWidth, geo.RowHeight(row)),
                    QString::number(row + 1), row >= selection.Top && row <= selection.Bottom);
            }
            painter.restore();
        }
    }
    headerCell(QRect(0, 0, std::max(frame.HeaderWidth, 1), std::max(frame.HeaderHeight, 1)),
               QString(), false);
    painter.restore();
}

} // namespace vexa::sheet
