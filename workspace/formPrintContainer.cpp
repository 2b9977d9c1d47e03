/*
 * Lays out a list for printing in two forms: widgets on a panel, whose sizes give the positions,
 * and a workbook, from which the pages are printed. A caller sets the orientation and table size,
 * fills the captions, widths and cells, adds headings, and calls FillSpreadsheet before
 * PreparePrint. PreparePrint works on a copy of the workbook and turns the heading labels into
 * rows above the table. PrintObjects and aligns_ run in parallel, so they must grow and be cleared
 * together.
 */
#include "workspace/formPrintContainer.h"

#include "platform/qtui/QtText.h"
#include "platform/sheetview/SheetGeometry.h"
#include "platform/sheetview/SheetPrinter.h"
#include "platform/sheetview/SheetView.h"
#include "platform/xls/Xls.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <algorithm>

namespace vexa {

TPrintContainerForm* PrintContainerForm = nullptr;

namespace {

constexpr int PortraitWidth = 670, PortraitHeight = 1020;
constexpr int LandscapeWidth = 1023, LandscapeHeight = 670;
// An entry in EdgeKinds that leaves a side as it is; it is never passed on as a border style.
constexpr int NoLine = 14;

// The edge styles (left, top, right, bottom) of the kinds of lines around a rectangle.
constexpr int EdgeKinds[12][4] = {{0, 0, 0, 0},    {14, 14, 14, 6}, {14, 1, 14, 5},
                                  {14, 14, 14, 1}, {14, 14, 14, 5}, {1, 1, 1, 1},
                                  {1, 14, 14, 14}, {14, 1, 14, 1},  {1, 1, 1, 1},
                                  {14, 14, 1, 14}, {14, 1, 14, 6},  {5, 5, 5, 5}};

// Sheet column widths count 1/256 of a character. If a character took 8 pixels, 80 pixels would
// give 2560, or ten characters. The fraction is cut off.
int PixelsToWidth(int pixels) {
    return static_cast<int>(pixels * 256 / sheet::TSheetGeometry::PixelsPerCharacter);
}

} // namespace

TPrintContainerForm::TPrintContainerForm(QWidget* Owner)
    : TVexaCustomForm(Owner), book_(std::make_unique<sheet::TWorkbook>()) {
    setObjectName(QStringLiteral("PrintContainerForm"));
    pnlContainer = new QWidget(this);
    pnlContainer->setObjectName(QStringLiteral("pnlContainer"));
    pnlContainer->setAutoFillBackground(true);
    pnlContainer->setPalette(QPalette(Qt::white));
    pnlContainer->resize(PortraitWidth, PortraitHeight);
    book_->AddSheet("Sheet1");
    cxSpreadSheetBook = new sheet::TSheetView(this);
    cxSpreadSheetBook->setObjectName(QStringLiteral("cxSpreadSheetBook"));
    cxSpreadSheetBook->SetWorkbook(book_.get());
    cxSpreadSheetBook->SetColumnHeadersVisible(false);
    cxSpreadSheetBook->SetRowHeadersVisible(false);
    cxSpreadSheetBook->SetGridlinesVisible(false);
    cxSpreadSheetBook->SetTabsVisible(false);
    cxSpreadSheetBook->SetScrollBarsVisible(false, false);
    gridMain = new QTreeWidget(this);
    gridMain->setObjectName(QStringLiteral("gridMain"));
    gridMain->setRootIsDecorated(false);
    gridMain->setSortingEnabled(false);
    resize(LandscapeWidth + 20, PortraitHeight + 20);
}

// book_ is freed before the base class deletes the child widgets, so the view must let go of the
// workbook here or it would hold a dangling pointer for a while. The global is cleared only if it
// points to this very window.
TPrintContainerForm::~TPrintContainerForm() {
    if (PrintContainerForm == this)
        PrintContainerForm = nullptr;
    cxSpreadSheetBook->SetWorkbook(nullptr);
}

// Labels already on the panel are not moved. Set the orientation before adding centred or
// right-aligned headings, as their position comes from the panel's width.
void TPrintContainerForm::SetIspoLandscape(bool Value) {
    if (Value == IsLandscape)
        return;
    IsLandscape = Value;
    pnlContainer->resize(Value ? LandscapeWidth : PortraitWidth,
                         Value ? LandscapeHeight : PortraitHeight);
}

// Wipes all earlier cells, captions and widths, and treats negative sizes as zero. Captions and
// widths get the same length, which the fill methods need because they index the widths by
// caption.
void TPrintContainerForm::SetStringGridSize(int Rows, int Cols) {
    Cells.assign(static_cast<std::size_t>(std::max(0, Rows)),
                 std::vector<std::string>(static_cast<std::size_t>(std::max(0, Cols))));
    ColumnCaptions.assign(static_cast<std::size_t>(std::max(0, Cols)), {});
    Style.ColumnWidths.assign(static_cast<std::size_t>(std::max(0, Cols)), 0);
}

// The labels are deleted, but the grid and the spreadsheet view are only moved back to this window
// for reuse. Qt hides a widget when its parent changes, so the fill methods show them again.
void TPrintContainerForm::ClearPnlContainer() {
    for (QLabel* label : PrintObjects)
        delete label;
    PrintObjects.clear();
    aligns_.clear();
    gridMain->setParent(this);
    cxSpreadSheetBook->setParent(this);
}

int TPrintContainerForm::GetPrintAreaW() const {
    return pnlContainer->width();
}

// On the portrait panel of 670, a width of 200 gives 235 when centred and 460 when right-aligned,
// which leaves a margin of 10. Anything as wide as the panel or wider starts at 1.
int TPrintContainerForm::CaclulateLeft(int Width, TVexaPrintAlign Align) const {
    const int panel = GetPrintAreaW();
    switch (Align) {
    case oalMid:
        return Width < panel ? (panel - Width) / 2 : 1;
    case oalRight:
        return Width < panel ? panel - Width - 10 : 1;
    case oalLeft:
    default:
        return 1;
    }
}

void TPrintContainerForm::AddPrintString(const std::string& Text, TVexaPrintAlign Align, int Left,
                                         int Top, const QFont& Font) {
    auto* label = new QLabel(qtui::QText(Text), pnlContainer);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setFont(Font);
    // The label must take its text's size in the chosen font before its width is used for the
    // alignment. Left counts only for oalLeft.
    label->adjustSize();
    label->move(Align == oalLeft ? Left : CaclulateLeft(label->width(), Align), Top);
    label->show();
    PrintObjects.push_back(label);
    aligns_.push_back(Align);
}

void TPrintContainerForm::SetWinControlPos(QWidget* Control, TVexaPrintAlign Align, int Left,
                                           int Top) {
    Control->move(Align == oalLeft ? Left : CaclulateLeft(Control->width(), Align), Top);
}

void TPrintContainerForm::SetGridViewPos(TVexaPrintAlign Align, int Left, int Top) {
    SetWinControlPos(gridMain, Align, Left, Top);
}

// Call this after FillSpreadsheet, which changes the view's width and, by giving it a new parent,
// its position.
void TPrintContainerForm::SetSpreadSheetPos(TVexaPrintAlign Align, int Left, int Top) {
    SetWinControlPos(cxSpreadSheetBook, Align, Left, Top);
}

void TPrintContainerForm::FillSpreadsheet() {
    // The view must drop the old workbook before the next line destroys it; it gets the new one
    // only once that is filled.
    cxSpreadSheetBook->SetWorkbook(nullptr);
    book_ = std::make_unique<sheet::TWorkbook>(); // nothing of an earlier print remains
    sheet::TSheet& page = book_->AddSheet("Sheet1");
    const int cols = static_cast<int>(ColumnCaptions.size());
    const int rows = static_cast<int>(Cells.size());
    int width = 0;
    // Column and row 0 are kept as a collapsed margin, so table indexes shift: caption c goes to
    // column c + 1 of row 1, and Cells[r][c] to column c + 1 of row r + 2.
    for (int c = 0; c < cols; ++c) {
        page.SetString(c + 1, 1, ColumnCaptions[c]);
        page.SetColumnWidth(c + 1, PixelsToWidth(Style.ColumnWidths[c]));
        width += Style.ColumnWidths[c];
    }
    page.ChangeStyle({1, 1, cols, 1}, [](sheet::TStyle& s) {
        s.Bold = true;
        s.HAlign = sheet::THorzAlign::Center;
    });
    // A row shorter than the captions leaves blank cells, and cells beyond the last caption are
    // dropped.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols && c < static_cast<int>(Cells[r].size()); ++c)
            page.SetString(c + 1, r + 2, Cells[r][c]);
    if (rows > 0 && cols > 0)
        page.ChangeStyle({1, 2, cols, rows + 1}, [](sheet::TStyle& s) {
            s.WrapText = true;
            s.VAlign = sheet::TVertAlign::Top;
        });
    page.SetColumnWidth(0, 0);
    page.SetRowHeight(0, 0);
    // Kind 5 also draws inner lines. Since the rectangle starts in the collapsed margin, the
    // table's visible left and top lines are the inner ones at column 1 and row 1.
    SetSpreadsheetPrintGirdLine({0, 0, cols, rows + 1}, 5);
    cxSpreadSheetBook->SetWorkbook(book_.get());
    // Allows 20 pixels a row: 10 rows give 20 * 12 = 240, while 100 rows would give 2040 and are
    // cut to the panel's height. This limits only the view, as printing reads the workbook.
    cxSpreadSheetBook->resize(width + 3, std::min(pnlContainer->height(), 20 * (rows + 2)));
    cxSpreadSheetBook->setParent(pnlContainer);
    cxSpreadSheetBook->SetGridlinesVisible(true);
    cxSpreadSheetBook->SetColumnHeadersVisible(false);
    cxSpreadSheetBook->SetRowHeadersVisible(false);
    cxSpreadSheetBook->show();
}

// Works on the first sheet of book_ and ignores kinds outside 0 to 11. Kind 1, for example, has 14
// on three sides and so changes only the bottom line, to style 6.
void TPrintContainerForm::SetSpreadsheetPrintGirdLine(const TRect& Rect, int Kind) {
    if (Kind < 0 || Kind > 11)
        return;
    sheet::TSheet& page = book_->GetSheet(0);
    auto edge = [&](const TRect& cells, int style, sheet::TBorder sheet::TStyle::*side) {
        // Style 0 means no border. Only kind 0 applies it, which erases the lines; for the other
        // kinds it leaves the cells alone.
        if (style == NoLine || (style == 0 && Kind != 0))
            return;
        page.ChangeStyle(cells, [&](sheet::TStyle& s) {
            (s.*side).Style = static_cast<sheet::TBorderStyle>(style);
        });
    };
    const int* styles = EdgeKinds[Kind];
    edge({Rect.Left, Rect.Top, Rect.Left, Rect.Bottom}, styles[0], &sheet::TStyle::Left);
    edge({Rect.Left, Rect.Top, Rect.Right, Rect.Top}, styles[1], &sheet::TStyle::Top);
    // The right and bottom lines are stored as the left side of the next column and the top side
    // of the next row. For {0, 0, 3, 5} these are column 4 and row 6, outside the rectangle.
    edge({Rect.Right + 1, Rect.Top, Rect.Right + 1, Rect.Bottom}, styles[2], &sheet::TStyle::Left);
    edge({Rect.Left, Rect.Bottom + 1, Rect.Right, Rect.Bottom + 1}, styles[3], &sheet::TStyle::Top);
    // Inner lines are drawn for kind 5 and erased for kind 0. They exist only where the rectangle
    // spans more than one row or column.
    const int inner = Kind == 5 ? 1 : 0;
    if (Rect.Bottom > Rect.Top)
        edge({Rect.Left, Rect.Top + 1, Rect.Right, Rect.Bottom}, inner, &sheet::TStyle::Top);
    if (Rect.Right > Rect.Left)
        edge({Rect.Left + 1, Rect.Top, Rect.Right, Rect.Bottom}, inner, &sheet::TStyle::Left);
}

// QTreeWidget's clear removes the items but keeps the columns, so the column count is reset as
// well.
void TPrintContainerForm::ClearGrid(QTreeWidget& View) {
    View.clear();
    View.setColumnCount(0);
}

// Appends at the current count. A new QTreeWidget already has one column, so without ClearGrid
// first the first caption would land in the second column.
void TPrintContainerForm::AddColumn(const std::string& Caption, int Width) {
    const int column = gridMain->columnCount();
    gridMain->setColumnCount(column + 1);
    gridMain->headerItem()->setText(column, qtui::QText(Caption));
    gridMain->headerItem()->setTextAlignment(column, Qt::AlignCenter);
    gridMain->setColumnWidth(column, Width);
}

void TPrintContainerForm::FillGridView() {
    ClearGrid(*gridMain);
    for (std::size_t c = 0; c < ColumnCaptions.size(); ++c)
        AddColumn(ColumnCaptions[c], Style.ColumnWidths[c]);
    for (const auto& row : Cells) {
        QStringList texts;
        for (const std::string& text : row)
            texts << qtui::QText(text);
        new QTreeWidgetItem(gridMain, texts);
    }
    gridMain->setParent(pnlContainer);
    gridMain->show();
}

std::unique_ptr<sheet::TSheetPrinter> TPrintContainerForm::PreparePrint() {
    // Saving and reloading as XLS makes a separate copy, so the inserted headings never reach
    // book_ and repeated calls do not pile them up. The copy is a member, so it outlives this call
    // for the returned printer, until the next call replaces it.
    printBook_ = xls::LoadXls(xls::SaveXls(*book_));
    sheet::TSheet& page = printBook_->GetSheet(0);
    // Indexes are sorted instead of labels, so that each label still finds its entry in aligns_.
    // Tops of 40, 10 and 40 give the order 1, 0, 2: the stable sort keeps labels of equal height
    // in the order they were added.
    std::vector<std::size_t> order(PrintObjects.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return PrintObjects[a]->y() < PrintObjects[b]->y();
    });
    const int headings = static_cast<int>(order.size());
    const int cols = std::max<int>(1, static_cast<int>(ColumnCaptions.size()));
    // One row more than the headings is inserted, as a blank gap above the table. With two
    // headings these fill rows 1 and 2, row 3 is empty, and the captions move from row 1 to row 4,
    // which is headings + 2 below.
    page.InsertRows(1, headings + 1);
    for (int i = 0; i < headings; ++i) {
        const QLabel& label = *PrintObjects[order[static_cast<std::size_t>(i)]];
        const int row = i + 1;
        page.SetString(1, row, label.text().toStdString());
        // Merging across the table's columns lets the alignment work over its whole width, not
        // just the first column.
        page.Merge({1, row, cols, row});
        const QFont font = label.font();
        const TVexaPrintAlign align = aligns_[order[static_cast<std::size_t>(i)]];
        page.ChangeStyle({1, row, cols, row}, [&](sheet::TStyle& s) {
            s.FontName = font.family().toStdString();
            // Font height is in twentieths of a point, so 12 points give 240. Qt reports -1 point
            // for a font sized in pixels, which the minimum turns into 1.
            s.FontHeight = static_cast<uint16_t>(std::max(1, font.pointSize()) * 20);
            s.HAlign = align == oalMid     ? sheet::THorzAlign::Center
                       : align == oalRight ? sheet::THorzAlign::Right
                                           : sheet::THorzAlign::Left;
            for (sheet::TBorder* side : {&s.Left, &s.Top, &s.Right, &s.Bottom})
                side->Style = sheet::TBorderStyle::None;
        });
    }
    sheet::TPrintSettings settings;
    settings.Orientation = IsLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    settings.FitToWidth = true;
    const int header = headings + 2;
    settings.TitleRows = std::pair{header, header};
    auto printer = std::make_unique<sheet::TSheetPrinter>(*printBook_);
    printer->Add(0, settings);
    return printer;
}

} // namespace vexa
