// Row insertion and deletion with reference adjustment on every page and in every name, and
// in-process copy and paste with relative references shifted.
#include "platform/spreadsheet/Workbook.h"

#include "ValuePrinter.h"

#include <gtest/gtest.h>

using namespace vexa::sheet;

namespace {

// One table serves both sides of an edit: Fill writes Before at Row, and Check reads After at
// RowAfter. The column is shared, because only rows move.
struct FormulaCase {
    int Sheet;
    int Col, Row;       // where the formula is written
    const char* Before; // its text
    int RowAfter;       // where it is after the edit
    const char* After;  // its text after the edit
};

// Page S (0) holds numbers 1..20 in A1:A20; page T (1) reads it.
void Fill(TWorkbook& book, const std::vector<FormulaCase>& cases) {
    // Both sheets must exist before any formula is written, since an unknown sheet name fails to
    // parse. Names such as Block may be defined afterwards, as an unknown name does parse.
    TSheet& s = book.AddSheet("S");
    book.AddSheet("T");
    for (int r = 0; r < 20; ++r)
        s.SetNumber(0, r, r + 1);
    for (const auto& c : cases)
        book.GetSheet(c.Sheet).SetText(c.Col, c.Row, c.Before);
}

// Compares formula texts and not values, and must run after the edit because it looks at the new
// rows.
void Check(TWorkbook& book, const std::vector<FormulaCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(book.GetSheet(c.Sheet).FormulaText(c.Col, c.RowAfter), c.After) << c.Before;
}

TEST(StructuralEdit, InsertedRowsMoveReferencesOnEveryPage) {
    // Two rows inserted before row 5 of S.
    std::vector<FormulaCase> cases = {
        {0, 2, 0, "=A3", 0, "=A3"},
        {0, 2, 1, "=A5", 1, "=A7"},
        {0, 2, 2, "=SUM(A2:A8)", 2, "=SUM(A2:A10)"},
        {0, 2, 3, "=SUM(A5:A8)", 3, "=SUM(A7:A10)"},
        {0, 2, 4, "=SUM(A1:A4)", 6, "=SUM(A1:A4)"},
        {0, 2, 5, "=$A$6*A$6", 7, "=$A$8*A$8"},
        {0, 2, 10, "=A11+A4", 12, "=A13+A4"},
        {1, 0, 0, "=S!A5+A5", 0, "=S!A7+A5"},
        {1, 0, 1, "=SUM(S!A1:A20)", 1, "=SUM(S!A1:A22)"},
        {1, 0, 2, "=SUM(Block)", 2, "=SUM(Block)"},
        // Whole columns and spans of sheets keep their rows: what they read changed.
        {1, 2, 3, "=INDEX(S!A:A,7)", 3, "=INDEX(S!A:A,7)"},
        {1, 2, 4, "=SUM(S:T!A5)", 4, "=SUM(S:T!A5)"},
        // A range pushed past the last row keeps what stays on the sheet.
        {0, 3, 0, "=SUM(A5:A65536)", 0, "=SUM(A7:A65536)"},
        {1, 2, 5, "=Twice", 5, "=Twice"},
    };
    TWorkbook book;
    Fill(book, cases);
    // The checks below find the names by position, so the order of these four definitions matters.
    book.AddDefinedFormula("Twice", "=S!$A$6*2");
    book.AddDefinedName("Block", 0, {0, 2, 0, 5}); // A3:A6 straddles the insertion
    book.AddDefinedName("Above", 0, {0, 0, 0, 3}); // A1:A4 stays
    book.AddDefinedName("OnT", 1, {0, 4, 0, 9});   // another page: stays
    book.GetSheet(0).SetRowHeight(6, 700);
    // Row indexes start at zero, so 4 is row 5. A range starting there moves whole, A5:A8 to
    // A7:A10; one that begins above it and ends below grows, A2:A8 to A2:A10; one ending at row 4
    // stays.
    book.GetSheet(0).InsertRows(4, 2);
    Check(book, cases);
    EXPECT_EQ(book.DefinedNames()[1].Range, (TRect{0, 2, 0, 7}));
    EXPECT_EQ(book.DefinedNames()[2].Range, (TRect{0, 0, 0, 3}));
    EXPECT_EQ(book.DefinedNames()[3].Range, (TRect{0, 4, 0, 9}));
    EXPECT_EQ(book.PrintFormula(*book.DefinedNames()[0].Expression), "S!$A$8*2");
    // Row height belongs to the row and moves with it, from index 6 to 8.
    EXPECT_EQ(book.GetSheet(0).RowHeight(8), 700);
    EXPECT_EQ(book.GetSheet(1).GetValue(0, 0),
              TCellValue::FromNumber(5)); // S!A7 holds 5, T!A5 empty
    // Block now covers A3:A8. Its old values lie in A3, A4, A7 and A8, and the two new rows
    // between them are empty.
    EXPECT_EQ(book.GetSheet(1).GetValue(0, 2), TCellValue::FromNumber(3 + 4 + 5 + 6));
    // The seventh row of the column held 7 before the edit; it now holds the 5 pushed down from
    // row 5.
    EXPECT_EQ(book.GetSheet(1).GetValue(2, 3), TCellValue::FromNumber(5));
    EXPECT_EQ(book.GetSheet(1).GetValue(2, 4), TCellValue::FromNumber(0)); // S!A5 and T!A5 empty
    EXPECT_EQ(book.GetSheet(1).GetValue(2, 5), TCellValue::FromNumber(12));
}

TEST(StructuralEdit, DeletedRowsBecomeRefErrorsAndRangesShrink) {
    // Rows 4 and 5 of S deleted.
    std::vector<FormulaCase> cases = {
        {0, 2, 0, "=A4", 0, "=#REF!"},
        {0, 2, 1, "=SUM(A2:A8)", 1, "=SUM(A2:A6)"},
        {0, 2, 2, "=SUM(A4:A5)", 2, "=SUM(#REF!)"},
        {0, 2, 7, "=A8+$A$3", 5, "=A6+$A$3"},
        {0, 2, 8, "=SUM(A5:A9)", 6, "=SUM(A4:A7)"},
        {1, 0, 0, "=S!A5+A5", 0, "=S!#REF!+A5"},
        {1, 0, 1, "=IFERROR(S!A4,-1)", 1, "=IFERROR(S!#REF!,-1)"},
    };
    TWorkbook book;
    Fill(book, cases);
    book.AddDefinedName("Gone", 0, {0, 3, 1, 4}); // A4:B5: deleted whole
    book.AddDefinedName("Span", 0, {0, 1, 0, 7}); // A2:A8 shrinks
    book.GetSheet(1).SetText(0, 2, "=SUM(Gone)");
    // Deletes from index 3, which is row 4. A range that loses its first row starts at the first
    // row left: A5:A9 becomes A4:A7, its end moving up by two.
    book.GetSheet(0).DeleteRows(3, 2);
    Check(book, cases);
    // A name whose whole range is gone stays in the list, marked as deleted, so Span keeps its
    // position.
    EXPECT_TRUE(book.DefinedNames()[0].Deleted);
    EXPECT_EQ(book.DefinedNames()[1].Range, (TRect{0, 1, 0, 5}));
    EXPECT_EQ(book.GetSheet(0).GetValue(2, 0), TCellValue::FromError(TErrorCode::Ref));
    // The broken reference is an ordinary error value that IFERROR can catch.
    EXPECT_EQ(book.GetSheet(1).GetValue(0, 1), TCellValue::FromNumber(-1));
    EXPECT_EQ(book.GetSheet(1).GetValue(0, 2), TCellValue::FromError(TErrorCode::Ref));
    EXPECT_EQ(book.GetSheet(0).GetValue(0, 3), TCellValue::FromNumber(6));
}

TEST(StructuralEdit, InsertingRowsThatPushCellsOffTheSheetIsRefused) {
    TWorkbook book;
    TSheet& s = book.AddSheet("S");
    s.SetNumber(0, MaxRows - 1, 1);
    // The last row is in use, so even one inserted row would push it off. The call must throw
    // before changing anything, which the next check confirms for that cell.
    EXPECT_THROW(s.InsertRows(0, 1), std::out_of_range);
    EXPECT_EQ(s.GetValue(0, MaxRows - 1), TCellValue::FromNumber(1));
}

TEST(StructuralEdit, PastedFormulasShiftRelativeReferences) {
    TWorkbook book;
    TSheet& s = book.AddSheet("S");
    TSheet& t = book.AddSheet("T");
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 5; ++c) {
            // The value encodes its own position, column 2 of row index 3 being 302, and the other
            // page holds the negatives. A wrong result therefore tells which cell or page was
            // read.
            s.SetNumber(c, r, 100 * r + c);
            t.SetNumber(c, r, -(100 * r + c));
        }
    s.SetText(1, 1, "=A1+$A$1+A$1+$A1");
    s.SetText(2, 1, "=T!A1*2");
    s.SetLocked(1, 1, false);
    s.SetRowHeight(1, 640);
    // The clip holds B2:C2, taken after the lock and row height were set so that both travel with
    // it.
    TRangeClip clip = book.CopyRange(0, {1, 1, 2, 1});
    const struct {
        int Sheet, Col, Row;
        const char* First;
        const char* Second;
    } cases[] = {
        {0, 3, 4, "=C4+$A$1+C$1+$A4", "=T!C4*2"},
        {0, 1, 6, "=A6+$A$1+A$1+$A6", "=T!A6*2"},
        {1, 1, 1, "=A1+$A$1+A$1+$A1", "=T!A1*2"},
        {0, 0, 0, "=#REF!+$A$1+#REF!+#REF!", "=T!#REF!*2"},
    };
    // The shift is the distance from B2 to the target. For D5 that is two columns and three rows,
    // so A1 becomes C4, A$1 becomes C$1, $A1 becomes $A4 and $A$1 stays. Pasting at A1 shifts by
    // minus one each way, which takes the relative parts off the sheet and leaves #REF!.
    for (const auto& c : cases) {
        book.Paste(clip, c.Sheet, c.Col, c.Row);
        TSheet& to = book.GetSheet(c.Sheet);
        EXPECT_EQ(to.FormulaText(c.Col, c.Row), c.First);
        EXPECT_EQ(to.FormulaText(c.Col + 1, c.Row), c.Second);
        EXPECT_FALSE(to.Locked(c.Col, c.Row));
        EXPECT_EQ(to.RowHeight(c.Row), 640);
        // Checked at once because the last paste overwrites A1, and this formula reads it through
        // $A$1.
        if (&c == &cases[0]) {
            EXPECT_EQ(s.GetValue(3, 4), TCellValue::FromNumber(302 + 0 + 2 + 300));
        }
    }
    // The paste onto T reads T's own cells.
    EXPECT_EQ(t.GetValue(1, 1), TCellValue::FromNumber(-(0 + 0 + 0 + 0)));
    EXPECT_EQ(t.GetValue(2, 1), TCellValue::FromNumber(0));
    EXPECT_TRUE(s.GetValue(0, 0).IsError()); // now reads itself through $A$1
}

TEST(StructuralEdit, PasteCarriesValuesTextsAndMerges) {
    TWorkbook book;
    TSheet& s = book.AddSheet("S");
    s.SetText(0, 0, "1,234");
    s.SetString(1, 0, "标题");
    s.Merge({0, 1, 1, 1});
    TRangeClip clip = book.CopyRange(0, {0, 0, 1, 1});
    // The formula is entered while A11 is still empty, so its later 1235 proves that the paste
    // recalculates dependents.
    s.SetText(5, 5, "=A11+1");
    book.Paste(clip, 0, 0, 10);
    EXPECT_EQ(s.RawText(0, 10), "1,234");
    EXPECT_EQ(s.GetValue(1, 10), TCellValue::FromString("标题"));
    // The merge A2:B2 lies one row below the top of the clip and lands on A12:B12.
    EXPECT_TRUE(s.IsMerged(1, 11));
    EXPECT_EQ(s.GetValue(5, 5), TCellValue::FromNumber(1235));
    // The clip is two columns wide, so from the last column it would run off the sheet.
    EXPECT_THROW(book.Paste(clip, 0, MaxColumns - 1, 0), std::out_of_range);
}

} // namespace

namespace {

// The formula text never changes; only the range behind the name does. The sum goes from 1 + 2 = 3
// to 15 over five rows, and then to 115 once the row inserted inside the range receives 100.
TEST(StructuralEdit, FormulasFollowRewrittenNames) {
    TWorkbook book;
    TSheet& s = book.AddSheet("S");
    for (int r = 0; r < 5; ++r)
        s.SetNumber(0, r, r + 1);
    int index = book.AddDefinedName("Block", 0, {0, 0, 0, 1});
    s.SetText(1, 0, "=SUM(Block)");
    EXPECT_EQ(s.GetValue(1, 0), TCellValue::FromNumber(3));
    book.SetDefinedNameRange(index, {0, 0, 0, 4});
    EXPECT_EQ(s.GetValue(1, 0), TCellValue::FromNumber(15));
    s.InsertRows(2, 1); // the name straddles the insertion and grows
    s.SetNumber(0, 2, 100);
    EXPECT_EQ(s.GetValue(1, 0), TCellValue::FromNumber(115));
}

} // namespace
