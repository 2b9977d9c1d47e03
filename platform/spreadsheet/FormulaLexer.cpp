// Lexical analysis of formula text.
#include "platform/spreadsheet/FormulaLexer.h"

#include "platform/spreadsheet/Formula.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace vexa::sheet {

namespace {

bool IsWordChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '.' || c == '$' || c == '\\' || u >= 0x80;
}

// True when the text starts with the caption followed by the character end.
bool StartsWithCaption(std::string_view text, std::string_view caption, char end) {
    return text.size() > caption.size() && text[caption.size()] == end &&
           strncasecmp(text.data(), caption.data(), caption.size()) == 0;
}

class Lexer {
public:
    Lexer(std::string_view text, const std::vector<std::string>& captions)
        : Text(text), Captions(captions) {}

    std::vector<LexItem> Run() {
        std::vector<LexItem> items;
        size_t i = 0;
        if (!Text.empty() && Text[0] == '=')
            i = 1;
        for (;;) {
            bool space = false;
            while (i < Text.size() && std::isspace(static_cast<unsigned char>(Text[i]))) {
                ++i;
                space = true;
            }
            LexItem item;
            item.Pos = i;
            item.SpaceBefore = space;
            if (i >= Text.size()) {
                items.push_back(item);
                return items;
            }
            i = Next(i, item);
            items.push_back(std::move(item));
        }
    }

private:
    [[noreturn]] void Fail(const std::string& message, size_t pos) const {
        throw FormulaError(message + " at position " + std::to_string(pos + 1), pos);
    }

    size_t Next(size_t i, LexItem& item) {
        char c = Text[i];
        if (size_t end = SheetPrefix(i, item))
            return end;
        if (c == '"')
            return QuotedString(i, item);
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < Text.size() &&
             std::isdigit(static_cast<unsigned char>(Text[i + 1]))))
            return NumberLiteral(i, item);
        if (c == '#')
            return ErrorLiteral(i, item);
        if (IsWordChar(c)) {
            size_t end = i;
            while (end < Text.size() && IsWordChar(Text[end]))
                ++end;
            if (end < Text.size() && Text[end] == '!')
                Fail("Unknown sheet '" + std::string(Text.substr(i, end - i)) + "'", i);
            item.Kind = LexKind::Word;
            item.Text = std::string(Text.substr(i, end - i));
            return end;
        }
        switch (c) {
        case ':':
            item.Kind = LexKind::Colon;
            return i + 1;
        case ',':
            item.Kind = LexKind::Comma;
            return i + 1;
        case '(':
            item.Kind = LexKind::Open;
            return i + 1;
        case ')':
            item.Kind = LexKind::Close;
            return i + 1;
        case '{':
            item.Kind = LexKind::OpenBrace;
            return i + 1;
        case '}':
            item.Kind = LexKind::CloseBrace;
            return i + 1;
        case ';':
            item.Kind = LexKind::Semicolon;
            return i + 1;
        case '<':
        case '>': {
            item.Kind = LexKind::Operator;
            size_t len = 1;
            if (i + 1 < Text.size() && (Text[i + 1] == '=' || (c == '<' && Text[i + 1] == '>')))
                len = 2;
            item.Text = std::string(Text.substr(i, len));
            return i + len;
        }
        case '+':
        case '-':
        case '*':
        case '/':
        case '^':
        case '&':
        case '=':
        case '%':
            item.Kind = LexKind::Operator;
            item.Text = std::string(1, c);
            return i + 1;
        default:
            Fail(std::string("Unexpected character '") + c + "'", i);
        }
    }

    // A quoted caption or the longest known caption followed by "!", or two of them joined by
    // ":" (a 3-D prefix, quoted as one: 'First sheet:Last sheet'!); 0 when none starts here.
    size_t SheetPrefix(size_t i, LexItem& item) {
        if (Text[i] == '\'')
            return QuotedSheetPrefix(i, item);
        std::string_view rest = Text.substr(i);
        int first = LongestCaption(rest, '!');
        int firstOfSpan = LongestCaption(rest, ':');
        if (firstOfSpan >= 0) {
            std::string_view after = rest.substr(Captions[firstOfSpan].size() + 1);
            if (int last = LongestCaption(after, '!'); last >= 0) {
                item.Kind = LexKind::SheetPrefix;
                item.Sheet = firstOfSpan;
                item.LastSheet = last;
                return i + Captions[firstOfSpan].size() + 1 + Captions[last].size() + 1;
            }
        }
        if (first < 0)
            return 0;
        item.Kind = LexKind::SheetPrefix;
        item.Sheet = first;
        return i + Captions[first].size() + 1;
    }

    // The longest caption the text starts with, followed by end; -1 when none.
    int LongestCaption(std::string_view text, char end) const {
        int best = -1;
        for (size_t s = 0; s < Captions.size(); ++s)
            if (!Captions[s].empty() && StartsWithCaption(text, Captions[s], end) &&
                (best < 0 || Captions[s].size() > Captions[best].size()))
                best = static_cast<int>(s);
        return best;
    }

    size_t QuotedSheetPrefix(size_t i, LexItem& item) {
        std::string caption;
        size_t j = i + 1;
        for (;; ++j) {
            if (j >= Text.size())
                Fail("Unterminated sheet name", i);
            if (Text[j] == '\'') {
                if (j + 1 < Text.size() && Text[j + 1] == '\'') {
                    caption += '\'';
                    ++j;
                    continue;
                }
                break;
            }
            caption += Text[j];
        }
        if (j + 1 >= Text.size() || Text[j + 1] != '!')
            Fail("Expected '!' after sheet name", j + 1);
        item.Kind = LexKind::SheetPrefix;
        // Sheet names cannot hold ":", so one inside the quotes joins the two ends of a span.
        if (size_t colon = caption.find(':'); colon != std::string::npos) {
            item.Sheet = FindCaption(caption.substr(0, colon), i);
            item.LastSheet = FindCaption(caption.substr(colon + 1), i);
        } else {
            item.Sheet = FindCaption(caption, i);
        }
        return j + 2;
    }

    int FindCaption(const std::string& caption, size_t pos) const {
        for (size_t s = 0; s < Captions.size(); ++s)
            if (Captions[s].size() == caption.size() &&
                strncasecmp(Captions[s].data(), caption.data(), caption.size()) == 0)
                return static_cast<int>(s);
        Fail("Unknown sheet '" + caption + "'", pos);
    }

    size_t QuotedString(size_t i, LexItem& item) {
        item.Kind = LexKind::String;
        for (size_t j = i + 1; j < Text.size(); ++j) {
            if (Text[j] != '"') {
                item.Text += Text[j];
                continue;
            }
            if (j + 1 < Text.size() && Text[j + 1] == '"') {
                item.Text += '"';
                ++j;
                continue;
            }
            return j + 1;
        }
        Fail("Unterminated string", i);
    }

    size_t NumberLiteral(size_t i, LexItem& item) {
        size_t j = i;
        auto digits = [&] {
            while (j < Text.size() && std::isdigit(static_cast<unsigned char>(Text[j])))
                ++j;
        };
        digits();
        if (j < Text.size() && Text[j] == '.') {
            ++j;
            digits();
        }
        if (j < Text.size() && (Text[j] == 'e' || Text[j] == 'E')) {
            size_t k = j + 1;
            if (k < Text.size() && (Text[k] == '+' || Text[k] == '-'))
                ++k;
            if (k < Text.size() && std::isdigit(static_cast<unsigned char>(Text[k]))) {
                j = k;
                digits();
            }
        }
        if (j < Text.size() && IsWordChar(Text[j]) && Text[j] != '.')
            Fail("Malformed number", i);
        item.Kind = LexKind::Number;
        item.Text = std::string(Text.substr(i, j - i));
        item.Number = std::strtod(item.Text.c_str(), nullptr);
        if (!std::isfinite(item.Number))
            Fail("Number out of range", i);
        return j;
    }

    size_t ErrorLiteral(size_t i, LexItem& item) {
        for (const char* text :
             {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"}) {
            std::string_view t(text);
            if (Text.size() - i >= t.size() && strncasecmp(Text.data() + i, text, t.size()) == 0) {
                item.Kind = LexKind::Error;
                item.Error = *ErrorFromText(t);
                return i + t.size();
            }
        }
        Fail("Unknown error value", i);
    }

    std::string_view Text;
    const std::vector<std::string>& Captions;
};

} // namespace

std::vector<LexItem> LexFormula(std::string_view text, const std::vector<std::string>& captions) {
    return Lexer(text, captions).Run();
}

} // namespace vexa::sheet
