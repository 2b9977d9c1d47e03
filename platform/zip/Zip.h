// Zip archives through libzip: writing deflated entries, optionally protected with the
// traditional PKWARE password encryption that the client's directory zips use, and reading
// them back. Entry names are UTF-8 inside the program; names stored in GBK by older archives
// are converted when read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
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
    // True when the entry records a symbolic link (Unix file type in its attributes).
    bool IsSymlink(int index) const;
    // The sizes the archive declares for the entry: unpacked and as stored.
    std::uint64_t DeclaredSize(int index) const;
    std::uint64_t StoredSize(int index) const;
    // The content of entry index; raises EZipError when it cannot be read or verified.
    std::string Read(int index) const;
    // Hands the content of entry index to sink piece by piece, so that an entry of any size
    // needs no more memory than one piece; the sink may raise to stop. Raises EZipError when
    // the entry cannot be read or verified, or its bytes differ from its declared size.
    void ReadTo(int index, const std::function<void(std::string_view)>& sink) const;

private:
    std::string path_;
    std::string password_;
    zip_t* archive_ = nullptr;
};

// The limits of one extraction: an archive with the archives nested in it, or all archives of
// one restore. Every limit lies far beyond what a real backup reaches and far below what a
// crafted archive would need to fill a disk or memory.
struct TExtractLimits {
    std::uint64_t MaxTotalBytes = std::uint64_t{4} << 30; // unpacked bytes of everything
    std::uint64_t MaxEntryBytes = std::uint64_t{1} << 30; // unpacked bytes of one entry
    std::uint64_t MaxEntries = 200000;                    // entries of all archives together
    std::uint64_t MaxArchiveEntries = 50000;              // entries of one archive
    std::uint64_t MaxRatio = 250;       // unpacked per stored byte of one entry, ...
    std::uint64_t RatioFloor = 1 << 20; // ... once it unpacks to more than this
    int MaxDepth = 8;                   // archives inside archives
};

// What an extraction has used of its limits. Each check raises EZipError naming the archive
// and the limit.
class TExtractBudget {
public:
    explicit TExtractBudget(TExtractLimits limits = {}) : limits_(limits) {}

    const TExtractLimits& Limits() const { return limits_; }
    // Checks an archive's entry list before anything of it is written: its entry count, and
    // what its entries declare against what is left.
    void CheckArchive(const TZipReader& reader, const std::string& archive, int depth);
    // Counts bytes unpacked from one entry (stored bytes as the archive declares them).
    void TakeBytes(const std::string& archive, const std::string& entry, std::uint64_t entryBytes,
                   std::uint64_t storedBytes, std::uint64_t newBytes);

private:
    [[noreturn]] void Refuse(const std::string& archive, const std::string& why) const;

    TExtractLimits limits_;
    std::uint64_t bytes_ = 0;
    std::uint64_t entries_ = 0;
};

} // namespace vexa::zip
