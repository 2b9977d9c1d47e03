// A small workbook that uses every feature the file format carries, and a comparison of two
// workbooks, for the round-trip and peer tests.
#pragma once

#include "platform/spreadsheet/Workbook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vexa::xls::sample {

// Cells the peer tests check: (sheet, col, row) of the formulas and of the values.
inline std::unique_ptr<sheet::TWorkbook> SampleWorkbook() {
    using namespace vexa::sheet;
    auto book = std::make_unique<TWorkbook>();
    // data and sums stay in use after later AddSheet calls, so AddSheet must not move the sheets
    // it has already returned.
    TSheet& data = book->AddSheet("Data");
    TSheet& sums = book->AddSheet("汇总表");
    TSheet& hidden = book->AddSheet("Hidden");
    hidden.SetVisibility(TSheetVisibility::Hidden);
    hidden.SetNumber(0, 0, 5);

    // Cell arguments go column first, then row, both from zero: (0, 3) is A4.
    data.SetNumber(0, 0, 1);
    data.SetNumber(0, 1, 2.5);
    data.SetNumber(0, 2, -3.25);
    data.SetNumber(0, 3, 1234567.891);
    data.SetNumber(0, 4, 0.1);
    data.SetString(1, 0, "plain");
    data.SetString(1, 1, "税务申报 中文");
    data.SetString(1, 2, std::string(300, 'x'));
    data.SetValue(1, 3, TCellValue::FromBool(true));
    data.SetValue(1, 4, TCellValue::FromError(TErrorCode::NA));
    // A TRect runs left, top, right, bottom, so total is A1:A3 and sums to 1 + 2.5 - 3.25 = 0.25.
    book->AddDefinedName("total", 0, TRect{0, 0, 0, 2});
    book->AddDefinedName("first_cell", 0, TRect{0, 0, 0, 0});

    // Worked by Excel's rules: C1 = 1 + 2.5 * 2 = 6; C3 = "small", since 1 is not above 1; C6 =
    // 0.25 * 2 = 0.5; C7 = -(3.5)% = -0.035; C8 = "plain-7", since LEN counts characters and not
    // UTF-8 bytes; C10 = 5 + 1 = 6, across sheets and through a name.
    data.SetFormula(2, 0, "=A1+A2*2");
    data.SetFormula(2, 1, "=SUM(A1:A4)");
    data.SetFormula(2, 2, "=IF(A1>1,\"big\",\"small\")");
    data.SetFormula(2, 3, "=ROUND(A2/3,2)");
    data.SetFormula(2, 4, "=IFERROR(1/0,7)");
    data.SetFormula(2, 5, "=SUM(total)*2");
    data.SetFormula(2, 6, "=-(A1+A2)%");
    data.SetFormula(2, 7, "=B1&\"-\"&LEN(B2)");
    data.SetFormula(2, 8, "=A1=1");
    data.SetFormula(2, 9, "=Hidden!A1+first_cell");
    data.SetFormula(2, 10, "=MAX(A1:A5)-MIN(A1:A5)+COUNT(A1:A5)");
    // Text results longer than one record: narrow, and wide from the first character.
    data.SetFormula(3, 5, "=REPT(\"a\",8300)");
    // 4200 pairs and "plain" make 8405 characters, 16810 bytes at two bytes each: more than two
    // BIFF8 records of 8224 bytes hold. The 8300 narrow characters above just pass one.
    data.SetFormula(3, 6, "=REPT(\"税务\",4200)&B1");
    sums.SetFormula(0, 0, "=SUM(Data!A1:A3)");
    sums.SetFormula(0, 1, "=Data!C2*10");
    // FALSE asks for an exact match, needed because column A is not sorted; 2.5 stands in A2, so
    // the result is the text in B2.
    sums.SetFormula(0, 2, "=VLOOKUP(2.5,Data!A1:B5,2,FALSE)");
    sums.SetFormula(0, 3, "=AVERAGE(Data!A1:A3)");
    sums.SetString(1, 0, "合计");

    data.ChangeStyle(TRect{1, 0, 1, 0}, [](TStyle& s) {
        s.Bold = true;
        s.FontColor = 2;       // red
        s.BackgroundColor = 5; // yellow
        s.HAlign = THorzAlign::Center;
    });
    data.ChangeStyle(TRect{0, 1, 0, 1}, [](TStyle& s) {
        s.Locked = false;
        s.FormatIndex = 2;
        s.Italic = true;
        s.FontName = "Arial";
        s.FontHeight = 240;
    });
    data.ChangeStyle(TRect{0, 3, 0, 3}, [](TStyle& s) {
        // Built-in number formats lie below 164, so index 200 means nothing without the format
        // text set beside it; index 2 on A2 needs none.
        s.FormatIndex = 200;
        s.FormatString = "#,##0.000";
        s.WrapText = true;
        s.VAlign = TVertAlign::Top;
        s.Bottom = {TBorderStyle::Double, 10};
        s.Left = {TBorderStyle::Thin, AutomaticColor};
    });
    data.ChangeStyle(TRect{2, 1, 2, 1}, [](TStyle& s) {
        s.HideFormula = true;
        s.Underline = true;
        s.StrikeOut = true;
        s.Indent = 2;
        s.HAlign = THorzAlign::Left;
    });
    // Must follow the first ChangeStyle, as it takes over the style B1 has by now.
    data.SetStyleIndex(5, 7, data.StyleIndex(1, 0)); // a formatted empty cell
    data.Merge(TRect{3, 0, 4, 1});
    data.Merge(TRect{0, 12, 2, 12});
    data.SetRowHeight(1, 600);
    // Row 5 holds values that C11 counts, and hidden column E cuts through the merge D1:E2, so
    // hiding must disturb neither.
    data.SetRowHidden(4, true);
    data.SetColumnWidth(1, 5000);
    data.SetColumnHidden(4, true);
    // The unlocked A2 and the hidden formula of C2 only have an effect in Excel on a protected
    // sheet.
    data.SetProtected(true);
    book->SetActiveSheet(1);
    // Comes last, so that results are computed from the final values, names and formulas.
    book->Recalculate();
    return book;
}

// Expects two workbooks to hold the same sheets, cells, formulas, styles, names and layout.
inline void ExpectSameWorkbook(const sheet::TWorkbook& a, const sheet::TWorkbook& b) {
    // The loop below indexes b by a's sheet count, so a mismatch must end the comparison here.
    // ASSERT leaves only this function; the calling test runs on.
    ASSERT_EQ(a.SheetCount(), b.SheetCount());
    EXPECT_EQ(a.ActiveSheet(), b.ActiveSheet());
    EXPECT_EQ(a.Protected(), b.Protected());
    EXPECT_EQ(a.DefaultFontName(), b.DefaultFontName());
    EXPECT_EQ(a.DefaultFontHeight(), b.DefaultFontHeight());
    EXPECT_EQ(a.DefinedNames(), b.DefinedNames());
    for (int s = 0; s < a.SheetCount(); ++s) {
        const sheet::TSheet& x = a.GetSheet(s);
        const sheet::TSheet& y = b.GetSheet(s);
        SCOPED_TRACE(x.Caption());
        EXPECT_EQ(x.Caption(), y.Caption());
        EXPECT_EQ(x.Visibility(), y.Visibility());
        EXPECT_EQ(x.Protected(), y.Protected());
        EXPECT_EQ(x.Merges(), y.Merges());
        EXPECT_EQ(x.DefaultRowHeight(), y.DefaultRowHeight());
        EXPECT_EQ(x.DefaultColumnWidth(), y.DefaultColumnWidth());
        // The larger extent of the two makes a cell that only one workbook has show up as a
        // difference, whichever side it is on.
        int rows = std::max(x.RowCount(), y.RowCount());
        int cols = std::max(x.ColumnCount(), y.ColumnCount());
        for (int r = 0; r < rows; ++r) {
            EXPECT_EQ(x.RowHeight(r), y.RowHeight(r)) << "row " << r;
            EXPECT_EQ(x.RowHidden(r), y.RowHidden(r)) << "row " << r;
            for (int c = 0; c < cols; ++c) {
                SCOPED_TRACE("cell " + sheet::CellName(c, r));
                EXPECT_EQ(x.GetValue(c, r), y.GetValue(c, r));
                EXPECT_EQ(x.FormulaText(c, r), y.FormulaText(c, r));
                // Compares the styles themselves and not their indexes, so the two workbooks may
                // number equal styles differently.
                EXPECT_EQ(x.CellStyle(c, r), y.CellStyle(c, r));
            }
        }
        // Widths and hiding can be set on columns without cells, so this does not stop at cols.
        for (int c = 0; c < sheet::MaxColumns; ++c) {
            EXPECT_EQ(x.ColumnWidth(c), y.ColumnWidth(c)) << "column " << c;
            EXPECT_EQ(x.ColumnHidden(c), y.ColumnHidden(c)) << "column " << c;
        }
    }
}

} // namespace vexa::xls::sample
