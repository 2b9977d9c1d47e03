// The hidden window on which printed lists are laid out: a panel of A4 proportions holding
// heading labels and a table, drawn as a spreadsheet with lines, ready for the printer.
#pragma once

#include "core/windows/formVexaCustom.h"
#include "engine/unitVTType.h"
#include "platform/spreadsheet/Workbook.h"

#include <memory>
#include <string>
#include <vector>

class QFont;
class QLabel;
class QTreeWidget;

namespace vexa {

namespace sheet {
class TSheetPrinter;
class TSheetView;
} // namespace sheet

using TStringGrid = std::vector<std::vector<std::string>>;
using TColumnCaptions = std::vector<std::string>;

enum TVexaPrintAlign { oalRight, oalLeft, oalMid };

class TVexaPrintStyle {
public:
    std::vector<int> ColumnWidths; // pixels
};

// Never shown. One instance, made on first use.
class TPrintContainerForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TPrintContainerForm(QWidget* Owner = nullptr);
    ~TPrintContainerForm() override;

    // Landscape 1023 × 670 or portrait 670 × 1020; only a change resizes the panel.
    void SetIspoLandscape(bool Value);
    void SetStringGridSize(int Rows, int Cols);
    // Frees the heading labels and takes the table off the panel.
    void ClearPnlContainer();
    // A label of Text on the panel at Top, aligned or at Left; it becomes a print object.
    void AddPrintString(const std::string& Text, TVexaPrintAlign Align, int Left, int Top,
                        const QFont& Font);
    int CaclulateLeft(int Width, TVexaPrintAlign Align) const;
    void SetWinControlPos(QWidget* Control, TVexaPrintAlign Align, int Left, int Top);
    void SetGridViewPos(TVexaPrintAlign Align, int Left, int Top);
    void SetSpreadSheetPos(TVexaPrintAlign Align, int Left, int Top);
    int GetPrintAreaW() const;
    // The table into the spreadsheet: captions in row 1, the cells below, lines around.
    void FillSpreadsheet();
    // The table as a grid (not printed by the editor).
    void FillGridView();
    static void ClearGrid(QTreeWidget& View);
    void AddColumn(const std::string& Caption, int Width);
    // The edge lines of a rectangle of the sheet in one of the kinds 0 to 11.
    void SetSpreadsheetPrintGirdLine(const TRect& Rect, int Kind);
    // The panel as it prints: the heading labels as rows above the table (its caption row
    // repeated on every page), on A4 in the panel's orientation, fitted to the paper's width.
    std::unique_ptr<sheet::TSheetPrinter> PreparePrint();
    // The workbook the table is printed from.
    const sheet::TWorkbook& Book() const { return *book_; }

    QWidget* pnlContainer;
    sheet::TSheetView* cxSpreadSheetBook;
    QTreeWidget* gridMain; // with its table view gdDBTable

    TStringGrid Cells;
    TColumnCaptions ColumnCaptions;
    TVexaPrintStyle Style;
    bool IsLandscape = false;
    std::vector<QLabel*> PrintObjects; // the heading labels, owned

private:
    std::unique_ptr<sheet::TWorkbook> book_;
    std::unique_ptr<sheet::TWorkbook> printBook_; // the last page queued for printing
    std::vector<TVexaPrintAlign> aligns_;         // of the heading labels
};

// The shared container, made by the edit window's validation print; null before.
extern TPrintContainerForm* PrintContainerForm;

} // namespace vexa
