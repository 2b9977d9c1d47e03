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
constexpr int MaxNameDepth = 32;
// An array operation may make at most this many elements (a whole column times two).
constexpr size_t MaxArrayItems = size_t(MaxRows) * 4;

TCellValue Error(TErrorCode code) {
    return TCellValue::FromError(code);
}

// Two numbers that differ only in the last bits of their binary form (relative 2^-48):
// what 0.1+0.2 and 0.3 are.
bool ApproxEqual(double a, double b) {
    // The a == b test comes first because the second test cannot hold when a is 0: its right side
    // is then 0 and the comparison is strict. 16777216 is 2^24, so the factor is 2^-48. For
    // 0.1+0.2 against 0.3 the gap is about 5.6e-17 and the limit about 1.1e-15, so they count as
    // equal.
    return a == b || std::fabs(a - b) < std::fabs(a) * (1.0 / (16777216.0 * 16777216.0));
}

// A sum of two numbers that cancel out up to binary noise is exactly 0, so that
// 0.3-0.2-0.1 balances.
double ApproxAdd(double a, double b) {
    // Only operands of opposite sign can cancel, so b is negated to compare magnitudes. 0.3-0.2
    // gives 0.09999999999999998; adding -0.1 would leave about -2.8e-17, which lies within the
    // tolerance and becomes 0.
    if (((a < 0 && b > 0) || (a > 0 && b < 0)) && ApproxEqual(a, -b))
        return 0;
    return a + b;
}

// Turns overflow and undefined results into #NUM!, so that no infinity or NaN leaves the
// arithmetic operators: 1e308*10 overflows, and (-8)^0.5 is NaN.
TCellValue CheckNumber(double n) {
    if (!std::isfinite(n))
        return Error(TErrorCode::Num);
    return TCellValue::FromNumber(n);
}

// The value of a binary operator on two values.
TCellValue BinaryValues(TTokenKind kind, const TCellValue& a, const TCellValue& b) {
    // Concatenation is settled before the numeric coercion below, since its operands become text
    // and must not fail for being non-numeric. When both sides are errors the left one wins, as it
    // does for the comparisons.
    if (kind == TTokenKind::Concat) {
        if (a.IsError())
            return a;
        if (b.IsError())
            return b;
        return TCellValue::FromString(ValueToText(a) + ValueToText(b));
    }
    // This range test relies on Lt, Le, Eq, Ge, Gt and Ne standing together in TTokenKind. A kind
    // inserted between them would be treated as a comparison and fall into the default branch,
    // which means "not equal".
    if (kind >= TTokenKind::Lt && kind <= TTokenKind::Ne) {
        if (a.IsError())
            return a;
        if (b.IsError())
            return b;
        int c = CompareValues(a, b);
        switch (kind) {
        case TTokenKind::Lt:
            return TCellValue::FromBool(c < 0);
        case TTokenKind::Le:
            return TCellValue::FromBool(c <= 0);
        case TTokenKind::Eq:
            return TCellValue::FromBool(c == 0);
        case TTokenKind::Ge:
            return TCellValue::FromBool(c >= 0);
        case TTokenKind::Gt:
            return TCellValue::FromBool(c > 0);
        default:
            return TCellValue::FromBool(c != 0);
        }
    }
    double x, y;
    TCellValue error;
    // The short circuit makes the left operand's error the one reported when both fail. x and y
    // hold usable numbers only after both coercions succeed.
    if (!CoerceNumber(a, x, error) || !CoerceNumber(b, y, error))
        return error;
    switch (kind) {
    case TTokenKind::Add:
        return CheckNumber(ApproxAdd(x, y));
    case TTokenKind::Sub:
        // Subtraction goes through ApproxAdd too, so that a difference of nearly equal numbers
        // also becomes exactly 0.
        return CheckNumber(ApproxAdd(x, -y));
    case TTokenKind::Mul:
        return CheckNumber(x * y);
    case TTokenKind::Div:
        // Tested before dividing, because CheckNumber would report the infinity as #NUM! instead
        // of #DIV/0!.
        if (y == 0)
            return Error(TErrorCode::Div0);
        return CheckNumber(x / y);
    case TTokenKind::Pow:
        // std::pow(0, 0) returns 1, but Excel gives #NUM!, so this case has to be caught first.
        // Zero to a negative power is a division by zero, which CheckNumber alone would report as
        // #NUM!.
        if (x == 0 && y == 0)
            return Error(TErrorCode::Num);
        if (x == 0 && y < 0)
            return Error(TErrorCode::Div0);
        return CheckNumber(std::pow(x, y));
    default:
        return Error(TErrorCode::Value);
    }
}

// The value of a unary operator on a value.
TCellValue UnaryValue(TTokenKind kind, const TCellValue& v) {
    // Unary plus does no coercion: text stays text, and an error passes through as it is.
    if (kind == TTokenKind::Plus)
        return v;
    double n;
    TCellValue error;
    if (!CoerceNumber(v, n, error))
        return error;
    return TCellValue::FromNumber(kind == TTokenKind::Minus ? -n : n / 100);
}

// The shape that arrays of these shapes broadcast to; false when too large.
bool BroadcastShape(const TMatrix& m, int& rows, int& cols) {
    // Widens rows and cols in place, so the caller starts both at 1 and calls this once per array.
    // A 3x1 array followed by a 1x4 array gives 3x4. The product is taken in size_t so that it
    // cannot overflow int before the limit is checked.
    rows = std::max(rows, m.Rows);
    cols = std::max(cols, m.Cols);
    return static_cast<size_t>(rows) * cols <= MaxArrayItems;
}

// Applies an operation element by element over the broadcast shape of its array operands.
template <class Element> TOperand ElementWise(int rows, int cols, Element element) {
    TMatrix result;
    result.Rows = rows;
    result.Cols = cols;
    result.Items.reserve(static_cast<size_t>(rows) * cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            result.Items.push_back(element(r, c));
    return TOperand::OfArray(std::move(result));
}

// A plain value repeats at every position. References must have been reduced beforehand, because
// for them this would return Val rather than a cell.
TCellValue ElementOf(const TOperand& x, int row, int col) {
    return x.IsArray() ? x.Elements().Broadcast(row, col) : x.Val;
}

} // namespace

// An array of one row or one column is stretched along that direction; otherwise positions outside
// it give #N/A. In {1,2,3}+{10,20} the shape is 1x3, and the third element is #N/A because the
// right side has neither one column nor a third.
TCellValue TMatrix::Broadcast(int row, int col) const {
    int r = Rows == 1 ? 0 : row;
    int c = Cols == 1 ? 0 : col;
    if (r >= Rows || c >= Cols)
        return Error(TErrorCode::NA);
    return At(r, c);
}

TOperand TOperand::OfRef(int sheet, const TRect& area) {
    TOperand o;
    o.Kind = TOperandKind::Ref;
    o.Ref = {sheet, sheet, area};
    return o;
}

// The matrix moves into a shared const block. Code that changes an operand puts a new block in
// Data instead of editing this one, so operands that share it are unaffected.
TOperand TOperand::OfArray(TMatrix matrix) {
    TOperand o;
    o.Kind = TOperandKind::Array;
    o.Data = std::make_shared<const TOperandData>(TOperandData{std::move(matrix), {}});
    return o;
}

// On true only number has been written, on false the reason is in error. An empty value counts as
// 0, a boolean as 0 or 1, and text counts if TextToNumber can read it; other text is #VALUE!.
bool CoerceNumber(const TCellValue& value, double& number, TCellValue& error) {
    switch (value.Kind) {
    case TValueKind::Empty:
        number = 0;
        return true;
    case TValueKind::Number:
    case TValueKind::Boolean:
        number = value.Number;
        return true;
    case TValueKind::Error:
        error = value;
        return false;
    case TValueKind::String:
        if (auto n = TextToNumber(value.Text)) {
            number = *n;
            return true;
        }
        error = Error(TErrorCode::Value);
        return false;
    }
    return false;
}

bool CoerceBool(const TCellValue& value, bool& result, TCellValue& error) {
    switch (value.Kind) {
    case TValueKind::Empty:
        result = false;
        return true;
    case TValueKind::Number:
    case TValueKind::Boolean:
        result = value.Number != 0;
        return true;
    case TValueKind::Error:
        error = value;
        return false;
    case TValueKind::String:
        if (strcasecmp(value.Text.c_str(), "TRUE") == 0 ||
            strcasecmp(value.Text.c_str(), "FALSE") == 0) {
            // Only "TRUE" and "FALSE" in some letter case get here, so a length of 4 is enough to
            // tell them apart. Text such as "1" is not accepted and ends in #VALUE!.
            result = value.Text.size() == 4;
            return true;
        }
        error = Error(TErrorCode::Value);
        return false;
    }
    return false;
}

// Returns -1, 0 or 1. Different kinds are ordered by rank alone, numbers before text before
// booleans, so 100 is less than "5" and no text is converted to a number. BinaryValues returns
// errors before it calls this.
int CompareValues(const TCellValue& a, const TCellValue& b) {
    auto rank = [](TValueKind k) {
        switch (k) {
        case TValueKind::Number:
            return 0;
        case TValueKind::String:
            return 1;
        case TValueKind::Boolean:
            return 2;
        default:
            return 3;
        }
    };
    // An empty value takes the kind of the other side.
    auto kindOf = [](const TCellValue& v, const TCellValue& other) {
        // An empty value therefore equals 0, "" and FALSE alike. Two empty values both become
        // numbers and compare as 0 with 0.
        if (!v.IsEmpty())
            return v.Kind;
        return other.IsString() ? TValueKind::String
               : other.IsBool() ? TValueKind::Boolean
                                : TValueKind::Number;
    };
    TValueKind ka = kindOf(a, b), kb = kindOf(b, a);
    if (rank(ka) != rank(kb))
        return rank(ka) < rank(kb) ? -1 : 1;
    if (ka == TValueKind::String) {
        int c = strcasecmp(a.IsEmpty() ? "" : a.Text.c_str(), b.IsEmpty() ? "" : b.Text.c_str());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    double x = a.IsEmpty() ? 0 : a.Number, y = b.IsEmpty() ? 0 : b.Number;
    // Uses the same tolerance as addition, so 0.1+0.2=0.3 is true, and neither < nor > holds for
    // the pair.
    if (ApproxEqual(x, y))
        return 0;
    return x < y ? -1 : 1;
}

// --- function arguments ---

bool TFunctionCall::Missing(int i) const {
    // An omitted argument arrives as an Empty value, pushed by Evaluate for a Missing token. An
    // argument still held as a reference counts as given, whatever its cell holds.
    return i >= Count || (Args[i].Kind == TOperandKind::Value && Args[i].Val.IsEmpty());
}

TCellValue TFunctionCall::Scalar(int i) const {
    if (i >= Count)
        return {};
    return In.ScalarOf(Args[i]);
}

// Unlike Missing and Scalar, this and the other shape and element methods do not check i, so the
// caller must keep it below Count.
int TFunctionCall::Rows(int i) const {
    const TOperand& arg = Args[i];
    return arg.IsRef() ? arg.Ref.Area.Height() : arg.IsArray() ? arg.Elements().Rows : 1;
}

int TFunctionCall::Cols(int i) const {
    const TOperand& arg = Args[i];
    return arg.IsRef() ? arg.Ref.Area.Width() : arg.IsArray() ? arg.Elements().Cols : 1;
}

// row and col count from the argument's top-left corner. An array gives #N/A outside its bounds, a
// single value is the same everywhere, and a reference is not clipped to its area. For a 3-D
// reference only the first sheet is read.
TCellValue TFunctionCall::At(int i, int row, int col) const {
    const TOperand& arg = Args[i];
    if (arg.IsArray())
        return row < arg.Elements().Rows && col < arg.Elements().Cols ? arg.Elements().At(row, col)
                                                                      : Error(TErrorCode::NA);
    if (!arg.IsRef())
        return arg.Val;
    return In.CellValue(arg.Ref.Sheet, arg.Ref.Area.Left + col, arg.Ref.Area.Top + row);
}

// Lets a function given a whole column stop at the sheet's last row instead of walking the grid.
// With RowCount 10, an area starting at row 0 gives 10 and one starting at row 20 gives 0. For a
// 3-D reference the longest sheet decides.
int TFunctionCall::UsedRows(int i) const {
    const TOperand& arg = Args[i];
    if (!arg.IsRef())
        return Rows(i);
    int used = 0;
    for (int s = arg.Ref.Sheet; s <= arg.Ref.LastSheet && s < In.Book().SheetCount(); ++s)
        used = std::max(used, In.Book().GetSheet(s).RowCount() - arg.Ref.Area.Top);
    return std::clamp(used, 0, arg.Ref.Area.Height());
}

// --- interpreter ---

TInterpreter::TInterpreter(const TWorkbook& book, int sheet, int col, int row)
    : bookRef_(book), sheetIndex_(sheet), colIndex_(col), rowIndex_(row), nameScope_(sheet) {}

TCellValue TInterpreter::CellValue(int sheet, int col, int row) const {
    if (sheet < 0 || sheet >= bookRef_.SheetCount())
        return Error(TErrorCode::Ref);
    return bookRef_.GetSheet(sheet).GetValue(col, row);
}

TCellValue TInterpreter::ScalarOf(const TOperand& operand) const {
    if (operand.IsArray())
        return operand.Elements().Items.empty() ? Error(TErrorCode::Value)
                                                : operand.Elements().Items[0];
    if (!operand.IsRef())
        return operand.Val;
    // The code below reads one sheet and one rectangle, so an operand that fails this test has no
    // single cell to offer.
    if (!operand.IsSingleAreaRef())
        return Error(TErrorCode::Value);
    PrepareRead(operand);
    const TRect& a = operand.Ref.Area;
    int sheet = operand.Ref.Sheet;
    if (a.Width() == 1 && a.Height() == 1)
        return CellValue(sheet, a.Left, a.Top);
    // Implicit intersection: the cell of a one-column range in the formula's row, or of a
    // one-row range in its column, on the formula's own page.
    if (a.Width() == 1 && rowIndex_ >= a.Top && rowIndex_ <= a.Bottom)
        return CellValue(sheet, a.Left, rowIndex_);
    // Only the row or column comes from the formula's position; the sheet is the reference's. With
    // rowIndex_ 4, a one-column range over rows 0 to 9 gives its cell in row 4; with rowIndex_ 12
    // it falls through to #VALUE!.
    if (a.Height() == 1 && colIndex_ >= a.Left && colIndex_ <= a.Right)
        return CellValue(sheet, colIndex_, a.Top);
    return Error(TErrorCode::Value);
}

TMatrix TInterpreter::MatrixOf(const TOperand& operand) const {
    if (operand.IsArray())
        return operand.Elements();
    TMatrix m;
    m.Rows = m.Cols = 1;
    if (!operand.IsRef()) {
        m.Items.push_back(operand.Val);
        return m;
    }
    const TRect& a = operand.Ref.Area;
    // The size is checked before anything is reserved. The limit is four times MaxRows, so four
    // whole columns just fit and five give a 1x1 #VALUE! matrix.
    if (!operand.IsSingleAreaRef() || static_cast<size_t>(a.Width()) * a.Height() > MaxArrayItems) {
        m.Items.push_back(Error(TErrorCode::Value));
        return m;
    }
    PrepareRead(operand);
    m.Rows = a.Height();
    m.Cols = a.Width();
    m.Items.reserve(static_cast<size_t>(m.Rows) * m.Cols);
    const sheet::TSheet& sheet = bookRef_.GetSheet(operand.Ref.Sheet);
    for (int r = a.Top; r <= a.Bottom; ++r)
        for (int c = a.Left; c <= a.Right; ++c)
            m.Items.push_back(sheet.GetValue(c, r));
    return m;
}

// Pushes a reference without reading its cells; they are read when an operator or function reduces
// it. The slot is added first, so the failing path only has to set Val to #REF!.
void TInterpreter::PushReference(const TToken& t, bool arrayMode) {
    TOperand& o = stack_.emplace_back();
    int sheet = t.Sheet == OwnSheet ? sheetIndex_ : t.Sheet;
    int last = t.Is3D() ? t.LastSheet : sheet;
    if (t.Invalid || sheet < 0 || last >= bookRef_.SheetCount() || last < sheet) {
        o.Val = Error(TErrorCode::Ref);
        return;
    }
    // A Ref token has only First, so it becomes a 1x1 rectangle. The corners are then put in
    // order, since the area code expects Left <= Right and Top <= Bottom: B5:A1 becomes A1:B5.
    const TCellRef& end = t.Kind == TTokenKind::Area ? t.Last : t.First;
    o.Kind = TOperandKind::Ref;
    o.Ref = {sheet, last,
             TRect{std::min(t.First.Col, end.Col), std::min(t.First.Row, end.Row),
                   std::max(t.First.Col, end.Col), std::max(t.First.Row, end.Row)}};
    o.ArrayMode = arrayMode;
}

TOperand TInterpreter::NameOperand(const TToken& t, bool arrayMode) {
    int index = t.Sheet != OwnSheet ? bookRef_.FindScopedName(t.Text, t.Sheet)
                                    : bookRef_.NameVisibleFrom(t.Text, nameScope_);
    if (index < 0)
        return Error(TErrorCode::Name);
    const TDefinedName& name = bookRef_.DefinedNames()[index];
    if (name.Deleted)
        return Error(TErrorCode::Ref);
    if (!name.Expression) {
        TOperand o = TOperand::OfRef(name.Sheet, name.Range);
        o.ArrayMode = arrayMode;
        return o;
    }
    // Names that refer to each other would otherwise recurse without end. Once 32 name expressions
    // are open, the next one gives #VALUE!, which then passes outward through the enclosing
    // expressions.
    if (nameDepth_ >= MaxNameDepth)
        return Error(TErrorCode::Value);
    ++nameDepth_;
    // Names inside the expression are looked up from the scope of the name that holds them, not
    // from the formula's sheet. The old scope must be restored afterwards, or later names in the
    // outer formula would resolve wrongly. Unqualified cell references still use sheetIndex_.
    int scope = nameScope_;
    nameScope_ = name.Scope;
    TOperand result = Evaluate(*name.Expression, TFormulaRoot::Name);
    nameScope_ = scope;
    --nameDepth_;
    result.ArrayMode = result.ArrayMode || arrayMode;
    return result;
}

TOperand TInterpreter::Intersect(const TOperand& a, const TOperand& b) const {
    if (!a.IsRef() || !b.IsRef())
        return Error(a.Val.IsError()   ? a.Val.Error
                     : b.Val.IsError() ? b.Val.Error
                                       : TErrorCode::Value);
    if (!a.IsSingleAreaRef() || !b.IsSingleAreaRef())
        return Error(TErrorCode::Value);
    // Two valid references without a common cell give #NULL!. Otherwise the larger left and top
    // and the smaller right and bottom bound the overlap: A1:C3 with B2:D4 gives B2:C3.
    if (a.Ref.Sheet != b.Ref.Sheet || !a.Ref.Area.Intersects(b.Ref.Area))
        return Error(TErrorCode::Null);
    TOperand o = a;
    o.Ref.Area = {std::max(a.Ref.Area.Left, b.Ref.Area.Left),
                  std::max(a.Ref.Area.Top, b.Ref.Area.Top),
                  std::min(a.Ref.Area.Right, b.Ref.Area.Right),
                  std::min(a.Ref.Area.Bottom, b.Ref.Area.Bottom)};
    o.Dynamic = a.Dynamic || b.Dynamic;
    return o;
}

TOperand TInterpreter::Union(const TOperand& a, const TOperand& b) const {
    if (!a.IsRef() || !b.IsRef())
        return Error(a.Val.IsError()   ? a.Val.Error
                     : b.Val.IsError() ? b.Val.Error
                                       : TErrorCode::Value);
    // The first area stays in Ref and the others follow in More, in written order: (A1,B1) joined
    // with C1 has A1 in Ref and B1, C1 in More. Overlapping areas are kept as they are, so a
    // shared cell appears twice.
    auto data = std::make_shared<TOperandData>();
    data->More = a.MoreAreas();
    data->More.push_back(b.Ref);
    data->More.insert(data->More.end(), b.MoreAreas().begin(), b.MoreAreas().end());
    TOperand o = a;
    o.Data = std::move(data);
    o.Dynamic = a.Dynamic || b.Dynamic;
    return o;
}

// Turns a reference into what an operator can work on: a matrix in array mode, otherwise one value
// by implicit intersection. Kind changes only after the cells are read, because MatrixOf and
// ScalarOf need to see a reference. Values and arrays are left alone.
void TInterpreter::ReduceReference(TOperand& x, bool arrayMode) const {
    if (!x.IsRef())
        return;
    if (arrayMode) {
        x.Data = std::make_shared<const TOperandData>(TOperandData{MatrixOf(x), {}});
        x.Kind = TOperandKind::Array;
    } else {
        x.Val = ScalarOf(x);
        x.Kind = TOperandKind::Value;
        x.Data.reset();
    }
    x.Dynamic = false;
}

void TInterpreter::Unary(TTokenKind kind, TOperand& x, bool arrayMode) const {
    ReduceReference(x, arrayMode);
    if (!x.IsArray()) {
        x.Val = UnaryValue(kind, x.Val);
        return;
    }
    // This extra owner keeps the matrix behind m alive while x is replaced by the result.
    std::shared_ptr<const TOperandData> data = x.Data;
    const TMatrix& m = data->Array;
    x = ElementWise(m.Rows, m.Cols, [&](int r, int c) { return UnaryValue(kind, m.At(r, c)); });
}

void TInterpreter::Binary(TTokenKind kind, TOperand& a, TOperand& b, bool arrayMode) const {
    ReduceReference(a, arrayMode);
    ReduceReference(b, arrayMode);
    if (!a.IsArray() && !b.IsArray()) {
        a.Val = BinaryValues(kind, a.Val, b.Val);
        return;
    }
    int rows = 1, cols = 1;
    if ((a.IsArray() && !BroadcastShape(a.Elements(), rows, cols)) ||
        (b.IsArray() && !BroadcastShape(b.Elements(), rows, cols))) {
        a = TOperand(Error(TErrorCode::Num));
        return;
    }
    // The lambda reads a and b by reference. That works because ElementWise builds the whole
    // result before it is assigned to a.
    a = ElementWise(rows, cols, [&](int r, int c) {
        return BinaryValues(kind, ElementOf(a, r, c), ElementOf(b, r, c));
    });
}

TOperand TInterpreter::Call(const TToken& t, TOperand* args, bool arrayMode) const {
    if (t.Function == UnknownFunction || t.Function >= FunctionCount())
        return Error(TErrorCode::Name);
    const TFunctionInfo& info = FunctionAt(t.Function);
    if (!info.Impl)
        return Error(TErrorCode::Name);
    if (t.ArgCount < info.MinArgs || t.ArgCount > info.MaxArgs)
        return Error(TErrorCode::Value);
    // Value arguments are reduced to one value, or read as arrays in array mode; the values
    // IF and CHOOSE choose from are read as arrays in array mode too.
    bool lift = false;
    int rows = 1, cols = 1;
    for (int i = 0; i < t.ArgCount; ++i) {
        TArgClass cls = info.ArgClassOf(i);
        TOperand& arg = args[i];
        // Reduction happens in place on the caller's operands. A Branch argument outside array
        // mode stays a reference, so a function can return the reference it chose.
        if (cls == TArgClass::Value || (cls == TArgClass::Branch && arg.ArrayMode))
            ReduceReference(arg, arg.ArrayMode);
        if (arg.IsArray() && (cls == TArgClass::Value || cls == TArgClass::Branch)) {
            // Only an array in a Value argument starts the element-by-element run. An array in a
            // Branch argument widens the shape but, without such a Value argument, is passed whole
            // to a single call.
            lift = lift || cls == TArgClass::Value;
            if (!BroadcastShape(arg.Elements(), rows, cols))
                return Error(TErrorCode::Num);
        }
    }
    TFunctionCall call{const_cast<TInterpreter&>(*this), args, t.ArgCount, arrayMode};
    if (!lift) {
        TOperand result = info.Impl(call);
        result.ArrayMode = arrayMode;
        return result;
    }
    // A function of values given arrays is applied to each element.
    std::vector<TOperand> element(args, args + t.ArgCount);
    // The calls work on a copy, because its array slots are overwritten for each position while
    // args must keep the full arrays. A function with one Value argument given {4,9} runs twice
    // and yields a 1x2 array. Arguments of class Reference or Array are passed whole each time.
    call.Args = element.data();
    TOperand result = ElementWise(rows, cols, [&](int r, int c) {
        for (int i = 0; i < t.ArgCount; ++i)
            if (args[i].IsArray() && info.ArgClassOf(i) != TArgClass::Reference &&
                info.ArgClassOf(i) != TArgClass::Array)
                element[i] = ElementOf(args[i], r, c);
        return ScalarOf(info.Impl(call));
    });
    result.ArrayMode = arrayMode;
    return result;
}

// Lets one interpreter serve another cell. Use it between evaluations: the position decides
// unqualified references, name lookup and implicit intersection.
void TInterpreter::MoveTo(int sheet, int col, int row) {
    sheetIndex_ = sheet;
    nameScope_ = sheet;
    colIndex_ = col;
    rowIndex_ = row;
}

TOperand TInterpreter::Evaluate(const TFormula& formula, TFormulaRoot root) {
    const std::vector<uint8_t>& classes = TokenClasses(formula, root);
    // Name expressions are evaluated by a nested call on the same stack_. Counting operands from
    // base keeps a malformed inner formula from consuming the outer formula's operands, and fail
    // cuts back to the same point.
    const size_t base = stack_.size();
    auto available = [&] { return stack_.size() - base; };
    auto fail = [&] {
        stack_.resize(base);
        return TOperand(Error(TErrorCode::Value));
    };
    // For =A1+B1*2 with A1 holding 1 and B1 holding 3, the stack grows to A1, B1, 2; Mul leaves
    // A1, 6 and Add leaves 7.
    for (size_t i = 0; i < formula.Tokens.size(); ++i) {
        const TToken& t = formula.Tokens[i];
        bool arrayMode = TTokenClass{classes[i]}.ArrayMode();
        switch (t.Kind) {
        case TTokenKind::Number:
            stack_.emplace_back(TCellValue::FromNumber(t.Number));
            break;
        case TTokenKind::String:
            stack_.emplace_back(TCellValue::FromString(t.Text));
            break;
        case TTokenKind::Boolean:
            stack_.emplace_back(TCellValue::FromBool(t.Number != 0));
            break;
        case TTokenKind::Error:
            stack_.emplace_back(Error(t.Error));
            break;
        case TTokenKind::Missing:
            stack_.emplace_back(TCellValue::Empty());
            break;
        case TTokenKind::Ref:
        case TTokenKind::Area:
            PushReference(t, arrayMode);
            break;
        case TTokenKind::Name:
            stack_.push_back(NameOperand(t, arrayMode));
            break;
        case TTokenKind::Array: {
            // TMatrix::At trusts Rows and Cols, so an array whose item count does not match them
            // has to be refused here.
            if (!t.Array || !t.Array->WellFormed())
                return fail();
            TMatrix m;
            m.Rows = t.Array->Rows;
            m.Cols = t.Array->Cols;
            m.Items = t.Array->Items;
            stack_.push_back(TOperand::OfArray(std::move(m)));
            break;
        }
        case TTokenKind::Paren:
            if (available() < 1)
                return fail();
            break;
        case TTokenKind::Plus:
        case TTokenKind::Minus:
        case TTokenKind::Percent:
            if (available() < 1)
                return fail();
            Unary(t.Kind, stack_.back(), arrayMode);
            break;
        case TTokenKind::Function: {
            if (available() < t.ArgCount)
                return fail();
            // The arguments are the top ArgCount slots, in written order, and Call gets a pointer
            // straight into stack_. Growing the stack while that pointer is in use could move the
            // storage and leave it dangling.
            size_t first = stack_.size() - t.ArgCount;
            TOperand result = Call(t, stack_.data() + first, arrayMode);
            if (t.ArgCount == 0) {
                stack_.push_back(std::move(result));
            } else {
                // The result takes the first argument's slot and the rest are dropped: with 5
                // operands and 2 arguments it goes to slot 3 and 4 remain. A call without
                // arguments has no slot to reuse, so it pushes.
                stack_[first] = std::move(result);
                stack_.resize(first + 1);
            }
            break;
        }
        default: {
            if (available() < 2)
                return fail();
            // The right operand was pushed last, so it comes off first; this order matters for
            // Sub, Div and Pow. The result replaces the left operand in place.
            TOperand b = std::move(stack_.back());
            stack_.pop_back();
            TOperand& a = stack_.back();
            if (t.Kind == TTokenKind::Intersect)
                a = Intersect(a, b);
            else if (t.Kind == TTokenKind::Union)
                a = Union(a, b);
            else
                Binary(t.Kind, a, b, arrayMode);
        }
        }
    }
    // A formula without tokens ends here with no operand, and one with leftover operands has
    // several; both give #VALUE!.
    if (available() != 1)
        return fail();
    TOperand result = std::move(stack_.back());
    stack_.resize(base);
    return result;
}

// A cell formula never yields an empty value: a reference to an empty cell gives 0. Text of length
// zero is not affected by this.
TCellValue TInterpreter::Run(const TFormula& formula) {
    TCellValue result = ScalarOf(Evaluate(formula, TFormulaRoot::Cell));
    if (result.IsEmpty())
        return TCellValue::FromNumber(0);
    return result;
}

// Keeps the shape the formula produced and replaces empty elements by 0, as Run does for one
// value. A plain value comes back as a 1x1 matrix.
TMatrix TInterpreter::RunArray(const TFormula& formula) {
    TMatrix result = MatrixOf(Evaluate(formula, TFormulaRoot::ArrayFormula));
    for (TCellValue& v : result.Items)
        if (v.IsEmpty())
            v = TCellValue::FromNumber(0);
    return result;
}

} // namespace vexa::sheet
