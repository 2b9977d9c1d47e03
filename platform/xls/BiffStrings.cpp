// Decoding and encoding of BIFF8 strings and of the shared string table.
#include "platform/xls/BiffStrings.h"

#include "platform/rtl/Encoding.h"
#include "platform/xls/XlsError.h"

#include <algorithm>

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

// UTF-8 to UTF-16 units; a malformed byte becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto byte = static_cast<std::uint8_t>(utf8[i]);
        int extra = byte < 0x80 ? 0 : byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
        char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
        bool valid = extra >= 0 && i + extra < utf8.size();
        for (int k = 1; valid && k <= extra; ++k) {
            auto next = static_cast<std::uint8_t>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid || c > 0x10FFFF) {
            out += static_cast<char16_t>(Replacement);
            ++i;
            continue;
        }
        i += extra + 1;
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

namespace {

// Cuts the SST payload into record-sized parts and remembers where bucket strings start.
class TSstBuilder {
public:
    explicit TSstBuilder(std::size_t streamStart) : streamStart_(streamStart) {
        parts_.emplace_back();
    }

    void Header(std::uint32_t total, std::uint32_t unique) {
        TBiffBuffer header;
        header.U32(total);
        header.U32(unique);
        parts_.back() += header.Data();
    }

    // Appends one string; returns its stream offset and its offset from its record's start.
    std::pair<std::uint32_t, std::uint16_t> Add(std::string_view utf8) {
        std::u16string units = CheckedUnits(utf8, 0xFFFF);
        bool highByte = !FitsOneByte(units);
        std::size_t unitSize = highByte ? 2 : 1;
        // The count and flags stay with the first character.
        if (Space() < 3 + unitSize)
            parts_.emplace_back();
        std::size_t recordStart = PartStreamOffset(parts_.size() - 1);
        std::size_t at = recordStart + 4 + parts_.back().size();
        TBiffBuffer head;
        head.U16(static_cast<std::uint16_t>(units.size()));
        head.U8(highByte ? HighByte : 0);
        parts_.back() += head.Data();
        for (std::size_t done = 0; done < units.size();) {
            if (Space() < unitSize) {
                parts_.emplace_back(1, static_cast<char>(highByte ? HighByte : 0));
            }
            std::size_t n = std::min(units.size() - done, Space() / unitSize);
            TBiffBuffer chars;
            WriteUnits(chars, units.substr(done, n), highByte);
            parts_.back() += chars.Data();
            done += n;
        }
        return {static_cast<std::uint32_t>(at), static_cast<std::uint16_t>(at - recordStart)};
    }

    const std::vector<std::string>& Parts() const { return parts_; }

private:
    std::size_t Space() const { return MaxRecordPayload - parts_.back().size(); }
    std::size_t PartStreamOffset(std::size_t index) const {
        std::size_t offset = streamStart_;
        for (std::size_t i = 0; i < index; ++i)
            offset += 4 + parts_[i].size();
        return offset;
    }

    std::size_t streamStart_;
    std::vector<std::string> parts_;
};

} // namespace

void WriteSharedStrings(TBiffWriter& writer, const std::vector<std::string>& strings,
                        std::uint32_t totalReferences) {
    TSstBuilder sst(writer.Size());
    sst.Header(totalReferences, static_cast<std::uint32_t>(strings.size()));
    // EXTSST holds at most 1024 buckets; a bucket holds at least 8 strings.
    std::size_t perBucket = std::max<std::size_t>(8, strings.size() / 1000 + 1);
    TBiffBuffer index;
    index.U16(static_cast<std::uint16_t>(perBucket));
    for (std::size_t i = 0; i < strings.size(); ++i) {
        auto [streamOffset, recordOffset] = sst.Add(strings[i]);
        if (i % perBucket == 0) {
            index.U32(streamOffset);
            index.U16(recordOffset);
            index.U16(0);
        }
    }
    writer.RecordParts(rt::Sst, sst.Parts());
    writer.Record(rt::ExtSst, index.Data());
}

} // namespace vexa::xls
