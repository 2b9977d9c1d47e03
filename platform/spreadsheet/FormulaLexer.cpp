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

// Cuts formula text into a flat list of items in one pass from left to right, where each step
// picks an item by the characters at the current offset and returns the offset just past it. Sheet
// prefixes are tried first at each position, because a caption may hold spaces, digits or signs
// that would otherwise be split into several items. The list closes with an End item, which the
// parser needs to know where to stop. The first piece that cannot be read raises EFormulaError
// with its offset. Items own their strings, so the list may outlive the text.
bool IsWordChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '.' || c == '$' || c == '\\' || u >= 0x80;
}

// True when the text starts with the caption followed by the character end.
bool StartsWithCaption(std::string_view text, std::string_view caption, char end) {
    return text.size() > caption.size() && text[caption.size()] == end &&
           strncasecmp(text.data(), caption.data(), caption.size()) == 0;
}

// Keeps only a view of the text and a reference to the captions, so both must outlive it;
// LexFormula uses it as a temporary within one expression. The index of a caption in the list
// becomes the page index stored in an item.
class TLexer {
public:
    TLexer(std::string_view text, const std::vector<std::string>& captions)
        : text_(text), captions_(captions) {}

    std::vector<TLexItem> Run() {
        std::vector<TLexItem> items;
        size_t i = 0;
        // One leading "=" is optional and dropped; a later one is the comparison operator. Offsets
        // still count it, so in "=A1" the first item has Pos 1.
        if (!text_.empty() && text_[0] == '=')
            i = 1;
        for (;;) {
            bool space = false;
            while (i < text_.size() && std::isspace(static_cast<unsigned char>(text_[i]))) {
                ++i;
                space = true;
            }
            TLexItem item;
            item.Pos = i;
            item.SpaceBefore = space;
            if (i >= text_.size()) {
                // Pushed even when the text is empty or all spaces, so the list always has at
                // least one item.
                items.push_back(item);
                return items;
            }
            i = Next(i, item);
            items.push_back(std::move(item));
        }
    }

private:
    // The message counts positions from 1 for the reader, while the exception carries the offset
    // from 0.
    [[noreturn]] void Fail(const std::string& message, size_t pos) const {
        throw EFormulaError(message + " at position " + std::to_string(pos + 1), pos);
    }

    size_t Next(size_t i, TLexItem& item) {
        char c = text_[i];
        // A prefix ends past its "!", so a real end is greater than 0 and 0 is free to mean that
        // no prefix starts here.
        if (size_t end = SheetPrefix(i, item))
            return end;
        if (c == '"')
            return QuotedString(i, item);
        // Must come before the word test, since digits and "." are word characters too. A dot
        // needs a digit after it: ".5" is a number, ".x" a word.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < text_.size() &&
             std::isdigit(static_cast<unsigned char>(text_[i + 1]))))
            return NumberLiteral(i, item);
        if (c == '#')
            return ErrorLiteral(i, item);
        if (IsWordChar(c)) {
            size_t end = i;
            while (end < text_.size() && IsWordChar(text_[end]))
                ++end;
            // A known caption would already have been taken by SheetPrefix, so a word that runs up
            // to "!" names no page.
            if (end < text_.size() && text_[end] == '!')
                Fail("Unknown sheet '" + std::string(text_.substr(i, end - i)) + "'", i);
            item.Kind = TLexKind::Word;
            item.Text = std::string(text_.substr(i, end - i));
            return end;
        }
        switch (c) {
        case ':':
            item.Kind = TLexKind::Colon;
            return i + 1;
        case ',':
            item.Kind = TLexKind::Comma;
            return i + 1;
        case '(':
            item.Kind = TLexKind::Open;
            return i + 1;
        case ')':
            item.Kind = TLexKind::Close;
            return i + 1;
        case '{':
            item.Kind = TLexKind::OpenBrace;
            return i + 1;
        case '}':
            item.Kind = TLexKind::CloseBrace;
            return i + 1;
        case ';':
            item.Kind = TLexKind::Semicolon;
            return i + 1;
        case '<':
        case '>': {
            item.Kind = TLexKind::Operator;
            size_t len = 1;
            // Joins "<=", ">=" and "<>"; the reverse "><" stays two items.
            if (i + 1 < text_.size() && (text_[i + 1] == '=' || (c == '<' && text_[i + 1] == '>')))
                len = 2;
            item.Text = std::string(text_.substr(i, len));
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
            item.Kind = TLexKind::Operator;
            item.Text = std::string(1, c);
            return i + 1;
        default:
            Fail(std::string("Unexpected character '") + c + "'", i);
        }
    }

    // A quoted caption or the longest known caption followed by "!", or two of them joined by
    // ":" (a 3-D prefix, quoted as one: 'First sheet:Last sheet'!); 0 when none starts here.
    size_t SheetPrefix(size_t i, TLexItem& item) {
        if (text_[i] == '\'')
            return QuotedSheetPrefix(i, item);
        std::string_view rest = text_.substr(i);
        int first = LongestCaption(rest, '!');
        int firstOfSpan = LongestCaption(rest, ':');
        // With captions "Q1" and "Q2", "Q1:Q2!A1" matches "Q1" before ":" and "Q2" before "!", and
        // returns i + 6, the start of "A1". A caption before ":" alone proves nothing: on a book
        // with a page called "A1", the range "A1:B2" also matches here, but no "!" follows, so it
        // falls through and is read as words.
        if (firstOfSpan >= 0) {
            std::string_view after = rest.substr(captions_[firstOfSpan].size() + 1);
            if (int last = LongestCaption(after, '!'); last >= 0) {
                item.Kind = TLexKind::SheetPrefix;
                item.Sheet = firstOfSpan;
                item.LastSheet = last;
                return i + captions_[firstOfSpan].size() + 1 + captions_[last].size() + 1;
            }
        }
        if (first < 0)
            return 0;
        item.Kind = TLexKind::SheetPrefix;
        item.Sheet = first;
        return i + captions_[first].size() + 1;
    }

    // The longest caption the text starts with, followed by end; -1 when none.
    int LongestCaption(std::string_view text, char end) const {
        int best = -1;
        // Two captions of different length can both match only when the longer one holds the end
        // character itself: with "A" and "A!B", the text "A!B!C1" must give "A!B". Empty captions
        // are skipped, as they would match any text that begins with the end character.
        for (size_t s = 0; s < captions_.size(); ++s)
            if (!captions_[s].empty() && StartsWithCaption(text, captions_[s], end) &&
                (best < 0 || captions_[s].size() > captions_[best].size()))
                best = static_cast<int>(s);
        return best;
    }

    size_t QuotedSheetPrefix(size_t i, TLexItem& item) {
        std::string caption;
        size_t j = i + 1;
        for (;; ++j) {
            if (j >= text_.size())
                Fail("Unterminated sheet name", i);
            if (text_[j] == '\'') {
                // A doubled quote stands for one quote inside the name, so 'It''s'!A1 gives the
                // caption It's; the extra step skips the second quote of the pair.
                if (j + 1 < text_.size() && text_[j + 1] == '\'') {
                    caption += '\'';
                    ++j;
                    continue;
                }
                break;
            }
            caption += text_[j];
        }
        if (j + 1 >= text_.size() || text_[j + 1] != '!')
            Fail("Expected '!' after sheet name", j + 1);
        item.Kind = TLexKind::SheetPrefix;
        // Sheet names cannot hold ":", so one inside the quotes joins the two ends of a span.
        if (size_t colon = caption.find(':'); colon != std::string::npos) {
            // Each end of the span is looked up separately, and an unknown one raises an error
            // placed at the opening quote.
            item.Sheet = FindCaption(caption.substr(0, colon), i);
            item.LastSheet = FindCaption(caption.substr(colon + 1), i);
        } else {
            item.Sheet = FindCaption(caption, i);
        }
        // Here j is the closing quote and j + 1 the "!", so the next item starts at j + 2.
        return j + 2;
    }

    // Compares whole captions, unlike LongestCaption, because the quotes already mark where the
    // name ends. Does not return when nothing matches.
    int FindCaption(const std::string& caption, size_t pos) const {
        for (size_t s = 0; s < captions_.size(); ++s)
            if (captions_[s].size() == caption.size() &&
                strncasecmp(captions_[s].data(), caption.data(), caption.size()) == 0)
                return static_cast<int>(s);
        Fail("Unknown sheet '" + caption + "'", pos);
    }

    size_t QuotedString(size_t i, TLexItem& item) {
        item.Kind = TLexKind::String;
        for (size_t j = i + 1; j < text_.size(); ++j) {
            if (text_[j] != '"') {
                item.Text += text_[j];
                continue;
            }
            // A doubled quote adds one quote and goes on, so "a""b" gives a"b; a single one ends
            // the string.
            if (j + 1 < text_.size() && text_[j + 1] == '"') {
                item.Text += '"';
                ++j;
                continue;
            }
            return j + 1;
        }
        Fail("Unterminated string", i);
    }

    size_t NumberLiteral(size_t i, TLexItem& item) {
        size_t j = i;
        auto digits = [&] {
            while (j < text_.size() && std::isdigit(static_cast<unsigned char>(text_[j])))
                ++j;
        };
        digits();
        if (j < text_.size() && text_[j] == '.') {
            ++j;
            digits();
        }
        // The exponent is taken only when a digit follows it, with or without a sign: "12.5e-3" is
        // read whole. In "2e+" the "e" is left unread, and the check below then refuses the
        // number.
        if (j < text_.size() && (text_[j] == 'e' || text_[j] == 'E')) {
            size_t k = j + 1;
            if (k < text_.size() && (text_[k] == '+' || text_[k] == '-'))
                ++k;
            if (k < text_.size() && std::isdigit(static_cast<unsigned char>(text_[k]))) {
                j = k;
                digits();
            }
        }
        // Refuses letters, "$" and "_" glued to a number, as in "12abc". A second dot starts a new
        // item instead: "1.2.3" gives 1.2 and .3.
        if (j < text_.size() && IsWordChar(text_[j]) && text_[j] != '.')
            Fail("Malformed number", i);
        item.Kind = TLexKind::Number;
        item.Text = std::string(text_.substr(i, j - i));
        // Reads from the copy in Text, because strtod needs a terminating zero that a string_view
        // does not promise. Text is also what the parser reads row numbers from.
        item.Number = std::strtod(item.Text.c_str(), nullptr);
        // An exponent such as in "1e999" overflows to infinity, which is refused here.
        if (!std::isfinite(item.Number))
            Fail("Number out of range", i);
        return j;
    }

    // Matches without regard to case and only by prefix, so the list order is free as long as no
    // spelling begins with another one.
    size_t ErrorLiteral(size_t i, TLexItem& item) {
        for (const char* text :
             {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"}) {
            std::string_view t(text);
            if (text_.size() - i >= t.size() &&
                strncasecmp(text_.data() + i, text, t.size()) == 0) {
                item.Kind = TLexKind::Error;
                // Looks up the spelling from the list, not the one typed, so "#n/a" and "#N/A"
                // give the same code. The result is dereferenced unchecked: a spelling added to
                // the list must also be known to ErrorFromText.
                item.Error = *ErrorFromText(t);
                return i + t.size();
            }
        }
        Fail("Unknown error value", i);
    }

    std::string_view text_;
    const std::vector<std::string>& captions_;
};

} // namespace

std::vector<TLexItem> LexFormula(std::string_view text, const std::vector<std::string>& captions) {
    return TLexer(text, captions).Run();
}

} // namespace vexa::sheet
