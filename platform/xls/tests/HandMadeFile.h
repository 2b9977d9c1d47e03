// Workbook files built record by record, for tests that need exactly the records a peer (or
// an attacker) writes.
#pragma once

#include "platform/xls/BiffConstants.h"
#include "platform/xls/BiffRecords.h"
#include "platform/xls/OleContainer.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa::xls::handmade {

// Little-endian 16-bit words followed by raw bytes.
inline std::string Payload(std::initializer_list<std::uint16_t> words, std::string_view tail = {}) {
    TBiffBuffer out;
    for (std::uint16_t word : words)
        out.U16(word);
    out.Bytes(tail);
    return out.Data();
}

// The payload of a BIFF8 BOF record of a substream.
inline std::string Bof(std::uint16_t substream) {
    return Payload({Biff8Version, substream, 0, 0, 0, 0, 6, 0});
}

// A compound file with one sheet "S" whose substream holds the given records after its BOF;
// globals get the extra records before the sheet list.
inline std::string File(const std::vector<std::pair<std::uint16_t, std::string>>& sheetRecords,
                        const std::vector<std::pair<std::uint16_t, std::string>>& globals = {}) {
    TBiffWriter out;
    out.Record(rt::Bof, Bof(GlobalsSubstream));
    for (const auto& [type, payload] : globals)
        out.Record(type, payload);
    std::size_t offsetAt = out.Size() + 4;
    out.Record(rt::BoundSheet, Payload({0, 0, 0}, std::string_view("\x01\x00S", 3)));
    out.Record(rt::Eof, {});
    out.PatchU32(offsetAt, static_cast<std::uint32_t>(out.Size()));
    out.Record(rt::Bof, Bof(WorksheetSubstream));
    for (const auto& [type, payload] : sheetRecords)
        out.Record(type, payload);
    out.Record(rt::Eof, {});
    return WriteWorkbookStream(out.Stream());
}

} // namespace vexa::xls::handmade
