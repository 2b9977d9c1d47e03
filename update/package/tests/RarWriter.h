// RAR 5.0 archives for tests, written byte by byte after the published RAR 5.0 archive format:
// the signature, a main archive header, one file header per entry with its data stored (no
// compression, so no RAR compressor is involved), and the end of archive header. Entries are
// Unix files, folders, or symbolic links (a file system redirection record). Names are kept
// exactly as given, so hostile names ("../x", "/etc/x") can be written too.
#pragma once

#include "testsupport/UpdatePackages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vexa::test {

namespace rar5 {

inline std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The format's variable-length integer: seven bits a byte, lowest first, the high bit set on
// every byte but the last.
inline std::string Vint(std::uint64_t value) {
    std::string bytes;
    do {
        const auto low = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
        bytes.push_back(static_cast<char>(value != 0 ? (low | 0x80) : low));
    } while (value != 0);
    return bytes;
}

inline std::string Uint32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// A header block: CRC32 of the size field and everything after it up to the end of the extra
// area, the size of what follows the size field, then the type, flags and fields.
inline std::string Block(std::uint64_t type, std::uint64_t flags, const std::string& sizes,
                         const std::string& fields) {
    const std::string body = Vint(type) + Vint(flags) + sizes + fields;
    const std::string sized = Vint(body.size()) + body;
    return Uint32(Crc32(sized)) + sized;
}

} // namespace rar5

// The archive of the entries (Unix host, stored data, CRC32 of each file's data).
inline std::string Rar5Archive(const std::vector<TZipEntry>& entries) {
    using namespace rar5;
    constexpr std::uint64_t MainHeader = 1, FileHeader = 2, EndOfArchive = 5;
    constexpr std::uint64_t HasExtra = 0x1, HasData = 0x2;
    constexpr std::uint64_t IsDirectory = 0x1, HasCrc = 0x4;
    constexpr std::uint64_t UnixHost = 1, Redirection = 5, UnixSymlink = 1;

    std::string archive("Rar!\x1A\x07\x01\x00", 8);
    archive += Block(MainHeader, 0, "", Vint(0));
    for (const TZipEntry& entry : entries) {
        const bool file = entry.Kind == TZipEntry::TKind::File;
        const bool directory = entry.Kind == TZipEntry::TKind::Directory;
        std::uint64_t mode = 0100000 | entry.Mode;
        if (directory)
            mode = 040755;
        else if (!file)
            mode = 0120777;
        std::string extra;
        if (entry.Kind == TZipEntry::TKind::Symlink) {
            const std::string record = Vint(Redirection) + Vint(UnixSymlink) + Vint(0) +
                                       Vint(entry.Data.size()) + entry.Data;
            extra = Vint(record.size()) + record;
        }
        const std::string data = file ? entry.Data : std::string();
        std::string fields = Vint((directory ? IsDirectory : 0) | (file ? HasCrc : 0)) +
                             Vint(data.size()) + Vint(mode);
        if (file)
            fields += Uint32(Crc32(data));
        fields += Vint(0) /* stored, RAR 5.0 algorithm */ + Vint(UnixHost) +
                  Vint(entry.Name.size()) + entry.Name + extra;
        std::string sizes;
        std::uint64_t flags = 0;
        if (!extra.empty()) {
            flags |= HasExtra;
            sizes += Vint(extra.size());
        }
        // Every file header carries a data size, also an empty one.
        flags |= HasData;
        sizes += Vint(data.size());
        archive += Block(FileHeader, flags, sizes, fields) + data;
    }
    archive += Block(EndOfArchive, 0, "", Vint(0));
    return archive;
}

} // namespace vexa::test
