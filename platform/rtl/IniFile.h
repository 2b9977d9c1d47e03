// INI files as the classic platform reads and writes them: "[section]" lines and "key=value"
// lines, section and key names compared without regard to case, first occurrence wins. Each
// change is saved at once, atomically, and touches only the lines it changes: every other
// byte of the file (comments, text after a section's "]", line breaks, bytes that are neither
// GBK nor UTF-8) stays as it was.
// Lines are read as UTF-8 when the file is mostly UTF-8, else as GBK; a line that is not valid
// in that encoding is read in the other. New text is written in the encoding of the file (GBK
// for new files) and of the line it replaces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa::rtl {

class TIniFile {
public:
    // Reads the file when it exists; a missing file is an empty INI. Raises EInOutError when
    // an existing file cannot be read. With autoSave false, changes stay in memory until
    // UpdateFile, as in the classic memory INI file: for working copies whose every change
    // need not reach the disk on its own.
    explicit TIniFile(std::string fileName, bool autoSave = true);

    // The file's path.
    const std::string& FileName() const { return fileName_; }

    // The value of key in section (blanks around it and one pair of surrounding double quotes
    // removed); defaultValue when absent.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // ReadString read as an integer (decimal or "$"/"0x" hexadecimal); defaultValue otherwise.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // ReadInteger not equal to 0; defaultValue when absent or not a number.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Stores the value (adding the section at the end and the key after the section's last
    // line that is not blank when new) and saves the file. Raises EInOutError when it cannot
    // be saved.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // WriteString of the decimal text.
    void WriteInteger(std::string_view section, std::string_view key, int value);
    // WriteString of "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // True when the section exists / the key exists in it.
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // The section names in file order.
    std::vector<std::string> ReadSections() const;
    // The key names of a section in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;
    // "key=value" lines of a section in file order.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;

    // Removes a whole section / one key and saves the file.
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

    // Saves the file now. Raises EInOutError when it cannot be saved.
    void UpdateFile() const;

private:
    // One line as it stands in the file, with what its structure means.
    struct TLine {
        std::string Bytes;          // the line without its line break
        std::string Break;          // "\r\n", "\n" or "" (the last line of a file without one)
        bool Utf8 = false;          // the line's text is UTF-8 (else GBK)
        std::string Key;            // the key as UTF-8; empty for every other kind of line
        std::size_t ValueStart = 0; // where the value begins in Bytes (after "=" and blanks)
    };
    struct TSection {
        std::string Name;         // as UTF-8
        TLine Header;             // the "[...]" line
        std::vector<TLine> Lines; // the lines up to the next section
    };

    TLine ParseLine(std::string bytes, std::string lineBreak) const;
    // The bytes from..to of the line as UTF-8, without the blanks around them.
    static std::string TrimmedText(const TLine& line, std::size_t from, std::size_t to);
    // The value of a key line as UTF-8, trimmed.
    static std::string ValueText(const TLine& line);
    TLine NewLine(std::string_view text) const;
    const TSection* FindSection(std::string_view name) const;
    TSection* FindSection(std::string_view name);
    const TLine* FindKey(std::string_view section, std::string_view key) const;
    void EndLastLine();
    void Changed() const;

    std::string fileName_;
    bool autoSave_ = true;
    bool utf8_ = false;           // the file's own encoding
    std::string break_ = "\r\n";  // the line break of new lines
    std::vector<TLine> preamble_; // lines before the first section
    std::vector<TSection> sections_;
};

} // namespace vexa::rtl
