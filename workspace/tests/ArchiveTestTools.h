// Building directory archives byte by byte for the reader's tests, and reading a tree back.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace vexa::worktest {

// The zlib stream of the bytes at level 9, as the archive stores every file.
inline std::string ZlibLevel9(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9);
    out.resize(size);
    return out;
}

// An archive of format version 1 with the list bytes (already in GBK) and the streams.
inline std::string ArchiveBytes(const std::string& list, const std::string& streams) {
    std::string bytes("\x03zsf\x01", 5);
    const auto length = static_cast<std::uint32_t>(list.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((length >> shift) & 0xFF);
    return bytes + list + streams;
}

// Bytes that compress somewhat, like real files: a repeating text with a counter in it.
inline std::string PatternBytes(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes += "line " + std::to_string(i * 7919 % 10007) + " of the form data\n";
    bytes.resize(size);
    return bytes;
}

// Every regular file below folder: its path relative to folder ("/" between steps) and its
// bytes. Links are listed by their own path and read through.
inline std::map<std::string, std::string> TreeOf(const std::filesystem::path& folder) {
    std::map<std::string, std::string> tree;
    if (!std::filesystem::exists(folder))
        return tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        tree[std::filesystem::relative(entry.path(), folder).generic_string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return tree;
}

} // namespace vexa::worktest
