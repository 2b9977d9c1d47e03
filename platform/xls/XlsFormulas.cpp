// Conversion of formulas between BIFF8 tokens and the workbook model.
#include "platform/xls/XlsFormulas.h"

#include "platform/spreadsheet/FunctionTable.h"
#include "platform/xls/XlsError.h"

#include <cassert>

namespace vexa::xls {

namespace {

using sheet::Token;
using sheet::TokenKind;

// The start, in the output list, of every operand on the evaluation stack: what a function
// stored by name needs to find its first argument.
class OperandStack {
public:
    void Push(std::size_t start) { starts_.push_back(start); }
    // Pops count operands and pushes their combination, which starts where the first did.
    void Combine(std::size_t count, std::size_t end) {
        Replace(count, count ? StartOf(count) : end);
    }
    // Pops count operands and pushes one that starts at a given position.
    void Replace(std::size_t count, std::size_t start) {
        FileCheck(starts_.size() >= count, "a formula takes more operands than it has");
        starts_.resize(starts_.size() - count);
        starts_.push_back(start);
    }
    // The start of the operand count places below the top (1 is the top).
    std::size_t StartOf(std::size_t fromTop) const {
        FileCheck(starts_.size() >= fromTop, "a formula takes more operands than it has");
        return starts_[starts_.size() - fromTop];
    }
    // Shifts the starts at or after a position when a token is inserted (+1) or erased (-1).
    void Shift(std::size_t at, int by) {
        for (std::size_t& start : starts_)
            if (start > at || (by > 0 && start == at))
                start += by;
    }
    std::size_t Size() const { return starts_.size(); }

private:
    std::vector<std::size_t> starts_;
};

sheet::CellRef ModelCell(const PtgCell& cell) {
    return {cell.col, cell.row, !cell.colRelative, !cell.rowRelative};
}

PtgCell FileCell(const sheet::CellRef& cell) {
    return {static_cast<std::uint16_t>(cell.Row), static_cast<std::uint16_t>(cell.Col),
            !cell.RowAbsolute, !cell.ColAbsolute};
}

template <class T> const T& Linked(const std::vector<T>& list, std::size_t oneBased) {
    FileCheck(oneBased >= 1 && oneBased <= list.size(), "a formula names a missing name");
    return list[oneBased - 1];
}

// The model sheets of a token (the last is kOwnSheet for one sheet); false when the token
// points outside this workbook.
bool ModelSheets(const Ptg& ptg, const FormulaLinks& links, int& sheet, int& last) {
    sheet = last = sheet::kOwnSheet;
    if (!ptg.is3d)
        return true;
    FileCheck(ptg.ixti < links.sheetsOfXti.size(), "a formula names a missing EXTERNSHEET entry");
    auto [first, end] = links.sheetsOfXti[ptg.ixti];
    sheet = first;
    if (end != first)
        last = end;
    return first >= 0;
}

std::optional<TokenKind> ModelOperator(PtgKind kind) {
    switch (kind) {
    case PtgKind::Add:
        return TokenKind::Add;
    case PtgKind::Sub:
        return TokenKind::Sub;
    case PtgKind::Mul:
        return TokenKind::Mul;
    case PtgKind::Div:
        return TokenKind::Div;
    case PtgKind::Power:
        return TokenKind::Pow;
    case PtgKind::Concat:
        return TokenKind::Concat;
    case PtgKind::Lt:
        return TokenKind::Lt;
    case PtgKind::Le:
        return TokenKind::Le;
    case PtgKind::Eq:
        return TokenKind::Eq;
    case PtgKind::Ge:
        return TokenKind::Ge;
    case PtgKind::Gt:
        return TokenKind::Gt;
    case PtgKind::Ne:
        return TokenKind::Ne;
    case PtgKind::Intersect:
        return TokenKind::Intersect;
    case PtgKind::Union:
        return TokenKind::Union;
    case PtgKind::Plus:
        return TokenKind::Plus;
    case PtgKind::Minus:
        return TokenKind::Minus;
    case PtgKind::Percent:
        return TokenKind::Percent;
    case PtgKind::Paren:
        return TokenKind::Paren;
    default:
        return std::nullopt;
    }
}

// The model token of a call to a function known by its name.
Token NamedFunction(std::string name, std::uint8_t argc) {
    if (name.starts_with(kFutureFunctionPrefix))
        name.erase(0, kFutureFunctionPrefix.size());
    Token token;
    token.Kind = TokenKind::Function;
    token.ArgCount = argc;
    std::optional<std::uint16_t> index = sheet::FindFunction(name);
    token.Function = index.value_or(sheet::kUnknownFunction);
    token.Text = index ? std::string(sheet::FunctionAt(*index).Name) : name;
    return token;
}

// A call stored by name: its first operand is the name, which becomes the call's name.
std::optional<Token> ModelNamedCall(const Ptg& ptg, std::vector<Token>& out, OperandStack& stack) {
    FileCheck(ptg.argc >= 1, "a function called by name has no name");
    std::size_t at = stack.StartOf(ptg.argc);
    FileCheck(at < out.size() && out[at].Kind == TokenKind::Name,
              "a function called by name has no name");
    std::string name = out[at].Text;
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
    stack.Shift(at, -1);
    return NamedFunction(std::move(name), static_cast<std::uint8_t>(ptg.argc - 1));
}

std::optional<Token> ModelFunction(const Ptg& ptg) {
    std::optional<std::uint16_t> index = sheet::FindFunctionByExcelId(ptg.index);
    if (!index)
        return std::nullopt;
    Token token;
    token.Kind = TokenKind::Function;
    token.ArgCount = ptg.argc;
    token.Function = *index;
    token.Text = std::string(sheet::FunctionAt(*index).Name);
    return token;
}

sheet::Value ModelArrayValue(const ArrayValue& value) {
    if (const double* number = std::get_if<double>(&value))
        return sheet::Value::FromNumber(*number);
    if (const std::string* text = std::get_if<std::string>(&value))
        return sheet::Value::FromString(*text);
    if (const bool* flag = std::get_if<bool>(&value))
        return sheet::Value::FromBool(*flag);
    if (const ArrayError* error = std::get_if<ArrayError>(&value))
        return sheet::Value::FromError(ModelError(error->code));
    return {};
}

// The model token of one operand; nothing when the model cannot hold it.
std::optional<Token> ModelOperand(const Ptg& ptg, const FormulaLinks& links, int formulaSheet) {
    Token token;
    switch (ptg.kind) {
    case PtgKind::Missing:
        token.Kind = TokenKind::Missing;
        return token;
    case PtgKind::Number:
        token.Kind = TokenKind::Number;
        token.Number = ptg.number;
        return token;
    case PtgKind::String:
        token.Kind = TokenKind::String;
        token.Text = ptg.text;
        return token;
    case PtgKind::Bool:
        token.Kind = TokenKind::Boolean;
        token.Number = ptg.code ? 1 : 0;
        return token;
    case PtgKind::Error:
        token.Kind = TokenKind::Error;
        token.Error = ModelError(ptg.code);
        return token;
    case PtgKind::Ref:
    case PtgKind::RefError:
    case PtgKind::Area:
    case PtgKind::AreaError: {
        bool area = ptg.kind == PtgKind::Area || ptg.kind == PtgKind::AreaError;
        token.Kind = area ? TokenKind::Area : TokenKind::Ref;
        token.Invalid = ptg.kind == PtgKind::RefError || ptg.kind == PtgKind::AreaError;
        if (!ModelSheets(ptg, links, token.Sheet, token.LastSheet)) {
            if (!token.Invalid && token.Sheet != kDeletedSheets)
                return std::nullopt; // another workbook's cells
            token.Invalid = true;    // a deleted sheet's cells
            token.Sheet = token.LastSheet = sheet::kOwnSheet;
        }
        token.First = ModelCell(ptg.first);
        token.Last = area ? ModelCell(ptg.last) : token.First;
        return token;
    }
    case PtgKind::Name: {
        const NameLink& name = Linked(links.names, ptg.index);
        token.Kind = TokenKind::Name;
        token.Text = name.name;
        if (name.scope >= 0 && name.scope != formulaSheet)
            token.Sheet = name.scope;
        return token;
    }
    case PtgKind::ExternName:
        FileCheck(ptg.ixti < links.externNamesOfXti.size(),
                  "a formula names a missing EXTERNSHEET entry");
        token.Kind = TokenKind::Name;
        token.Text = Linked(links.externNamesOfXti[ptg.ixti], ptg.index);
        return token;
    case PtgKind::Array: {
        FileCheck(!ptg.array.empty() && ptg.array.size() <= 0xFFFF &&
                      ptg.array.front().size() <= 0xFFFF,
                  "a constant array has no values");
        sheet::ArrayConstant values;
        values.Rows = static_cast<std::uint16_t>(ptg.array.size());
        values.Cols = static_cast<std::uint16_t>(ptg.array.front().size());
        for (const auto& row : ptg.array) {
            FileCheck(row.size() == values.Cols, "a constant array has rows of different lengths");
            for (const ArrayValue& value : row)
                values.Items.push_back(ModelArrayValue(value));
        }
        token.Kind = TokenKind::Array;
        token.Array.Values = std::make_shared<const sheet::ArrayConstant>(std::move(values));
        return token;
    }
    default:
        return std::nullopt;
    }
}

// Folds "reference:reference" on one sheet into one area, the only range the model holds.
bool FoldRange(std::vector<Token>& out) {
    if (out.size() < 2)
        return false;
    Token& left = out[out.size() - 2];
    const Token& right = out.back();
    bool references = (left.Kind == TokenKind::Ref || left.Kind == TokenKind::Area) &&
                      (right.Kind == TokenKind::Ref || right.Kind == TokenKind::Area);
    if (!references || left.Sheet != right.Sheet || left.LastSheet != right.LastSheet ||
        left.Invalid || right.Invalid)
        return false;
    left.Kind = TokenKind::Area;
    if (right.Last.Col > left.Last.Col || right.Last.Row > left.Last.Row)
        left.Last = right.Last;
    if (right.First.Col < left.First.Col || right.First.Row < left.First.Row)
        left.First = right.First;
    out.pop_back();
    return true;
}

} // namespace

sheet::ErrorCode ModelError(std::uint8_t code) {
    switch (code) {
    case err::Null:
    case err::Div0:
    case err::Value:
    case err::Ref:
    case err::Name:
    case err::Num:
    case err::NA:
        return static_cast<sheet::ErrorCode>(code);
    default:
        throw XlsError("unknown error code " + std::to_string(code));
    }
}

std::optional<sheet::Formula> ToModelFormula(const std::vector<Ptg>& ptgs,
                                             const FormulaLinks& links, int formulaSheet) {
    sheet::Formula formula;
    std::vector<Token>& out = formula.Tokens;
    OperandStack stack;
    for (const Ptg& ptg : ptgs) {
        if (ptg.kind == PtgKind::Range) {
            stack.Combine(2, out.size());
            if (!FoldRange(out))
                return std::nullopt;
            continue;
        }
        if (std::optional<TokenKind> op = ModelOperator(ptg.kind)) {
            stack.Combine(IsBinaryOperator(ptg.kind) ? 2 : 1, out.size());
            Token token;
            token.Kind = *op;
            out.push_back(std::move(token));
            continue;
        }
        if (ptg.kind == PtgKind::Function) {
            std::optional<Token> call = ptg.index == kNamedFunctionIndex
                                            ? ModelNamedCall(ptg, out, stack)
                                            : ModelFunction(ptg);
            if (!call)
                return std::nullopt;
            // A call by name also pops its name, whose start is now its first argument's.
            stack.Combine(ptg.argc, out.size());
            out.push_back(std::move(*call));
            continue;
        }
        std::optional<Token> operand = ModelOperand(ptg, links, formulaSheet);
        if (!operand)
            return std::nullopt;
        stack.Push(out.size());
        out.push_back(std::move(*operand));
    }
    FileCheck(stack.Size() == 1, "a formula does not form one expression");
    return formula;
}

namespace {

std::optional<PtgKind> FileOperator(TokenKind kind) {
    switch (kind) {
    case TokenKind::Add:
        return PtgKind::Add;
    case TokenKind::Sub:
        return PtgKind::Sub;
    case TokenKind::Mul:
        return PtgKind::Mul;
    case TokenKind::Div:
        return PtgKind::Div;
    case TokenKind::Pow:
        return PtgKind::Power;
    case TokenKind::Concat:
        return PtgKind::Concat;
    case TokenKind::Lt:
        return PtgKind::Lt;
    case TokenKind::Le:
        return PtgKind::Le;
    case TokenKind::Eq:
        return PtgKind::Eq;
    case TokenKind::Ge:
        return PtgKind::Ge;
    case TokenKind::Gt:
        return PtgKind::Gt;
    case TokenKind::Ne:
        return PtgKind::Ne;
    case TokenKind::Intersect:
        return PtgKind::Intersect;
    case TokenKind::Union:
        return PtgKind::Union;
    case TokenKind::Plus:
        return PtgKind::Plus;
    case TokenKind::Minus:
        return PtgKind::Minus;
    case TokenKind::Percent:
        return PtgKind::Percent;
    case TokenKind::Paren:
        return PtgKind::Paren;
    default:
        return std::nullopt;
    }
}

// The class bits a token gets from its class in the formula.
std::uint8_t FileClass(const Token& token, sheet::TokenClass cls) {
    bool reference = cls.Expected() == sheet::OperandClass::Reference;
    std::uint8_t asOperand = reference         ? ptgclass::Reference
                             : cls.ArrayMode() ? ptgclass::Array
                                               : ptgclass::Value;
    switch (token.Kind) {
    case TokenKind::Array:
        return !reference && !cls.ArrayMode() ? ptgclass::Value : ptgclass::Array;
    case TokenKind::Function: {
        sheet::ArgClass result = token.Function < sheet::FunctionCount()
                                     ? sheet::FunctionAt(token.Function).ReturnClass()
                                     : sheet::ArgClass::Value;
        if (result == sheet::ArgClass::Array)
            return ptgclass::Array;
        if (result == sheet::ArgClass::Value)
            return cls.ArrayMode() && !reference ? ptgclass::Array : ptgclass::Value;
        return asOperand;
    }
    default:
        return asOperand;
    }
}

ArrayValue FileArrayValue(const sheet::Value& value) {
    switch (value.Kind) {
    case sheet::ValueKind::Number:
        return value.Number;
    case sheet::ValueKind::String:
        return value.Text;
    case sheet::ValueKind::Boolean:
        return value.Bool();
    case sheet::ValueKind::Error:
        return ArrayError{static_cast<std::uint8_t>(value.Error)};
    default:
        return ArrayEmpty{};
    }
}

Ptg FileOperand(const Token& token, const FormulaNumbering& numbering) {
    Ptg ptg;
    switch (token.Kind) {
    case TokenKind::Number:
        ptg.kind = PtgKind::Number;
        ptg.number = token.Number;
        break;
    case TokenKind::String:
        ptg.kind = PtgKind::String;
        ptg.text = token.Text;
        break;
    case TokenKind::Boolean:
        ptg.kind = PtgKind::Bool;
        ptg.code = token.Number != 0;
        break;
    case TokenKind::Error:
        ptg.kind = PtgKind::Error;
        ptg.code = static_cast<std::uint8_t>(token.Error);
        break;
    case TokenKind::Missing:
        ptg.kind = PtgKind::Missing;
        break;
    case TokenKind::Ref:
    case TokenKind::Area: {
        bool area = token.Kind == TokenKind::Area;
        if (token.Invalid)
            ptg.kind = area ? PtgKind::AreaError : PtgKind::RefError;
        else
            ptg.kind = area ? PtgKind::Area : PtgKind::Ref;
        ptg.is3d = token.Sheet != sheet::kOwnSheet;
        if (ptg.is3d)
            ptg.ixti = numbering.sheets(token.Sheet, token.Is3D() ? token.LastSheet : token.Sheet);
        ptg.first = FileCell(token.First);
        ptg.last = area ? FileCell(token.Last) : ptg.first;
        break;
    }
    case TokenKind::Name:
        ptg.kind = PtgKind::Name;
        ptg.index = numbering.name(token.Text, token.Sheet);
        break;
    case TokenKind::Array:
        ptg.kind = PtgKind::Array;
        if (!token.Array || !token.Array->WellFormed())
            throw XlsError("a constant array has no values");
        for (std::size_t r = 0; r < token.Array->Rows; ++r) {
            ptg.array.emplace_back();
            for (std::size_t c = 0; c < token.Array->Cols; ++c)
                ptg.array.back().push_back(
                    FileArrayValue(token.Array->Items[r * token.Array->Cols + c]));
        }
        break;
    default:
        assert(false && "not an operand");
        break;
    }
    return ptg;
}

// The name under which a function outside the format's table is called: newer functions
// that Excel knows carry the "_xlfn." prefix, others (add-ins, unknown names) stand as typed.
std::string CalledName(const Token& token) {
    if (token.Function == sheet::kUnknownFunction || token.Function >= sheet::FunctionCount())
        return token.Text;
    return std::string(kFutureFunctionPrefix) + std::string(sheet::FunctionAt(token.Function).Name);
}

} // namespace

std::vector<Ptg> FromModelFormula(const sheet::Formula& formula, sheet::FormulaRoot root,
                                  const FormulaNumbering& numbering) {
    const std::vector<std::uint8_t>& classes = sheet::TokenClasses(formula, root);
    std::vector<Ptg> out;
    out.reserve(formula.Tokens.size());
    OperandStack stack;
    for (std::size_t i = 0; i < formula.Tokens.size(); ++i) {
        const Token& token = formula.Tokens[i];
        std::uint8_t cls = FileClass(token, sheet::TokenClass{classes[i]});
        if (std::optional<PtgKind> op = FileOperator(token.Kind)) {
            stack.Combine(IsBinaryOperator(*op) ? 2 : 1, out.size());
            Ptg ptg;
            ptg.kind = *op;
            out.push_back(std::move(ptg));
            continue;
        }
        if (token.Kind != TokenKind::Function) {
            stack.Push(out.size());
            out.push_back(FileOperand(token, numbering));
            if (out.back().kind != PtgKind::Number && out.back().kind != PtgKind::String &&
                out.back().kind != PtgKind::Bool && out.back().kind != PtgKind::Error &&
                out.back().kind != PtgKind::Missing)
                out.back().cls = cls;
            continue;
        }
        if (token.ArgCount > kMaxFunctionArgs)
            throw XlsError("a function call has more than 30 arguments");
        Ptg call;
        call.kind = PtgKind::Function;
        call.argc = token.ArgCount;
        call.cls = cls;
        bool known =
            token.Function != sheet::kUnknownFunction && token.Function < sheet::FunctionCount();
        int excelId = known ? sheet::FunctionAt(token.Function).ExcelId : -1;
        if (excelId >= 0) {
            call.index = static_cast<std::uint16_t>(excelId);
            stack.Combine(token.ArgCount, out.size());
            out.push_back(std::move(call));
            continue;
        }
        // Stored by name: the name goes before the first argument.
        Ptg namePtg;
        namePtg.kind = PtgKind::Name;
        namePtg.index = numbering.function(CalledName(token));
        std::size_t at = token.ArgCount ? stack.StartOf(token.ArgCount) : out.size();
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), std::move(namePtg));
        stack.Shift(at, +1);
        call.index = kNamedFunctionIndex;
        call.argc = static_cast<std::uint8_t>(token.ArgCount + 1);
        stack.Replace(token.ArgCount, at);
        out.push_back(std::move(call));
    }
    return out;
}

} // namespace vexa::xls
