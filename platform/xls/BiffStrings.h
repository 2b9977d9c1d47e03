// BIFF8 strings: UTF-16 text stored "compressed" (one byte per character, Latin-1) or not,
// optionally with rich-text runs and phonetic data, which we skip; and the shared string table.
#pragma once

#include "platform/xls/BiffRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::xls {

// A string with a 16-bit character count (cell labels, shared strings, number formats).
std::string ReadUnicodeString(TBiffCursor& cursor);
// A string with an 8-bit character count (sheet names, font names, formula string tokens).
std::string ReadShortUnicodeString(TBiffCursor& cursor);
// A string whose character count was read before: its flags byte and characters (names).
std::string ReadUnicodeCharacters(TBiffCursor& cursor, std::size_t count);

// Writes a string with a 16-bit count; EXlsError when it has more than 65535 UTF-16 units.
void WriteUnicodeString(TBiffBuffer& out, std::string_view utf8);
// Writes a string with an 8-bit count; EXlsError when it has more than 255 UTF-16 units.
void WriteShortUnicodeString(TBiffBuffer& out, std::string_view utf8);
// Writes the flags byte and characters of a string whose count is written elsewhere.
void WriteUnicodeCharacters(TBiffBuffer& out, std::string_view utf8);
// The number of UTF-16 units the string takes.
std::size_t Utf16Length(std::string_view utf8);

// The strings of an SST record (with its CONTINUE records merged).
std::vector<std::string> ReadSharedStrings(const TBiffRecord& record);

// The payload of a record that holds strings, cut into record-sized parts by the format's
// continuation rules: a string's count and flags byte stay with its first character, and a
// cut inside a string's characters falls between two characters, the CONTINUE record after it
// beginning with the flags byte of the rest. The first part is the record, each further one a
// CONTINUE record (TBiffWriter::RecordParts writes them).
class TContinuedRecord {
public:
    // Where a string was written: its stream offset and its offset from the start of its
    // record's header (what EXTSST lists).
    struct TStringAt {
        std::size_t StreamOffset = 0;
        std::size_t RecordOffset = 0;
    };

    // streamOffset: where the record's header will stand in the stream.
    explicit TContinuedRecord(std::size_t streamOffset = 0);
    // Appends bytes that are never cut (a header); they open a new part when the current one
    // has no room for them.
    void Fixed(std::string_view bytes);
    // Appends a string with a 16-bit count; EXlsError when it has more than 65535 UTF-16 units.
    TStringAt String(std::string_view utf8);
    // The record's payload, then each CONTINUE record's.
    const std::vector<std::string>& Parts() const { return parts_; }

private:
    std::size_t Room() const;
    void NextPart();

    std::vector<std::string> parts_;
    std::size_t partStart_; // stream offset of the current part's header
};

// Writes the SST record (with its CONTINUE records) and the EXTSST record that indexes it.
// totalReferences is the number of LABELSST cells.
void WriteSharedStrings(TBiffWriter& writer, const std::vector<std::string>& strings,
                        std::uint32_t totalReferences);

} // namespace vexa::xls
