// Parser of formula text into RPN tokens: precedence climbing over the lexical items.
#include "platform/spreadsheet/Formula.h"

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/FormulaLexer.h"
#include "platform/spreadsheet/FunctionTable.h"

#include <strings.h>

namespace vexa::sheet {

FormulaError::FormulaError(std::string message, size_t position)
    : Message(std::move(message)), Pos(position) {}

namespace {

// Nesting deeper than this is refused instead of exhausting the stack.
constexpr int kMaxDepth = 200;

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

class Parser {
public:
    Parser(std::string_view text, const std::vector<std::string>& captions)
        : Items(LexFormula(text, captions)) {}

    Formula Run() {
        if (Peek().Kind == LexKind::End)
            Fail("Empty formula");
        Expression(0, 0);
        if (Peek().Kind != LexKind::End)
            Fail(Peek().Kind == LexKind::Close ? "Unbalanced ')'" : "Unexpected text");
        return std::move(Result);
    }

private:
    const LexItem& Peek() const { return Items[Index]; }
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
        const LexItem& item = Take();
        Token t;
        switch (item.Kind) {
        case LexKind::Number:
            t.Kind = TokenKind::Number;
            t.Number = item.Number;
            return Emit(std::move(t));
        case LexKind::String:
            t.Kind = TokenKind::String;
            t.Text = item.Text;
            return Emit(std::move(t));
        case LexKind::Error:
            t.Kind = TokenKind::Error;
            t.Error = item.Error;
            return Emit(std::move(t));
        case LexKind::Open:
            Expression(0, depth + 1);
            if (Take().Kind != LexKind::Close) {
                --Index;
                Fail("Expected ')'");
            }
            return Emit(TokenKind::Paren);
        case LexKind::SheetPrefix:
            return Reference(item.Sheet, true);
        case LexKind::Word:
            return WordOperand(item, depth);
        default:
            --Index;
            Fail(item.Kind == LexKind::End ? "Unexpected end of formula" : "Expected a value");
        }
    }

    void WordOperand(const LexItem& item, int depth) {
        if (Peek().Kind == LexKind::Open)
            return FunctionCall(item, depth);
        if (ParseCellName(item.Text)) {
            --Index;
            return Reference(kOwnSheet, false);
        }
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

    // A cell or a rectangle, after its sheet prefix when it has one.
    void Reference(int sheet, bool qualified) {
        const LexItem& first = Take();
        std::optional<ParsedCell> a;
        if (first.Kind == LexKind::Word)
            a = ParseCellName(first.Text);
        if (!a) {
            --Index;
            if (qualified && first.Kind == LexKind::Error && first.Error == ErrorCode::Ref) {
                Take();
                Token t;
                t.Kind = TokenKind::Ref;
                t.Sheet = sheet;
                t.Invalid = true;
                return Emit(std::move(t));
            }
            Fail("Expected a cell reference");
        }
        Token t;
        t.Kind = TokenKind::Ref;
        t.Sheet = sheet;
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
            if (t.Last.Col < t.First.Col)
                std::swap(t.First.Col, t.Last.Col),
                    std::swap(t.First.ColAbsolute, t.Last.ColAbsolute);
            if (t.Last.Row < t.First.Row)
                std::swap(t.First.Row, t.Last.Row),
                    std::swap(t.First.RowAbsolute, t.Last.RowAbsolute);
        }
        Emit(std::move(t));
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
