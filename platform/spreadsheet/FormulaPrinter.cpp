// Printing of RPN tokens back to formula text.
#include "platform/spreadsheet/Formula.h"

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/NumberFormat.h"

#include <cctype>

namespace vexa::sheet {

// Rebuilds formula text by running postfix tokens over a stack of strings. Operands push their
// text; operators and functions pop the pieces they need and push the joined result, so a complete
// formula leaves exactly one entry. A parallel list of flags records which entries are bare
// unions, whose commas would otherwise read as argument separators. Grouping comes from Paren
// tokens, not from operator precedence, and a token list that does not balance raises
// EFormulaError.
bool CaptionNeedsQuotes(std::string_view caption) {
    if (caption.empty() || std::isdigit(static_cast<unsigned char>(caption[0])))
        return true;
    for (char c : caption) {
        auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters and pass as letters, so an
        // accented caption alone does not force quotes.
        if (!(std::isalnum(u) || c == '_' || c == '.' || u >= 0x80))
            return true;
    }
    // A caption such as "A1" has only plain characters but would read back as a cell, so it is
    // quoted too.
    return ParseCellName(caption).has_value();
}

namespace {

std::string Caption(int sheet, const std::vector<std::string>& captions) {
    return sheet >= 0 && sheet < static_cast<int>(captions.size()) ? captions[sheet]
                                                                   : std::string("#REF");
}

// "S1!", "'My sheet'!", or for a span of sheets "S1:S3!" (quoted as one when either end
// needs it).
std::string SheetPrefix(const TToken& t, const std::vector<std::string>& captions) {
    if (t.Sheet == OwnSheet)
        return {};
    std::string caption = Caption(t.Sheet, captions);
    bool quote = CaptionNeedsQuotes(caption);
    if (t.Is3D()) {
        std::string last = Caption(t.LastSheet, captions);
        quote = quote || CaptionNeedsQuotes(last);
        // The colon is added after both captions were tested, so it does not force quotes itself:
        // "S1" and "My sheet" give 'S1:My sheet'!.
        caption += ":" + last;
    }
    if (!quote)
        return caption + "!";
    std::string quoted = "'";
    // An apostrophe inside the quotes is doubled, or it would end the caption early: Q1's becomes
    // 'Q1''s'!.
    for (char c : caption) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'!";
}

// Rows are stored from zero and printed from one: row 4 gives "5", or "$5" when absolute.
std::string RowText(int row, bool absolute) {
    return (absolute ? "$" : "") + std::to_string(row + 1);
}

std::string ColumnText(int col, bool absolute) {
    return (absolute ? "$" : "") + ColumnLetters(col);
}

std::string RefText(const TToken& t, const std::vector<std::string>& captions) {
    std::string text = SheetPrefix(t, captions);
    if (t.Invalid)
        return text + "#REF!";
    // Full columns print without row numbers, as in "B:D". This test comes before the one for full
    // rows, so an area covering the whole sheet prints as columns.
    if (t.Kind == TTokenKind::Area && t.First.Row == 0 && t.Last.Row == MaxRows - 1)
        return text + ColumnText(t.First.Col, t.First.ColAbsolute) + ":" +
               ColumnText(t.Last.Col, t.Last.ColAbsolute);
    if (t.Kind == TTokenKind::Area && t.First.Col == 0 && t.Last.Col == MaxColumns - 1)
        return text + RowText(t.First.Row, t.First.RowAbsolute) + ":" +
               RowText(t.Last.Row, t.Last.RowAbsolute);
    text += CellName(t.First.Col, t.First.Row, t.First.ColAbsolute, t.First.RowAbsolute);
    if (t.Kind == TTokenKind::Area)
        text += ":" + CellName(t.Last.Col, t.Last.Row, t.Last.ColAbsolute, t.Last.RowAbsolute);
    return text;
}

std::string_view BinaryText(TTokenKind kind) {
    switch (kind) {
    case TTokenKind::Add:
        return "+";
    case TTokenKind::Sub:
        return "-";
    case TTokenKind::Mul:
        return "*";
    case TTokenKind::Div:
        return "/";
    case TTokenKind::Pow:
        return "^";
    case TTokenKind::Concat:
        return "&";
    case TTokenKind::Lt:
        return "<";
    case TTokenKind::Le:
        return "<=";
    case TTokenKind::Eq:
        return "=";
    case TTokenKind::Ge:
        return ">=";
    case TTokenKind::Gt:
        return ">";
    case TTokenKind::Ne:
        return "<>";
    case TTokenKind::Intersect:
        return " ";
    case TTokenKind::Union:
        return ",";
    default:
        // An empty result tells PrintFormula that the kind is no binary operator.
        return {};
    }
}

std::string StringLiteral(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::string ArrayText(const TArrayConstant& a) {
    std::string text = "{";
    for (size_t i = 0; i < a.Items.size(); ++i) {
        // Items run row by row: with three columns, item 3 opens the second row, giving
        // {1,2,3;4,5,6}. Testing Cols first avoids a remainder by zero.
        if (i > 0)
            text += a.Cols && i % a.Cols == 0 ? ";" : ",";
        const TCellValue& v = a.Items[i];
        text += v.IsString()   ? StringLiteral(v.Text)
                : v.IsNumber() ? NumberToExactText(v.Number)
                               : ValueToText(v);
    }
    return text + "}";
}

[[noreturn]] void Malformed() {
    throw EFormulaError("Malformed formula tokens", 0);
}

} // namespace

std::string PrintFormula(const TFormula& formula, const std::vector<std::string>& sheetCaptions) {
    std::vector<std::string> stack;
    // Which entries are a union without parentheses: as a function argument it needs them.
    std::vector<bool> bareUnion;
    auto pop = [&stack, &bareUnion] {
        if (stack.empty())
            Malformed();
        std::string top = std::move(stack.back());
        stack.pop_back();
        // Both lists must keep the same length, so the flag leaves with its text.
        bareUnion.resize(stack.size());
        return top;
    };
    for (const TToken& t : formula.Tokens) {
        switch (t.Kind) {
        case TTokenKind::Number:
            stack.push_back(NumberToExactText(t.Number));
            break;
        case TTokenKind::String:
            stack.push_back(StringLiteral(t.Text));
            break;
        case TTokenKind::Boolean:
            stack.push_back(t.Number != 0 ? "TRUE" : "FALSE");
            break;
        case TTokenKind::Error:
            stack.emplace_back(ErrorText(t.Error));
            break;
        case TTokenKind::Missing:
            // An omitted argument still takes a stack entry, so the function prints its empty
            // place, as in IF(A1,,2).
            stack.emplace_back();
            break;
        case TTokenKind::Ref:
        case TTokenKind::Area:
            stack.push_back(RefText(t, sheetCaptions));
            break;
        case TTokenKind::Name:
            stack.push_back(SheetPrefix(t, sheetCaptions) + t.Text);
            break;
        case TTokenKind::Array:
            if (!t.Array || !t.Array->WellFormed())
                Malformed();
            stack.push_back(ArrayText(*t.Array));
            break;
        case TTokenKind::Plus:
            stack.push_back("+" + pop());
            break;
        case TTokenKind::Minus:
            stack.push_back("-" + pop());
            break;
        case TTokenKind::Percent:
            stack.push_back(pop() + "%");
            break;
        case TTokenKind::Paren:
            stack.push_back("(" + pop() + ")");
            break;
        case TTokenKind::Function: {
            // Without this check the unsigned subtraction below would wrap around and index far
            // outside the stack.
            if (stack.size() < t.ArgCount)
                Malformed();
            std::string text = t.Text + "(";
            bareUnion.resize(stack.size());
            for (size_t i = stack.size() - t.ArgCount; i < stack.size(); ++i) {
                if (i != stack.size() - t.ArgCount)
                    text += ",";
                // SUM((A1,B1),2) has two arguments; without the added parentheses it would read as
                // three.
                text += bareUnion[i] ? "(" + stack[i] + ")" : stack[i];
            }
            stack.resize(stack.size() - t.ArgCount);
            stack.push_back(text + ")");
            break;
        }
        default: {
            std::string_view op = BinaryText(t.Kind);
            if (op.empty())
                Malformed();
            // The right operand was pushed last, so it comes off first; swapping the pops would
            // turn A1-B1 into B1-A1.
            std::string right = pop();
            std::string left = pop();
            stack.push_back(left + std::string(op) + right);
            bareUnion.resize(stack.size());
            bareUnion.back() = t.Kind == TTokenKind::Union;
            // Goes straight to the next token, past the shared step below that would clear the
            // union flag just set.
            continue;
        }
        }
        bareUnion.resize(stack.size());
        bareUnion.back() = false;
    }
    // An empty token list ends here as well, as do operands that no operator joined.
    if (stack.size() != 1)
        Malformed();
    return stack.back();
}

} // namespace vexa::sheet
