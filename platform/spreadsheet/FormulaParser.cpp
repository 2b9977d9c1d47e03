// Parser of formula text into RPN tokens: precedence climbing over the lexical items.
#include "platform/spreadsheet/Formula.h"

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/FormulaLexer.h"
#include "platform/spreadsheet/FunctionTable.h"

#include <strings.h>

namespace vexa::sheet {

FormulaError::FormulaError(const std::string& message, size_t position)
    : EPlatformError(message), Pos(position) {}

namespace {

// Nesting deeper than this is refused instead of exhausting the stack.
constexpr int kMaxDepth = 200;
// A constant array may not hold more values than a formula of the file format can.
constexpr size_t kMaxArrayItems = 4096;

struct BinaryOp {
    std::string_view Text;
    TokenKind Kind;
    int Precedence;
};

constexpr BinaryOp kBinaryOps[] = {
    {"=", TokenKind::Eq, 1},     {"<>", TokenKind::Ne, 1}, {"<", TokenKind::Lt, 1},
    {"<=", TokenKind::Le, 1},    {">", TokenKind::Gt, 1},  {">=", TokenKind::Ge, 1},
    {"&", TokenKind::Concat, 2}, {"+", TokenKind::Add, 3}, {"-", TokenKind::Sub, 3},
    {"*", TokenKind::Mul, 4},    {"/", TokenKind::Div, 4}, {"^", TokenKind::Pow, 5},
};
constexpr int kIntersectPrecedence = 6;

// "A", "$AB": column letters with an optional "$"; the column, or -1.
int ColumnOnly(const std::string& text, bool& absolute) {
    absolute = !text.empty() && text[0] == '$';
    std::optional<int> col = ColumnFromLetters(std::string_view(text).substr(absolute ? 1 : 0));
    return col ? *col : -1;
}

// "7", "$7": a row number with an optional "$"; the 0-based row, or -1.
int RowOnly(const std::string& text, bool& absolute) {
    absolute = !text.empty() && text[0] == '$';
    std::string_view digits = std::string_view(text).substr(absolute ? 1 : 0);
    if (digits.empty() || digits.size() > 5 || digits[0] == '0')
        return -1;
    long row = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        row = row * 10 + (c - '0');
    }
    return row <= kMaxRows ? static_cast<int>(row - 1) : -1;
}

class Parser {
public:
    Parser(std::string_view text, const std::vector<std::string>& captions)
        : Items(LexFormula(text, captions)) {}

    Formula Run() {
        if (Peek().Kind == LexKind::End)
            Fail("Empty formula");
        UnionExpression(0);
        if (Peek().Kind != LexKind::End)
            Fail(Peek().Kind == LexKind::Close ? "Unbalanced ')'" : "Unexpected text");
        return std::move(Result);
    }

private:
    const LexItem& Peek(size_t ahead = 0) const {
        return Items[std::min(Index + ahead, Items.size() - 1)];
    }
    const LexItem& Take() { return Items[Index++]; }

    [[noreturn]] void Fail(const std::string& message) const {
        size_t pos = Peek().Pos;
        throw FormulaError(message + " at position " + std::to_string(pos + 1), pos);
    }

    void Emit(Token token) { Result.Tokens.push_back(std::move(token)); }
    void Emit(TokenKind kind) {
        Token t;
        t.Kind = kind;
        Emit(std::move(t));
    }

    static bool StartsOperand(const LexItem& item) {
        return item.Kind == LexKind::Word || item.Kind == LexKind::SheetPrefix ||
               item.Kind == LexKind::Open;
    }

    const BinaryOp* PeekBinary() const {
        const LexItem& item = Peek();
        if (item.Kind != LexKind::Operator)
            return nullptr;
        for (const BinaryOp& op : kBinaryOps)
            if (op.Text == item.Text)
                return &op;
        return nullptr;
    }

    // Expressions joined by the union operator ",", which only stands outside function
    // arguments: at the top and inside parentheses.
    void UnionExpression(int depth) {
        Expression(0, depth + 1);
        while (Peek().Kind == LexKind::Comma) {
            Take();
            Expression(0, depth + 1);
            Emit(TokenKind::Union);
        }
    }

    void Expression(int minPrecedence, int depth) {
        if (depth > kMaxDepth)
            Fail("Formula nested too deeply");
        Unary(depth);
        for (;;) {
            if (Peek().SpaceBefore && StartsOperand(Peek()) &&
                kIntersectPrecedence >= minPrecedence) {
                Unary(depth + 1, true);
                Emit(TokenKind::Intersect);
                continue;
            }
            const BinaryOp* op = PeekBinary();
            if (!op || op->Precedence < minPrecedence)
                return;
            Take();
            Expression(op->Precedence + 1, depth + 1);
            Emit(op->Kind);
        }
    }

    // Prefix signs, an operand, then percent signs. With primaryOnly no signs are taken (the
    // right side of an intersection).
    void Unary(int depth, bool primaryOnly = false) {
        if (depth > kMaxDepth)
            Fail("Formula nested too deeply");
        const LexItem& item = Peek();
        if (!primaryOnly && item.Kind == LexKind::Operator &&
            (item.Text == "-" || item.Text == "+")) {
            Take();
            Unary(depth + 1);
            Emit(item.Text == "-" ? TokenKind::Minus : TokenKind::Plus);
            return;
        }
        Primary(depth);
        while (Peek().Kind == LexKind::Operator && Peek().Text == "%") {
            Take();
            Emit(TokenKind::Percent);
        }
    }

    void Primary(int depth) {
        const LexItem& item = Peek();
        Token t;
        switch (item.Kind) {
        case LexKind::Number:
            if (Peek(1).Kind == LexKind::Colon)
                return Reference(kOwnSheet, kOwnSheet, false);
            Take();
            t.Kind = TokenKind::Number;
            t.Number = item.Number;
            return Emit(std::move(t));
        case LexKind::String:
            Take();
            t.Kind = TokenKind::String;
            t.Text = item.Text;
            return Emit(std::move(t));
        case LexKind::Error:
            Take();
            t.Kind = TokenKind::Error;
            t.Error = item.Error;
            return Emit(std::move(t));
        case LexKind::Open:
            Take();
            UnionExpression(depth + 1);
            if (Take().Kind != LexKind::Close) {
                --Index;
                Fail("Expected ')'");
            }
            return Emit(TokenKind::Paren);
        case LexKind::OpenBrace:
            return ArrayConstant();
        case LexKind::SheetPrefix:
            Take();
            return Reference(item.Sheet, item.LastSheet < 0 ? kOwnSheet : item.LastSheet, true);
        case LexKind::Word:
            return WordOperand(depth);
        default:
            Fail(item.Kind == LexKind::End ? "Unexpected end of formula" : "Expected a value");
        }
    }

    void WordOperand(int depth) {
        const LexItem& item = Peek();
        if (Peek(1).Kind == LexKind::Open) {
            Take();
            return FunctionCall(item, depth);
        }
        bool absolute;
        if (ParseCellName(item.Text) ||
            (Peek(1).Kind == LexKind::Colon &&
             (ColumnOnly(item.Text, absolute) >= 0 || RowOnly(item.Text, absolute) >= 0)))
            return Reference(kOwnSheet, kOwnSheet, false);
        Take();
        Token t;
        if (strcasecmp(item.Text.c_str(), "TRUE") == 0 ||
            strcasecmp(item.Text.c_str(), "FALSE") == 0) {
            t.Kind = TokenKind::Boolean;
            t.Number = item.Text.size() == 4 ? 1 : 0;
            return Emit(std::move(t));
        }
        if (std::isdigit(static_cast<unsigned char>(item.Text[0])) ||
            item.Text.find('$') != std::string::npos) {
            --Index;
            Fail("Invalid reference '" + item.Text + "'");
        }
        t.Kind = TokenKind::Name;
        t.Text = item.Text;
        Emit(std::move(t));
    }

    // A cell, a rectangle, whole columns ("A:C") or whole rows ("1:3"), after its sheet prefix
    // when it has one; after a prefix also a sheet-local name ("Sheet1!total").
    void Reference(int sheet, int lastSheet, bool qualified) {
        const LexItem& first = Take();
        Token t;
        t.Kind = TokenKind::Ref;
        t.Sheet = sheet;
        t.LastSheet = lastSheet;
        if (qualified && first.Kind == LexKind::Error && first.Error == ErrorCode::Ref) {
            t.Invalid = true;
            return Emit(std::move(t));
        }
        std::optional<ParsedCell> a;
        if (first.Kind == LexKind::Word)
            a = ParseCellName(first.Text);
        if (!a) {
            if (Peek().Kind == LexKind::Colon && SpanReference(first, t))
                return Emit(std::move(t));
            if (qualified && lastSheet == kOwnSheet && first.Kind == LexKind::Word &&
                Peek().Kind != LexKind::Open &&
                !std::isdigit(static_cast<unsigned char>(first.Text[0])) &&
                first.Text.find('$') == std::string::npos) {
                t.Kind = TokenKind::Name;
                t.Text = first.Text;
                return Emit(std::move(t));
            }
            --Index;
            Fail("Expected a cell reference");
        }
        t.First = {a->Col, a->Row, a->ColAbsolute, a->RowAbsolute};
        if (Peek().Kind == LexKind::Colon) {
            Take();
            const LexItem& second = Take();
            std::optional<ParsedCell> b;
            if (second.Kind == LexKind::Word)
                b = ParseCellName(second.Text);
            if (!b) {
                --Index;
                Fail("Expected a cell reference after ':'");
            }
            t.Kind = TokenKind::Area;
            t.Last = {b->Col, b->Row, b->ColAbsolute, b->RowAbsolute};
            Order(t);
        }
        Emit(std::move(t));
    }

    // "A:C" or "1:3" after its first part: an area over every row or every column. False when
    // the first part is neither a column nor a row.
    bool SpanReference(const LexItem& first, Token& t) {
        if (first.Kind != LexKind::Word && first.Kind != LexKind::Number)
            return false;
        const std::string& text = first.Text;
        bool absA, absB;
        if (int colA = ColumnOnly(text, absA); colA >= 0 && first.Kind == LexKind::Word) {
            Take();
            const LexItem& second = Take();
            int colB = second.Kind == LexKind::Word ? ColumnOnly(second.Text, absB) : -1;
            if (colB < 0) {
                --Index;
                Fail("Expected a column after ':'");
            }
            t.Kind = TokenKind::Area;
            t.First = {colA, 0, absA, true};
            t.Last = {colB, kMaxRows - 1, absB, true};
        } else if (int rowA = RowOnly(text, absA); rowA >= 0) {
            Take();
            const LexItem& second = Take();
            int rowB = second.Kind == LexKind::Word || second.Kind == LexKind::Number
                           ? RowOnly(second.Text, absB)
                           : -1;
            if (rowB < 0) {
                --Index;
                Fail("Expected a row after ':'");
            }
            t.Kind = TokenKind::Area;
            t.First = {0, rowA, true, absA};
            t.Last = {kMaxColumns - 1, rowB, true, absB};
        } else {
            return false;
        }
        Order(t);
        return true;
    }

    static void Order(Token& t) {
        if (t.Last.Col < t.First.Col)
            std::swap(t.First.Col, t.Last.Col), std::swap(t.First.ColAbsolute, t.Last.ColAbsolute);
        if (t.Last.Row < t.First.Row)
            std::swap(t.First.Row, t.Last.Row), std::swap(t.First.RowAbsolute, t.Last.RowAbsolute);
    }

    // "{1,2;3,4}": numbers (with a sign), texts, booleans and errors; "," between columns and
    // ";" between rows, every row as long as the first.
    void ArrayConstant() {
        Take(); // {
        sheet::ArrayConstant values;
        int cols = 0, rows = 1, inRow = 0;
        for (;;) {
            values.Items.push_back(ArrayItem());
            ++inRow;
            if (values.Items.size() > kMaxArrayItems)
                Fail("Constant array too large");
            const LexItem& sep = Take();
            if (sep.Kind == LexKind::Comma)
                continue;
            if (cols == 0)
                cols = inRow;
            else if (inRow != cols) {
                --Index;
                Fail("Rows of a constant array differ in length");
            }
            if (sep.Kind == LexKind::CloseBrace)
                break;
            if (sep.Kind != LexKind::Semicolon) {
                --Index;
                Fail("Expected ',', ';' or '}'");
            }
            ++rows;
            inRow = 0;
        }
        values.Rows = static_cast<uint16_t>(rows);
        values.Cols = static_cast<uint16_t>(cols);
        Token t;
        t.Kind = TokenKind::Array;
        t.Array.Values = std::make_shared<const sheet::ArrayConstant>(std::move(values));
        Emit(std::move(t));
    }

    Value ArrayItem() {
        const LexItem& item = Take();
        switch (item.Kind) {
        case LexKind::Number:
            return Value::FromNumber(item.Number);
        case LexKind::String:
            return Value::FromString(item.Text);
        case LexKind::Error:
            return Value::FromError(item.Error);
        case LexKind::Operator:
            if ((item.Text == "-" || item.Text == "+") && Peek().Kind == LexKind::Number)
                return Value::FromNumber(item.Text == "-" ? -Take().Number : Take().Number);
            break;
        case LexKind::Word:
            if (strcasecmp(item.Text.c_str(), "TRUE") == 0 ||
                strcasecmp(item.Text.c_str(), "FALSE") == 0)
                return Value::FromBool(item.Text.size() == 4);
            break;
        default:
            break;
        }
        --Index;
        Fail("Expected a constant in the array");
    }

    void FunctionCall(const LexItem& name, int depth) {
        Take(); // (
        int argc = 0;
        if (Peek().Kind == LexKind::Close) {
            Take();
        } else {
            for (;;) {
                if (Peek().Kind == LexKind::Comma || Peek().Kind == LexKind::Close)
                    Emit(TokenKind::Missing);
                else
                    Expression(0, depth + 1);
                ++argc;
                const LexItem& sep = Take();
                if (sep.Kind == LexKind::Close)
                    break;
                if (sep.Kind != LexKind::Comma) {
                    --Index;
                    Fail("Expected ',' or ')'");
                }
            }
        }
        Token t;
        t.Kind = TokenKind::Function;
        t.Text = name.Text;
        auto index = FindFunction(name.Text);
        t.Function = index ? *index : kUnknownFunction;
        if (index) {
            const FunctionInfo& info = FunctionAt(*index);
            t.Text = std::string(info.Name);
            if (argc < info.MinArgs || argc > info.MaxArgs)
                throw FormulaError("Wrong number of arguments to " + t.Text, name.Pos);
        }
        if (argc > 255)
            throw FormulaError("Too many arguments", name.Pos);
        t.ArgCount = static_cast<uint8_t>(argc);
        Emit(std::move(t));
    }

    std::vector<LexItem> Items;
    size_t Index = 0;
    Formula Result;
};

} // namespace

Formula ParseFormula(std::string_view text, const std::vector<std::string>& sheetCaptions) {
    return Parser(text, sheetCaptions).Run();
}

} // namespace vexa::sheet
