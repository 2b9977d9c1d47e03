// The editor frame's export of sheets into an Excel file. Only the listed sheets go into the
// file, with their values, formats, merges and sizes: the engine's control and XML sheets and
// the formulas that read them stay in the form.
#include "workspace/frameEdit.h"

#include "platform/xls/Xls.h"

namespace vexa {

namespace {

// Copies what a reader of the exported sheet sees: values (formula results as values),
// styles, merges, row heights and column widths, hidden rows and columns.
void CopyShownSheet(const sheet::TSheet& from, sheet::TSheet& to) {
    for (int row = 0; row < from.RowCount(); ++row) {
        if (from.RowHasCustomHeight(row))
            to.SetRowHeight(row, from.RowHeight(row));
        to.SetRowHidden(row, from.RowHidden(row));
        for (int col = 0; col < from.ColumnCount(); ++col) {
            if (!from.FindCell(col, row))
                continue;
            to.SetCellStyle(col, row, from.CellStyle(col, row));
            const sheet::TCellValue value = from.GetValue(col, row);
            if (!value.IsEmpty())
                to.SetValue(col, row, value);
        }
    }
    for (int col = 0; col < from.ColumnInfoCount(); ++col) {
        to.SetColumnWidth(col, from.ColumnWidth(col));
        to.SetColumnHidden(col, from.ColumnHidden(col));
    }
    for (const TRect& merge : from.Merges())
        to.Merge(merge);
    to.SetDefaultRowHeight(from.DefaultRowHeight());
    to.SetDefaultColumnWidth(from.DefaultColumnWidth());
}

} // namespace

bool TVexaEditFrame::SaveToExcel(const std::string& FileName, const TStringList& Sheets) {
    try {
        const sheet::TWorkbook& book = ssMainBook.Book();
        sheet::TWorkbook out;
        out.SetPalette(book.Palette());
        out.SetDefaultFont(book.DefaultFontName(), book.DefaultFontHeight());
        for (int page = 0; page < book.SheetCount(); ++page) {
            const sheet::TSheet& from = book.GetSheet(page);
            if (Sheets.IndexOf(from.Caption()) >= 0)
                CopyShownSheet(from, out.AddSheet(from.Caption()));
        }
        if (out.SheetCount() == 0)
            return false;
        xls::SaveXlsFile(out, FileName);
        return true;
    } catch (const std::exception&) {
        return false; // the window reports the failed export
    }
}

} // namespace vexa
