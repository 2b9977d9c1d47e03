/*
 * Holds an INI file in memory as the raw bytes of its lines and writes those same bytes back, so
 * lines that no edit touches come out unchanged. The constructor splits the file, settles utf8_
 * from the non-ASCII lines, and only then calls ParseLine, which depends on that flag. Lines
 * collect in preamble_ until the first header, then in the Lines of the latest section. Lookups
 * compare the names kept beside the bytes; edits alter, insert or erase lines and then call
 * Changed, which saves through UpdateFile unless autoSave_ is off.
 */
#include "platform/rtl/IniFile.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace vexa::rtl {
namespace {

bool HasNonAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool IsGbkLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

// A trail byte may equal an ASCII character from 0x40 up, such as "]" (0x5D), so a search for "]"
// has to step by whole characters. "=" (0x3D) lies below the range.
bool IsGbkTrail(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// True when every byte belongs to an ASCII character or a GBK double-byte character.
bool IsWellFormedGbk(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80)
            continue;
        // A lead byte at the very end has no trail byte and makes the text malformed, as do 0x80
        // and 0xFF, which are not lead bytes.
        if (!IsGbkLead(c) || i + 1 >= bytes.size() ||
            !IsGbkTrail(static_cast<unsigned char>(bytes[i + 1])))
            return false;
        ++i;
    }
    return true;
}

// The length of the character at the start of bytes: a byte that starts no character of the
// encoding is a character of its own, so a stray byte never swallows the "=" or "]" after it.
std::size_t CharLength(std::string_view bytes, bool utf8) {
    // The caller must pass at least one byte; FindChar does so by testing its index first.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80)
        return 1;
    if (utf8) {
        const std::size_t length = Utf8SequenceLength(lead);
        // A sequence that is invalid or cut off by the end of the line counts as a single byte.
        return length <= bytes.size() && IsValidUtf8(bytes.substr(0, length)) ? length : 1;
    }
    return IsGbkLead(lead) && bytes.size() > 1 && IsGbkTrail(static_cast<unsigned char>(bytes[1]))
               ? 2
               : 1;
}

// The position of the first character c at or after from; npos when there is none.
std::size_t FindChar(std::string_view bytes, char c, std::size_t from, bool utf8) {
    // The start must be a character boundary. In GBK the bytes 81 5D 5D searched for "]" give
    // position 2: the first 5D is the second half of a character and is stepped over.
    for (std::size_t i = from; i < bytes.size(); i += CharLength(bytes.substr(i), utf8))
        if (bytes[i] == c)
            return i;
    return std::string_view::npos;
}

bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

std::string Unquoted(std::string value) {
    // The size test keeps a lone quote, which is both front and back, from being taken for a pair.
    // Only the outer pair goes, so ""a"" becomes "a" with its quotes.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// The lines of the bytes with their line breaks ("\r\n" or "\n"; "" for a last line that has
// none).
std::vector<std::pair<std::string, std::string>> SplitLines(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> lines;
    // "a\r\nb" gives ("a", "\r\n") and ("b", ""). Empty input gives no lines, and a final line
    // break does not produce an extra empty line.
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t end = bytes.find('\n', pos);
        std::string lineBreak = "\n";
        if (end == std::string::npos) {
            end = bytes.size();
            lineBreak.clear();
        }
        std::size_t textEnd = end;
        // Only a "\r" directly before the "\n" is part of the break; any other stays in the line's
        // text. The test against pos stops an empty line from looking at the byte before it.
        if (!lineBreak.empty() && textEnd > pos && bytes[textEnd - 1] == '\r') {
            --textEnd;
            lineBreak = "\r\n";
        }
        lines.emplace_back(bytes.substr(pos, textEnd - pos), std::move(lineBreak));
        pos = end + 1;
    }
    return lines;
}

} // namespace

TIniFile::TIniFile(std::string fileName, bool autoSave)
    : fileName_(std::move(fileName)), autoSave_(autoSave) {
    struct stat info {};
    // Without a file the defaults hold: no lines, GBK, and "\r\n" for new lines.
    if (stat(fileName_.c_str(), &info) != 0)
        return;
    auto lines = SplitLines(ReadFileBytes(fileName_));
    // The file's encoding is the one most of its non-ASCII lines are written in.
    int utf8Lines = 0, otherLines = 0;
    for (const auto& [bytes, lineBreak] : lines)
        if (HasNonAscii(bytes))
            ++(IsValidUtf8(bytes) ? utf8Lines : otherLines);
    // A tie counts as GBK, which includes a pure ASCII file with its count of 0 to 0. This must be
    // settled before the loop below, since ParseLine reads utf8_.
    utf8_ = utf8Lines > otherLines;
    // New lines follow the break of the first line; a single line without a break leaves the
    // default in place.
    if (!lines.empty() && !lines.front().second.empty())
        break_ = lines.front().second;

    // Points to the list that receives ordinary lines. It is taken anew after each push_back on
    // sections_, because growth may move the sections.
    std::vector<TLine>* target = &preamble_;
    for (auto& [bytes, lineBreak] : lines) {
        TLine line = ParseLine(std::move(bytes), std::move(lineBreak));
        const std::string_view text = line.Bytes;
        const std::size_t first = text.find_first_not_of(" \t");
        // A "[" counts only as the first character after blanks, and a line without a closing "]"
        // stays an ordinary line of the current section.
        const std::size_t close = first != std::string_view::npos && text[first] == '['
                                      ? FindChar(text, ']', first + 1, line.Utf8)
                                      : std::string_view::npos;
        if (close != std::string_view::npos) {
            // Braced initialisers run from left to right, so the name is read from the line before
            // the line is moved into Header. A header such as "[a=b]" also gets a Key, but FindKey
            // looks only at Lines and so does not see it.
            sections_.push_back({TrimmedText(line, first + 1, close), std::move(line), {}});
            target = &sections_.back().Lines;
        } else {
            target->push_back(std::move(line));
        }
    }
}

TIniFile::TLine TIniFile::ParseLine(std::string bytes, std::string lineBreak) const {
    TLine line;
    line.Bytes = std::move(bytes);
    line.Break = std::move(lineBreak);
    const std::string_view text = line.Bytes;
    // In a GBK file a line that fits both encodings is read as GBK. The UTF-8 bytes E4 B8 AD leave
    // AD without a trail byte and so are read as UTF-8, but the same character twice forms three
    // GBK pairs and is read as GBK.
    line.Utf8 = utf8_ ? IsValidUtf8(text) : !IsWellFormedGbk(text) && IsValidUtf8(text);
    const std::size_t first = text.find_first_not_of(" \t");
    // Blank lines and ";" comments keep an empty Key, which is how the other methods tell them
    // from key lines. So do lines without "=" or with nothing before it.
    if (first == std::string_view::npos || text[first] == ';')
        return line;
    const std::size_t equals = FindChar(text, '=', first, line.Utf8);
    if (equals == std::string_view::npos || equals == first)
        return line;
    line.Key = TrimmedText(line, 0, equals);
    line.ValueStart = equals + 1;
    // For "a = b" the "=" is at 2 and ValueStart ends at 4. WriteString cuts the line there, which
    // preserves the blank after "=".
    while (line.ValueStart < text.size() && IsSpaceOrTab(text[line.ValueStart]))
        ++line.ValueStart;
    return line;
}

std::string TIniFile::TrimmedText(const TLine& line, std::size_t from, std::size_t to) {
    // The start may equal the size of the line, as for a key with an empty value, but must not
    // exceed it, or substr throws.
    const std::string_view part = std::string_view(line.Bytes).substr(from, to - from);
    return Trim(line.Utf8 ? std::string(part) : GbkToUtf8(part));
}

std::string TIniFile::ValueText(const TLine& line) {
    return TrimmedText(line, line.ValueStart, line.Bytes.size());
}

// Takes UTF-8 text and puts it through ParseLine, so an added line gets the same Key, ValueStart
// and Utf8 as one read from the file.
TIniFile::TLine TIniFile::NewLine(std::string_view text) const {
    return ParseLine(utf8_ ? std::string(text) : Utf8ToGbk(text), break_);
}

// Of several sections with the same name only the first is found, for reading and writing alike.
// The pointer is good only until sections_ changes.
const TIniFile::TSection* TIniFile::FindSection(std::string_view name) const {
    for (const TSection& section : sections_)
        if (SameText(section.Name, name))
            return &section;
    return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(std::string_view name) {
    return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

const TIniFile::TLine* TIniFile::FindKey(std::string_view section, std::string_view key) const {
    const TSection* found = FindSection(section);
    if (!found)
        return nullptr;
    // The test for an empty Key stops an empty search key from matching comments and blank lines.
    for (const TLine& line : found->Lines)
        if (!line.Key.empty() && SameText(line.Key, key))
            return &line;
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    const TLine* line = FindKey(section, key);
    // A key that is present with nothing after "=" yields an empty text, not the default.
    return line ? Unquoted(ValueText(*line)) : std::string(defaultValue);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    // A missing key comes back as "", which is not an integer, so one fallback covers both absent
    // and unreadable values.
    return StrToIntDef(ReadString(section, key, ""), defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// Gives the file's last line a line break, so that a line can follow it.
void TIniFile::EndLastLine() {
    TLine* last = nullptr;
    // The last line is the last section's header when nothing follows it. Without a break there, a
    // new section after "x=1" would be saved as "x=1[New]".
    if (!sections_.empty())
        last = sections_.back().Lines.empty() ? &sections_.back().Header
                                              : &sections_.back().Lines.back();
    else if (!preamble_.empty())
        last = &preamble_.back();
    if (last && last->Break.empty())
        last->Break = break_;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    TSection* target = FindSection(section);
    if (!target) {
        // Must run before the push_back, because it works on whatever is last in the file at that
        // moment.
        EndLastLine();
        sections_.push_back({std::string(section), NewLine("[" + std::string(section) + "]"), {}});
        target = &sections_.back();
    }
    auto existing = std::find_if(target->Lines.begin(), target->Lines.end(), [&](const TLine& l) {
        return !l.Key.empty() && SameText(l.Key, key);
    });
    if (existing != target->Lines.end()) {
        // Only the value's bytes change: the key as written and the blanks around "=" stay.
        existing->Bytes.resize(existing->ValueStart);
        // The line's own encoding decides here, not the file's, so one line never mixes the two.
        // Quotes around the old value lie after ValueStart and are dropped with it; none are
        // added.
        if (existing->Utf8)
            existing->Bytes.append(value);
        else
            AppendUtf8AsGbk(existing->Bytes, value);
    } else {
        // New keys go after the section's last line that is not blank.
        auto last = std::find_if(target->Lines.rbegin(), target->Lines.rend(),
                                 [](const TLine& l) { return !Trim(l.Bytes).empty(); });
        // With no lines, or only blank ones, the new key goes directly under the header.
        TLine& before = last == target->Lines.rend() ? target->Header : *last;
        if (before.Break.empty())
            before.Break = break_;
        // The base of a reverse iterator is the position just after its element: for the lines
        // "a=1", "", "" the key is inserted at index 1, ahead of the blanks. The insertion may
        // move the lines, so the reference "before" must not be used afterwards.
        target->Lines.insert(last.base(), NewLine(std::string(key) + "=" + std::string(value)));
    }
    Changed();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    return FindKey(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    // Repeated sections are reported once, in the spelling of the first.
    for (const TSection& section : sections_)
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return SameText(n, section.Name); }))
            names.push_back(section.Name);
    return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    if (const TSection* found = FindSection(section))
        for (const TLine& line : found->Lines)
            if (!line.Key.empty())
                keys.push_back(line.Key);
    return keys;
}

// Values keep their surrounding quotes here, unlike in ReadString. As in ReadSection, repeated
// keys are all listed, but only from the first section of that name.
std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
    std::vector<std::string> values;
    if (const TSection* found = FindSection(section))
        for (const TLine& line : found->Lines)
            if (!line.Key.empty())
                values.push_back(line.Key + "=" + ValueText(line));
    return values;
}

void TIniFile::EraseSection(std::string_view section) {
    // Removes every section of that name; if only the first went, the next one would become
    // visible to lookups.
    std::erase_if(sections_, [&](const TSection& s) { return SameText(s.Name, section); });
    Changed();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    // Removes all repeats of the key, so no later one takes its place, but only in the first
    // section of that name. The save below happens even when nothing matched.
    if (TSection* found = FindSection(section))
        std::erase_if(found->Lines,
                      [&](const TLine& l) { return !l.Key.empty() && SameText(l.Key, key); });
    Changed();
}

// Runs after the edit, so when the save raises, the change is still in memory and a later
// UpdateFile can write it.
void TIniFile::Changed() const {
    if (autoSave_)
        UpdateFile();
}

void TIniFile::UpdateFile() const {
    WriteFileAtomically(fileName_, [this](TFileSink& sink) {
        auto write = [&sink](const TLine& line) {
            sink.Write(line.Bytes);
            sink.Write(line.Break);
        };
        // The order here is the order of the file: preamble, then each header followed by its
        // lines. Each line carries its own break, so nothing is added between them.
        std::for_each(preamble_.begin(), preamble_.end(), write);
        for (const TSection& section : sections_) {
            write(section.Header);
            std::for_each(section.Lines.begin(), section.Lines.end(), write);
        }
    });
}

} // namespace vexa::rtl
