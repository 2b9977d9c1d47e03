// INI files as the classic platform reads and writes them: "[section]" lines and "key=value"
// lines, section and key names compared without regard to case, first occurrence wins,
// comments and the order of sections and keys kept. Each change is saved at once, atomically.
// Files are read as UTF-8 when they are valid UTF-8, else as GBK, and written back in the
// encoding they had (GBK for new files).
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

    // Stores the value (adding the section at the end and the key at the end of its section
    // when new) and saves the file. Raises EInOutError when it cannot be saved.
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
    struct Line {
        std::string Key;   // empty for comments and other non-key lines
        std::string Value; // the value as written after "=", trimmed
        std::string Text;  // the line as it stands in the file
    };
    struct Section {
        std::string Name;
        std::vector<Line> Lines;
    };

    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    const Line* FindKey(std::string_view section, std::string_view key) const;
    void Changed() const;

    std::string fileName_;
    bool autoSave_ = true;
    bool gbk_ = true;
    std::vector<Line> preamble_; // lines before the first section
    std::vector<Section> sections_;
};

} // namespace vexa::rtl
