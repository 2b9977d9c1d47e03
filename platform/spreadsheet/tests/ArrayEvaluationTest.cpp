// Arrays as Excel evaluates them: implicit intersection where a value is wanted, array mode
// inside array arguments and array formulas, array formulas over ranges of cells, and
// references that formulas compute.
#include "platform/spreadsheet/Workbook.h"

#include "ValuePrinter.h"

#include <gtest/gtest.h>

using namespace vexa::sheet;

namespace {

// A1:A4 1, 2, 3, 4; B1:B4 "x", "y", "x", "y".
struct ArrayBook {
    TWorkbook book;
    TSheet& s = book.AddSheet("S");
    ArrayBook() {
        for (int r = 0; r < 4; ++r) {
            s.SetNumber(0, r, r + 1);
            s.SetString(1, r, r % 2 ? "y" : "x");
        }
    }
};

TEST(ArrayEvaluation, TheCellAFormulaStandsInDecidesWhatARangeGivesWhereAValueIsWanted) {
    ArrayBook b;
    struct Case {
        int row, col;
        const char* formula;
        TCellValue expected;
    } cases[] = {
        // A range under an operator meets the formula's row or column...
        {1, 5, "=SUM(A1:A4*2)", TCellValue::FromNumber(4)},
        {6, 5, "=SUM(A1:A4*2)", TCellValue::FromError(TErrorCode::Value)},
        {0, 0, "=A1:D1*2", TCellValue::FromNumber(2)},
        // ...but inside an array argument it is an array, through functions of values too.
        {6, 5, "=SUMPRODUCT((B1:B4=\"x\")*A1:A4)", TCellValue::FromNumber(4)},
        {6, 5, "=SUMPRODUCT(MAX((B1:B4=\"y\")*A1:A4))", TCellValue::FromNumber(4)},
        {6, 5, "=SUMPRODUCT(LEN(B1:B4)*A1:A4)", TCellValue::FromNumber(10)},
        // IF may give a reference: inside SUMPRODUCT it is evaluated as in a cell.
        {6, 5, "=SUMPRODUCT(IF(A1:A4>2,1,0))", TCellValue::FromError(TErrorCode::Value)},
        {2, 5, "=SUMPRODUCT(IF(A1:A4>2,1,0))", TCellValue::FromNumber(1)},
        // Constant arrays are arrays everywhere; a cell shows their first element.
        {6, 5, "=SUM({1,2;3,4}*{10;100})", TCellValue::FromNumber(730)},
        {6, 5, "={5,6}+1", TCellValue::FromNumber(6)},
        {6, 5, "=SUMPRODUCT({1,2}*{1;2})", TCellValue::FromNumber(9)},
        // Arrays of different shapes: #N/A where one of them has no element.
        {6, 5, "=SUMPRODUCT({1,2,3}*{1,2})", TCellValue::FromError(TErrorCode::NA)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.book.EvaluateFormula(0, c.row, c.col, c.formula), c.expected)
            << c.formula << " in row " << c.row + 1;
}

TEST(ArrayEvaluation, LookupTakesItsVectorsAsArraysAndPassesOverErrors) {
    // A1:A6 "x", "q", "x", #DIV/0!, "q", "x"; B1:B7 10 to 70; C1:C7 1, #N/A, 3, #N/A, 5,
    // #DIV/0!, 7.
    TWorkbook book;
    TSheet& s = book.AddSheet("S");
    const char* keys[] = {"x", "q", "x", "=1/0", "q", "x"};
    const char* sorted[] = {"1", "=NA()", "3", "=NA()", "5", "=1/0", "7"};
    for (int r = 0; r < 7; ++r) {
        if (r < 6)
            s.SetText(0, r, keys[r]);
        s.SetNumber(1, r, (r + 1) * 10);
        s.SetText(2, r, sorted[r]);
    }
    struct Case {
        int row;
        const char* formula;
        TCellValue expected;
    } cases[] = {
        // The last match, from a row inside the ranges and from one outside them.
        {2, "=LOOKUP(2,1/(A1:A6=\"x\"),B1:B6)", TCellValue::FromNumber(60)},
        {9, "=LOOKUP(2,1/(A1:A6=\"x\"),B1:B6)", TCellValue::FromNumber(60)},
        {2, "=LOOKUP(2,1/(A1:A6=\"q\"),B1:B6)", TCellValue::FromNumber(50)},
        {2, "=LOOKUP(2,1/(A1:A6=\"y\"),B1:B6)", TCellValue::FromError(TErrorCode::NA)},
        // Errors in a sorted range are passed over by every approximate search.
        {9, "=LOOKUP(4,C1:C7,B1:B7)", TCellValue::FromNumber(30)},
        {9, "=LOOKUP(6,C1:C7,B1:B7)", TCellValue::FromNumber(50)},
        {9, "=LOOKUP(99,C1:C7,B1:B7)", TCellValue::FromNumber(70)},
        {9, "=LOOKUP(0,C1:C7,B1:B7)", TCellValue::FromError(TErrorCode::NA)},
        {9, "=MATCH(6,C1:C7)", TCellValue::FromNumber(5)},
        {9, "=VLOOKUP(4,C1:D7,1)", TCellValue::FromNumber(3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(book.EvaluateFormula(0, c.row, 4, c.formula), c.expected)
            << c.formula << " in row " << c.row + 1;
}

TEST(ArrayEvaluation, ArrayFormulasSpreadTheirResultOverTheirCells) {
    ArrayBook b;
    b.s.SetArrayFormula({2, 0, 2, 3}, "=A1:A4*10");
    b.s.SetArrayFormula({3, 0, 3, 0}, "=SUM(IF(B1:B4=\"x\",A1:A4))");
    b.s.SetArrayFormula({4, 0, 5, 1}, "=A1:A2");   // one column repeats across
    b.s.SetArrayFormula({6, 0, 6, 4}, "=A1:A3+0"); // a row beyond the result
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(b.s.GetValue(2, r), TCellValue::FromNumber((r + 1) * 10)) << r;
    EXPECT_EQ(b.s.GetValue(3, 0), TCellValue::FromNumber(4));
    EXPECT_EQ(b.s.GetValue(5, 1), TCellValue::FromNumber(2));
    EXPECT_EQ(b.s.GetValue(6, 2), TCellValue::FromNumber(3));
    EXPECT_EQ(b.s.GetValue(6, 3), TCellValue::FromError(TErrorCode::NA));
    EXPECT_EQ(b.s.ArrayFormulaAt(2, 3), (TRect{2, 0, 2, 3}));
    EXPECT_FALSE(b.s.ArrayFormulaAt(7, 0));
    EXPECT_EQ(b.s.FormulaText(2, 2), "=A1:A4*10");
    // An edit of what they read recalculates every cell of them.
    b.s.SetNumber(0, 2, 30);
    EXPECT_EQ(b.s.GetValue(2, 2), TCellValue::FromNumber(300));
    EXPECT_EQ(b.s.GetValue(3, 0), TCellValue::FromNumber(31));
}

TEST(ArrayEvaluation, PartOfAnArrayFormulaCannotBeChanged) {
    ArrayBook b;
    TRect array{2, 1, 3, 2};
    b.s.SetArrayFormula(array, "=A2:A3*2");
    EXPECT_THROW(b.s.SetText(2, 1, "5"), std::invalid_argument);
    EXPECT_THROW(b.s.SetFormula(3, 2, "=1"), std::invalid_argument);
    EXPECT_THROW(b.s.SetArrayFormula({2, 2, 2, 3}, "=1"), std::invalid_argument);
    EXPECT_THROW(b.s.InsertRows(2, 1), std::invalid_argument);
    EXPECT_THROW(b.s.DeleteRows(2, 5), std::invalid_argument);
    EXPECT_THROW(b.book.Paste(b.book.CopyRange(0, {0, 0, 0, 1}), 0, 2, 2), std::invalid_argument);
    EXPECT_EQ(b.s.GetValue(2, 1), TCellValue::FromNumber(4));
    // Rows above move it; copying it whole pastes it whole, its references moved along.
    b.s.InsertRows(0, 1);
    EXPECT_EQ(b.s.ArrayFormulas(), (std::vector<TRect>{{2, 2, 3, 3}}));
    EXPECT_EQ(b.s.FormulaText(3, 3), "=A3:A4*2");
    b.book.Paste(b.book.CopyRange(0, {2, 2, 3, 3}), 0, 6, 2);
    EXPECT_EQ(b.s.ArrayFormulaAt(7, 3), (TRect{6, 2, 7, 3}));
    EXPECT_EQ(b.s.FormulaText(6, 2), "=E3:E4*2");
    // A copied part travels as values; a copied page keeps its array formulas.
    b.book.Paste(b.book.CopyRange(0, {2, 2, 2, 2}), 0, 9, 0);
    EXPECT_FALSE(b.s.HasFormula(9, 0));
    EXPECT_EQ(b.s.GetValue(9, 0), TCellValue::FromNumber(4));
    TSheet& copy = b.book.CopySheet(0, "S2");
    EXPECT_EQ(copy.ArrayFormulas(), b.s.ArrayFormulas());
    // Clearing one cell clears the whole; deleting all its rows removes it.
    b.s.ClearContents(7, 3);
    EXPECT_FALSE(b.s.ArrayFormulaAt(6, 2));
    EXPECT_TRUE(b.s.IsEmpty(6, 2));
    b.s.DeleteRows(2, 2);
    EXPECT_TRUE(b.s.ArrayFormulas().empty());
}

TEST(ArrayEvaluation, ComputedReferencesReadFormulasEvaluatedFirst) {
    TWorkbook book;
    TSheet& s = book.AddSheet("S");
    // A1 reads B1 and B2 only through INDIRECT and OFFSET, which the dependency index does
    // not see; B1 and B2 depend on C1 and must be evaluated before A1 reads them.
    s.SetText(0, 0, "=INDIRECT(\"B1\")+SUM(OFFSET(B1,1,0))");
    s.SetText(1, 0, "=C1*2");
    s.SetText(1, 1, "=B1+1");
    s.SetNumber(2, 0, 5);
    EXPECT_EQ(s.GetValue(0, 0), TCellValue::FromNumber(21));
    s.SetNumber(2, 0, 7);
    EXPECT_EQ(s.GetValue(0, 0), TCellValue::FromNumber(29));
    // A formula that reaches itself that way keeps its previous value instead of looping.
    s.SetText(3, 0, "=INDIRECT(\"D1\")+1");
    book.Recalculate();
    EXPECT_TRUE(s.GetValue(3, 0).IsNumber());
}

} // namespace
