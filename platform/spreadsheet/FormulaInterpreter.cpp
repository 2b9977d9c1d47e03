// Evaluation of RPN formulas with Excel's coercion, comparison, intersection and array rules.
#include "platform/spreadsheet/FormulaInterpreter.h"

#include "platform/spreadsheet/FunctionTable.h"
#include "platform/spreadsheet/NumberFormat.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace vexa::sheet {

namespace {

// Names that refer to names are followed this deep; deeper is a circle.
constexpr int kMaxNameDepth = 32;
// An array operation may make at most this many elements (a whole column times two).
constexpr size_t kMaxArrayItems = size_t(kMaxRows) * 4;

Value Error(ErrorCode code) {
    return Value::FromError(code);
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

// The value of a binary operator on two values.
Value BinaryValues(TokenKind kind, const Value& a, const Value& b) {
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

// The value of a unary operator on a value.
Value UnaryValue(TokenKind kind, const Value& v) {
    if (kind == TokenKind::Plus)
        return v;
    double n;
    Value error;
    if (!CoerceNumber(v, n, error))
        return error;
    return Value::FromNumber(kind == TokenKind::Minus ? -n : n / 100);
}

// The shape that arrays of these shapes broadcast to; false when too large.
bool BroadcastShape(const Matrix& m, int& rows, int& cols) {
    rows = std::max(rows, m.Rows);
    cols = std::max(cols, m.Cols);
    return static_cast<size_t>(rows) * cols <= kMaxArrayItems;
}

// Applies an operation element by element over the broadcast shape of its array operands.
template <class Element> Operand ElementWise(int rows, int cols, Element element) {
    Matrix result;
    result.Rows = rows;
    result.Cols = cols;
    result.Items.reserve(static_cast<size_t>(rows) * cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            result.Items.push_back(element(r, c));
    return Operand::OfArray(std::move(result));
}

Value ElementOf(const Operand& x, int row, int col) {
    return x.IsArray() ? x.Elements().Broadcast(row, col) : x.Val;
}

} // namespace

Value Matrix::Broadcast(int row, int col) const {
    int r = Rows == 1 ? 0 : row;
    int c = Cols == 1 ? 0 : col;
    if (r >= Rows || c >= Cols)
        return Error(ErrorCode::NA);
    return At(r, c);
}

Operand Operand::OfRef(int sheet, const Rect& area) {
    Operand o;
    o.Kind = OperandKind::Ref;
    o.Ref = {sheet, sheet, area};
    return o;
}

Operand Operand::OfArray(Matrix matrix) {
    Operand o;
    o.Kind = OperandKind::Array;
    o.Data = std::make_shared<const OperandData>(OperandData{std::move(matrix), {}});
    return o;
}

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
        if (auto n = TextToNumber(value.Text)) {
            number = *n;
            return true;
        }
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
    auto kindOf = [](const Value& v, const Value& other) {
        if (!v.IsEmpty())
            return v.Kind;
        return other.IsString() ? ValueKind::String
               : other.IsBool() ? ValueKind::Boolean
                                : ValueKind::Number;
    };
    ValueKind ka = kindOf(a, b), kb = kindOf(b, a);
    if (rank(ka) != rank(kb))
        return rank(ka) < rank(kb) ? -1 : 1;
    if (ka == ValueKind::String) {
        int c = strcasecmp(a.IsEmpty() ? "" : a.Text.c_str(), b.IsEmpty() ? "" : b.Text.c_str());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    double x = a.IsEmpty() ? 0 : a.Number, y = b.IsEmpty() ? 0 : b.Number;
    if (ApproxEqual(x, y))
        return 0;
    return x < y ? -1 : 1;
}

// --- function arguments ---

bool FunctionCall::Missing(int i) const {
    return i >= Count || (Args[i].Kind == OperandKind::Value && Args[i].Val.IsEmpty());
}

Value FunctionCall::Scalar(int i) const {
    if (i >= Count)
        return {};
    return In.ScalarOf(Args[i]);
}

int FunctionCall::Rows(int i) const {
    const Operand& arg = Args[i];
    return arg.IsRef() ? arg.Ref.Area.Height() : arg.IsArray() ? arg.Elements().Rows : 1;
}

int FunctionCall::Cols(int i) const {
    const Operand& arg = Args[i];
    return arg.IsRef() ? arg.Ref.Area.Width() : arg.IsArray() ? arg.Elements().Cols : 1;
}

Value FunctionCall::At(int i, int row, int col) const {
    const Operand& arg = Args[i];
    if (arg.IsArray())
        return row < arg.Elements().Rows && col < arg.Elements().Cols ? arg.Elements().At(row, col)
                                                                      : Error(ErrorCode::NA);
    if (!arg.IsRef())
        return arg.Val;
    return In.CellValue(arg.Ref.Sheet, arg.Ref.Area.Left + col, arg.Ref.Area.Top + row);
}

int FunctionCall::UsedRows(int i) const {
    const Operand& arg = Args[i];
    if (!arg.IsRef())
        return Rows(i);
    int used = 0;
    for (int s = arg.Ref.Sheet; s <= arg.Ref.LastSheet && s < In.Book().SheetCount(); ++s)
        used = std::max(used, In.Book().GetSheet(s).RowCount() - arg.Ref.Area.Top);
    return std::clamp(used, 0, arg.Ref.Area.Height());
}

// --- interpreter ---

Interpreter::Interpreter(const Workbook& book, int sheet, int col, int row)
    : BookRef(book), SheetIndex(sheet), ColIndex(col), RowIndex(row), NameScope(sheet) {}

Value Interpreter::CellValue(int sheet, int col, int row) const {
    if (sheet < 0 || sheet >= BookRef.SheetCount())
        return Error(ErrorCode::Ref);
    return BookRef.GetSheet(sheet).GetValue(col, row);
}

Value Interpreter::ScalarOf(const Operand& operand) const {
    if (operand.IsArray())
        return operand.Elements().Items.empty() ? Error(ErrorCode::Value)
                                                : operand.Elements().Items[0];
    if (!operand.IsRef())
        return operand.Val;
    if (!operand.IsSingleAreaRef())
        return Error(ErrorCode::Value);
    PrepareRead(operand);
    const Rect& a = operand.Ref.Area;
    int sheet = operand.Ref.Sheet;
    if (a.Width() == 1 && a.Height() == 1)
        return CellValue(sheet, a.Left, a.Top);
    // Implicit intersection: the cell of a one-column range in the formula's row, or of a
    // one-row range in its column, on the formula's own page.
    if (a.Width() == 1 && RowIndex >= a.Top && RowIndex <= a.Bottom)
        return CellValue(sheet, a.Left, RowIndex);
    if (a.Height() == 1 && ColIndex >= a.Left && ColIndex <= a.Right)
        return CellValue(sheet, ColIndex, a.Top);
    return Error(ErrorCode::Value);
}

Matrix Interpreter::MatrixOf(const Operand& operand) const {
    if (operand.IsArray())
        return operand.Elements();
    Matrix m;
    m.Rows = m.Cols = 1;
    if (!operand.IsRef()) {
        m.Items.push_back(operand.Val);
        return m;
    }
    const Rect& a = operand.Ref.Area;
    if (!operand.IsSingleAreaRef() ||
        static_cast<size_t>(a.Width()) * a.Height() > kMaxArrayItems) {
        m.Items.push_back(Error(ErrorCode::Value));
        return m;
    }
    PrepareRead(operand);
    m.Rows = a.Height();
    m.Cols = a.Width();
    m.Items.reserve(static_cast<size_t>(m.Rows) * m.Cols);
    const sheet::Sheet& sheet = BookRef.GetSheet(operand.Ref.Sheet);
    for (int r = a.Top; r <= a.Bottom; ++r)
        for (int c = a.Left; c <= a.Right; ++c)
            m.Items.push_back(sheet.GetValue(c, r));
    return m;
}

void Interpreter::PushReference(const Token& t, bool arrayMode) {
    Operand& o = Stack.emplace_back();
    int sheet = t.Sheet == kOwnSheet ? SheetIndex : t.Sheet;
    int last = t.Is3D() ? t.LastSheet : sheet;
    if (t.Invalid || sheet < 0 || last >= BookRef.SheetCount() || last < sheet) {
        o.Val = Error(ErrorCode::Ref);
        return;
    }
    const CellRef& end = t.Kind == TokenKind::Area ? t.Last : t.First;
    o.Kind = OperandKind::Ref;
    o.Ref = {sheet, last,
             Rect{std::min(t.First.Col, end.Col), std::min(t.First.Row, end.Row),
                  std::max(t.First.Col, end.Col), std::max(t.First.Row, end.Row)}};
    o.ArrayMode = arrayMode;
}

Operand Interpreter::NameOperand(const Token& t, bool arrayMode) {
    int index = t.Sheet != kOwnSheet ? BookRef.FindScopedName(t.Text, t.Sheet)
                                     : BookRef.NameVisibleFrom(t.Text, NameScope);
    if (index < 0)
        return Error(ErrorCode::Name);
    const DefinedName& name = BookRef.DefinedNames()[index];
    if (name.Deleted)
        return Error(ErrorCode::Ref);
    if (!name.Expression) {
        Operand o = Operand::OfRef(name.Sheet, name.Range);
        o.ArrayMode = arrayMode;
        return o;
    }
    if (NameDepth >= kMaxNameDepth)
        return Error(ErrorCode::Value);
    ++NameDepth;
    int scope = NameScope;
    NameScope = name.Scope;
    Operand result = Evaluate(*name.Expression, FormulaRoot::Name);
    NameScope = scope;
    --NameDepth;
    result.ArrayMode = result.ArrayMode || arrayMode;
    return result;
}

Operand Interpreter::Intersect(const Operand& a, const Operand& b) const {
    if (!a.IsRef() || !b.IsRef())
        return Error(a.Val.IsError()   ? a.Val.Error
                     : b.Val.IsError() ? b.Val.Error
                                       : ErrorCode::Value);
    if (!a.IsSingleAreaRef() || !b.IsSingleAreaRef())
        return Error(ErrorCode::Value);
    if (a.Ref.Sheet != b.Ref.Sheet || !a.Ref.Area.Intersects(b.Ref.Area))
        return Error(ErrorCode::Null);
    Operand o = a;
    o.Ref.Area = {std::max(a.Ref.Area.Left, b.Ref.Area.Left),
                  std::max(a.Ref.Area.Top, b.Ref.Area.Top),
                  std::min(a.Ref.Area.Right, b.Ref.Area.Right),
                  std::min(a.Ref.Area.Bottom, b.Ref.Area.Bottom)};
    o.Dynamic = a.Dynamic || b.Dynamic;
    return o;
}

Operand Interpreter::Union(const Operand& a, const Operand& b) const {
    if (!a.IsRef() || !b.IsRef())
        return Error(a.Val.IsError()   ? a.Val.Error
                     : b.Val.IsError() ? b.Val.Error
                                       : ErrorCode::Value);
    auto data = std::make_shared<OperandData>();
    data->More = a.MoreAreas();
    data->More.push_back(b.Ref);
    data->More.insert(data->More.end(), b.MoreAreas().begin(), b.MoreAreas().end());
    Operand o = a;
    o.Data = std::move(data);
    o.Dynamic = a.Dynamic || b.Dynamic;
    return o;
}

void Interpreter::ReduceReference(Operand& x, bool arrayMode) const {
    if (!x.IsRef())
        return;
    if (arrayMode) {
        x.Data = std::make_shared<const OperandData>(OperandData{MatrixOf(x), {}});
        x.Kind = OperandKind::Array;
    } else {
        x.Val = ScalarOf(x);
        x.Kind = OperandKind::Value;
        x.Data.reset();
    }
    x.Dynamic = false;
}

void Interpreter::Unary(TokenKind kind, Operand& x, bool arrayMode) const {
    ReduceReference(x, arrayMode);
    if (!x.IsArray()) {
        x.Val = UnaryValue(kind, x.Val);
        return;
    }
    std::shared_ptr<const OperandData> data = x.Data;
    const Matrix& m = data->Array;
    x = ElementWise(m.Rows, m.Cols, [&](int r, int c) { return UnaryValue(kind, m.At(r, c)); });
}

void Interpreter::Binary(TokenKind kind, Operand& a, Operand& b, bool arrayMode) const {
    ReduceReference(a, arrayMode);
    ReduceReference(b, arrayMode);
    if (!a.IsArray() && !b.IsArray()) {
        a.Val = BinaryValues(kind, a.Val, b.Val);
        return;
    }
    int rows = 1, cols = 1;
    if ((a.IsArray() && !BroadcastShape(a.Elements(), rows, cols)) ||
        (b.IsArray() && !BroadcastShape(b.Elements(), rows, cols))) {
        a = Operand(Error(ErrorCode::Num));
        return;
    }
    a = ElementWise(rows, cols, [&](int r, int c) {
        return BinaryValues(kind, ElementOf(a, r, c), ElementOf(b, r, c));
    });
}

Operand Interpreter::Call(const Token& t, Operand* args, bool arrayMode) const {
    if (t.Function == kUnknownFunction || t.Function >= FunctionCount())
        return Error(ErrorCode::Name);
    const FunctionInfo& info = FunctionAt(t.Function);
    if (!info.Impl)
        return Error(ErrorCode::Name);
    if (t.ArgCount < info.MinArgs || t.ArgCount > info.MaxArgs)
        return Error(ErrorCode::Value);
    // Value arguments are reduced to one value, or read as arrays in array mode; the values
    // IF and CHOOSE choose from are read as arrays in array mode too.
    bool lift = false;
    int rows = 1, cols = 1;
    for (int i = 0; i < t.ArgCount; ++i) {
        ArgClass cls = info.ArgClassOf(i);
        Operand& arg = args[i];
        if (cls == ArgClass::Value || (cls == ArgClass::Branch && arg.ArrayMode))
            ReduceReference(arg, arg.ArrayMode);
        if (arg.IsArray() && (cls == ArgClass::Value || cls == ArgClass::Branch)) {
            lift = lift || cls == ArgClass::Value;
            if (!BroadcastShape(arg.Elements(), rows, cols))
                return Error(ErrorCode::Num);
        }
    }
    FunctionCall call{const_cast<Interpreter&>(*this), args, t.ArgCount, arrayMode};
    if (!lift) {
        Operand result = info.Impl(call);
        result.ArrayMode = arrayMode;
        return result;
    }
    // A function of values given arrays is applied to each element.
    std::vector<Operand> element(args, args + t.ArgCount);
    call.Args = element.data();
    Operand result = ElementWise(rows, cols, [&](int r, int c) {
        for (int i = 0; i < t.ArgCount; ++i)
            if (args[i].IsArray() && info.ArgClassOf(i) != ArgClass::Reference &&
                info.ArgClassOf(i) != ArgClass::Array)
                element[i] = ElementOf(args[i], r, c);
        return ScalarOf(info.Impl(call));
    });
    result.ArrayMode = arrayMode;
    return result;
}

void Interpreter::MoveTo(int sheet, int col, int row) {
    SheetIndex = sheet;
    NameScope = sheet;
    ColIndex = col;
    RowIndex = row;
}

Operand Interpreter::Evaluate(const Formula& formula, FormulaRoot root) {
    const std::vector<uint8_t>& classes = TokenClasses(formula, root);
    const size_t base = Stack.size();
    auto available = [&] { return Stack.size() - base; };
    auto fail = [&] {
        Stack.resize(base);
        return Operand(Error(ErrorCode::Value));
    };
    for (size_t i = 0; i < formula.Tokens.size(); ++i) {
        const Token& t = formula.Tokens[i];
        bool arrayMode = TokenClass{classes[i]}.ArrayMode();
        switch (t.Kind) {
        case TokenKind::Number:
            Stack.emplace_back(Value::FromNumber(t.Number));
            break;
        case TokenKind::String:
            Stack.emplace_back(Value::FromString(t.Text));
            break;
        case TokenKind::Boolean:
            Stack.emplace_back(Value::FromBool(t.Number != 0));
            break;
        case TokenKind::Error:
            Stack.emplace_back(Error(t.Error));
            break;
        case TokenKind::Missing:
            Stack.emplace_back(Value::Empty());
            break;
        case TokenKind::Ref:
        case TokenKind::Area:
            PushReference(t, arrayMode);
            break;
        case TokenKind::Name:
            Stack.push_back(NameOperand(t, arrayMode));
            break;
        case TokenKind::Array: {
            if (!t.Array || !t.Array->WellFormed())
                return fail();
            Matrix m;
            m.Rows = t.Array->Rows;
            m.Cols = t.Array->Cols;
            m.Items = t.Array->Items;
            Stack.push_back(Operand::OfArray(std::move(m)));
            break;
        }
        case TokenKind::Paren:
            if (available() < 1)
                return fail();
            break;
        case TokenKind::Plus:
        case TokenKind::Minus:
        case TokenKind::Percent:
            if (available() < 1)
                return fail();
            Unary(t.Kind, Stack.back(), arrayMode);
            break;
        case TokenKind::Function: {
            if (available() < t.ArgCount)
                return fail();
            size_t first = Stack.size() - t.ArgCount;
            Operand result = Call(t, Stack.data() + first, arrayMode);
            if (t.ArgCount == 0) {
                Stack.push_back(std::move(result));
            } else {
                Stack[first] = std::move(result);
                Stack.resize(first + 1);
            }
            break;
        }
        default: {
            if (available() < 2)
                return fail();
            Operand b = std::move(Stack.back());
            Stack.pop_back();
            Operand& a = Stack.back();
            if (t.Kind == TokenKind::Intersect)
                a = Intersect(a, b);
            else if (t.Kind == TokenKind::Union)
                a = Union(a, b);
            else
                Binary(t.Kind, a, b, arrayMode);
        }
        }
    }
    if (available() != 1)
        return fail();
    Operand result = std::move(Stack.back());
    Stack.resize(base);
    return result;
}

Value Interpreter::Run(const Formula& formula) {
    Value result = ScalarOf(Evaluate(formula, FormulaRoot::Cell));
    if (result.IsEmpty())
        return Value::FromNumber(0);
    return result;
}

Matrix Interpreter::RunArray(const Formula& formula) {
    Matrix result = MatrixOf(Evaluate(formula, FormulaRoot::ArrayFormula));
    for (Value& v : result.Items)
        if (v.IsEmpty())
            v = Value::FromNumber(0);
    return result;
}

} // namespace vexa::sheet
