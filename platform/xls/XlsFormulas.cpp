// Conversion of formulas between BIFF8 tokens and the workbook model.
#include "platform/xls/XlsFormulas.h"

#include "platform/spreadsheet/FunctionTable.h"
#include "platform/xls/XlsError.h"

#include <cassert>

namespace vexa::xls {

namespace {

using sheet::TToken;
using sheet::TTokenKind;

// The start, in the output list, of every operand on the evaluation stack: what a function
// stored by name needs to find its first argument.
class TOperandStack {
public:
    // The start is the index the operand's first token has, or is about to get, in the output
    // list.
    void Push(std::size_t start) { starts_.push_back(start); }
    // Pops count operands and pushes their combination, which starts where the first did.
    void Combine(std::size_t count, std::size_t end) {
        // A call without arguments pops nothing and starts at its own token, which the caller is
        // about to append at end.
        Replace(count, count ? StartOf(count) : end);
    }
    // Pops count operands and pushes one that starts at a given position.
    void Replace(std::size_t count, std::size_t start) {
        // The check must come before the resize, where a count above the size would wrap around to
        // a huge number.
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
        // On insertion the token formerly at the position moves up too, so an equal start shifts.
        // On erasure an equal start stays, since the next token slides into its place.
        for (std::size_t& start : starts_)
            if (start > at || (by > 0 && start == at))
                start += by;
    }
    std::size_t Size() const { return starts_.size(); }

private:
    std::vector<std::size_t> starts_;
};

// The file flags relative coordinates and the model absolute ones, so both flags are inverted. The
// model also lists the column first, the file cell the row.
sheet::TCellRef ModelCell(const TPtgCell& cell) {
    return {cell.Col, cell.Row, !cell.ColRelative, !cell.RowRelative};
}

TPtgCell FileCell(const sheet::TCellRef& cell) {
    return {static_cast<std::uint16_t>(cell.Row), static_cast<std::uint16_t>(cell.Col),
            !cell.RowAbsolute, !cell.ColAbsolute};
}

// Indexes in formulas count from 1, so 1 gives list[0], and 0 is rejected before the subtraction
// could wrap.
template <class T> const T& Linked(const std::vector<T>& list, std::size_t oneBased) {
    FileCheck(oneBased >= 1 && oneBased <= list.size(), "a formula names a missing name");
    return list[oneBased - 1];
}

// The model sheets of a token (the last is OwnSheet for one sheet); false when the token
// points outside this workbook.
bool ModelSheets(const TPtg& ptg, const TFormulaLinks& links, int& sheet, int& last) {
    // Both outputs are set first, so a token without a sheet of its own leaves here as a reference
    // to the formula's sheet.
    sheet = last = sheet::OwnSheet;
    if (!ptg.Is3d)
        return true;
    FileCheck(ptg.Ixti < links.SheetsOfXti.size(), "a formula names a missing EXTERNSHEET entry");
    auto [first, end] = links.SheetsOfXti[ptg.Ixti];
    sheet = first;
    // Only a true span fills in the last sheet: sheets 2 to 4 give 2 and 4, while 2 to 2 gives 2
    // and OwnSheet.
    if (end != first)
        last = end;
    // A negative first sheet is no sheet of this workbook; it stays in the output so that
    // ModelOperand can tell deleted sheets from other workbooks.
    return first >= 0;
}

// An empty result means the token is no operator, and ToModelFormula goes on to try it as a
// function or an operand. FileOperator is the inverse and must gain the same pairs.
std::optional<TTokenKind> ModelOperator(TPtgKind kind) {
    switch (kind) {
    case TPtgKind::Add:
        return TTokenKind::Add;
    case TPtgKind::Sub:
        return TTokenKind::Sub;
    case TPtgKind::Mul:
        return TTokenKind::Mul;
    case TPtgKind::Div:
        return TTokenKind::Div;
    case TPtgKind::Power:
        return TTokenKind::Pow;
    case TPtgKind::Concat:
        return TTokenKind::Concat;
    case TPtgKind::Lt:
        return TTokenKind::Lt;
    case TPtgKind::Le:
        return TTokenKind::Le;
    case TPtgKind::Eq:
        return TTokenKind::Eq;
    case TPtgKind::Ge:
        return TTokenKind::Ge;
    case TPtgKind::Gt:
        return TTokenKind::Gt;
    case TPtgKind::Ne:
        return TTokenKind::Ne;
    case TPtgKind::Intersect:
        return TTokenKind::Intersect;
    case TPtgKind::Union:
        return TTokenKind::Union;
    case TPtgKind::Plus:
        return TTokenKind::Plus;
    case TPtgKind::Minus:
        return TTokenKind::Minus;
    case TPtgKind::Percent:
        return TTokenKind::Percent;
    case TPtgKind::Paren:
        return TTokenKind::Paren;
    default:
        return std::nullopt;
    }
}

// The model token of a call to a function known by its name. A name the engine does not know
// keeps its newer-function prefix, so that it is saved as what it is.
TToken NamedFunction(std::string name, std::uint8_t argc) {
    TToken token;
    token.Kind = TTokenKind::Function;
    token.ArgCount = argc;
    // A known function takes the table's spelling of its name, an unknown one keeps the text from
    // the file.
    std::optional<std::uint16_t> index = sheet::FindFunction(name);
    token.Function = index.value_or(sheet::UnknownFunction);
    token.Text = index ? std::string(sheet::FunctionAt(*index).Name) : name;
    return token;
}

// A call stored by name: its first operand is the name, which becomes the call's name.
std::optional<TToken> ModelNamedCall(const TPtg& ptg, std::vector<TToken>& out,
                                     TOperandStack& stack) {
    FileCheck(ptg.Argc >= 1, "a function called by name has no name");
    // Argc counts the name as well, so the operand that many places down is the name itself,
    // whether it came from a Name or an ExternName token.
    std::size_t at = stack.StartOf(ptg.Argc);
    FileCheck(at < out.size() && out[at].Kind == TTokenKind::Name,
              "a function called by name has no name");
    // Copied out before the erase destroys the token.
    std::string name = out[at].Text;
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(at));
    // For 1+F(2,3) the list is 1, F, 2, 3 with starts 0, 1, 2, 3. Erasing F at 1 leaves starts 0,
    // 1, 1, 2, and the caller then pops three operands and pushes one starting at 1.
    stack.Shift(at, -1);
    return NamedFunction(std::move(name), static_cast<std::uint8_t>(ptg.Argc - 1));
}

std::optional<TToken> ModelFunction(const TPtg& ptg) {
    std::optional<std::uint16_t> index = sheet::FindFunctionByExcelId(ptg.Index);
    // A function number the engine does not know is no error in the file; the whole formula is
    // given up instead.
    if (!index)
        return std::nullopt;
    TToken token;
    token.Kind = TTokenKind::Function;
    token.ArgCount = ptg.Argc;
    token.Function = *index;
    token.Text = std::string(sheet::FunctionAt(*index).Name);
    return token;
}

sheet::TCellValue ModelArrayValue(const TArrayValue& value) {
    if (const double* number = std::get_if<double>(&value))
        return sheet::TCellValue::FromNumber(*number);
    if (const std::string* text = std::get_if<std::string>(&value))
        return sheet::TCellValue::FromString(*text);
    if (const bool* flag = std::get_if<bool>(&value))
        return sheet::TCellValue::FromBool(*flag);
    if (const TArrayError* error = std::get_if<TArrayError>(&value))
        return sheet::TCellValue::FromError(ModelError(error->Code));
    // What remains is an empty element, which becomes a default cell value.
    return {};
}

// The model token of one operand; nothing when the model cannot hold it.
std::optional<TToken> ModelOperand(const TPtg& ptg, const TFormulaLinks& links, int formulaSheet) {
    TToken token;
    switch (ptg.Kind) {
    case TPtgKind::Missing:
        token.Kind = TTokenKind::Missing;
        return token;
    case TPtgKind::Number:
        token.Kind = TTokenKind::Number;
        token.Number = ptg.Number;
        return token;
    case TPtgKind::String:
        token.Kind = TTokenKind::String;
        token.Text = ptg.Text;
        return token;
    case TPtgKind::Bool:
        token.Kind = TTokenKind::Boolean;
        token.Number = ptg.Code ? 1 : 0;
        return token;
    case TPtgKind::Error:
        token.Kind = TTokenKind::Error;
        token.Error = ModelError(ptg.Code);
        return token;
    case TPtgKind::Ref:
    case TPtgKind::RefError:
    case TPtgKind::Area:
    case TPtgKind::AreaError: {
        // Deleted references keep their shape, so that FileOperand can write them back as RefError
        // or AreaError.
        bool area = ptg.Kind == TPtgKind::Area || ptg.Kind == TPtgKind::AreaError;
        token.Kind = area ? TTokenKind::Area : TTokenKind::Ref;
        token.Invalid = ptg.Kind == TPtgKind::RefError || ptg.Kind == TPtgKind::AreaError;
        if (!ModelSheets(ptg, links, token.Sheet, token.LastSheet)) {
            if (!token.Invalid && token.Sheet != DeletedSheets)
                return std::nullopt; // another workbook's cells
            token.Invalid = true;    // a deleted sheet's cells
            token.Sheet = token.LastSheet = sheet::OwnSheet;
        }
        token.First = ModelCell(ptg.First);
        // A single cell fills both corners, which lets FoldRange compare references and areas
        // alike.
        token.Last = area ? ModelCell(ptg.Last) : token.First;
        return token;
    }
    case TPtgKind::Name: {
        const TNameLink& name = Linked(links.Names, ptg.Index);
        token.Kind = TTokenKind::Name;
        token.Text = name.Name;
        // The sheet is set only for a name that belongs to another sheet; workbook-wide names
        // (negative scope) and the formula's own need none.
        if (name.Scope >= 0 && name.Scope != formulaSheet)
            token.Sheet = name.Scope;
        return token;
    }
    case TPtgKind::ExternName:
        // The entry number is checked here and the name's one-based number in Linked, as both come
        // from the file.
        FileCheck(ptg.Ixti < links.ExternNamesOfXti.size(),
                  "a formula names a missing EXTERNSHEET entry");
        token.Kind = TTokenKind::Name;
        token.Text = Linked(links.ExternNamesOfXti[ptg.Ixti], ptg.Index);
        return token;
    case TPtgKind::Array: {
        // The dimensions are stored in 16 bits, so they are checked before the casts below.
        FileCheck(!ptg.Array.empty() && ptg.Array.size() <= 0xFFFF &&
                      ptg.Array.front().size() <= 0xFFFF,
                  "a constant array has no values");
        sheet::TArrayConstant values;
        values.Rows = static_cast<std::uint16_t>(ptg.Array.size());
        values.Cols = static_cast<std::uint16_t>(ptg.Array.front().size());
        for (const auto& row : ptg.Array) {
            // Items is one flat list, row after row, which finds its elements only if the rows are
            // equally long.
            FileCheck(row.size() == values.Cols, "a constant array has rows of different lengths");
            for (const TArrayValue& value : row)
                values.Items.push_back(ModelArrayValue(value));
        }
        token.Kind = TTokenKind::Array;
        token.Array.Values = std::make_shared<const sheet::TArrayConstant>(std::move(values));
        return token;
    }
    default:
        return std::nullopt;
    }
}

// Folds "reference:reference" on one sheet into one area, the only range the model holds.
bool FoldRange(std::vector<TToken>& out) {
    if (out.size() < 2)
        return false;
    // An operand whose last token is a reference is that single token, so when the last two tokens
    // are references they are the range's two operands.
    TToken& left = out[out.size() - 2];
    const TToken& right = out.back();
    // Anything else, such as a function that returns a reference or operands on different sheets,
    // is refused, and ToModelFormula then yields nothing.
    bool references = (left.Kind == TTokenKind::Ref || left.Kind == TTokenKind::Area) &&
                      (right.Kind == TTokenKind::Ref || right.Kind == TTokenKind::Area);
    if (!references || left.Sheet != right.Sheet || left.LastSheet != right.LastSheet ||
        left.Invalid || right.Invalid)
        return false;
    left.Kind = TTokenKind::Area;
    if (right.Last.Col > left.Last.Col || right.Last.Row > left.Last.Row)
        left.Last = right.Last;
    if (right.First.Col < left.First.Col || right.First.Row < left.First.Row)
        left.First = right.First;
    // The right token goes because the left one now stands for both, matching the single operand
    // that Combine left on the stack.
    out.pop_back();
    return true;
}

} // namespace

// Lets through only codes the model's enumeration shares with the file, which is why the cast is
// enough; FileArrayValue and FileOperand cast back the same way.
sheet::TErrorCode ModelError(std::uint8_t code) {
    switch (code) {
    case err::Null:
    case err::Div0:
    case err::Value:
    case err::Ref:
    case err::Name:
    case err::Num:
    case err::NA:
        return static_cast<sheet::TErrorCode>(code);
    default:
        throw EXlsError("unknown error code " + std::to_string(code));
    }
}

// Walks the postfix tokens once, appending model tokens and tracking where each operand starts. A
// formula the model cannot express gives an empty result, whereas a malformed one raises
// EXlsError.
std::optional<sheet::TFormula> ToModelFormula(const std::vector<TPtg>& ptgs,
                                              const TFormulaLinks& links, int formulaSheet) {
    sheet::TFormula formula;
    std::vector<TToken>& out = formula.Tokens;
    TOperandStack stack;
    for (const TPtg& ptg : ptgs) {
        if (ptg.Kind == TPtgKind::Range) {
            // Runs before the fold so that a range lacking operands raises an error rather than
            // counting as unsupported.
            stack.Combine(2, out.size());
            if (!FoldRange(out))
                return std::nullopt;
            continue;
        }
        if (std::optional<TTokenKind> op = ModelOperator(ptg.Kind)) {
            stack.Combine(IsBinaryOperator(ptg.Kind) ? 2 : 1, out.size());
            TToken token;
            token.Kind = *op;
            out.push_back(std::move(token));
            continue;
        }
        if (ptg.Kind == TPtgKind::Function) {
            std::optional<TToken> call = ptg.Index == NamedFunctionIndex
                                             ? ModelNamedCall(ptg, out, stack)
                                             : ModelFunction(ptg);
            if (!call)
                return std::nullopt;
            // A call by name also pops its name, whose start is now its first argument's.
            stack.Combine(ptg.Argc, out.size());
            out.push_back(std::move(*call));
            continue;
        }
        std::optional<TToken> operand = ModelOperand(ptg, links, formulaSheet);
        if (!operand)
            return std::nullopt;
        // Pushed before the token is appended, while the list's size is still the index the token
        // will get.
        stack.Push(out.size());
        out.push_back(std::move(*operand));
    }
    // An empty token list leaves no operand and surplus operands leave several; both are rejected.
    FileCheck(stack.Size() == 1, "a formula does not form one expression");
    return formula;
}

namespace {

std::optional<TPtgKind> FileOperator(TTokenKind kind) {
    switch (kind) {
    case TTokenKind::Add:
        return TPtgKind::Add;
    case TTokenKind::Sub:
        return TPtgKind::Sub;
    case TTokenKind::Mul:
        return TPtgKind::Mul;
    case TTokenKind::Div:
        return TPtgKind::Div;
    case TTokenKind::Pow:
        return TPtgKind::Power;
    case TTokenKind::Concat:
        return TPtgKind::Concat;
    case TTokenKind::Lt:
        return TPtgKind::Lt;
    case TTokenKind::Le:
        return TPtgKind::Le;
    case TTokenKind::Eq:
        return TPtgKind::Eq;
    case TTokenKind::Ge:
        return TPtgKind::Ge;
    case TTokenKind::Gt:
        return TPtgKind::Gt;
    case TTokenKind::Ne:
        return TPtgKind::Ne;
    case TTokenKind::Intersect:
        return TPtgKind::Intersect;
    case TTokenKind::Union:
        return TPtgKind::Union;
    case TTokenKind::Plus:
        return TPtgKind::Plus;
    case TTokenKind::Minus:
        return TPtgKind::Minus;
    case TTokenKind::Percent:
        return TPtgKind::Percent;
    case TTokenKind::Paren:
        return TPtgKind::Paren;
    default:
        return std::nullopt;
    }
}

// The class bits a token gets from its class in the formula.
std::uint8_t FileClass(const TToken& token, sheet::TTokenClass cls) {
    // A position that expects a reference wins over array mode; only then does array mode decide
    // between array and value.
    bool reference = cls.Expected() == sheet::TOperandClass::Reference;
    std::uint8_t asOperand = reference         ? ptgclass::Reference
                             : cls.ArrayMode() ? ptgclass::Array
                                               : ptgclass::Value;
    switch (token.Kind) {
    case TTokenKind::Array:
        // A constant array is never given the reference class: it is a value where a plain value
        // is expected and an array otherwise.
        return !reference && !cls.ArrayMode() ? ptgclass::Value : ptgclass::Array;
    case TTokenKind::Function: {
        // A function outside the table has no declared result, so it is treated as returning a
        // value.
        sheet::TArgClass result = token.Function < sheet::FunctionCount()
                                      ? sheet::FunctionAt(token.Function).ReturnClass()
                                      : sheet::TArgClass::Value;
        if (result == sheet::TArgClass::Array)
            return ptgclass::Array;
        // A value result becomes an array only in array mode and where no reference is expected;
        // in a reference position it stays a value.
        if (result == sheet::TArgClass::Value)
            return cls.ArrayMode() && !reference ? ptgclass::Array : ptgclass::Value;
        // A function that returns a reference takes the class its position asks for, like a cell
        // reference.
        return asOperand;
    }
    default:
        return asOperand;
    }
}

TArrayValue FileArrayValue(const sheet::TCellValue& value) {
    switch (value.Kind) {
    case sheet::TValueKind::Number:
        return value.Number;
    case sheet::TValueKind::String:
        return value.Text;
    case sheet::TValueKind::Boolean:
        return value.Bool();
    case sheet::TValueKind::Error:
        return TArrayError{static_cast<std::uint8_t>(value.Error)};
    default:
        return TArrayEmpty{};
    }
}

TPtg FileOperand(const TToken& token, const TFormulaNumbering& numbering) {
    TPtg ptg;
    switch (token.Kind) {
    case TTokenKind::Number:
        ptg.Kind = TPtgKind::Number;
        ptg.Number = token.Number;
        break;
    case TTokenKind::String:
        ptg.Kind = TPtgKind::String;
        ptg.Text = token.Text;
        break;
    case TTokenKind::Boolean:
        ptg.Kind = TPtgKind::Bool;
        ptg.Code = token.Number != 0;
        break;
    case TTokenKind::Error:
        ptg.Kind = TPtgKind::Error;
        ptg.Code = static_cast<std::uint8_t>(token.Error);
        break;
    case TTokenKind::Missing:
        ptg.Kind = TPtgKind::Missing;
        break;
    case TTokenKind::Ref:
    case TTokenKind::Area: {
        bool area = token.Kind == TTokenKind::Area;
        if (token.Invalid)
            ptg.Kind = area ? TPtgKind::AreaError : TPtgKind::RefError;
        else
            ptg.Kind = area ? TPtgKind::Area : TPtgKind::Ref;
        // OwnSheet marks a reference without a sheet prefix, which needs no EXTERNSHEET entry.
        ptg.Is3d = token.Sheet != sheet::OwnSheet;
        // The table entry wants a first and a last sheet, so a reference to one sheet passes it
        // twice. This reverses ModelSheets, which turns equal ends into OwnSheet.
        if (ptg.Is3d)
            ptg.Ixti = numbering.Sheets(token.Sheet, token.Is3D() ? token.LastSheet : token.Sheet);
        ptg.First = FileCell(token.First);
        ptg.Last = area ? FileCell(token.Last) : ptg.First;
        break;
    }
    case TTokenKind::Name:
        ptg.Kind = TPtgKind::Name;
        ptg.Index = numbering.Name(token.Text, token.Sheet);
        break;
    case TTokenKind::Array:
        ptg.Kind = TPtgKind::Array;
        // Checked before the loops, which index Items by the row and column counts.
        if (!token.Array || !token.Array->WellFormed())
            throw EXlsError("a constant array has no values");
        // Rebuilds the rows from the flat list: with three columns, row 1 and column 2 (from 0) is
        // item 5.
        for (std::size_t r = 0; r < token.Array->Rows; ++r) {
            ptg.Array.emplace_back();
            for (std::size_t c = 0; c < token.Array->Cols; ++c)
                ptg.Array.back().push_back(
                    FileArrayValue(token.Array->Items[r * token.Array->Cols + c]));
        }
        break;
    default:
        // FromModelFormula takes out operators and functions before it calls this.
        assert(false && "not an operand");
        break;
    }
    return ptg;
}

// The name under which a function outside the format's table is called: newer functions
// the engine knows carry the "_xlfn." prefix; others (add-ins, unknown names) stand as they
// were typed or read, a newer function's prefix included.
std::string CalledName(const TToken& token) {
    // The range test also protects the table lookup below. The text already holds any prefix it
    // was read with, so none is added.
    if (token.Function == sheet::UnknownFunction || token.Function >= sheet::FunctionCount())
        return token.Text;
    return std::string(sheet::NewerFunctionPrefix) +
           std::string(sheet::FunctionAt(token.Function).Name);
}

} // namespace

// Mirrors ToModelFormula: one pass over the postfix tokens, with the operand stack telling where a
// call stored by name must insert that name.
std::vector<TPtg> FromModelFormula(const sheet::TFormula& formula, sheet::TFormulaRoot root,
                                   const TFormulaNumbering& numbering) {
    const std::vector<std::uint8_t>& classes = sheet::TokenClasses(formula, root);
    std::vector<TPtg> out;
    out.reserve(formula.Tokens.size());
    TOperandStack stack;
    for (std::size_t i = 0; i < formula.Tokens.size(); ++i) {
        const TToken& token = formula.Tokens[i];
        // Classes are looked up by the model token's index i, not by the output position, which
        // runs ahead once a name has been inserted.
        std::uint8_t cls = FileClass(token, sheet::TTokenClass{classes[i]});
        if (std::optional<TPtgKind> op = FileOperator(token.Kind)) {
            stack.Combine(IsBinaryOperator(*op) ? 2 : 1, out.size());
            TPtg ptg;
            ptg.Kind = *op;
            out.push_back(std::move(ptg));
            continue;
        }
        if (token.Kind != TTokenKind::Function) {
            stack.Push(out.size());
            out.push_back(FileOperand(token, numbering));
            // Constants and missing arguments have no class variants in BIFF8, so their class is
            // left alone; references, names and arrays need it.
            if (out.back().Kind != TPtgKind::Number && out.back().Kind != TPtgKind::String &&
                out.back().Kind != TPtgKind::Bool && out.back().Kind != TPtgKind::Error &&
                out.back().Kind != TPtgKind::Missing)
                out.back().Cls = cls;
            continue;
        }
        // Tested before anything is written for the call, and it keeps the count plus the name, at
        // most 31, within the 8-bit Argc.
        if (token.ArgCount > MaxFunctionArgs)
            throw EXlsError("a function call has more than 30 arguments");
        TPtg call;
        call.Kind = TPtgKind::Function;
        call.Argc = token.ArgCount;
        call.Cls = cls;
        bool known =
            token.Function != sheet::UnknownFunction && token.Function < sheet::FunctionCount();
        // The lookup is made only for a valid table index; -1 sends an unknown function down the
        // same path as a known one without a number in the format.
        int excelId = known ? sheet::FunctionAt(token.Function).ExcelId : -1;
        if (excelId >= 0) {
            call.Index = static_cast<std::uint16_t>(excelId);
            stack.Combine(token.ArgCount, out.size());
            out.push_back(std::move(call));
            continue;
        }
        // Stored by name: the name goes before the first argument.
        TPtg namePtg;
        namePtg.Kind = TPtgKind::Name;
        namePtg.Index = numbering.Function(CalledName(token));
        // Without arguments the name goes at the end, directly before its call.
        std::size_t at = token.ArgCount ? stack.StartOf(token.ArgCount) : out.size();
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), std::move(namePtg));
        // For 1+F(2,3) the list 1, 2, 3 has starts 0, 1, 2. Inserting F at 1 makes them 0, 2, 3,
        // and Replace below pops two and pushes 1, so the call's operand begins at its name.
        stack.Shift(at, +1);
        call.Index = NamedFunctionIndex;
        // The name counts as the first argument, and ModelNamedCall subtracts it again.
        call.Argc = static_cast<std::uint8_t>(token.ArgCount + 1);
        // Pops only the model's arguments, since the inserted name was never pushed as an operand.
        // Combine would not do here: after the shift it would take the first argument's start, one
        // past the name.
        stack.Replace(token.ArgCount, at);
        out.push_back(std::move(call));
    }
    return out;
}

} // namespace vexa::xls
