/*
 * Scans a text once from left to right and copies its pieces out as fields or lines.
 * SplitDelimitedText keeps one position that QuotedField and the blank skipping both advance, so
 * each round starts on a non-blank byte. SplitTextLines is independent of it and looks for line
 * feeds alone.
 */
#include "platform/rtl/DelimitedText.h"

namespace vexa::rtl {
namespace {

bool IsSeparatingBlank(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 1 && byte <= ' ';
}

// Reads a quoted field starting at the opening quote; a missing closing quote takes the rest.
std::string QuotedField(std::string_view text, std::size_t& pos, char quote) {
    std::string field;
    // Starts behind the opening quote and leaves pos behind the closing one, where the caller
    // resumes. The quoted text "a""b" gives a"b.
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] != quote) {
            field.push_back(text[pos]);
        } else if (pos + 1 < text.size() && text[pos + 1] == quote) {
            field.push_back(quote);
            ++pos;
        } else {
            ++pos;
            break;
        }
    }
    return field;
}

} // namespace

std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter, char quote) {
    text = text.substr(0, text.find('\0')); // the classic text ends at a NUL
    std::vector<std::string> fields;
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && IsSeparatingBlank(text[pos]))
            ++pos;
    };
    skipBlanks();
    while (pos < text.size()) {
        if (text[pos] == quote) {
            fields.push_back(QuotedField(text, pos, quote));
        } else {
            std::size_t start = pos;
            // A quote inside an unquoted field is an ordinary character. The loop may take
            // nothing: the second comma of "a,,b" yields the empty field between.
            while (pos < text.size() && !IsSeparatingBlank(text[pos]) && text[pos] != delimiter)
                ++pos;
            fields.emplace_back(text.substr(start, pos - start));
        }
        skipBlanks();
        if (pos < text.size() && text[pos] == delimiter) {
            // The outer loop ends after a final delimiter, so the empty field of "a," must be
            // added here.
            if (pos + 1 == text.size())
                fields.emplace_back();
            ++pos;
            skipBlanks();
        }
    }
    return fields;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        // Steps over the LF; without one this passes the end and stops the loop.
        from = end + 1;
    }
    return lines;
}

} // namespace vexa::rtl
