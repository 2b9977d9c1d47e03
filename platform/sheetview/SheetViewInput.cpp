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
constexpr int kEdgeGrip = 3; // pixels either side of a header edge that start a resize
} // namespace

// --- editing ---

bool SheetView::Editing() const {
    return Mode != EditMode::None;
}

bool SheetView::CanEditCell(int col, int row) const {
    const Sheet* sheet = CurrentSheet();
    if (!sheet || sheet->RowHidden(row) || sheet->ColumnHidden(col))
        return false;
    return CellEditable(*sheet, col, row);
}

bool SheetView::StartEdit() {
    return OpenEditor(QString(), EditMode::Changing);
}

bool SheetView::StartEdit(const QString& typed) {
    return OpenEditor(typed, EditMode::Typing);
}

bool SheetView::OpenEditor(const QString& text, EditMode mode) {
    if (Editing())
        return true;
    Sheet* sheet = CurrentSheet();
    const CellPos cell = State().Active;
    if (!sheet || !CanEditCell(cell.Col, cell.Row))
        return false;
    bool canEdit = true;
    if (OnEditing)
        OnEditing(ActiveIndex, cell.Col, cell.Row, canEdit);
    if (!canEdit)
        return false;
    // Read after OnEditing: the owner may have rewritten the cell for editing.
    EditOriginal = sheet->RawText(cell.Col, cell.Row);
    EditCell = cell;
    Mode = mode;
    const Style& style = sheet->CellStyle(cell.Col, cell.Row);
    EditorBox->setFont(
        Painter.FontOf(*BookPtr, sheet->StyleIndex(cell.Col, cell.Row), ZoomPercent));
    EditorBox->setAlignment(style.HAlign == HorzAlign::Right    ? Qt::AlignRight
                            : style.HAlign == HorzAlign::Center ? Qt::AlignHCenter
                                                                : Qt::AlignLeft);
    EditorBox->setText(mode == EditMode::Typing ? text : QString::fromStdString(EditOriginal));
    EditorBox->end(false);
    PlaceEditor();
    EditorBox->show();
    EditorBox->setFocus();
    return true;
}

void SheetView::PlaceEditor() {
    if (!Editing())
        return;
    const Sheet* sheet = CurrentSheet();
    if (!sheet)
        return;
    const ViewLayout layout = Layout();
    QRect rect =
        ToQRect(layout.CellRect(*sheet, EditCell.Col, EditCell.Row)).adjusted(0, 0, -1, -1);
    const QRect area = ToQRect(layout.CellsArea());
    rect.setHeight(std::max(rect.height(), EditorBox->fontMetrics().height() + 2));
    rect.setWidth(std::max(rect.width(), 40));
    EditorBox->setGeometry(rect.intersected(area));
}

bool SheetView::FinishEdit(bool commit) {
    if (!Editing())
        return true;
    Sheet* sheet = CurrentSheet();
    const CellPos cell = EditCell;
    const std::string text = EditorBox->text().toStdString();
    const bool changed = commit && sheet && text != EditOriginal;
    if (changed) {
        try {
            sheet->SetText(cell.Col, cell.Row, text);
        } catch (const std::exception&) {
            // A formula that does not parse: the user keeps the text to mend it.
            QApplication::beep();
            EditorBox->selectAll();
            return false;
        }
    }
    Mode = EditMode::None;
    EditorBox->hide();
    setFocus();
    Repaint();
    if (commit && OnEndEdit)
        OnEndEdit(ActiveIndex, cell.Col, cell.Row);
    if (changed && OnCellValueChanged)
        OnCellValueChanged(ActiveIndex, cell.Col, cell.Row);
    return true;
}

QString SheetView::EditText() const {
    return Editing() ? EditorBox->text() : QString();
}

QWidget* SheetView::EditorWidget() const {
    return Editing() ? EditorBox : nullptr;
}

bool SheetView::EditorKey(QKeyEvent& event) {
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    std::optional<CellMove> move;
    switch (event.key()) {
    case Qt::Key_Escape:
        FinishEdit(false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        move = shift ? CellMove::BackEnter : CellMove::Enter;
        break;
    case Qt::Key_Tab:
        move = CellMove::Tab;
        break;
    case Qt::Key_Backtab:
        move = CellMove::BackTab;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Typing into a cell: arrows store and move; changing a cell's text: they move the caret.
        if (Mode != EditMode::Typing)
            return false;
        move = event.key() == Qt::Key_Up     ? CellMove::Up
               : event.key() == Qt::Key_Down ? CellMove::Down
               : event.key() == Qt::Key_Left ? CellMove::Left
                                             : CellMove::Right;
        break;
    default:
        return false;
    }
    if (FinishEdit(true))
        MoveActive(*move);
    return true;
}

bool SheetView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditorBox && event->type() == QEvent::KeyPress)
        return EditorKey(*static_cast<QKeyEvent*>(event));
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool SheetView::focusNextPrevChild(bool) {
    return false; // Tab moves between cells, not between widgets
}

// --- keyboard ---

void SheetView::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown) {
        bool handled = false;
        OnKeyDown(*event, handled);
        if (handled)
            return;
    }
    const Sheet* sheet = CurrentSheet();
    if (!sheet) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    std::optional<CellMove> move;
    switch (event->key()) {
    case Qt::Key_Left:
        move = ctrl ? CellMove::BlockLeft : CellMove::Left;
        break;
    case Qt::Key_Right:
        move = ctrl ? CellMove::BlockRight : CellMove::Right;
        break;
    case Qt::Key_Up:
        move = ctrl ? CellMove::BlockUp : CellMove::Up;
        break;
    case Qt::Key_Down:
        move = ctrl ? CellMove::BlockDown : CellMove::Down;
        break;
    case Qt::Key_Tab:
        MoveActive(CellMove::Tab);
        return;
    case Qt::Key_Backtab:
        MoveActive(CellMove::BackTab);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        MoveActive(shift ? CellMove::BackEnter : CellMove::Enter);
        return;
    case Qt::Key_PageUp:
        MoveActive(CellMove::PageUp);
        return;
    case Qt::Key_PageDown:
        MoveActive(CellMove::PageDown);
        return;
    case Qt::Key_Home:
        MoveActive(ctrl ? CellMove::DocumentStart : CellMove::Home);
        return;
    case Qt::Key_End:
        MoveActive(ctrl ? CellMove::DocumentEnd : CellMove::End);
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
        if (shift)
            ExtendSelection(MoveCell(*sheet, State().Corner, *move, ShownRowsInPane()));
        else
            MoveActive(*move);
        return;
    }
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!command && !text.isEmpty() && text.at(0).isPrint()) {
        if (StartEdit(text))
            return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void SheetView::inputMethodEvent(QInputMethodEvent* event) {
    // Text from an input method starts an edit as typing does and goes on in the editor.
    if (!Editing() && (!event->commitString().isEmpty() || !event->preeditString().isEmpty()) &&
        StartEdit(QString())) {
        QApplication::sendEvent(EditorBox, event);
        return;
    }
    event->ignore();
}

QVariant SheetView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        return CurrentSheet() != nullptr;
    case Qt::ImCursorRectangle:
        return CellRect(State().Active.Col, State().Active.Row);
    case Qt::ImFont:
        return font();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void SheetView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (OnExit && QApplication::focusWidget() != EditorBox)
        OnExit();
}

// --- mouse ---

std::optional<SheetView::HeaderDrag> SheetView::HeaderEdgeAt(const QPoint& point) const {
    if (!CurrentSheet() || (BookPtr && BookPtr->ReadOnly()))
        return std::nullopt;
    const ViewLayout layout = Layout();
    const SheetGeometry& geo = Geometry();
    const ViewFrame& frame = layout.Frame();
    // The column (row) whose far edge lies within the grip of a position along the strip.
    auto edgeNear = [](int pos, auto indexAt, auto startOf, auto sizeOf) {
        for (int probe : {pos - kEdgeGrip, pos + kEdgeGrip}) {
            const int index = indexAt(probe);
            for (int i : {index - 1, index})
                if (index >= 0 && i >= 0 && sizeOf(i) > 0 &&
                    std::abs(pos - startOf(i) - sizeOf(i)) <= kEdgeGrip)
                    return i;
        }
        return -1;
    };
    if (point.y() < frame.HeaderHeight && point.x() >= frame.HeaderWidth) {
        const int col = edgeNear(
            point.x(), [&](int x) { return layout.ColumnAtX(x); },
            [&](int c) { return layout.ColumnX(c); }, [&](int c) { return geo.ColumnWidth(c); });
        if (col >= 0)
            return HeaderDrag{true, col, layout.ColumnX(col), point.x()};
    }
    if (point.x() < frame.HeaderWidth && point.y() >= frame.HeaderHeight) {
        const int row = edgeNear(
            point.y(), [&](int y) { return layout.RowAtY(y); },
            [&](int r) { return layout.RowY(r); }, [&](int r) { return geo.RowHeight(r); });
        if (row >= 0)
            return HeaderDrag{false, row, layout.RowY(row), point.y()};
    }
    return std::nullopt;
}

void SheetView::FinishHeaderDrag() {
    Sheet* sheet = CurrentSheet();
    const HeaderDrag drag = *Drag;
    Drag.reset();
    if (!sheet)
        return;
    const double zoom = ZoomPercent / 100.0;
    const int pixels = std::max(0, drag.Position - drag.Start);
    if (drag.Column) {
        sheet->SetColumnWidth(drag.Index,
                              static_cast<int>(std::lround(pixels / zoom * 256 /
                                                           SheetGeometry::kPixelsPerCharacter)));
        if (OnResizeCol)
            OnResizeCol(ActiveIndex, drag.Index);
    } else {
        sheet->SetRowHeight(drag.Index, static_cast<int>(std::lround(
                                            pixels / zoom * SheetGeometry::kTwipsPerPixel)));
        if (OnResizeRow)
            OnResizeRow(ActiveIndex, drag.Index);
    }
    Relayout();
}

std::optional<CellPos> SheetView::CellAt(const QPoint& point) const {
    const Sheet* sheet = CurrentSheet();
    if (!sheet)
        return std::nullopt;
    auto cell = Layout().CellAt(point.x(), point.y());
    if (!cell)
        return std::nullopt;
    const auto [col, row] = sheet->MainCell(cell->Col, cell->Row);
    return CellPos{col, row};
}

void SheetView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const Sheet* sheet = CurrentSheet();
    if (!sheet || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (auto edge = HeaderEdgeAt(point)) {
        if (!Editing() || FinishEdit(true))
            Drag = edge;
        return;
    }
    const ViewLayout layout = Layout();
    const ViewFrame& frame = layout.Frame();
    const int col = layout.ColumnAtX(point.x());
    const int row = layout.RowAtY(point.y());
    PressCell.reset();
    if (point.y() < frame.HeaderHeight && col >= 0) {
        // A column letter selects the column.
        if (ChangeActive({col, State().TopRow}))
            SetSelection({col, 0, col, kMaxRows - 1});
        return;
    }
    if (point.x() < frame.HeaderWidth && row >= 0) {
        if (ChangeActive({State().LeftCol, row}))
            SetSelection({0, row, kMaxColumns - 1, row});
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
    if (ChangeActive(*cell)) {
        PressCell = cell;
        Selecting = true;
    }
}

void SheetView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (Drag) {
        Drag->Position =
            Drag->Column ? std::max(point.x(), Drag->Start) : std::max(point.y(), Drag->Start);
        Repaint();
        return;
    }
    if (Selecting && (event->buttons() & Qt::LeftButton)) {
        if (auto cell = CellAt(point); cell && !(State().Corner == *cell))
            ExtendSelection(*cell);
        return;
    }
    auto edge = HeaderEdgeAt(point);
    viewport()->setCursor(!edge          ? Qt::ArrowCursor
                          : edge->Column ? Qt::SplitHCursor
                                         : Qt::SplitVCursor);
    auto cell = CellAt(point);
    if (cell != HoverCell) {
        HoverCell = cell;
        if (cell && OnCellMove)
            OnCellMove(ActiveIndex, cell->Col, cell->Row);
    }
}

void SheetView::mouseReleaseEvent(QMouseEvent* event) {
    if (Drag) {
        FinishHeaderDrag();
        return;
    }
    Selecting = false;
    if (event->button() != Qt::LeftButton || !PressCell)
        return;
    auto cell = CellAt(event->position().toPoint());
    const CellPos pressed = *PressCell;
    PressCell.reset();
    if (cell && *cell == pressed && OnClick)
        OnClick(ActiveIndex, cell->Col, cell->Row);
}

void SheetView::mouseDoubleClickEvent(QMouseEvent* event) {
    auto cell = CellAt(event->position().toPoint());
    if (!cell || event->button() != Qt::LeftButton)
        return;
    if (!(*cell == State().Active) && !ChangeActive(*cell))
        return;
    if (OnDblClick)
        OnDblClick(ActiveIndex, cell->Col, cell->Row);
    StartEdit();
}

void SheetView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        SetZoom(ZoomPercent + (event->angleDelta().y() > 0 ? 10 : -10));
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void SheetView::contextMenuEvent(QContextMenuEvent* event) {
    auto cell = CellAt(event->pos());
    if (!cell)
        return;
    const Rect selection = Selection();
    if (!selection.Contains(cell->Col, cell->Row) && !ChangeActive(*cell))
        return;
    if (OnContextMenu)
        OnContextMenu(ActiveIndex, cell->Col, cell->Row, event->globalPos());
}

} // namespace vexa::sheet
