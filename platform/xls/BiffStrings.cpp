// Decoding and encoding of BIFF8 strings and of the shared string table.
#include "platform/xls/BiffStrings.h"

#include "platform/rtl/Encoding.h"
#include "platform/xls/XlsError.h"

#include <algorithm>
#include <cassert>
#include <optional>

namespace vexa::xls {

namespace {

constexpr std::uint8_t HighByte = 0x01;
constexpr std::uint8_t Phonetic = 0x04;
constexpr std::uint8_t RichText = 0x08;
constexpr char32_t Replacement = 0xFFFD;

// UTF-16 units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::u16string& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = Replacement;
        }
        rtl::AppendUtf8(out, c);
    }
    return out;
}

// The code point of the UTF-8 sequence at utf8[at] and its length in bytes; nothing when the
// sequence is malformed (a stray or missing continuation byte, a sequence cut off by the end,
// an overlong form, a surrogate, a code point beyond U+10FFFF). Checked before anything is
// decoded: a lead byte that starts no sequence never reaches the decoding.
std::optional<std::pair<char32_t, std::size_t>> DecodeUtf8(std::string_view utf8, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(utf8[at]);
    if (lead < 0x80)
        return std::pair<char32_t, std::size_t>{lead, 1};
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || utf8.size() - at < length)
        return std::nullopt;
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(utf8[at + k]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < Least[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return std::nullopt;
    return std::pair{c, length};
}

// UTF-8 to UTF-16 units; each byte of a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto decoded = DecodeUtf8(utf8, i);
        if (!decoded) {
            out += static_cast<char16_t>(Replacement);
            ++i;
            continue;
        }
        auto [c, length] = *decoded;
        i += length;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Reads count characters that start with the given width; a CONTINUE record met between
// characters starts with a new flags byte that sets the width of the rest.
std::string ReadCharacters(TBiffCursor& cursor, std::size_t count, bool highByte) {
    cursor.Check(count <= cursor.Remaining(), "a string is longer than its record");
    std::u16string units;
    units.reserve(count);
    while (units.size() < count) {
        if (cursor.AtContinueStart())
            highByte = cursor.U8() & HighByte;
        units += highByte ? static_cast<char16_t>(cursor.U16()) : cursor.U8();
    }
    return Utf16ToUtf8(units);
}

// Reads the flags and characters of a string whose count is known, then skips its rich-text
// runs and phonetic data.
std::string ReadStringBody(TBiffCursor& cursor, std::size_t count) {
    std::uint8_t flags = cursor.U8();
    std::size_t runs = (flags & RichText) ? cursor.U16() : 0;
    std::size_t phonetic = (flags & Phonetic) ? cursor.U32() : 0;
    std::string text = ReadCharacters(cursor, count, flags & HighByte);
    cursor.Skip(runs * 4);
    cursor.Skip(phonetic);
    return text;
}

bool FitsOneByte(const std::u16string& units) {
    return std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 0x100; });
}

void WriteUnits(TBiffBuffer& out, const std::u16string& units, bool highByte) {
    for (char16_t unit : units) {
        if (highByte)
            out.U16(unit);
        else
            out.U8(static_cast<std::uint8_t>(unit));
    }
}

std::u16string CheckedUnits(std::string_view utf8, std::size_t limit) {
    std::u16string units = Utf8ToUtf16(utf8);
    if (units.size() > limit)
        throw EXlsError("a text of " + std::to_string(units.size()) +
                        " characters is longer than the format allows (" + std::to_string(limit) +
                        ")");
    return units;
}

} // namespace

std::string ReadUnicodeString(TBiffCursor& cursor) {
    std::size_t count = cursor.U16();
    return ReadStringBody(cursor, count);
}

std::string ReadShortUnicodeString(TBiffCursor& cursor) {
    std::size_t count = cursor.U8();
    return ReadStringBody(cursor, count);
}

std::string ReadUnicodeCharacters(TBiffCursor& cursor, std::size_t count) {
    return ReadStringBody(cursor, count);
}

std::size_t Utf16Length(std::string_view utf8) {
    return Utf8ToUtf16(utf8).size();
}

void WriteUnicodeString(TBiffBuffer& out, std::string_view utf8) {
    std::u16string units = CheckedUnits(utf8, 0xFFFF);
    out.U16(static_cast<std::uint16_t>(units.size()));
    bool highByte = !FitsOneByte(units);
    out.U8(highByte ? HighByte : 0);
    WriteUnits(out, units, highByte);
}

void WriteShortUnicodeString(TBiffBuffer& out, std::string_view utf8) {
    std::u16string units = CheckedUnits(utf8, 0xFF);
    out.U8(static_cast<std::uint8_t>(units.size()));
    bool highByte = !FitsOneByte(units);
    out.U8(highByte ? HighByte : 0);
    WriteUnits(out, units, highByte);
}

void WriteUnicodeCharacters(TBiffBuffer& out, std::string_view utf8) {
    std::u16string units = Utf8ToUtf16(utf8);
    bool highByte = !FitsOneByte(units);
    out.U8(highByte ? HighByte : 0);
    WriteUnits(out, units, highByte);
}

std::vector<std::string> ReadSharedStrings(const TBiffRecord& record) {
    TBiffCursor cursor(record);
    cursor.U32();
    std::size_t unique = cursor.U32();
    // Each string takes at least three bytes: never trust the count beyond what the record holds.
    cursor.Check(unique <= cursor.Remaining() / 3, "more strings than the record can hold");
    std::vector<std::string> strings;
    strings.reserve(unique);
    for (std::size_t i = 0; i < unique; ++i)
        strings.push_back(ReadUnicodeString(cursor));
    return strings;
}

TContinuedRecord::TContinuedRecord(std::size_t streamOffset) : partStart_(streamOffset) {
    parts_.emplace_back();
}

std::size_t TContinuedRecord::Room() const {
    return MaxRecordPayload - parts_.back().size();
}

void TContinuedRecord::NextPart() {
    partStart_ += 4 + parts_.back().size();
    parts_.emplace_back();
}

void TContinuedRecord::Fixed(std::string_view bytes) {
    assert(bytes.size() <= MaxRecordPayload);
    if (Room() < bytes.size())
        NextPart();
    parts_.back() += bytes;
}

TContinuedRecord::TStringAt TContinuedRecord::String(std::string_view utf8) {
    const std::u16string units = CheckedUnits(utf8, 0xFFFF);
    const bool highByte = !FitsOneByte(units);
    const std::size_t unitSize = highByte ? 2 : 1;
    // The count and the flags byte stay with the first character.
    if (Room() < 3 + unitSize)
        NextPart();
    const std::size_t inRecord = 4 + parts_.back().size();
    const TStringAt at{partStart_ + inRecord, inRecord};
    TBiffBuffer head;
    head.U16(static_cast<std::uint16_t>(units.size()));
    head.U8(highByte ? HighByte : 0);
    parts_.back() += head.Data();
    for (std::size_t done = 0; done < units.size();) {
        if (Room() < unitSize) {
            NextPart();
            parts_.back() += static_cast<char>(highByte ? HighByte : 0);
        }
        const std::size_t n = std::min(units.size() - done, Room() / unitSize);
        TBiffBuffer chars;
        WriteUnits(chars, units.substr(done, n), highByte);
        parts_.back() += chars.Data();
        done += n;
    }
    return at;
}

void WriteSharedStrings(TBiffWriter& writer, const std::vector<std::string>& strings,
                        std::uint32_t totalReferences) {
    TContinuedRecord sst(writer.Size());
    TBiffBuffer header;
    header.U32(totalReferences);
    header.U32(static_cast<std::uint32_t>(strings.size()));
    sst.Fixed(header.Data());
    // EXTSST holds at most 1024 buckets; a bucket holds at least 8 strings.
    std::size_t perBucket = std::max<std::size_t>(8, strings.size() / 1000 + 1);
    TBiffBuffer index;
    index.U16(static_cast<std::uint16_t>(perBucket));
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const TContinuedRecord::TStringAt at = sst.String(strings[i]);
        if (i % perBucket == 0) {
            index.U32(static_cast<std::uint32_t>(at.StreamOffset));
            index.U16(static_cast<std::uint16_t>(at.RecordOffset));
            index.U16(0);
        }
    }
    writer.RecordParts(rt::Sst, sst.Parts());
    writer.Record(rt::ExtSst, index.Data());
}

} // namespace vexa::xls
