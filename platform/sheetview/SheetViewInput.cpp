// The grid view's input: in-place editing through the model, keys, input methods and mouse.
#include "platform/sheetview/SheetView.h"

#include "platform/spreadsheet/Sheet.h"
#include "platform/spreadsheet/Workbook.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace vexa::sheet {

namespace {
constexpr int EdgeGrip = 3; // pixels either side of a header edge that start a resize
} // namespace

// --- editing ---

bool TSheetView::Editing() const {
    // mode_ alone tells whether an edit is open. Both FinishEdit and OpenEditor set it before they
    // touch the editor's visibility or focus, so code that runs from those steps sees the new
    // state.
    return mode_ != TEditMode::None;
}

bool TSheetView::CanEditCell(int col, int row) const {
    const TSheet* sheet = CurrentSheet();
    if (!sheet || sheet->RowHidden(row) || sheet->ColumnHidden(col))
        return false;
    return CellEditable(*sheet, col, row);
}

// The empty text is not used: in Changing mode OpenEditor fills the editor with the cell's raw
// text.
bool TSheetView::StartEdit() {
    return OpenEditor(QString(), TEditMode::Changing);
}

// Typing mode replaces the cell's text with the typed one and makes the arrow keys store and move,
// see EditorKey.
bool TSheetView::StartEdit(const QString& typed) {
    return OpenEditor(typed, TEditMode::Typing);
}

bool TSheetView::OpenEditor(const QString& text, TEditMode mode) {
    // An open edit counts as success and keeps its text and mode, so text passed in now is
    // dropped.
    if (Editing())
        return true;
    TSheet* sheet = CurrentSheet();
    const TCellPos cell = State().Active;
    if (!sheet || !CanEditCell(cell.Col, cell.Row))
        return false;
    bool canEdit = true;
    // The owner is asked last, only for a cell that passed CanEditCell, and can refuse but not
    // force an edit.
    if (OnEditing)
        OnEditing(activeIndex_, cell.Col, cell.Row, canEdit);
    if (!canEdit)
        return false;
    // Read after OnEditing: the owner may have rewritten the cell for editing.
    editOriginal_ = sheet->RawText(cell.Col, cell.Row);
    // The cell is remembered on its own, so FinishEdit stores to the cell the edit began on
    // whatever the active cell is by then.
    editCell_ = cell;
    // Must precede PlaceEditor, which does nothing while Editing() is false.
    mode_ = mode;
    const TStyle& style = sheet->CellStyle(cell.Col, cell.Row);
    editorBox_->setFont(
        painter_.FontOf(*bookPtr_, sheet->StyleIndex(cell.Col, cell.Row), zoomPercent_));
    editorBox_->setAlignment(style.HAlign == THorzAlign::Right    ? Qt::AlignRight
                             : style.HAlign == THorzAlign::Center ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft);
    // In Typing mode editOriginal_ still holds the cell's old text, so FinishEdit compares the
    // typed text with what the cell really held.
    editorBox_->setText(mode == TEditMode::Typing ? text : QString::fromStdString(editOriginal_));
    // The caret goes behind the text with nothing selected; otherwise the next key typed would
    // replace the first one.
    editorBox_->end(false);
    PlaceEditor();
    editorBox_->show();
    editorBox_->setFocus();
    return true;
}

void TSheetView::PlaceEditor() {
    if (!Editing())
        return;
    const TSheet* sheet = CurrentSheet();
    if (!sheet)
        return;
    const TViewLayout layout = Layout();
    QRect rect =
        ToQRect(layout.CellRect(*sheet, editCell_.Col, editCell_.Row)).adjusted(0, 0, -1, -1);
    const QRect area = ToQRect(layout.CellsArea());
    // A low row or a small zoom would cut the text, so the editor is at least one text line high
    // and 40 pixels wide, even if it then covers neighbouring cells.
    rect.setHeight(std::max(rect.height(), editorBox_->fontMetrics().height() + 2));
    rect.setWidth(std::max(rect.width(), 40));
    // The part outside the cells area is cut off, which keeps the editor from covering the headers
    // when its cell is partly scrolled away.
    editorBox_->setGeometry(rect.intersected(area));
}

// Stores first and closes after, so a failed store leaves the edit as it was. Callers that go on
// to move or drag must check the result. With no edit open it returns true, and callers need not
// ask first.
bool TSheetView::FinishEdit(bool commit) {
    if (!Editing())
        return true;
    TSheet* sheet = CurrentSheet();
    // Copied because a handler called below may start another edit, which overwrites editCell_.
    const TCellPos cell = editCell_;
    const std::string text = editorBox_->text().toStdString();
    // Text equal to the original is not sent to the model. Opening a cell that holds 12 and
    // pressing Enter reports OnEndEdit but neither stores nor reports OnCellValueChanged.
    const bool changed = commit && sheet && text != editOriginal_;
    if (changed) {
        try {
            sheet->SetText(cell.Col, cell.Row, text);
        } catch (const std::exception&) {
            // A formula that does not parse: the user keeps the text to mend it.
            QApplication::beep();
            editorBox_->selectAll();
            return false;
        }
    }
    // Cleared before the owner's handlers run, so that one of them may call StartEdit and get a
    // new edit instead of the old one.
    mode_ = TEditMode::None;
    editorBox_->hide();
    setFocus();
    Repaint();
    if (commit && OnEndEdit)
        OnEndEdit(activeIndex_, cell.Col, cell.Row);
    if (changed && OnCellValueChanged)
        OnCellValueChanged(activeIndex_, cell.Col, cell.Row);
    return true;
}

QString TSheetView::EditText() const {
    return Editing() ? editorBox_->text() : QString();
}

QWidget* TSheetView::EditorWidget() const {
    return Editing() ? editorBox_ : nullptr;
}

// True means the key is used up and the editor box does not get it; false lets the box handle it
// as ordinary text input.
bool TSheetView::EditorKey(QKeyEvent& event) {
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    std::optional<TCellMove> move;
    switch (event.key()) {
    case Qt::Key_Escape:
        FinishEdit(false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        move = shift ? TCellMove::BackEnter : TCellMove::Enter;
        break;
    case Qt::Key_Tab:
        move = TCellMove::Tab;
        break;
    case Qt::Key_Backtab:
        move = TCellMove::BackTab;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Typing into a cell: arrows store and move; changing a cell's text: they move the caret.
        if (mode_ != TEditMode::Typing)
            return false;
        move = event.key() == Qt::Key_Up     ? TCellMove::Up
               : event.key() == Qt::Key_Down ? TCellMove::Down
               : event.key() == Qt::Key_Left ? TCellMove::Left
                                             : TCellMove::Right;
        break;
    default:
        return false;
    }
    // Every key that gets here has set move. When the text cannot be stored the active cell stays
    // put, with the editor still open over it.
    if (FinishEdit(true))
        MoveActive(*move);
    return true;
}

bool TSheetView::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the key before the editor box does, so Tab can store and move before Qt uses
    // it to change the focus.
    if (watched == editorBox_ && event->type() == QEvent::KeyPress)
        return EditorKey(*static_cast<QKeyEvent*>(event));
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool TSheetView::focusNextPrevChild(bool) {
    // With false, Qt passes Tab and Backtab on to keyPressEvent, where they become cell moves.
    return false; // Tab moves between cells, not between widgets
}

// --- keyboard ---

void TSheetView::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown) {
        bool handled = false;
        OnKeyDown(*event, handled);
        if (handled)
            return;
    }
    // Fetched after OnKeyDown, whose handler may have switched the page or the workbook.
    const TSheet* sheet = CurrentSheet();
    if (!sheet) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Set by the arrow keys only, the keys that Shift turns into extending the selection. The
    // other navigation keys move at once and return.
    std::optional<TCellMove> move;
    switch (event->key()) {
    case Qt::Key_Left:
        move = ctrl ? TCellMove::BlockLeft : TCellMove::Left;
        break;
    case Qt::Key_Right:
        move = ctrl ? TCellMove::BlockRight : TCellMove::Right;
        break;
    case Qt::Key_Up:
        move = ctrl ? TCellMove::BlockUp : TCellMove::Up;
        break;
    case Qt::Key_Down:
        move = ctrl ? TCellMove::BlockDown : TCellMove::Down;
        break;
    case Qt::Key_Tab:
        MoveActive(TCellMove::Tab);
        return;
    case Qt::Key_Backtab:
        MoveActive(TCellMove::BackTab);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        MoveActive(shift ? TCellMove::BackEnter : TCellMove::Enter);
        return;
    case Qt::Key_PageUp:
        MoveActive(TCellMove::PageUp);
        return;
    case Qt::Key_PageDown:
        MoveActive(TCellMove::PageDown);
        return;
    case Qt::Key_Home:
        MoveActive(ctrl ? TCellMove::DocumentStart : TCellMove::Home);
        return;
    case Qt::Key_End:
        MoveActive(ctrl ? TCellMove::DocumentEnd : TCellMove::End);
        return;
    case Qt::Key_F2:
        StartEdit();
        return;
    case Qt::Key_Delete:
        // Clearing a cell is an edit like any other: asked first, told after.
        if (StartEdit(QString()))
            FinishEdit(true);
        return;
    default:
        break;
    }
    if (move) {
        // The step starts from the moving corner, not from the active cell, so repeated presses
        // keep growing or shrinking the same rectangle.
        if (shift)
            ExtendSelection(MoveCell(*sheet, State().Corner, *move, ShownRowsInPane()));
        else
            MoveActive(*move);
        return;
    }
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // The print test keeps out keys such as Escape and Backspace, whose text is a control
    // character. A key whose edit is refused goes on to the base class.
    if (!command && !text.isEmpty() && text.at(0).isPrint()) {
        if (StartEdit(text))
            return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TSheetView::inputMethodEvent(QInputMethodEvent* event) {
    // Text from an input method starts an edit as typing does and goes on in the editor.
    if (!Editing() && (!event->commitString().isEmpty() || !event->preeditString().isEmpty()) &&
        StartEdit(QString())) {
        // The editor opened empty, so the event that opened it has to be sent on to it, or the
        // first composed characters would be lost.
        QApplication::sendEvent(editorBox_, event);
        return;
    }
    event->ignore();
}

QVariant TSheetView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        return CurrentSheet() != nullptr;
    case Qt::ImCursorRectangle:
        // Input methods place their candidate window by this rectangle, so it appears at the
        // active cell.
        return CellRect(State().Active.Col, State().Active.Row);
    case Qt::ImFont:
        return font();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TSheetView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Qt has already set the new focus widget here. Focus that goes to the view's own editor is
    // not leaving the view.
    if (OnExit && QApplication::focusWidget() != editorBox_)
        OnExit();
}

// --- mouse ---

std::optional<TSheetView::THeaderDrag> TSheetView::HeaderEdgeAt(const QPoint& point) const {
    if (!CurrentSheet() || (bookPtr_ && bookPtr_->ReadOnly()))
        return std::nullopt;
    const TViewLayout layout = Layout();
    const TSheetGeometry& geo = Geometry();
    const TViewFrame& frame = layout.Frame();
    // The column (row) whose far edge lies within the grip of a position along the strip.
    auto edgeNear = [](int pos, auto indexAt, auto startOf, auto sizeOf) {
        // Near an edge the mouse may be over either neighbour, so both sides are probed. For a
        // column ending at 100 and the mouse at 102, the probe at 99 finds that column and the
        // distance of 2 is within the grip. Columns or rows of size 0 are passed over, so of
        // several edges at one place the one that shows is taken.
        for (int probe : {pos - EdgeGrip, pos + EdgeGrip}) {
            const int index = indexAt(probe);
            for (int i : {index - 1, index})
                if (index >= 0 && i >= 0 && sizeOf(i) > 0 &&
                    std::abs(pos - startOf(i) - sizeOf(i)) <= EdgeGrip)
                    return i;
        }
        return -1;
    };
    // The corner where both header strips meet belongs to neither, so no drag starts there.
    if (point.y() < frame.HeaderHeight && point.x() >= frame.HeaderWidth) {
        const int col = edgeNear(
            point.x(), [&](int x) { return layout.ColumnAtX(x); },
            [&](int c) { return layout.ColumnX(c); }, [&](int c) { return geo.ColumnWidth(c); });
        if (col >= 0)
            return THeaderDrag{true, col, layout.ColumnX(col), point.x()};
    }
    if (point.x() < frame.HeaderWidth && point.y() >= frame.HeaderHeight) {
        const int row = edgeNear(
            point.y(), [&](int y) { return layout.RowAtY(y); },
            [&](int r) { return layout.RowY(r); }, [&](int r) { return geo.RowHeight(r); });
        if (row >= 0)
            return THeaderDrag{false, row, layout.RowY(row), point.y()};
    }
    return std::nullopt;
}

// Needs drag_ to be set. It is copied and cleared first, so the owner's handlers run with no drag
// in progress.
void TSheetView::FinishHeaderDrag() {
    TSheet* sheet = CurrentSheet();
    const THeaderDrag drag = *drag_;
    drag_.reset();
    if (!sheet)
        return;
    // The drag is in screen pixels and the model stores sizes for zoom 100. An edge dragged to 120
    // pixels from its start at zoom 150 gives 80 pixels, which are then converted to 1/256 of a
    // character for a width or to twips for a height.
    const double zoom = zoomPercent_ / 100.0;
    const int pixels = std::max(0, drag.Position - drag.Start);
    if (drag.Column) {
        sheet->SetColumnWidth(drag.Index,
                              static_cast<int>(std::lround(pixels / zoom * 256 /
                                                           TSheetGeometry::PixelsPerCharacter)));
        if (OnResizeCol)
            OnResizeCol(activeIndex_, drag.Index);
    } else {
        sheet->SetRowHeight(drag.Index, static_cast<int>(std::lround(
                                            pixels / zoom * TSheetGeometry::TwipsPerPixel)));
        if (OnResizeRow)
            OnResizeRow(activeIndex_, drag.Index);
    }
    // Comes after the owner's handler, so sizes changed there are laid out as well.
    Relayout();
}

std::optional<TCellPos> TSheetView::CellAt(const QPoint& point) const {
    const TSheet* sheet = CurrentSheet();
    if (!sheet)
        return std::nullopt;
    auto cell = Layout().CellAt(point.x(), point.y());
    if (!cell)
        return std::nullopt;
    // Any cell of a merge stands for its top-left one: a point on C3 in the merge B2:C3 gives
    // column 1, row 1.
    const auto [col, row] = sheet->MainCell(cell->Col, cell->Row);
    return TCellPos{col, row};
}

void TSheetView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const TSheet* sheet = CurrentSheet();
    if (!sheet || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Tested before the header selection, since the grip overlaps the letters and numbers. The
    // press is used up even if an open edit cannot be stored and no drag begins.
    if (auto edge = HeaderEdgeAt(point)) {
        if (!Editing() || FinishEdit(true))
            drag_ = edge;
        return;
    }
    const TViewLayout layout = Layout();
    const TViewFrame& frame = layout.Frame();
    const int col = layout.ColumnAtX(point.x());
    const int row = layout.RowAtY(point.y());
    // Forgotten here so that a press on a header or with Shift does not end in OnClick on release.
    pressCell_.reset();
    if (point.y() < frame.HeaderHeight && col >= 0) {
        // A column letter selects the column.
        if (ChangeActive({col, State().TopRow}))
            SetSelection({col, 0, col, MaxRows - 1});
        return;
    }
    if (point.x() < frame.HeaderWidth && row >= 0) {
        if (ChangeActive({State().LeftCol, row}))
            SetSelection({0, row, MaxColumns - 1, row});
        return;
    }
    auto cell = CellAt(point);
    if (!cell)
        return;
    if (event->modifiers() & Qt::ShiftModifier) {
        if (!Editing() || FinishEdit(true))
            ExtendSelection(*cell);
        return;
    }
    // A refused move leaves pressCell_ empty and selecting_ unset, so neither a click nor a drag
    // selection follows.
    if (ChangeActive(*cell)) {
        pressCell_ = cell;
        selecting_ = true;
    }
}

void TSheetView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (drag_) {
        // Held at the start edge so the size cannot go below 0. The model is changed only on
        // release; until then just the view repaints.
        drag_->Position =
            drag_->Column ? std::max(point.x(), drag_->Start) : std::max(point.y(), drag_->Start);
        Repaint();
        return;
    }
    if (selecting_ && (event->buttons() & Qt::LeftButton)) {
        // Moves within one cell are skipped, and off the cells the selection stays as it is.
        if (auto cell = CellAt(point); cell && !(State().Corner == *cell))
            ExtendSelection(*cell);
        return;
    }
    auto edge = HeaderEdgeAt(point);
    viewport()->setCursor(!edge          ? Qt::ArrowCursor
                          : edge->Column ? Qt::SplitHCursor
                                         : Qt::SplitVCursor);
    auto cell = CellAt(point);
    // Leaving the cells is remembered as no cell, so going from A1 to a header and back reports A1
    // again.
    if (cell != hoverCell_) {
        hoverCell_ = cell;
        if (cell && OnCellMove)
            OnCellMove(activeIndex_, cell->Col, cell->Row);
    }
}

void TSheetView::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_) {
        FinishHeaderDrag();
        return;
    }
    selecting_ = false;
    if (event->button() != Qt::LeftButton || !pressCell_)
        return;
    auto cell = CellAt(event->position().toPoint());
    const TCellPos pressed = *pressCell_;
    pressCell_.reset();
    // A click needs press and release on the same cell; a drag that ends elsewhere only selects.
    if (cell && *cell == pressed && OnClick)
        OnClick(activeIndex_, cell->Col, cell->Row);
}

void TSheetView::mouseDoubleClickEvent(QMouseEvent* event) {
    auto cell = CellAt(event->position().toPoint());
    if (!cell || event->button() != Qt::LeftButton)
        return;
    // The first press usually made the cell active already. Qt sends this event in place of a
    // second press, so pressCell_ stays empty and the second release gives no further OnClick.
    if (!(*cell == State().Active) && !ChangeActive(*cell))
        return;
    if (OnDblClick)
        OnDblClick(activeIndex_, cell->Col, cell->Row);
    // Opens over the cell that is active now, which OnDblClick may have moved, and does nothing
    // more if that handler already opened the editor.
    StartEdit();
}

void TSheetView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // Turning up goes from 100 to 110 percent, turning down to 90. The base class is not
        // called, so the page does not scroll as well.
        SetZoom(zoomPercent_ + (event->angleDelta().y() > 0 ? 10 : -10));
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TSheetView::contextMenuEvent(QContextMenuEvent* event) {
    auto cell = CellAt(event->pos());
    if (!cell)
        return;
    const TRect selection = Selection();
    // A right click inside the selection keeps it, so a menu can act on the whole of it: with
    // B2:D5 selected, C3 leaves it alone and F9 becomes the active cell. If that move is refused,
    // no menu is asked for.
    if (!selection.Contains(cell->Col, cell->Row) && !ChangeActive(*cell))
        return;
    if (OnContextMenu)
        OnContextMenu(activeIndex_, cell->Col, cell->Row, event->globalPos());
}

} // namespace vexa::sheet
