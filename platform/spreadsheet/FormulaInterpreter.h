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

class Workbook;

// A rectangle of values: a constant array, or what an operation over arrays gives.
struct Matrix {
    int Rows = 0;
    int Cols = 0;
    std::vector<Value> Items; // row by row

    // The element at a row and column inside the matrix.
    const Value& At(int row, int col) const { return Items[static_cast<size_t>(row) * Cols + col]; }
    // The element a broadcast over a larger shape takes here: a single row or column repeats,
    // and a position beyond the matrix is #N/A.
    Value Broadcast(int row, int col) const;
};

// One rectangle of a reference, on one sheet or on every sheet of a span.
struct RefArea {
    int Sheet = 0;     // first sheet
    int LastSheet = 0; // last sheet (equal to Sheet for one sheet)
    Rect Area;
};

// What an evaluated operand is.
enum class OperandKind : uint8_t { Value, Ref, Array };

// What an operand holds beyond one value and one rectangle, shared between its copies.
struct OperandData {
    Matrix Array;              // Array: the elements
    std::vector<RefArea> More; // Ref: the rectangles after the first (a union)
};

// One evaluated operand: a value, a reference (one or more rectangles), or an array.
struct Operand {
    OperandKind Kind = OperandKind::Value;
    bool ArrayMode = false; // produced in array mode: a reference here is read as an array
    bool Dynamic = false;   // a reference computed by INDIRECT or OFFSET: its formula cells are
                            // evaluated before they are read
    Value Val;              // Value
    RefArea Ref;            // Ref: the first rectangle
    std::shared_ptr<const OperandData> Data; // Array: its elements; Ref: further rectangles

    Operand() = default;
    // A value operand (functions return values this way).
    Operand(Value v) : Val(std::move(v)) {}
    // A reference to one rectangle of one sheet.
    static Operand OfRef(int sheet, const Rect& area);
    // An array.
    static Operand OfArray(Matrix matrix);

    bool IsRef() const { return Kind == OperandKind::Ref; }
    bool IsArray() const { return Kind == OperandKind::Array; }
    // A reference to one rectangle of one sheet.
    bool IsSingleAreaRef() const { return IsRef() && !Data && Ref.Sheet == Ref.LastSheet; }
    // The elements of an array.
    const Matrix& Elements() const { return Data->Array; }
    // The rectangles of a union after the first; empty for any other reference.
    const std::vector<RefArea>& MoreAreas() const {
        static const std::vector<RefArea> kNone;
        return IsRef() && Data ? Data->More : kNone;
    }
};

// Coercions with Excel's rules. Each returns false and sets error to the error value to give
// when the value cannot serve.
// Number: empty is 0, booleans 0/1, text must read as a number (NumberFormat.h: TextToNumber).
bool CoerceNumber(const Value& value, double& number, Value& error);
// Boolean: numbers non-zero, texts "TRUE"/"FALSE", empty is false.
bool CoerceBool(const Value& value, bool& result, Value& error);
// Compares two values as the comparison operators do: -1, 0 or 1 (numbers < texts <
// booleans; texts without regard to case; empty as 0, "" or FALSE).
int CompareValues(const Value& a, const Value& b);

class Interpreter;

// One call of a worksheet function: its evaluated arguments and helpers to read them.
// Arguments of class Value arrive as values; the others as references, arrays or values.
struct FunctionCall {
    Interpreter& In;
    Operand* Args;
    int Count;
    bool ArrayMode; // the call is evaluated in array mode

    // True when argument i was left out ("IF(A1,,2)").
    bool Missing(int i) const;
    // Argument i as a single value: a reference gives the cell its row or column meets, an
    // array its first element.
    Value Scalar(int i) const;
    // Calls visit(value, inRef) for every value argument i holds: each written cell of a
    // reference (on every sheet and rectangle it names; cells never written are skipped) and
    // each element of an array, with inRef true; or the value itself. Stops early when visit
    // returns false.
    template <class Visit> void ForEach(int i, Visit visit) const;
    // Argument i as a table: its rows, columns and the value at an offset (the first
    // rectangle of a reference; a value is a table of one).
    int Rows(int i) const;
    int Cols(int i) const;
    Value At(int i, int row, int col) const;
    // The number of rows of argument i, from its top, below which no page it names holds a
    // written cell.
    int UsedRows(int i) const;
};

// Evaluates formulas against a workbook.
class Interpreter {
public:
    // Evaluates in the cell (col, row) of a page: unqualified references mean that page.
    Interpreter(const Workbook& book, int sheet, int col, int row);

    // The result of a cell formula; a reference result gives the value of its cell, an array
    // its first element.
    Value Run(const Formula& formula);
    // The result of an array formula whose top-left cell is the interpreter's cell.
    Matrix RunArray(const Formula& formula);
    // Evaluates the next formulas in another cell, reusing the interpreter's buffers.
    void MoveTo(int sheet, int col, int row);

    // The current value of a cell (a formula's last result).
    Value CellValue(int sheet, int col, int row) const;
    // The value of an operand where one value is wanted (implicit intersection of a
    // reference with the cell's row or column; the first element of an array).
    Value ScalarOf(const Operand& operand) const;
    // The values of an operand as an array: a reference's cells, an array, or one value.
    Matrix MatrixOf(const Operand& operand) const;
    // Lets the recalculation evaluate the formulas inside a computed reference before they
    // are read.
    void PrepareRead(const Operand& operand) const {
        if (operand.Dynamic && BeforeDynamicRead)
            BeforeDynamicRead(operand.Ref.Sheet, operand.Ref.Area);
    }
    // The book evaluated against.
    const Workbook& Book() const { return BookRef; }
    // The cell being evaluated.
    int Sheet() const { return SheetIndex; }
    int Col() const { return ColIndex; }
    int Row() const { return RowIndex; }

    // Called before the cells of a computed reference are read (set by the recalculation).
    std::function<void(int sheet, const Rect& area)> BeforeDynamicRead;

private:
    Operand Evaluate(const Formula& formula, FormulaRoot root);
    void PushReference(const Token& t, bool arrayMode);
    Operand NameOperand(const Token& t, bool arrayMode);
    // The operators work in place: the result replaces the (first) operand.
    void Unary(TokenKind kind, Operand& x, bool arrayMode) const;
    void Binary(TokenKind kind, Operand& a, Operand& b, bool arrayMode) const;
    Operand Intersect(const Operand& a, const Operand& b) const;
    Operand Union(const Operand& a, const Operand& b) const;
    Operand Call(const Token& t, Operand* args, bool arrayMode) const;
    // A reference where a value is wanted: its array in array mode, else one value.
    void ReduceReference(Operand& x, bool arrayMode) const;

    const Workbook& BookRef;
    std::vector<Operand> Stack;
    int SheetIndex;
    int ColIndex;
    int RowIndex;
    int NameDepth = 0;
    // The page whose names unqualified names mean: the cell's page, or inside a name's
    // formula the name's own page (kGlobalScope for a workbook-wide name).
    int NameScope = 0;
};

template <class Visit> void FunctionCall::ForEach(int i, Visit visit) const {
    const Operand& arg = Args[i];
    if (arg.IsArray()) {
        for (const Value& v : arg.Elements().Items)
            if (!visit(v, true))
                return;
        return;
    }
    if (!arg.IsRef()) {
        visit(arg.Val, false);
        return;
    }
    In.PrepareRead(arg);
    auto walk = [&](const RefArea& ref) {
        for (int s = ref.Sheet; s <= ref.LastSheet; ++s) {
            if (s < 0 || s >= In.Book().SheetCount())
                continue;
            const sheet::Sheet& sheet = In.Book().GetSheet(s);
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
    for (const RefArea& area : arg.MoreAreas())
        if (!walk(area))
            return;
}

} // namespace vexa::sheet
