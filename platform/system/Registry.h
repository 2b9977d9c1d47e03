// The registry stand-in: a hive of keys holding named string values, kept in one text file.
// Key paths are separated by "\" (or "/"); key and value names compare without regard to ASCII
// case, as the Windows registry does. Every operation reads the file afresh, and every change
// is written through a temporary file and a rename under a lock, so that concurrent writers
// never leave a broken hive behind.
#pragma once

#include <optional>
#include <string>

namespace vexa::sys {

class TRegistryHive {
public:
    // A hive stored in the file FilePath (created by the first write).
    explicit TRegistryHive(std::string filePath) : filePath_(std::move(filePath)) {}

    // True when the key exists.
    bool KeyExists(const std::string& key) const;

    // The string value Name of Key; nothing when the key or the value is missing.
    std::optional<std::string> ReadString(const std::string& key, const std::string& name) const;

    // Creates Key when it is missing. False when the hive cannot be written.
    bool CreateKey(const std::string& key);

    // Sets the value Name of Key to Value, creating the key. False when the hive cannot be
    // written.
    bool WriteString(const std::string& key, const std::string& name, const std::string& value);

    // Removes the value Name of Key. False when it was not there or the hive cannot be written.
    bool DeleteValue(const std::string& key, const std::string& name);

    // The file that holds the hive.
    const std::string& FilePath() const { return filePath_; }

private:
    std::string filePath_;
};

} // namespace vexa::sys
