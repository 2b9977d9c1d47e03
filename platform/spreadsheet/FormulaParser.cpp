// Parser of formula text into RPN tokens: precedence climbing over the lexical items.
#include "platform/spreadsheet/Formula.h"

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/FormulaLexer.h"
#include "platform/spreadsheet/FunctionTable.h"

#include <strings.h>

namespace vexa::sheet {

// Turns formula text into tokens in RPN order by recursive descent: operands are emitted as they
// are met, and an operator or function only after its operands, so "1+2*3" becomes 1 2 3 Mul Add.
// The text is lexed completely first, and the parsing methods then share one index into the items
// and one growing result. Each method takes exactly the items of its construct and leaves the
// index on the next one. Errors are raised as EFormulaError and end the parse, so no partial
// formula is returned.
EFormulaError::EFormulaError(const std::string& message, size_t position)
    : EPlatformError(message), pos_(position) {}

namespace {

// Nesting deeper than this is refused instead of exhausting the stack.
constexpr int MaxDepth = 200;
// A constant array may not hold more values than a formula of the file format can.
constexpr size_t MaxConstantArrayItems = 4096;

// One infix operator; a higher Precedence binds tighter.
struct TBinaryOp {
    std::string_view Text;
    TTokenKind Kind;
    int Precedence;
};

// Signs and "%" are absent because Unary handles them, which makes them bind tighter than any
// operator here: "-2^2" gives 2 Minus 2 Pow, which is 4.
constexpr TBinaryOp BinaryOps[] = {
    {"=", TTokenKind::Eq, 1},     {"<>", TTokenKind::Ne, 1}, {"<", TTokenKind::Lt, 1},
    {"<=", TTokenKind::Le, 1},    {">", TTokenKind::Gt, 1},  {">=", TTokenKind::Ge, 1},
    {"&", TTokenKind::Concat, 2}, {"+", TTokenKind::Add, 3}, {"-", TTokenKind::Sub, 3},
    {"*", TTokenKind::Mul, 4},    {"/", TTokenKind::Div, 4}, {"^", TTokenKind::Pow, 5},
};
// Must stay above the highest precedence in the table. The right side of "^" is parsed with a
// minimum of 5 + 1 = 6, and an intersection there still has to be taken.
constexpr int IntersectPrecedence = 6;

// "A", "$AB": column letters with an optional "$"; the column, or -1.
int ColumnOnly(const std::string& text, bool& absolute) {
    // The flag is written even when the result is -1, so callers may use it only after checking
    // the result.
    absolute = !text.empty() && text[0] == '$';
    std::optional<int> col = ColumnFromLetters(std::string_view(text).substr(absolute ? 1 : 0));
    return col ? *col : -1;
}

// "7", "$7": a row number with an optional "$"; the 0-based row, or -1.
int RowOnly(const std::string& text, bool& absolute) {
    absolute = !text.empty() && text[0] == '$';
    std::string_view digits = std::string_view(text).substr(absolute ? 1 : 0);
    // Five digits at most keep the sum far from overflow. Refusing a leading zero also rules out
    // row 0, so the row - 1 below cannot become negative.
    if (digits.empty() || digits.size() > 5 || digits[0] == '0')
        return -1;
    long row = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        row = row * 10 + (c - '0');
    }
    return row <= MaxRows ? static_cast<int>(row - 1) : -1;
}

class TParser {
public:
    // Lexing happens here, so constructing a parser can already raise EFormulaError.
    TParser(std::string_view text, const std::vector<std::string>& captions)
        : items_(LexFormula(text, captions)) {}

    // Good for one call: the result is moved out and the index is left at the end.
    TFormula Run() {
        if (Peek().Kind == TLexKind::End)
            Fail("Empty formula");
        UnionExpression(0);
        // The expression stops at the first item it cannot use, so anything but End here is
        // left-over text: "A1)" stops at the parenthesis.
        if (Peek().Kind != TLexKind::End)
            Fail(Peek().Kind == TLexKind::Close ? "Unbalanced ')'" : "Unexpected text");
        return std::move(result_);
    }

private:
    const TLexItem& Peek(size_t ahead = 0) const {
        // Looking past the end gives the End item, so callers can look ahead without checking the
        // length.
        return items_[std::min(index_ + ahead, items_.size() - 1)];
    }
    // Has no bound check, unlike Peek. A caller that may have taken End must fail before taking
    // again. The items do not change during the parse, so references from Peek and Take stay valid
    // after the index moves.
    const TLexItem& Take() { return items_[index_++]; }

    [[noreturn]] void Fail(const std::string& message) const {
        // Reports the item at the index. Methods that find the item they just took to be wrong
        // therefore step index_ back before calling this.
        size_t pos = Peek().Pos;
        throw EFormulaError(message + " at position " + std::to_string(pos + 1), pos);
    }

    void Emit(TToken token) { result_.Tokens.push_back(std::move(token)); }
    void Emit(TTokenKind kind) {
        TToken t;
        t.Kind = kind;
        Emit(std::move(t));
    }

    // Only items that can begin a reference count, so a space before a number or a string is no
    // intersection: "A1 5" ends as unexpected text.
    static bool StartsOperand(const TLexItem& item) {
        return item.Kind == TLexKind::Word || item.Kind == TLexKind::SheetPrefix ||
               item.Kind == TLexKind::Open;
    }

    const TBinaryOp* PeekBinary() const {
        const TLexItem& item = Peek();
        if (item.Kind != TLexKind::Operator)
            return nullptr;
        for (const TBinaryOp& op : BinaryOps)
            if (op.Text == item.Text)
                return &op;
        return nullptr;
    }

    // Expressions joined by the union operator ",", which only stands outside function
    // arguments: at the top and inside parentheses.
    void UnionExpression(int depth) {
        Expression(0, depth + 1);
        while (Peek().Kind == TLexKind::Comma) {
            Take();
            Expression(0, depth + 1);
            // Emitted after each further part, so "A1,B2,C3" becomes A1 B2 Union C3 Union.
            Emit(TTokenKind::Union);
        }
    }

    // Parses an operand and then the operators of at least minPrecedence, leaving weaker ones to
    // the caller. In "2*3+4" the right side of "*" is parsed with minimum 5; it emits 3 and stops
    // at "+", whose precedence is 3. Mul is emitted next, and the outer loop goes on with "+",
    // giving 2 3 Mul 4 Add.
    void Expression(int minPrecedence, int depth) {
        if (depth > MaxDepth)
            Fail("Formula nested too deeply");
        Unary(depth);
        for (;;) {
            // Spaces matter only in front of an item that can start an operand; in "A1 + B1" the
            // next item is an operator, so this test fails and the space is ignored.
            if (Peek().SpaceBefore && StartsOperand(Peek()) &&
                IntersectPrecedence >= minPrecedence) {
                Unary(depth + 1, true);
                Emit(TTokenKind::Intersect);
                continue;
            }
            const TBinaryOp* op = PeekBinary();
            if (!op || op->Precedence < minPrecedence)
                return;
            Take();
            // The + 1 makes operators of equal precedence group to the left. In "8-3-2" the right
            // side of the first "-" stops at the second, giving 8 3 Sub 2 Sub, which is 3. "^"
            // groups the same way, so "2^3^2" is 64.
            Expression(op->Precedence + 1, depth + 1);
            Emit(op->Kind);
        }
    }

    // Prefix signs, an operand, then percent signs. With primaryOnly no signs are taken (the
    // right side of an intersection).
    void Unary(int depth, bool primaryOnly = false) {
        // Checked here as well as in Expression, because a row of signs such as "---1" recurses
        // through this method alone.
        if (depth > MaxDepth)
            Fail("Formula nested too deeply");
        const TLexItem& item = Peek();
        if (!primaryOnly && item.Kind == TLexKind::Operator &&
            (item.Text == "-" || item.Text == "+")) {
            Take();
            // The recursion takes further signs and the percent signs first, so "-5%" becomes 5
            // Percent Minus.
            Unary(depth + 1);
            Emit(item.Text == "-" ? TTokenKind::Minus : TTokenKind::Plus);
            return;
        }
        Primary(depth);
        while (Peek().Kind == TLexKind::Operator && Peek().Text == "%") {
            Take();
            Emit(TTokenKind::Percent);
        }
    }

    void Primary(int depth) {
        const TLexItem& item = Peek();
        TToken t;
        switch (item.Kind) {
        case TLexKind::Number:
            // A number before ":" is the first row of a span such as "1:3". It is left untaken
            // because Reference takes its own first item.
            if (Peek(1).Kind == TLexKind::Colon)
                return Reference(OwnSheet, OwnSheet, false);
            Take();
            t.Kind = TTokenKind::Number;
            t.Number = item.Number;
            return Emit(std::move(t));
        case TLexKind::String:
            Take();
            t.Kind = TTokenKind::String;
            t.Text = item.Text;
            return Emit(std::move(t));
        case TLexKind::Error:
            Take();
            t.Kind = TTokenKind::Error;
            t.Error = item.Error;
            return Emit(std::move(t));
        case TLexKind::Open:
            Take();
            // Parentheses allow the union operator again, so in "SUM((A1,B1))" the inner comma
            // joins two references and the function gets one argument.
            UnionExpression(depth + 1);
            if (Take().Kind != TLexKind::Close) {
                --index_;
                Fail("Expected ')'");
            }
            // Token order already fixes the grouping; Paren only records that parentheses stood
            // here: "(1+2)*3" becomes 1 2 Add Paren 3 Mul.
            return Emit(TTokenKind::Paren);
        case TLexKind::OpenBrace:
            return ArrayConstant();
        case TLexKind::SheetPrefix:
            Take();
            // A prefix of one page has LastSheet -1 and is passed on as OwnSheet, which Reference
            // tests to tell it from a 3-D prefix.
            return Reference(item.Sheet, item.LastSheet < 0 ? OwnSheet : item.LastSheet, true);
        case TLexKind::Word:
            return WordOperand(depth);
        default:
            Fail(item.Kind == TLexKind::End ? "Unexpected end of formula" : "Expected a value");
        }
    }

    void WordOperand(int depth) {
        const TLexItem& item = Peek();
        // Tested before anything else, so a word in front of "(" is a function even if it would
        // also read as a cell name or as TRUE.
        if (Peek(1).Kind == TLexKind::Open) {
            Take();
            return FunctionCall(item, depth);
        }
        bool absolute;
        // A lone column or row counts as a reference only before ":"; "A" by itself goes on to
        // become a name. Rows arrive here when written with "$", as in "$1:$3", since the lexer
        // makes those words.
        if (ParseCellName(item.Text) ||
            (Peek(1).Kind == TLexKind::Colon &&
             (ColumnOnly(item.Text, absolute) >= 0 || RowOnly(item.Text, absolute) >= 0)))
            return Reference(OwnSheet, OwnSheet, false);
        Take();
        TToken t;
        if (strcasecmp(item.Text.c_str(), "TRUE") == 0 ||
            strcasecmp(item.Text.c_str(), "FALSE") == 0) {
            t.Kind = TTokenKind::Boolean;
            t.Number = item.Text.size() == 4 ? 1 : 0;
            return Emit(std::move(t));
        }
        // A "$" cannot be part of a name, so a word such as "$A" without ":" is refused instead of
        // becoming a Name token.
        if (std::isdigit(static_cast<unsigned char>(item.Text[0])) ||
            item.Text.find('$') != std::string::npos) {
            --index_;
            Fail("Invalid reference '" + item.Text + "'");
        }
        t.Kind = TTokenKind::Name;
        t.Text = item.Text;
        Emit(std::move(t));
    }

    // A cell, a rectangle, whole columns ("A:C") or whole rows ("1:3"), after its sheet prefix
    // when it has one; after a prefix also a sheet-local name ("Sheet1!total").
    void Reference(int sheet, int lastSheet, bool qualified) {
        const TLexItem& first = Take();
        TToken t;
        t.Kind = TTokenKind::Ref;
        t.Sheet = sheet;
        t.LastSheet = lastSheet;
        // "Sheet1!#REF!" keeps its page but is marked Invalid, so the formula still parses.
        if (qualified && first.Kind == TLexKind::Error && first.Error == TErrorCode::Ref) {
            t.Invalid = true;
            return Emit(std::move(t));
        }
        std::optional<TParsedCell> a;
        if (first.Kind == TLexKind::Word)
            a = ParseCellName(first.Text);
        if (!a) {
            // SpanReference takes nothing when it returns false, so the name test below still sees
            // the same position.
            if (Peek().Kind == TLexKind::Colon && SpanReference(first, t))
                return Emit(std::move(t));
            // Names are accepted only after a prefix of one page. A "(" after the word is refused
            // too, so a function cannot carry a sheet prefix.
            if (qualified && lastSheet == OwnSheet && first.Kind == TLexKind::Word &&
                Peek().Kind != TLexKind::Open &&
                !std::isdigit(static_cast<unsigned char>(first.Text[0])) &&
                first.Text.find('$') == std::string::npos) {
                t.Kind = TTokenKind::Name;
                t.Text = first.Text;
                return Emit(std::move(t));
            }
            --index_;
            Fail("Expected a cell reference");
        }
        t.First = {a->Col, a->Row, a->ColAbsolute, a->RowAbsolute};
        if (Peek().Kind == TLexKind::Colon) {
            Take();
            const TLexItem& second = Take();
            std::optional<TParsedCell> b;
            // The second corner must be a plain cell name; a sheet prefix after ":" is refused.
            if (second.Kind == TLexKind::Word)
                b = ParseCellName(second.Text);
            if (!b) {
                --index_;
                Fail("Expected a cell reference after ':'");
            }
            t.Kind = TTokenKind::Area;
            t.Last = {b->Col, b->Row, b->ColAbsolute, b->RowAbsolute};
            Order(t);
        }
        Emit(std::move(t));
    }

    // "A:C" or "1:3" after its first part: an area over every row or every column. False when
    // the first part is neither a column nor a row.
    bool SpanReference(const TLexItem& first, TToken& t) {
        if (first.Kind != TLexKind::Word && first.Kind != TLexKind::Number)
            return false;
        const std::string& text = first.Text;
        bool absA, absB;
        // Works on the text as written, not on the parsed number, so "1.5:3" is rejected by
        // RowOnly at the dot.
        if (int colA = ColumnOnly(text, absA); colA >= 0 && first.Kind == TLexKind::Word) {
            Take();
            const TLexItem& second = Take();
            int colB = second.Kind == TLexKind::Word ? ColumnOnly(second.Text, absB) : -1;
            if (colB < 0) {
                --index_;
                Fail("Expected a column after ':'");
            }
            t.Kind = TTokenKind::Area;
            // The rows are set to the full height and marked absolute, as the text names none; the
            // row branch does the same with its columns.
            t.First = {colA, 0, absA, true};
            t.Last = {colB, MaxRows - 1, absB, true};
        } else if (int rowA = RowOnly(text, absA); rowA >= 0) {
            Take();
            const TLexItem& second = Take();
            int rowB = second.Kind == TLexKind::Word || second.Kind == TLexKind::Number
                           ? RowOnly(second.Text, absB)
                           : -1;
            if (rowB < 0) {
                --index_;
                Fail("Expected a row after ':'");
            }
            t.Kind = TTokenKind::Area;
            t.First = {0, rowA, true, absA};
            t.Last = {MaxColumns - 1, rowB, true, absB};
        } else {
            return false;
        }
        Order(t);
        return true;
    }

    // Makes First the top-left and Last the bottom-right corner. Columns and rows are swapped
    // independently and each takes its "$" flag along, so "$B1:A$3" becomes A1:$B$3.
    static void Order(TToken& t) {
        if (t.Last.Col < t.First.Col)
            std::swap(t.First.Col, t.Last.Col), std::swap(t.First.ColAbsolute, t.Last.ColAbsolute);
        if (t.Last.Row < t.First.Row)
            std::swap(t.First.Row, t.Last.Row), std::swap(t.First.RowAbsolute, t.Last.RowAbsolute);
    }

    // "{1,2;3,4}": numbers (with a sign), texts, booleans and errors; "," between columns and
    // ";" between rows, every row as long as the first.
    void ArrayConstant() {
        Take(); // {
        sheet::TArrayConstant values;
        int cols = 0, rows = 1, inRow = 0;
        for (;;) {
            // At least one constant is required, so "{}" fails inside ArrayItem.
            values.Items.push_back(ArrayItem());
            ++inRow;
            if (values.Items.size() > MaxConstantArrayItems)
                Fail("Constant array too large");
            const TLexItem& sep = Take();
            if (sep.Kind == TLexKind::Comma)
                continue;
            // A separator other than a comma ends the row. The first row sets cols, where 0 means
            // not known yet: in "{1,2;3,4}" the ";" sets cols to 2, and at "}" the second row is
            // compared with it.
            if (cols == 0)
                cols = inRow;
            else if (inRow != cols) {
                --index_;
                Fail("Rows of a constant array differ in length");
            }
            if (sep.Kind == TLexKind::CloseBrace)
                break;
            if (sep.Kind != TLexKind::Semicolon) {
                --index_;
                Fail("Expected ',', ';' or '}'");
            }
            ++rows;
            inRow = 0;
        }
        // Neither cast can lose bits: each row holds at least one item, so rows and columns are
        // both at most MaxConstantArrayItems, 4096.
        values.Rows = static_cast<uint16_t>(rows);
        values.Cols = static_cast<uint16_t>(cols);
        TToken t;
        t.Kind = TTokenKind::Array;
        t.Array.Values = std::make_shared<const sheet::TArrayConstant>(std::move(values));
        Emit(std::move(t));
    }

    TCellValue ArrayItem() {
        const TLexItem& item = Take();
        switch (item.Kind) {
        case TLexKind::Number:
            return TCellValue::FromNumber(item.Number);
        case TLexKind::String:
            return TCellValue::FromString(item.Text);
        case TLexKind::Error:
            return TCellValue::FromError(item.Error);
        case TLexKind::Operator:
            // One sign directly before a number is accepted; "--1" and "-TRUE" are not constants
            // and fall through to the error.
            if ((item.Text == "-" || item.Text == "+") && Peek().Kind == TLexKind::Number)
                return TCellValue::FromNumber(item.Text == "-" ? -Take().Number : Take().Number);
            break;
        case TLexKind::Word:
            if (strcasecmp(item.Text.c_str(), "TRUE") == 0 ||
                strcasecmp(item.Text.c_str(), "FALSE") == 0)
                return TCellValue::FromBool(item.Text.size() == 4);
            break;
        default:
            break;
        }
        --index_;
        Fail("Expected a constant in the array");
    }

    // Each argument leaves one operand, and the Function token after them carries their count:
    // "IF(A1,,2)" becomes A1 Missing 2 Function with ArgCount 3.
    void FunctionCall(const TLexItem& name, int depth) {
        Take(); // (
        int argc = 0;
        // Empty parentheses mean no arguments at all, so they are handled before the loop, which
        // would count one Missing.
        if (Peek().Kind == TLexKind::Close) {
            Take();
        } else {
            for (;;) {
                // An argument left out still counts: in "IF(A1,)" the ")" right after the comma
                // adds a Missing, for two arguments.
                if (Peek().Kind == TLexKind::Comma || Peek().Kind == TLexKind::Close)
                    Emit(TTokenKind::Missing);
                else
                    Expression(0, depth + 1);
                ++argc;
                const TLexItem& sep = Take();
                if (sep.Kind == TLexKind::Close)
                    break;
                if (sep.Kind != TLexKind::Comma) {
                    --index_;
                    Fail("Expected ',' or ')'");
                }
            }
        }
        TToken t;
        t.Kind = TTokenKind::Function;
        t.Text = name.Text;
        auto index = FindFunction(name.Text);
        // An unknown function is no parse error: its token keeps the name as typed and is marked
        // UnknownFunction. A known one takes the spelling of the function table and has its
        // argument count checked.
        t.Function = index ? *index : UnknownFunction;
        if (index) {
            const TFunctionInfo& info = FunctionAt(*index);
            t.Text = std::string(info.Name);
            if (argc < info.MinArgs || argc > info.MaxArgs)
                throw EFormulaError("Wrong number of arguments to " + t.Text, name.Pos);
        }
        // ArgCount is stored in 8 bits, so a larger count would wrap. This also limits unknown
        // functions, which have no entry to check against.
        if (argc > 255)
            throw EFormulaError("Too many arguments", name.Pos);
        t.ArgCount = static_cast<uint8_t>(argc);
        Emit(std::move(t));
    }

    std::vector<TLexItem> items_;
    size_t index_ = 0;
    TFormula result_;
};

} // namespace

TFormula ParseFormula(std::string_view text, const std::vector<std::string>& sheetCaptions) {
    return TParser(text, sheetCaptions).Run();
}

} // namespace vexa::sheet
