// Zip archives through libzip: writing deflated entries, optionally protected with the
// traditional PKWARE password encryption that the client's directory zips use, and reading
// them back. Entry names are UTF-8 inside the program; names stored in GBK by older archives
// are converted when read.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;

namespace vexa::zip {

// Raised when an archive cannot be opened, read or written, or an entry cannot be read
// (a wrong password included).
class EZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds a new archive at a path. Nothing appears there until Commit, which writes the
// archive completely beside the target and then replaces it.
class TZipWriter {
public:
    // password: empty for unprotected entries.
    explicit TZipWriter(std::string path, std::string password = {});
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Adds the file at sourcePath (read when the archive is committed) as entryName.
    void AddFile(const std::string& entryName, const std::string& sourcePath);
    // Adds the bytes as entryName.
    void AddBytes(const std::string& entryName, std::string bytes);
    // Writes the archive (an empty archive too); raises EZipError on failure.
    void Commit();

private:
    // Adds the source as entryName (the archive owns the source from here on), compressed
    // and protected as the writer does for every entry.
    void AddSource(const std::string& entryName, zip_source_t* source);
    void Protect(long long index, const std::string& entryName);

    std::string path_;
    std::string password_;
    zip_t* archive_ = nullptr;
    int entries_ = 0;
    std::vector<std::unique_ptr<std::string>> buffers_;
};

// Reads an existing archive.
class TZipReader {
public:
    // Opens the archive; raises EZipError when it is missing or not a zip archive.
    explicit TZipReader(const std::string& path, std::string password = {});
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // Number of entries.
    int Count() const;
    // The stored name of entry index, as UTF-8.
    std::string Name(int index) const;
    // True when the entry is a directory entry (its name ends with "/").
    bool IsDirectory(int index) const;
    // The content of entry index; raises EZipError when it cannot be read or verified.
    std::string Read(int index) const;

private:
    std::string path_;
    std::string password_;
    zip_t* archive_ = nullptr;
};

} // namespace vexa::zip
