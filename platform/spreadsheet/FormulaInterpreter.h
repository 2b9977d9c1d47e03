// The interpreter of RPN formulas: evaluates one formula in the context of the cell it lives
// in, with Excel's rules for empty cells, text in arithmetic and comparisons, implicit
// intersection and arrays (FormulaClasses.h says where a formula is evaluated in array mode).
// Also the view that functions of the function table get of their arguments.
#pragma once

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/Formula.h"
#include "platform/spreadsheet/FormulaClasses.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace vexa::sheet {

class TWorkbook;

// A rectangle of values: a constant array, or what an operation over arrays gives.
struct TMatrix {
    int Rows = 0;
    int Cols = 0;
    std::vector<TCellValue> Items; // row by row

    // The element at a row and column inside the matrix.
    const TCellValue& At(int row, int col) const {
        return Items[static_cast<size_t>(row) * Cols + col];
    }
    // The element a broadcast over a larger shape takes here: a single row or column repeats,
    // and a position beyond the matrix is #N/A.
    TCellValue Broadcast(int row, int col) const;
};

// One rectangle of a reference, on one sheet or on every sheet of a span.
struct TRefArea {
    int Sheet = 0;     // first sheet
    int LastSheet = 0; // last sheet (equal to Sheet for one sheet)
    TRect Area;
};

// What an evaluated operand is.
enum class TOperandKind : uint8_t { Value, Ref, Array };

// What an operand holds beyond one value and one rectangle, shared between its copies.
struct TOperandData {
    TMatrix Array;              // Array: the elements
    std::vector<TRefArea> More; // Ref: the rectangles after the first (a union)
};

// One evaluated operand: a value, a reference (one or more rectangles), or an array.
struct TOperand {
    TOperandKind Kind = TOperandKind::Value;
    bool ArrayMode = false; // produced in array mode: a reference here is read as an array
    bool Dynamic = false;   // a reference computed by INDIRECT or OFFSET: its formula cells are
                            // evaluated before they are read
    TCellValue Val;         // Value
    TRefArea Ref;           // Ref: the first rectangle
    std::shared_ptr<const TOperandData> Data; // Array: its elements; Ref: further rectangles

    TOperand() = default;
    // A value operand (functions return values this way).
    TOperand(TCellValue v) : Val(std::move(v)) {}
    // A reference to one rectangle of one sheet.
    static TOperand OfRef(int sheet, const TRect& area);
    // An array.
    static TOperand OfArray(TMatrix matrix);

    bool IsRef() const { return Kind == TOperandKind::Ref; }
    bool IsArray() const { return Kind == TOperandKind::Array; }
    // A reference to one rectangle of one sheet.
    bool IsSingleAreaRef() const { return IsRef() && !Data && Ref.Sheet == Ref.LastSheet; }
    // The elements of an array.
    const TMatrix& Elements() const { return Data->Array; }
    // The rectangles of a union after the first; empty for any other reference.
    const std::vector<TRefArea>& MoreAreas() const {
        static const std::vector<TRefArea> NoAreas;
        return IsRef() && Data ? Data->More : NoAreas;
    }
};

// Coercions with Excel's rules. Each returns false and sets error to the error value to give
// when the value cannot serve.
// Number: empty is 0, booleans 0/1, text must read as a number (NumberFormat.h: TextToNumber).
bool CoerceNumber(const TCellValue& value, double& number, TCellValue& error);
// Boolean: numbers non-zero, texts "TRUE"/"FALSE", empty is false.
bool CoerceBool(const TCellValue& value, bool& result, TCellValue& error);
// Compares two values as the comparison operators do: -1, 0 or 1 (numbers < texts <
// booleans; texts without regard to case; empty as 0, "" or FALSE).
int CompareValues(const TCellValue& a, const TCellValue& b);

class TInterpreter;

// One call of a worksheet function: its evaluated arguments and helpers to read them.
// Arguments of class Value arrive as values; the others as references, arrays or values.
struct TFunctionCall {
    TInterpreter& In;
    TOperand* Args;
    int Count;
    bool ArrayMode; // the call is evaluated in array mode

    // True when argument i was left out ("IF(A1,,2)").
    bool Missing(int i) const;
    // Argument i as a single value: a reference gives the cell its row or column meets, an
    // array its first element.
    TCellValue Scalar(int i) const;
    // Calls visit(value, inRef) for every value argument i holds: each written cell of a
    // reference (on every sheet and rectangle it names; cells never written are skipped) and
    // each element of an array, with inRef true; or the value itself. Stops early when visit
    // returns false.
    template <class Visit> void ForEach(int i, Visit visit) const;
    // Argument i as a table: its rows, columns and the value at an offset (the first
    // rectangle of a reference; a value is a table of one).
    int Rows(int i) const;
    int Cols(int i) const;
    TCellValue At(int i, int row, int col) const;
    // The number of rows of argument i, from its top, below which no page it names holds a
    // written cell.
    int UsedRows(int i) const;
};

// Evaluates formulas against a workbook.
class TInterpreter {
public:
    // Evaluates in the cell (col, row) of a page: unqualified references mean that page.
    TInterpreter(const TWorkbook& book, int sheet, int col, int row);

    // The result of a cell formula; a reference result gives the value of its cell, an array
    // its first element.
    TCellValue Run(const TFormula& formula);
    // The result of an array formula whose top-left cell is the interpreter's cell.
    TMatrix RunArray(const TFormula& formula);
    // Evaluates the next formulas in another cell, reusing the interpreter's buffers.
    void MoveTo(int sheet, int col, int row);

    // The current value of a cell (a formula's last result).
    TCellValue CellValue(int sheet, int col, int row) const;
    // The value of an operand where one value is wanted (implicit intersection of a
    // reference with the cell's row or column; the first element of an array).
    TCellValue ScalarOf(const TOperand& operand) const;
    // The values of an operand as an array: a reference's cells, an array, or one value.
    TMatrix MatrixOf(const TOperand& operand) const;
    // Lets the recalculation evaluate the formulas inside a computed reference before they
    // are read.
    void PrepareRead(const TOperand& operand) const {
        if (operand.Dynamic && BeforeDynamicRead)
            BeforeDynamicRead(operand.Ref.Sheet, operand.Ref.Area);
    }
    // The book evaluated against.
    const TWorkbook& Book() const { return bookRef_; }
    // The cell being evaluated.
    int Sheet() const { return sheetIndex_; }
    int Col() const { return colIndex_; }
    int Row() const { return rowIndex_; }

    // Called before the cells of a computed reference are read (set by the recalculation).
    std::function<void(int sheet, const TRect& area)> BeforeDynamicRead;

private:
    TOperand Evaluate(const TFormula& formula, TFormulaRoot root);
    void PushReference(const TToken& t, bool arrayMode);
    TOperand NameOperand(const TToken& t, bool arrayMode);
    // The operators work in place: the result replaces the (first) operand.
    void Unary(TTokenKind kind, TOperand& x, bool arrayMode) const;
    void Binary(TTokenKind kind, TOperand& a, TOperand& b, bool arrayMode) const;
    TOperand Intersect(const TOperand& a, const TOperand& b) const;
    TOperand Union(const TOperand& a, const TOperand& b) const;
    TOperand Call(const TToken& t, TOperand* args, bool arrayMode) const;
    // A reference where a value is wanted: its array in array mode, else one value.
    void ReduceReference(TOperand& x, bool arrayMode) const;

    const TWorkbook& bookRef_;
    std::vector<TOperand> stack_;
    int sheetIndex_;
    int colIndex_;
    int rowIndex_;
    int nameDepth_ = 0;
    // The page whose names unqualified names mean: the cell's page, or inside a name's
    // formula the name's own page (GlobalScope for a workbook-wide name).
    int nameScope_ = 0;
};

template <class Visit> void TFunctionCall::ForEach(int i, Visit visit) const {
    const TOperand& arg = Args[i];
    if (arg.IsArray()) {
        for (const TCellValue& v : arg.Elements().Items)
            if (!visit(v, true))
                return;
        return;
    }
    if (!arg.IsRef()) {
        visit(arg.Val, false);
        return;
    }
    In.PrepareRead(arg);
    auto walk = [&](const TRefArea& ref) {
        for (int s = ref.Sheet; s <= ref.LastSheet; ++s) {
            if (s < 0 || s >= In.Book().SheetCount())
                continue;
            const sheet::TSheet& sheet = In.Book().GetSheet(s);
            int bottom = std::min(ref.Area.Bottom, sheet.RowCount() - 1);
            for (int r = ref.Area.Top; r <= bottom; ++r) {
                int right =
                    std::min(ref.Area.Right, static_cast<int>(sheet.RowList()[r].Cells.size()) - 1);
                for (int c = ref.Area.Left; c <= right; ++c)
                    if (!visit(sheet.GetValue(c, r), true))
                        return false;
            }
        }
        return true;
    };
    if (!walk(arg.Ref))
        return;
    for (const TRefArea& area : arg.MoreAreas())
        if (!walk(area))
            return;
}

} // namespace vexa::sheet
