// The directory archive: a whole directory tree packed into one file and unpacked again, the
// file format of the account and form backup (written under a ".zip" name, though no zip).
//
// Layout (integers little-endian):
//   0  1  magic length, 3         1  3  magic "zsf"        4  1  format version, 1
//   5  4  T, the length of the entry list in bytes, unsigned
//   9  T  the entry list: one line "<relative path>|<compressed size>" + CR LF per file, in
//         GBK, the path below the packed directory with "\" between its steps
//   9+T   the compressed streams in list order, each a zlib stream (RFC 1950, level 9) of the
//         whole file, without separators.
// Empty directories are not kept.
//
// Reading trusts nothing in the file: the list must be GBK, every line well-formed and every
// size positive, the sizes together must fit in the file before anything is written; each
// entry inflates into a temporary file that becomes the real one only when its stream ended
// cleanly, within the limits below; entries that would leave the target (absolute, a drive,
// a ".." step, "/" and "\" both separators) are not written, and an entry whose path cannot be
// made (a step that is a file or a link, in the target or in the archive) stops the unpacking
// before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

// Result of DirectoryDecompression for an archive whose list or streams are damaged, or that
// exceeds ArchiveLimits.
inline constexpr int ArchiveDamaged = -3;

// Bounds on what unpacking an archive may produce.
struct TArchiveLimits {
    std::uint64_t MaxListBytes = 64ull << 20;    // length of the entry list
    std::uint64_t MaxEntryBytes = 4ull << 30;    // what one entry may inflate to
    std::uint64_t MaxArchiveBytes = 64ull << 30; // what all entries together may inflate to
    // What all entries together may inflate to per byte of the archive file, beyond a floor
    // that small archives of repetitive text need.
    std::uint64_t MaxRatio = 250;
    std::uint64_t RatioFloor = 1ull << 20;
};

// Packs the tree below SourceDir into ArchiveFile and returns the number of files packed; 0
// when SourceDir does not exist (no file is written then). Only regular files are packed:
// links and special files are skipped, as are files that vanish while the tree is read and
// the archive itself. The archive is built in a temporary file beside ArchiveFile and renamed
// over it at the end, so a pack that fails leaves the previous archive as it was. Raises
// TVexaException when a file name cannot be listed (characters GBK cannot hold, "|", "\" or
// line breaks) and rtl::EInOutError when a file cannot be read or the archive written.
int DirectoryCompression(const std::string& SourceDir, const std::string& ArchiveFile);

// Unpacks ArchiveFile into TargetDir (created when missing) and returns the number of entry
// lines; 0 when the archive does not exist or is 4 bytes or shorter; -1 when the magic
// differs; -2 when the version byte is not 1 (also when both are wrong); ArchiveDamaged for a
// damaged list or stream, or one beyond the limits (entries unpacked before a damaged stream
// stay). Raises rtl::EInOutError when an entry's path cannot be made (nothing is written then)
// and when a file cannot be written (what was written before stays).
int DirectoryDecompression(const std::string& TargetDir, const std::string& ArchiveFile,
                           const TArchiveLimits& Limits = {});

// Appends the zlib stream of the file's bytes to *Stream and returns the number of bytes
// appended; -1 when the file does not exist or Stream is null. Raises rtl::EInOutError when
// the file exists but cannot be read.
std::int64_t FileCompression(const std::string& FileName, std::string* Stream);

// Inflates Stream (a whole zlib stream) into FileName, creating the directories of its path
// and replacing an existing file, and returns the new file's size; -1 when Stream is null.
// Raises TVexaException for a damaged or incomplete stream (FileName then stays as it was)
// and rtl::EInOutError when the file cannot be written.
std::int64_t FileDecompression(const std::string& FileName, const std::string_view* Stream);

// The text before the first Separator (all of Text when there is none).
std::string StrLeft(std::string_view Text, std::string_view Separator);

// The text after the first Separator; "" when there is none.
std::string StrRight(std::string_view Text, std::string_view Separator);

// Deletes the directory with all its content (links are removed, never followed); True when
// it is gone afterwards.
bool DelDirectory(const std::string& Dir);

} // namespace vexa
