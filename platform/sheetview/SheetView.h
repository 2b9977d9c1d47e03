// The grid view over a workbook model: one page at a time as a spreadsheet shows it (column
// letters and row numbers, sizes, hidden rows and columns, merges, fonts, fills, borders,
// alignment, display texts, gridlines), the active cell and the selection, keyboard and mouse
// navigation, zoom, frozen panes, sheet tabs, in-place editing through the model, and the
// events and paint hooks its owner builds a form editor with. It paints the model directly:
// nothing of a page is copied, so a page of any size costs the view only its layout.
#pragma once

#include "platform/sheetview/CellPainter.h"
#include "platform/sheetview/SheetFind.h"
#include "platform/sheetview/SheetNavigation.h"
#include "platform/sheetview/ViewLayout.h"

#include <QAbstractScrollArea>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QTabBar;

namespace vexa::sheet {

class TWorkbook;

class TSheetView : public QAbstractScrollArea {
public:
    explicit TSheetView(QWidget* parent = nullptr);
    ~TSheetView() override;

    // --- the workbook ---
    // Shows a workbook (not owned; null shows nothing), on the workbook's active page. A
    // workbook that goes away while shown leaves the view empty.
    void SetWorkbook(TWorkbook* book);
    TWorkbook* Book() const { return bookPtr_; }

    // --- pages ---
    // The page shown, -1 for none.
    int ActiveSheet() const { return activeIndex_; }
    // Shows a page (-1: none), finishing an edit first; asks OnActiveSheetChanging and tells
    // OnActiveSheetChanged. False when the page does not exist, the edit could not be stored
    // or the owner refused. The workbook's active page follows.
    bool SetActiveSheet(int index);

    // --- active cell, selection, scrolling ---
    TCellPos ActiveCell() const;
    // Moves the active cell (to the top-left cell of its merge) and scrolls to it, finishing
    // an edit first; asks OnActiveCellChanging and tells OnActiveCellChanged. The selection
    // becomes the cell. False when refused.
    bool SetActiveCell(int col, int row);
    // The selected rectangle (it holds the active cell).
    TRect Selection() const;
    // Selects a rectangle; the active cell moves to its top-left cell when outside it.
    bool SetSelection(const TRect& range);
    // Scrolls so that the cell shows whole (as far as the viewport allows).
    void ScrollToCell(int col, int row);
    // The first scrolled column and row shown.
    TCellPos TopLeft() const;
    void SetTopLeft(int col, int row);

    // --- display ---
    // Zoom in percent, 10 to 400.
    int Zoom() const { return zoomPercent_; }
    void SetZoom(int percent);
    bool GridlinesVisible() const { return paintOptions_.Gridlines; }
    void SetGridlinesVisible(bool visible);
    void SetColumnHeadersVisible(bool visible);
    void SetRowHeadersVisible(bool visible);
    bool ColumnHeadersVisible() const { return showColumnHeaders_; }
    bool RowHeadersVisible() const { return showRowHeaders_; }
    // The tabs of the workbook's shown pages under the grid.
    void SetTabsVisible(bool visible);
    bool TabsVisible() const { return showTabs_; }
    void SetScrollBarsVisible(bool horizontal, bool vertical);
    // Keeps the first columns and rows of the shown page in place while the rest scrolls;
    // 0 and 0 unfreezes. Each page keeps its own.
    void FreezePanes(int cols, int rows);
    int FrozenColumns() const;
    int FrozenRows() const;
    // Colours and fonts of the grid: cells with the automatic fill, gridlines, the headers.
    void SetCellBackground(const QColor& color);
    void SetGridColor(const QColor& color);
    void SetHeaderColor(const QColor& color);
    void SetHeaderFont(const QFont& font);
    // Width of the row-number strip at zoom 100; 0 sizes it to the row numbers.
    void SetRowHeaderWidth(int pixels);

    // --- editing ---
    // True while the in-place editor is open.
    bool Editing() const;
    // Opens the editor over the active cell with its text as entered (F2, double click).
    // False when the cell may not be edited or OnEditing refused.
    bool StartEdit();
    // Opens the editor with typed text replacing the cell's (typing into a cell).
    bool StartEdit(const QString& typed);
    // Ends an edit in progress: commit stores the text through the model (the workbook
    // recalculates what depends on the cell) and tells OnEndEdit and, when the text changed,
    // OnCellValueChanged; otherwise the cell stays as it was. False when the text could not
    // be stored (a formula that does not parse): the editor then stays open.
    bool FinishEdit(bool commit = true);
    // The editor's text, and the editor itself (null while closed).
    QString EditText() const;
    QWidget* EditorWidget() const;
    // True when the user may edit the cell: the model allows it (see CellEditable) and the
    // cell is shown. OnEditing is asked only when an edit starts.
    bool CanEditCell(int col, int row) const;

    // --- bulk work ---
    // Brackets work that changes much: the view does not repaint until the outermost
    // EndUpdate, which lays out and repaints once.
    void BeginUpdate();
    void EndUpdate();

    // --- geometry for paint hooks and owners ---
    // The viewport rectangle of a cell (merges whole); empty when the page shows nothing.
    QRect CellRect(int col, int row) const;
    // The cell under a viewport point (resolved to its merge's top-left cell).
    std::optional<TCellPos> CellAt(const QPoint& point) const;
    // The rectangles of cells that show, one per pane.
    std::vector<TRect> VisibleRanges() const;

    // --- find ---
    // Moves to the next (previous) cell whose display text matches, from the active cell,
    // switching pages when the options allow; false when there is none.
    bool FindNext(const std::string& text, const TFindOptions& options);

    // --- events: the owner's, set before showing ---
    std::function<void(int sheet, TCellPos cell, bool& allow)> OnActiveCellChanging;
    std::function<void(int sheet, TCellPos cell)> OnActiveCellChanged;
    std::function<void(int sheet, bool& allow)> OnActiveSheetChanging;
    std::function<void(int sheet)> OnActiveSheetChanged;
    // Before the editor opens: CanEdit false keeps it shut.
    std::function<void(int sheet, int col, int row, bool& canEdit)> OnEditing;
    // After a committed edit, and after one that changed the cell's text.
    std::function<void(int sheet, int col, int row)> OnEndEdit;
    std::function<void(int sheet, int col, int row)> OnCellValueChanged;
    std::function<void(int sheet, int col, int row)> OnClick;
    std::function<void(int sheet, int col, int row)> OnDblClick;
    // The mouse moved onto another cell.
    std::function<void(int sheet, int col, int row)> OnCellMove;
    std::function<void(int sheet, int col, int row, const QPoint& globalPos)> OnContextMenu;
    // A key before the view acts on it; Handled true stops the view.
    std::function<void(QKeyEvent& event, bool& handled)> OnKeyDown;
    // The user changed a column width or a row height by dragging its header edge.
    std::function<void(int sheet, int col)> OnResizeCol;
    std::function<void(int sheet, int row)> OnResizeRow;
    // The keyboard focus left the view.
    std::function<void()> OnExit;
    // Before each cell is painted, and after the cells, selection and headers were painted
    // (painter in viewport coordinates, clipped to the cells area).
    TCellPaintHook OnBeforePaintCell;
    std::function<void(QPainter& painter)> OnAfterPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TSheetState {
        TCellPos Active;
        TCellPos Anchor; // the fixed corner of the selection
        TCellPos Corner; // the moving corner
        int LeftCol = 0;
        int TopRow = 0;
        int FrozenCols = 0;
        int FrozenRows = 0;
    };
    enum class TEditMode { None, Typing, Changing };
    struct THeaderDrag {
        bool Column = true; // a column's width, else a row's height
        int Index = -1;     // the column or row
        int Start = 0;      // its left (top) edge in the viewport
        int Position = 0;   // where the mouse is
    };

    const TSheet* CurrentSheet() const;
    TSheet* CurrentSheet();
    TSheetState& State();
    const TSheetState& State() const;
    const TSheetGeometry& Geometry() const;
    TViewLayout Layout() const;
    int HeaderWidth() const;
    int HeaderHeight() const;
    QFont ZoomedHeaderFont() const;
    // Columns and rows the scroll bars reach.
    TCellPos Extent() const;

    void ModelChanged();
    void ForgetWorkbook();
    void WorkbookGone();
    void Relayout();
    void UpdateScrollBars();
    void SyncTabs();
    void PlaceTabs();
    void Repaint();
    bool MoveActive(TCellMove move);
    bool ChangeActive(TCellPos target);
    void ExtendSelection(TCellPos corner);
    TRect SelectionOf(const TSheetState& state) const;
    int ShownRowsInPane() const;
    bool OpenEditor(const QString& text, TEditMode mode);
    void PlaceEditor();
    bool EditorKey(QKeyEvent& event);
    std::optional<THeaderDrag> HeaderEdgeAt(const QPoint& point) const;
    void FinishHeaderDrag();

    void PaintHeaders(QPainter& painter, const TViewLayout& layout) const;
    void PaintSelection(QPainter& painter, const TViewLayout& layout) const;

    TWorkbook* bookPtr_ = nullptr;
    int observerId_ = 0;
    int activeIndex_ = -1;
    bool showsNoPage_ = false; // the owner chose to show no page
    std::map<int, TSheetState> states_;
    mutable TSheetGeometry geo_;
    mutable bool geoDirty_ = true;
    mutable TCellPainter painter_;
    TCellPaintOptions paintOptions_;
    int zoomPercent_ = 100;
    bool showColumnHeaders_ = true;
    bool showRowHeaders_ = true;
    bool showTabs_ = true;
    int rowHeaderBase_ = 0;
    QColor headerColor_ = QColor(0xE8, 0xEC, 0xF2);
    QFont headerFontValue_;
    int updateDepth_ = 0;
    bool syncingBars_ = false;

    QTabBar* tabs_ = nullptr;
    std::vector<int> tabSheets_; // page index of each tab
    std::vector<std::pair<int, std::string>> tabSignature_;

    QLineEdit* editorBox_ = nullptr;
    TEditMode mode_ = TEditMode::None;
    std::string editOriginal_;
    TCellPos editCell_;

    std::optional<THeaderDrag> drag_;
    bool selecting_ = false;
    std::optional<TCellPos> pressCell_;
    std::optional<TCellPos> hoverCell_;
};

} // namespace vexa::sheet
