// The whole OLE2 compound file of a workbook for the patcher: every stream and storage with its
// bytes and class id, so that a patched file keeps all of them but the workbook stream as they
// were.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::xls {

// One entry of a compound file: a stream with its bytes, or a storage with its children.
struct TOleEntry {
    std::string Name;
    bool Storage = false;
    std::string Bytes;                      // a stream's content
    std::array<std::uint8_t, 16> ClassId{}; // a storage's class id
    std::vector<TOleEntry> Children;        // a storage's entries in directory order
};

// The root storage of a compound file held in memory. EXlsError for bytes that are no compound
// file or hold a stream larger than the file.
TOleEntry ReadCompoundFile(std::string_view file);

// A compound file holding the tree, as bytes. EXlsError when libgsf cannot write it.
std::string WriteCompoundFile(const TOleEntry& root);

// The workbook stream entry of the root ("Workbook", any letter case), or null.
TOleEntry* FindWorkbookStream(TOleEntry& root);

} // namespace vexa::xls
