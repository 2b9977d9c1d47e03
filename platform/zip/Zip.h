// Zip archives: writing stored or deflated entries, optionally protected with the traditional
// PKWARE password encryption that the client's directory zips use, and reading them back, from
// a file or from bytes in memory. Entry names are UTF-8 inside the program (flagged as such in
// the archive when they are not plain ASCII); names stored in GBK by older archives are
// converted when read. Every failure raises EZipError.
#pragma once

#include "platform/rtl/PlatformError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexa::zip {

// Raised when an archive cannot be opened, read or written, or an entry cannot be read
// (a wrong password included).
class EZipError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// How the entries of an archive are written.
struct TZipWriteOptions {
    std::string Password; // empty: entries unprotected
    int Level = 1;        // deflate level of entries whose first block compresses
};

// One entry packed for an archive: compressed (or stored, when its first block does not
// compress) and encrypted. Packing is the costly part of writing an archive and needs no
// writer, so entries of one archive may be packed on several threads.
struct TZipEntry {
    std::string Name;
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint16_t DosTime = 0, DosDate = 0;
    std::uint32_t Crc = 0;
    std::uint64_t Size = 0;
    std::string Payload; // what follows the local header: encryption header and data
};

// Packs the bytes as the entry Name; Mtime (seconds since the epoch) is its time, 0 for now.
TZipEntry PackEntry(std::string name, std::string_view bytes, const TZipWriteOptions& options,
                    std::int64_t mtime = 0);

// Builds a new archive. Nothing is written until Commit, which writes the archive completely
// beside the target, syncs it and then replaces the target; or CommitToBytes, which returns
// the archive instead.
class TZipWriter {
public:
    // password: empty for unprotected entries; entries that compress are deflated at level 1.
    explicit TZipWriter(std::string path, std::string password = {});
    TZipWriter(std::string path, TZipWriteOptions options);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    const TZipWriteOptions& Options() const { return options_; }

    // Adds the file at sourcePath (read when the archive is written) as entryName.
    void AddFile(const std::string& entryName, const std::string& sourcePath);
    // Adds the bytes as entryName.
    void AddBytes(const std::string& entryName, std::string_view bytes);
    // Adds an entry packed ahead with this writer's options.
    void AddPacked(TZipEntry entry);
    // Writes the archive (an empty archive too) at the path.
    void Commit();
    // The archive's bytes; the path is not used.
    std::string CommitToBytes();

private:
    struct TFileSource {
        std::string Name, Path;
    };
    class TOutput;
    void WriteArchive(TOutput& out);

    std::string path_;
    TZipWriteOptions options_;
    std::vector<std::variant<TZipEntry, TFileSource>> pending_;
};

// Reads an existing archive, from a file or from bytes. One reader serves one thread at a time.
class TZipReader {
public:
    // Opens the archive; raises EZipError when it is missing or not a zip archive.
    explicit TZipReader(const std::string& path, std::string password = {});
    // Opens the archive held in bytes; Label names it in messages.
    static TZipReader FromBytes(std::string bytes, std::string label, std::string password = {});
    ~TZipReader();
    TZipReader(TZipReader&& other) noexcept;
    TZipReader& operator=(TZipReader&&) = delete;
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // Number of entries.
    int Count() const;
    // The stored name of entry index, as UTF-8.
    std::string Name(int index) const;
    // The index of the entry whose name (as Name gives it) is name; -1 when there is none.
    int Find(std::string_view name) const;
    // True when the entry is a directory entry (its name ends with "/").
    bool IsDirectory(int index) const;
    // True when the entry records a symbolic link (Unix file type in its attributes).
    bool IsSymlink(int index) const;
    // The size of the archive itself, in its file or in memory.
    std::uint64_t Size() const;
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
    struct TArchive;
    TZipReader(std::unique_ptr<TArchive> archive, std::string label, std::string password);
    void ReadDecrypting(int index, const std::function<void(std::string_view)>& sink) const;
    [[noreturn]] void Fail(const std::string& what) const;

    std::unique_ptr<TArchive> archive_;
    std::string path_;
    std::string password_;
};

// The limits of one extraction: an archive with the archives nested in it, or all archives of
// one restore. Every limit lies far beyond what a real backup reaches and far below what a
// crafted archive would need to fill a disk or memory.
struct TExtractLimits {
    std::uint64_t MaxTotalBytes = std::uint64_t{4} << 30; // unpacked bytes of everything
    std::uint64_t MaxEntryBytes = std::uint64_t{1} << 30; // unpacked bytes of one entry
    std::uint64_t MaxEntries = 200000;                    // entries of all archives together
    std::uint64_t MaxArchiveEntries = 50000;              // entries of one archive
    // Unpacked per stored byte, once more than RatioFloor is unpacked: of one entry, and of
    // everything the extraction unpacks, through every level of nesting, against the size of
    // the archive it started from.
    std::uint64_t MaxRatio = 250;
    std::uint64_t RatioFloor = 1 << 20;
    int MaxDepth = 8; // archives inside archives
};

// What an extraction has used of its limits. Each check raises EZipError naming the archive
// and the limit. Archives extracted on several threads may share one budget; the first archive
// it checks is the one the extraction started from.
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

    // What the whole extraction may unpack by the ratio; the caller holds the mutex.
    std::uint64_t RatioAllowance() const;

    TExtractLimits limits_;
    std::mutex mutex_;
    std::uint64_t bytes_ = 0;
    std::uint64_t entries_ = 0;
    std::optional<std::uint64_t> sourceBytes_; // the size of the first archive checked
};

} // namespace vexa::zip
