// File format of a hive: one "[key]" line per key, followed by its "name=value" lines. In key
// paths, names and values the characters \ = [ ] CR and LF are written with a backslash escape
// (\\ \= \[ \] \r \n), so that every text survives a round trip unchanged.
#include "platform/system/Registry.h"

#include "platform/system/Paths.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vexa::sys {

namespace {

struct THiveValue {
    std::string Name;
    std::string Data;
};

// Path is kept in the form NormalizeKey makes, so lookups need only ignore case.
struct THiveKey {
    std::string Path;
    std::vector<THiveValue> Values;
};

using THive = std::vector<THiveKey>;

// Only the letters A to Z are folded; other bytes, such as those of UTF-8 text, must match
// exactly. The four-iterator form of equal also rejects names of different length.
bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    });
}

// "Software//Vexa\" and "\software\vexa" name the same key "Software\Vexa".
std::string NormalizeKey(const std::string& key) {
    std::string result;
    std::string part;
    // Empty parts are dropped, which removes leading, trailing and doubled separators. The joining
    // backslash is added only between two parts.
    auto flush = [&] {
        if (part.empty())
            return;
        if (!result.empty())
            result += '\\';
        result += part;
        part.clear();
    };
    for (char c : key) {
        if (c == '\\' || c == '/')
            flush();
        else
            part += c;
    }
    // The last part has no separator after it to flush it.
    flush();
    return result;
}

// With line ends escaped, each key or value fills exactly one line. An escaped "[" also keeps a
// value line from starting like a key line. The name a=b is written as a\=b.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '=':
            out += "\\=";
            break;
        case '[':
            out += "\\[";
            break;
        case ']':
            out += "\\]";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    }
    return out;
}

// Position of the first "=" that is not escaped; npos when there is none.
std::size_t FindSeparator(const std::string& line) {
    // The character after a backslash is skipped with it. In a\=b=c the result is 4, so Load reads
    // the name a=b and the data c.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '=')
            return i;
    }
    return std::string::npos;
}

// A file that is missing or cannot be opened gives an empty hive, so the first write needs no
// special case.
THive Load(const std::string& filePath) {
    THive hive;
    std::ifstream in(filePath, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The test looks at the raw line, before Unescape, so that escaped brackets are not taken
        // for those of a key.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            hive.push_back({NormalizeKey(Unescape(line.substr(1, line.size() - 2))), {}});
            continue;
        }
        const auto separator = FindSeparator(line);
        if (hive.empty() || separator == std::string::npos)
            continue; // comments and stray lines carry no values
        hive.back().Values.push_back(
            {Unescape(line.substr(0, separator)), Unescape(line.substr(separator + 1))});
    }
    return hive;
}

bool Save(const std::string& filePath, const THive& hive) {
    std::ostringstream out;
    // This line comes before the first key, so Load passes over it.
    out << "; registry hive of the Vexa client\n";
    for (const auto& key : hive) {
        out << '[' << Escape(key.Path) << "]\n";
        for (const auto& value : key.Values)
            out << Escape(value.Name) << '=' << Escape(value.Data) << '\n';
    }
    return SaveFileAtomically(filePath, out.str());
}

// The pointer leads into the vector and is valid only until keys are added or removed. The first
// match wins.
THiveKey* FindKey(THive& hive, const std::string& path) {
    for (auto& key : hive)
        if (SameName(key.Path, path))
            return &key;
    return nullptr;
}

THiveValue* FindValue(THiveKey& key, const std::string& name) {
    for (auto& value : key.Values)
        if (SameName(value.Name, name))
            return &value;
    return nullptr;
}

// Holds an exclusive lock beside the hive for one read-modify-write.
class THiveLock {
public:
    explicit THiveLock(const std::string& filePath) {
        // The lock has a file of its own because each save replaces the hive file, and a lock on
        // the replaced file would not stop a writer that opens the new one. O_CLOEXEC keeps
        // programs started meanwhile from inheriting the descriptor and with it the lock.
        fd_ = ::open((filePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~THiveLock() {
        // Closing the descriptor releases the lock; the lock file itself stays on disk.
        if (fd_ >= 0)
            ::close(fd_);
    }
    THiveLock(const THiveLock&) = delete;
    THiveLock& operator=(const THiveLock&) = delete;

private:
    int fd_ = -1;
};

// Runs Change on the loaded hive under the lock and saves it when Change reports a change.
template <typename Change> bool Modify(const std::string& filePath, Change change) {
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(filePath).parent_path();
    // The directory must exist before THiveLock can create its file there.
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    // The lock is taken before Load. Otherwise two writers could start from the same contents, and
    // the later save would drop the earlier change.
    THiveLock lock(filePath);
    THive hive = Load(filePath);
    // No change and a failed save both come back as false; CreateKey has to tell them apart
    // itself.
    if (!change(hive))
        return false;
    return Save(filePath, hive);
}

} // namespace

bool TRegistryHive::KeyExists(const std::string& key) const {
    // Reading takes no lock: a save swaps in the whole file, so a reader gets either the old hive
    // or the new one.
    THive hive = Load(filePath_);
    return FindKey(hive, NormalizeKey(key)) != nullptr;
}

std::optional<std::string> TRegistryHive::ReadString(const std::string& key,
                                                     const std::string& name) const {
    THive hive = Load(filePath_);
    THiveKey* found = FindKey(hive, NormalizeKey(key));
    if (found == nullptr)
        return std::nullopt;
    THiveValue* value = FindValue(*found, name);
    if (value == nullptr)
        return std::nullopt;
    return value->Data;
}

bool TRegistryHive::CreateKey(const std::string& key) {
    const std::string path = NormalizeKey(key);
    // Modify also returns false when the key was already there, so KeyExists decides whether that
    // false was a failure.
    return Modify(filePath_,
                  [&](THive& hive) {
                      if (FindKey(hive, path) != nullptr)
                          return false;
                      hive.push_back({path, {}});
                      return true;
                  }) ||
           KeyExists(path);
}

bool TRegistryHive::WriteString(const std::string& key, const std::string& name,
                                const std::string& value) {
    const std::string path = NormalizeKey(key);
    return Modify(filePath_, [&](THive& hive) {
        THiveKey* found = FindKey(hive, path);
        if (found == nullptr) {
            hive.push_back({path, {}});
            // The pointer is taken after push_back, which may move the keys in memory.
            found = &hive.back();
        }
        // An existing value keeps the spelling of its name: writing "PORT" over "Port" changes
        // only the data.
        if (THiveValue* existing = FindValue(*found, name))
            existing->Data = value;
        else
            found->Values.push_back({name, value});
        // Reported as a change even when the data is the same, so each call rewrites the file.
        return true;
    });
}

bool TRegistryHive::DeleteValue(const std::string& key, const std::string& name) {
    const std::string path = NormalizeKey(key);
    return Modify(filePath_, [&](THive& hive) {
        THiveKey* found = FindKey(hive, path);
        if (found == nullptr)
            return false;
        // The size before and after tells whether a value was removed. The key stays even when its
        // last value goes.
        const auto before = found->Values.size();
        std::erase_if(found->Values, [&](const THiveValue& v) { return SameName(v.Name, name); });
        return found->Values.size() != before;
    });
}

} // namespace vexa::sys
