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

std::string Unquoted(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

TIniFile::TIniFile(std::string fileName, bool autoSave)
    : fileName_(std::move(fileName)), autoSave_(autoSave) {
    struct stat info {};
    if (stat(fileName_.c_str(), &info) != 0)
        return;
    std::string bytes = ReadFileBytes(fileName_);
    gbk_ = !(IsValidUtf8(bytes) && HasNonAscii(bytes));
    if (gbk_)
        bytes = GbkToUtf8(bytes);
    std::vector<Line>* lines = &preamble_;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos)
            end = bytes.size();
        std::string text = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        std::string trimmed = Trim(text);
        if (trimmed.size() >= 2 && trimmed.front() == '[' &&
            trimmed.find(']') != std::string::npos) {
            sections_.push_back({Trim(trimmed.substr(1, trimmed.find(']') - 1)), {}});
            lines = &sections_.back().Lines;
            continue;
        }
        Line line{"", "", text};
        std::size_t equals = trimmed.find('=');
        if (!trimmed.empty() && trimmed[0] != ';' && equals != std::string::npos && equals > 0) {
            line.Key = Trim(trimmed.substr(0, equals));
            line.Value = Trim(trimmed.substr(equals + 1));
        }
        lines->push_back(std::move(line));
    }
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
    for (const Section& section : sections_)
        if (SameText(section.Name, name))
            return &section;
    return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const TIniFile::Line* TIniFile::FindKey(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (!found)
        return nullptr;
    for (const Line& line : found->Lines)
        if (!line.Key.empty() && SameText(line.Key, key))
            return &line;
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    const Line* line = FindKey(section, key);
    return line ? Unquoted(line->Value) : std::string(defaultValue);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    return StrToIntDef(ReadString(section, key, ""), defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section* target = FindSection(section);
    if (!target) {
        sections_.push_back({std::string(section), {}});
        target = &sections_.back();
    }
    Line replacement{std::string(key), std::string(value),
                     std::string(key) + "=" + std::string(value)};
    auto existing = std::find_if(target->Lines.begin(), target->Lines.end(), [&](const Line& l) {
        return !l.Key.empty() && SameText(l.Key, key);
    });
    if (existing != target->Lines.end()) {
        replacement.Key = existing->Key;
        replacement.Text = existing->Key + "=" + std::string(value);
        *existing = std::move(replacement);
    } else {
        // New keys go after the section's last key, before trailing blank lines.
        auto last = std::find_if(target->Lines.rbegin(), target->Lines.rend(),
                                 [](const Line& l) { return !Trim(l.Text).empty(); });
        target->Lines.insert(last.base(), std::move(replacement));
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
    for (const Section& section : sections_)
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& n) { return SameText(n, section.Name); }))
            names.push_back(section.Name);
    return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    if (const Section* found = FindSection(section))
        for (const Line& line : found->Lines)
            if (!line.Key.empty())
                keys.push_back(line.Key);
    return keys;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
    std::vector<std::string> values;
    if (const Section* found = FindSection(section))
        for (const Line& line : found->Lines)
            if (!line.Key.empty())
                values.push_back(line.Key + "=" + line.Value);
    return values;
}

void TIniFile::EraseSection(std::string_view section) {
    std::erase_if(sections_, [&](const Section& s) { return SameText(s.Name, section); });
    Changed();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (Section* found = FindSection(section))
        std::erase_if(found->Lines,
                      [&](const Line& l) { return !l.Key.empty() && SameText(l.Key, key); });
    Changed();
}

void TIniFile::Changed() const {
    if (autoSave_)
        UpdateFile();
}

void TIniFile::UpdateFile() const {
    std::string text;
    auto append = [&](const std::vector<Line>& lines) {
        for (const Line& line : lines)
            text += line.Text + "\r\n";
    };
    append(preamble_);
    for (const Section& section : sections_) {
        text += "[" + section.Name + "]\r\n";
        append(section.Lines);
    }
    WriteFileAtomically(fileName_, gbk_ ? Utf8ToGbk(text) : text);
}

} // namespace vexa::rtl
