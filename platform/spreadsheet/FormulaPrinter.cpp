// Printing of RPN tokens back to formula text.
#include "platform/spreadsheet/Formula.h"

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/NumberFormat.h"

#include <cctype>

namespace vexa::sheet {

bool CaptionNeedsQuotes(std::string_view caption) {
    if (caption.empty() || std::isdigit(static_cast<unsigned char>(caption[0])))
        return true;
    for (char c : caption) {
        auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '.' || u >= 0x80))
            return true;
    }
    return ParseCellName(caption).has_value();
}

namespace {

std::string Caption(int sheet, const std::vector<std::string>& captions) {
    return sheet >= 0 && sheet < static_cast<int>(captions.size()) ? captions[sheet]
                                                                   : std::string("#REF");
}

// "S1!", "'My sheet'!", or for a span of sheets "S1:S3!" (quoted as one when either end
// needs it).
std::string SheetPrefix(const Token& t, const std::vector<std::string>& captions) {
    if (t.Sheet == kOwnSheet)
        return {};
    std::string caption = Caption(t.Sheet, captions);
    bool quote = CaptionNeedsQuotes(caption);
    if (t.Is3D()) {
        std::string last = Caption(t.LastSheet, captions);
        quote = quote || CaptionNeedsQuotes(last);
        caption += ":" + last;
    }
    if (!quote)
        return caption + "!";
    std::string quoted = "'";
    for (char c : caption) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'!";
}

std::string RowText(int row, bool absolute) {
    return (absolute ? "$" : "") + std::to_string(row + 1);
}

std::string ColumnText(int col, bool absolute) {
    return (absolute ? "$" : "") + ColumnLetters(col);
}

std::string RefText(const Token& t, const std::vector<std::string>& captions) {
    std::string text = SheetPrefix(t, captions);
    if (t.Invalid)
        return text + "#REF!";
    if (t.Kind == TokenKind::Area && t.First.Row == 0 && t.Last.Row == kMaxRows - 1)
        return text + ColumnText(t.First.Col, t.First.ColAbsolute) + ":" +
               ColumnText(t.Last.Col, t.Last.ColAbsolute);
    if (t.Kind == TokenKind::Area && t.First.Col == 0 && t.Last.Col == kMaxColumns - 1)
        return text + RowText(t.First.Row, t.First.RowAbsolute) + ":" +
               RowText(t.Last.Row, t.Last.RowAbsolute);
    text += CellName(t.First.Col, t.First.Row, t.First.ColAbsolute, t.First.RowAbsolute);
    if (t.Kind == TokenKind::Area)
        text += ":" + CellName(t.Last.Col, t.Last.Row, t.Last.ColAbsolute, t.Last.RowAbsolute);
    return text;
}

std::string_view BinaryText(TokenKind kind) {
    switch (kind) {
    case TokenKind::Add:
        return "+";
    case TokenKind::Sub:
        return "-";
    case TokenKind::Mul:
        return "*";
    case TokenKind::Div:
        return "/";
    case TokenKind::Pow:
        return "^";
    case TokenKind::Concat:
        return "&";
    case TokenKind::Lt:
        return "<";
    case TokenKind::Le:
        return "<=";
    case TokenKind::Eq:
        return "=";
    case TokenKind::Ge:
        return ">=";
    case TokenKind::Gt:
        return ">";
    case TokenKind::Ne:
        return "<>";
    case TokenKind::Intersect:
        return " ";
    case TokenKind::Union:
        return ",";
    default:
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

std::string ArrayText(const ArrayConstant& a) {
    std::string text = "{";
    for (size_t i = 0; i < a.Items.size(); ++i) {
        if (i > 0)
            text += a.Cols && i % a.Cols == 0 ? ";" : ",";
        const Value& v = a.Items[i];
        text += v.IsString() ? StringLiteral(v.Text) : ValueToText(v);
    }
    return text + "}";
}

[[noreturn]] void Malformed() {
    throw FormulaError("Malformed formula tokens", 0);
}

} // namespace

std::string PrintFormula(const Formula& formula, const std::vector<std::string>& sheetCaptions) {
    std::vector<std::string> stack;
    // Which entries are a union without parentheses: as a function argument it needs them.
    std::vector<bool> bareUnion;
    auto pop = [&stack, &bareUnion] {
        if (stack.empty())
            Malformed();
        std::string top = std::move(stack.back());
        stack.pop_back();
        bareUnion.resize(stack.size());
        return top;
    };
    for (const Token& t : formula.Tokens) {
        switch (t.Kind) {
        case TokenKind::Number:
            stack.push_back(NumberToText(t.Number));
            break;
        case TokenKind::String:
            stack.push_back(StringLiteral(t.Text));
            break;
        case TokenKind::Boolean:
            stack.push_back(t.Number != 0 ? "TRUE" : "FALSE");
            break;
        case TokenKind::Error:
            stack.emplace_back(ErrorText(t.Error));
            break;
        case TokenKind::Missing:
            stack.emplace_back();
            break;
        case TokenKind::Ref:
        case TokenKind::Area:
            stack.push_back(RefText(t, sheetCaptions));
            break;
        case TokenKind::Name:
            stack.push_back(SheetPrefix(t, sheetCaptions) + t.Text);
            break;
        case TokenKind::Array:
            if (!t.Array || !t.Array->WellFormed())
                Malformed();
            stack.push_back(ArrayText(*t.Array));
            break;
        case TokenKind::Plus:
            stack.push_back("+" + pop());
            break;
        case TokenKind::Minus:
            stack.push_back("-" + pop());
            break;
        case TokenKind::Percent:
            stack.push_back(pop() + "%");
            break;
        case TokenKind::Paren:
            stack.push_back("(" + pop() + ")");
            break;
        case TokenKind::Function: {
            if (stack.size() < t.ArgCount)
                Malformed();
            std::string text = t.Text + "(";
            bareUnion.resize(stack.size());
            for (size_t i = stack.size() - t.ArgCount; i < stack.size(); ++i) {
                if (i != stack.size() - t.ArgCount)
                    text += ",";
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
            std::string right = pop();
            std::string left = pop();
            stack.push_back(left + std::string(op) + right);
            bareUnion.resize(stack.size());
            bareUnion.back() = t.Kind == TokenKind::Union;
            continue;
        }
        }
        bareUnion.resize(stack.size());
        bareUnion.back() = false;
    }
    if (stack.size() != 1)
        Malformed();
    return stack.back();
}

} // namespace vexa::sheet
