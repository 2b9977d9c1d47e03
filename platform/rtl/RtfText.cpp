/*
 * Walks an RTF text once from left to right and collects the characters of its body. Read handles
 * braces and plain characters and keeps a stack of group settings, while ControlWord handles what
 * follows a backslash and may change the settings on top. Bytes written as \'hh gather in bytes_,
 * and FlushBytes must run before anything else is added to text_, or the output would be out of
 * order. RtfToPlainText checks the signature first and trims the end of the result.
 */
#include "platform/rtl/RtfText.h"

#include "platform/rtl/Encoding.h"

#include <cctype>
#include <vector>

namespace vexa::rtl {

namespace {

// Destinations whose groups hold no text of the body.
bool HiddenDestination(std::string_view word) {
    static constexpr std::string_view Hidden[] = {
        "fonttbl",  "colortbl",  "stylesheet",        "info",      "pict",
        "header",   "footer",    "headerl",           "headerr",   "footerl",
        "footerr",  "listtable", "listoverridetable", "rsidtbl",   "generator",
        "xmlnstbl", "themedata", "latentstyles",      "datastore", "object",
        "filetbl",  "revtbl"};
    for (std::string_view hidden : Hidden)
        if (word == hidden)
            return true;
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendCodePoint(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // The three-byte form: 0x4E2D becomes E4 B8 AD.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

class TRtfReader {
public:
    explicit TRtfReader(std::string_view rtf) : rtf_(rtf) {}

    std::string Read() {
        // Settings that a nested group inherits and that end with it.
        struct TGroup {
            bool Hidden;
            int SkipAfterUnicode;
        };
        std::vector<TGroup> groups{{false, 1}};
        while (at_ < rtf_.size()) {
            const char c = rtf_[at_];
            if (c == '{') {
                ++at_;
                // The copy makes everything nested in a hidden group hidden too, and the closing
                // brace restores the outer settings.
                groups.push_back(groups.back());
                firstInGroup_ = true;
                continue;
            }
            if (c == '}') {
                ++at_;
                FlushBytes();
                if (groups.size() > 1)
                    groups.pop_back();
                firstInGroup_ = false;
                continue;
            }
            TGroup& group = groups.back();
            if (c == '\\') {
                ControlWord(group.Hidden, group.SkipAfterUnicode);
                continue;
            }
            ++at_;
            firstInGroup_ = false;
            // Line breaks in the source are layout, not text. They do not flush either, so a
            // double-byte character whose two escapes stand on different lines is still decoded
            // whole.
            if (c == '\r' || c == '\n' || group.Hidden)
                continue;
            FlushBytes();
            text_ += c;
        }
        FlushBytes();
        return text_;
    }

private:
    // A control word or symbol after "\".
    void ControlWord(bool& hidden, int& skipCount) {
        ++at_;
        if (at_ >= rtf_.size())
            return;
        const char c = rtf_[at_];
        if (c == '\'') { // \'hh: one byte of the code page
            // Missing or bad digits give -1 and add no byte, yet the position still moves on by
            // three. It may then lie past the end, which is why the loops compare with "<" and not
            // "!=".
            const int high = at_ + 1 < rtf_.size() ? HexDigit(rtf_[at_ + 1]) : -1;
            const int low = at_ + 2 < rtf_.size() ? HexDigit(rtf_[at_ + 2]) : -1;
            at_ += 3;
            // The byte waits instead of being decoded, because a GBK character comes as two
            // escapes: \'d6\'d0 is one character.
            if (high >= 0 && low >= 0 && !hidden)
                bytes_ += static_cast<char>(high * 16 + low);
            firstInGroup_ = false;
            return;
        }
        if (!std::isalpha(static_cast<unsigned char>(c))) { // a control symbol
            ++at_;
            // The mark hides its group only when it comes first in it. Symbols not handled here
            // produce no text.
            if (c == '*' && firstInGroup_)
                hidden = true;
            else if (!hidden && (c == '\\' || c == '{' || c == '}')) {
                FlushBytes();
                text_ += c;
            } else if (!hidden && c == '~') {
                FlushBytes();
                text_ += ' ';
            }
            firstInGroup_ = false;
            return;
        }
        const std::size_t start = at_;
        while (at_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[at_])))
            ++at_;
        const std::string_view word = rtf_.substr(start, at_ - start);
        bool negative = false;
        if (at_ < rtf_.size() && rtf_[at_] == '-') {
            negative = true;
            ++at_;
        }
        long number = 0;
        bool hasNumber = false;
        while (at_ < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[at_]))) {
            number = number * 10 + (rtf_[at_] - '0');
            hasNumber = true;
            ++at_;
            // The cap is applied after each digit, so a long run of digits cannot overflow the
            // number.
            if (number > 1000000)
                number = 1000000;
        }
        if (negative)
            number = -number;
        // One space after a control word ends the word and is not text; a second space would be.
        if (at_ < rtf_.size() && rtf_[at_] == ' ')
            ++at_;
        // The flag is saved before it is cleared, since a destination name counts only as the
        // first word of its group.
        const bool first = firstInGroup_;
        firstInGroup_ = false;
        if (first && HiddenDestination(word))
            hidden = true;
        // Words in hidden groups are still read to their end, to get past them, but have no
        // effect.
        if (hidden)
            return;
        if (word == "par" || word == "line" || word == "row") {
            FlushBytes();
            text_ += '\n';
        } else if (word == "tab" || word == "cell") {
            FlushBytes();
            text_ += '\t';
        } else if (word == "uc" && hasNumber) {
            // Changes the entry of the current group, so the count returns to its old value at the
            // closing brace.
            skipCount = static_cast<int>(number);
        } else if (word == "u" && hasNumber) {
            FlushBytes();
            // RTF writes the number as a signed 16-bit value, so -255 stands for 65281, which is
            // U+FF01.
            AppendCodePoint(text_, static_cast<unsigned>(number < 0 ? number + 65536 : number));
            SkipFallback(skipCount);
        }
    }

    // The characters that stand in for a "\u" character in readers without Unicode.
    void SkipFallback(int count) {
        for (int i = 0; i < count && at_ < rtf_.size(); ++i) {
            // An escaped byte is four characters long but counts as one. With a count of 2, both
            // escapes of \'d6\'d0 are skipped. A brace ends the skipping early, so that Read still
            // sees it and the stack stays balanced.
            if (rtf_[at_] == '\\' && at_ + 1 < rtf_.size() && rtf_[at_ + 1] == '\'')
                at_ += 4;
            else if (rtf_[at_] == '{' || rtf_[at_] == '}')
                return;
            else
                ++at_;
        }
    }

    void FlushBytes() {
        if (bytes_.empty())
            return;
        std::string utf8;
        // When the run cannot be decoded, each of its bytes shows as one "?".
        text_ += TryGbkToUtf8(bytes_, utf8) ? utf8 : std::string(bytes_.size(), '?');
        bytes_.clear();
    }

    std::string_view rtf_;
    std::size_t at_ = 0;
    bool firstInGroup_ = false;
    std::string bytes_; // code-page bytes waiting to be decoded together
    std::string text_;
};

} // namespace

std::string RtfToPlainText(std::string_view rtf) {
    if (rtf.substr(0, 5) != "{\\rtf")
        return std::string(rtf);
    std::string text = TRtfReader(rtf).Read();
    // Trailing line ends and spaces go; a tab stops the trimming, so a closing "\cell" keeps its
    // tab.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace vexa::rtl
