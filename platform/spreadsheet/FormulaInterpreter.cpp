// Evaluation of RPN formulas with Excel's coercion and comparison rules.
#include "platform/spreadsheet/FormulaInterpreter.h"

#include "platform/spreadsheet/FunctionTable.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace vexa::sheet {

namespace {

Value Error(ErrorCode code) {
    return Value::FromError(code);
}

// A yyyy-mm-dd (or yyyy/mm/dd) text as a date serial.
bool ParseDateText(const std::string& text, double& serial) {
    int y, m, d;
    char s1, s2;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d%c%2d%c%2d%n", &y, &s1, &m, &s2, &d, &consumed) != 5 ||
        consumed != static_cast<int>(text.size()) || s1 != s2 || (s1 != '-' && s1 != '/'))
        return false;
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1900)
        return false;
    serial = DateToSerial(y, m, d);
    return true;
}

// Two numbers that differ only in the last bits of their binary form (relative 2^-48):
// what 0.1+0.2 and 0.3 are.
bool ApproxEqual(double a, double b) {
    return a == b || std::fabs(a - b) < std::fabs(a) * (1.0 / (16777216.0 * 16777216.0));
}

// A sum of two numbers that cancel out up to binary noise is exactly 0, so that
// 0.3-0.2-0.1 balances.
double ApproxAdd(double a, double b) {
    if (((a < 0 && b > 0) || (a > 0 && b < 0)) && ApproxEqual(a, -b))
        return 0;
    return a + b;
}

Value CheckNumber(double n) {
    if (!std::isfinite(n))
        return Error(ErrorCode::Num);
    return Value::FromNumber(n);
}

} // namespace

bool CoerceNumber(const Value& value, double& number, Value& error) {
    switch (value.Kind) {
    case ValueKind::Empty:
        number = 0;
        return true;
    case ValueKind::Number:
    case ValueKind::Boolean:
        number = value.Number;
        return true;
    case ValueKind::Error:
        error = value;
        return false;
    case ValueKind::String:
        if (auto n = ParseTypedNumber(value.Text)) {
            number = *n;
            return true;
        }
        if (ParseDateText(value.Text, number))
            return true;
        error = Error(ErrorCode::Value);
        return false;
    }
    return false;
}

bool CoerceBool(const Value& value, bool& result, Value& error) {
    switch (value.Kind) {
    case ValueKind::Empty:
        result = false;
        return true;
    case ValueKind::Number:
    case ValueKind::Boolean:
        result = value.Number != 0;
        return true;
    case ValueKind::Error:
        error = value;
        return false;
    case ValueKind::String:
        if (strcasecmp(value.Text.c_str(), "TRUE") == 0 ||
            strcasecmp(value.Text.c_str(), "FALSE") == 0) {
            result = value.Text.size() == 4;
            return true;
        }
        error = Error(ErrorCode::Value);
        return false;
    }
    return false;
}

int CompareValues(const Value& a, const Value& b) {
    auto rank = [](ValueKind k) {
        switch (k) {
        case ValueKind::Number:
            return 0;
        case ValueKind::String:
            return 1;
        case ValueKind::Boolean:
            return 2;
        default:
            return 3;
        }
    };
    // An empty value takes the kind of the other side.
    Value x = a, y = b;
    auto fill = [](Value& empty, const Value& other) {
        if (other.IsString())
            empty = Value::FromString("");
        else if (other.IsBool())
            empty = Value::FromBool(false);
        else
            empty = Value::FromNumber(0);
    };
    if (x.IsEmpty())
        fill(x, y);
    if (y.IsEmpty())
        fill(y, x);
    if (rank(x.Kind) != rank(y.Kind))
        return rank(x.Kind) < rank(y.Kind) ? -1 : 1;
    if (x.IsString()) {
        int c = strcasecmp(x.Text.c_str(), y.Text.c_str());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (ApproxEqual(x.Number, y.Number))
        return 0;
    return x.Number < y.Number ? -1 : 1;
}

// --- function arguments ---

bool FunctionCall::Missing(int i) const {
    return i >= Count || (!Args[i].IsRef && Args[i].Val.IsEmpty());
}

Value FunctionCall::Scalar(int i) const {
    if (i >= Count)
        return {};
    return In.ScalarOf(Args[i]);
}

Value FunctionCall::At(int i, int row, int col) const {
    const Operand& arg = Args[i];
    if (!arg.IsRef)
        return arg.Val;
    return In.CellValue(arg.Sheet, arg.Area.Left + col, arg.Area.Top + row);
}

int FunctionCall::UsedRows(int i) const {
    const Operand& arg = Args[i];
    if (!arg.IsRef)
        return 1;
    int used = In.Book().GetSheet(arg.Sheet).RowCount() - arg.Area.Top;
    return std::clamp(used, 0, arg.Area.Height());
}

// --- interpreter ---

Interpreter::Interpreter(const Workbook& book, int sheet, int col, int row)
    : BookRef(book), SheetIndex(sheet), ColIndex(col), RowIndex(row) {}

Value Interpreter::CellValue(int sheet, int col, int row) const {
    if (sheet < 0 || sheet >= BookRef.SheetCount())
        return Error(ErrorCode::Ref);
    return BookRef.GetSheet(sheet).GetValue(col, row);
}

Value Interpreter::ScalarOf(const Operand& operand) const {
    if (!operand.IsRef)
        return operand.Val;
    const Rect& a = operand.Area;
    if (a.Width() == 1 && a.Height() == 1)
        return CellValue(operand.Sheet, a.Left, a.Top);
    // Implicit intersection: the cell of a one-column range in the formula's row, or of a
    // one-row range in its column.
    if (a.Width() == 1 && RowIndex >= a.Top && RowIndex <= a.Bottom)
        return CellValue(operand.Sheet, a.Left, RowIndex);
    if (a.Height() == 1 && ColIndex >= a.Left && ColIndex <= a.Right)
        return CellValue(operand.Sheet, ColIndex, a.Top);
    return Error(ErrorCode::Value);
}

Operand Interpreter::Reference(const Token& t) const {
    if (t.Invalid)
        return Operand::Of(Error(ErrorCode::Ref));
    Operand o;
    o.IsRef = true;
    o.Sheet = t.Sheet == kOwnSheet ? SheetIndex : t.Sheet;
    if (o.Sheet < 0 || o.Sheet >= BookRef.SheetCount())
        return Operand::Of(Error(ErrorCode::Ref));
    const CellRef& last = t.Kind == TokenKind::Area ? t.Last : t.First;
    o.Area = {std::min(t.First.Col, last.Col), std::min(t.First.Row, last.Row),
              std::max(t.First.Col, last.Col), std::max(t.First.Row, last.Row)};
    return o;
}

Operand Interpreter::NameRef(const Token& t) const {
    int index = BookRef.FindDefinedName(t.Text);
    if (index < 0)
        return Operand::Of(Error(ErrorCode::Name));
    const DefinedName& name = BookRef.DefinedNames()[index];
    if (name.Deleted)
        return Operand::Of(Error(ErrorCode::Ref));
    Operand o;
    o.IsRef = true;
    o.Sheet = name.Sheet;
    o.Area = name.Range;
    return o;
}

Operand Interpreter::Intersect(const Operand& a, const Operand& b) const {
    if (!a.IsRef || !b.IsRef)
        return Operand::Of(Error(a.Val.IsError()   ? a.Val.Error
                                 : b.Val.IsError() ? b.Val.Error
                                                   : ErrorCode::Value));
    if (a.Sheet != b.Sheet || !a.Area.Intersects(b.Area))
        return Operand::Of(Error(ErrorCode::Null));
    Operand o = a;
    o.Area = {std::max(a.Area.Left, b.Area.Left), std::max(a.Area.Top, b.Area.Top),
              std::min(a.Area.Right, b.Area.Right), std::min(a.Area.Bottom, b.Area.Bottom)};
    return o;
}

Value Interpreter::Binary(TokenKind kind, const Value& a, const Value& b) const {
    if (kind == TokenKind::Concat) {
        if (a.IsError())
            return a;
        if (b.IsError())
            return b;
        return Value::FromString(ValueToText(a) + ValueToText(b));
    }
    if (kind >= TokenKind::Lt && kind <= TokenKind::Ne) {
        if (a.IsError())
            return a;
        if (b.IsError())
            return b;
        int c = CompareValues(a, b);
        switch (kind) {
        case TokenKind::Lt:
            return Value::FromBool(c < 0);
        case TokenKind::Le:
            return Value::FromBool(c <= 0);
        case TokenKind::Eq:
            return Value::FromBool(c == 0);
        case TokenKind::Ge:
            return Value::FromBool(c >= 0);
        case TokenKind::Gt:
            return Value::FromBool(c > 0);
        default:
            return Value::FromBool(c != 0);
        }
    }
    double x, y;
    Value error;
    if (!CoerceNumber(a, x, error) || !CoerceNumber(b, y, error))
        return error;
    switch (kind) {
    case TokenKind::Add:
        return CheckNumber(ApproxAdd(x, y));
    case TokenKind::Sub:
        return CheckNumber(ApproxAdd(x, -y));
    case TokenKind::Mul:
        return CheckNumber(x * y);
    case TokenKind::Div:
        if (y == 0)
            return Error(ErrorCode::Div0);
        return CheckNumber(x / y);
    case TokenKind::Pow:
        if (x == 0 && y == 0)
            return Error(ErrorCode::Num);
        if (x == 0 && y < 0)
            return Error(ErrorCode::Div0);
        return CheckNumber(std::pow(x, y));
    default:
        return Error(ErrorCode::Value);
    }
}

Operand Interpreter::Call(const Token& t, std::vector<Operand>& stack) const {
    size_t base = stack.size() - t.ArgCount;
    if (t.Function == kUnknownFunction || t.Function >= FunctionCount())
        return Operand::Of(Error(ErrorCode::Name));
    const FunctionInfo& info = FunctionAt(t.Function);
    if (t.ArgCount < info.MinArgs || t.ArgCount > info.MaxArgs)
        return Operand::Of(Error(ErrorCode::Value));
    // Value arguments are reduced to one value before the call.
    for (int i = 0; i < t.ArgCount; ++i) {
        Operand& arg = stack[base + i];
        if (arg.IsRef && info.ArgClassOf(i) == ArgClass::Value)
            arg = Operand::Of(ScalarOf(arg));
    }
    FunctionCall call{const_cast<Interpreter&>(*this), stack.data() + base, t.ArgCount};
    return Operand::Of(info.Impl(call));
}

void Interpreter::MoveTo(int sheet, int col, int row) {
    SheetIndex = sheet;
    ColIndex = col;
    RowIndex = row;
}

Value Interpreter::Run(const Formula& formula) {
    std::vector<Operand>& stack = Stack;
    stack.clear();
    auto pop = [&stack]() {
        Operand o = std::move(stack.back());
        stack.pop_back();
        return o;
    };
    for (const Token& t : formula.Tokens) {
        switch (t.Kind) {
        case TokenKind::Number:
            stack.push_back(Operand::Of(Value::FromNumber(t.Number)));
            break;
        case TokenKind::String:
            stack.push_back(Operand::Of(Value::FromString(t.Text)));
            break;
        case TokenKind::Boolean:
            stack.push_back(Operand::Of(Value::FromBool(t.Number != 0)));
            break;
        case TokenKind::Error:
            stack.push_back(Operand::Of(Error(t.Error)));
            break;
        case TokenKind::Missing:
            stack.push_back(Operand::Of(Value::Empty()));
            break;
        case TokenKind::Ref:
        case TokenKind::Area:
            stack.push_back(Reference(t));
            break;
        case TokenKind::Name:
            stack.push_back(NameRef(t));
            break;
        case TokenKind::Paren:
            if (stack.empty())
                return Error(ErrorCode::Value);
            break;
        case TokenKind::Plus:
        case TokenKind::Minus:
        case TokenKind::Percent: {
            if (stack.empty())
                return Error(ErrorCode::Value);
            Value v = ScalarOf(pop());
            double n;
            Value error;
            if (t.Kind == TokenKind::Plus)
                stack.push_back(Operand::Of(v));
            else if (!CoerceNumber(v, n, error))
                stack.push_back(Operand::Of(error));
            else
                stack.push_back(
                    Operand::Of(Value::FromNumber(t.Kind == TokenKind::Minus ? -n : n / 100)));
            break;
        }
        case TokenKind::Intersect: {
            if (stack.size() < 2)
                return Error(ErrorCode::Value);
            Operand b = pop();
            Operand a = pop();
            stack.push_back(Intersect(a, b));
            break;
        }
        case TokenKind::Function: {
            if (stack.size() < t.ArgCount)
                return Error(ErrorCode::Value);
            Operand result = Call(t, stack);
            stack.resize(stack.size() - t.ArgCount);
            stack.push_back(std::move(result));
            break;
        }
        default: {
            if (stack.size() < 2)
                return Error(ErrorCode::Value);
            Value b = ScalarOf(pop());
            Value a = ScalarOf(pop());
            stack.push_back(Operand::Of(Binary(t.Kind, a, b)));
        }
        }
    }
    if (stack.size() != 1)
        return Error(ErrorCode::Value);
    Value result = ScalarOf(stack.back());
    if (result.IsEmpty())
        return Value::FromNumber(0);
    return result;
}

} // namespace vexa::sheet
