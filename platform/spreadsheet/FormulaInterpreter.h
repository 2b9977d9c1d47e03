// The interpreter of RPN formulas: evaluates one formula in the context of the cell it lives
// in, with Excel's rules for empty cells, text in arithmetic and comparisons. Also the view
// that functions of the function table get of their arguments.
#pragma once

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/CellValue.h"
#include "platform/spreadsheet/Formula.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>
#include <vector>

namespace vexa::sheet {

class Workbook;

// One evaluated operand: a value, or a reference to a rectangle of a page.
struct Operand {
    bool IsRef = false; // a reference (Sheet, Area) rather than a Value
    Value Val;          // the value when not a reference
    int Sheet = 0;      // referenced page
    Rect Area;          // referenced rectangle

    static Operand Of(Value v) {
        Operand o;
        o.Val = std::move(v);
        return o;
    }
};

// Coercions with Excel's rules. Each returns false and sets error to the error value to give
// when the value cannot serve.
// Number: empty is 0, booleans 0/1, text must read as a number (or a yyyy-mm-dd date).
bool CoerceNumber(const Value& value, double& number, Value& error);
// Boolean: numbers non-zero, texts "TRUE"/"FALSE", empty is false.
bool CoerceBool(const Value& value, bool& result, Value& error);
// Compares two values as the comparison operators do: -1, 0 or 1 (numbers < texts <
// booleans; texts without regard to case; empty as 0, "" or FALSE).
int CompareValues(const Value& a, const Value& b);

class Interpreter;

// One call of a worksheet function: its evaluated arguments and helpers to read them.
struct FunctionCall {
    Interpreter& In;
    const Operand* Args;
    int Count;

    // True when argument i was left out ("IF(A1,,2)").
    bool Missing(int i) const;
    // Argument i as a single value: a reference gives the cell its row or column meets.
    Value Scalar(int i) const;
    // Calls visit for every value argument i holds: each written cell of a reference (with
    // inRef true; cells never written are skipped), or the value itself. Stops early when
    // visit returns false.
    template <class Visit> void ForEach(int i, Visit visit) const;
    // The value at an offset inside reference argument i; a value argument gives itself.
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

    // The formula's result; a reference result gives the value of its cell.
    Value Run(const Formula& formula);
    // Evaluates the next formulas in another cell, reusing the interpreter's buffers.
    void MoveTo(int sheet, int col, int row);

    // The current value of a cell (a formula's last result).
    Value CellValue(int sheet, int col, int row) const;
    // The value of an operand where one value is wanted.
    Value ScalarOf(const Operand& operand) const;
    // The book evaluated against.
    const Workbook& Book() const { return BookRef; }
    // The cell being evaluated.
    int Sheet() const { return SheetIndex; }
    int Col() const { return ColIndex; }
    int Row() const { return RowIndex; }

private:
    Operand Reference(const Token& t) const;
    Operand NameRef(const Token& t) const;
    Value Binary(TokenKind kind, const Value& a, const Value& b) const;
    Operand Intersect(const Operand& a, const Operand& b) const;
    Operand Call(const Token& t, std::vector<Operand>& stack) const;

    const Workbook& BookRef;
    std::vector<Operand> Stack;
    int SheetIndex;
    int ColIndex;
    int RowIndex;
};

template <class Visit> void FunctionCall::ForEach(int i, Visit visit) const {
    const Operand& arg = Args[i];
    if (!arg.IsRef) {
        visit(arg.Val, false);
        return;
    }
    const Sheet& sheet = In.Book().GetSheet(arg.Sheet);
    int bottom = std::min(arg.Area.Bottom, sheet.RowCount() - 1);
    for (int r = arg.Area.Top; r <= bottom; ++r) {
        int right = std::min(arg.Area.Right, static_cast<int>(sheet.RowList()[r].Cells.size()) - 1);
        for (int c = arg.Area.Left; c <= right; ++c)
            if (!visit(sheet.GetValue(c, r), true))
                return;
    }
}

} // namespace vexa::sheet
