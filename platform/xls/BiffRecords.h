// The BIFF8 record stream: records read one by one with their CONTINUE records merged, a
// bounds-checked cursor over a record's bytes, and a writer that splits long records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::xls {

// Record types of the BIFF8 workbook stream that we read or write.
namespace rt {
inline constexpr std::uint16_t Formula = 0x0006;
inline constexpr std::uint16_t Eof = 0x000A;
inline constexpr std::uint16_t CalcCount = 0x000C;
inline constexpr std::uint16_t CalcMode = 0x000D;
inline constexpr std::uint16_t Protect = 0x0012;
inline constexpr std::uint16_t Password = 0x0013;
inline constexpr std::uint16_t ExternSheet = 0x0017;
inline constexpr std::uint16_t Name = 0x0018;
inline constexpr std::uint16_t DateMode = 0x0022;
inline constexpr std::uint16_t FilePass = 0x002F;
inline constexpr std::uint16_t ExternName = 0x0023;
inline constexpr std::uint16_t Font = 0x0031;
inline constexpr std::uint16_t Continue = 0x003C;
inline constexpr std::uint16_t Window1 = 0x003D;
inline constexpr std::uint16_t CodePage = 0x0042;
inline constexpr std::uint16_t DefColWidth = 0x0055;
inline constexpr std::uint16_t ColInfo = 0x007D;
inline constexpr std::uint16_t BoundSheet = 0x0085;
inline constexpr std::uint16_t Palette = 0x0092;
inline constexpr std::uint16_t MulRk = 0x00BD;
inline constexpr std::uint16_t MulBlank = 0x00BE;
inline constexpr std::uint16_t Xf = 0x00E0;
inline constexpr std::uint16_t MergedCells = 0x00E5;
inline constexpr std::uint16_t Sst = 0x00FC;
inline constexpr std::uint16_t LabelSst = 0x00FD;
inline constexpr std::uint16_t ExtSst = 0x00FF;
inline constexpr std::uint16_t SupBook = 0x01AE;
inline constexpr std::uint16_t Dimensions = 0x0200;
inline constexpr std::uint16_t Blank = 0x0201;
inline constexpr std::uint16_t Number = 0x0203;
inline constexpr std::uint16_t Label = 0x0204;
inline constexpr std::uint16_t BoolErr = 0x0205;
inline constexpr std::uint16_t String = 0x0207;
inline constexpr std::uint16_t Row = 0x0208;
inline constexpr std::uint16_t Array = 0x0221;
inline constexpr std::uint16_t Table = 0x0236;
inline constexpr std::uint16_t DefaultRowHeight = 0x0225;
inline constexpr std::uint16_t Window2 = 0x023E;
inline constexpr std::uint16_t Rk = 0x027E;
inline constexpr std::uint16_t Style = 0x0293;
inline constexpr std::uint16_t Format = 0x041E;
inline constexpr std::uint16_t SharedFormula = 0x04BC;
inline constexpr std::uint16_t Bof = 0x0809;
} // namespace rt

// The largest payload of one record; longer data goes on in CONTINUE records.
inline constexpr std::size_t MaxRecordPayload = 8224;

// One logical record: its payload with the payloads of the CONTINUE records after it appended.
struct TBiffRecord {
    std::uint16_t Type = 0;                  // record type
    std::size_t Offset = 0;                  // stream offset of the record header
    std::string_view Data;                   // merged payload (valid until the next read)
    std::vector<std::size_t> ContinueStarts; // offsets in data where each CONTINUE began
};

// Reads the records of a workbook stream in order.
class TBiffRecordReader {
public:
    // Reads from the stream, which must outlive the reader.
    explicit TBiffRecordReader(std::string_view stream) : stream_(stream) {}
    // The next record; false at the end of the stream. EXlsError for a truncated header.
    bool Next(TBiffRecord& record);
    // Moves to a stream offset (a substream start named by BOUNDSHEET).
    void Seek(std::size_t offset);
    // The stream offset of the next record header.
    std::size_t Position() const { return position_; }

private:
    std::string_view stream_;
    std::size_t position_ = 0;
    std::string merged_;
};

// Bounds-checked reading of a record's payload; reading past its end raises EXlsError naming
// the record.
class TBiffCursor {
public:
    // Reads the record's payload from its start.
    explicit TBiffCursor(const TBiffRecord& record);
    // Reads bytes of a payload that is not a whole record (a formula's token bytes).
    TBiffCursor(std::string_view bytes, std::uint16_t recordType);

    std::uint8_t U8();                         // one byte
    std::uint16_t U16();                       // little-endian 16 bits
    std::int16_t I16();                        // little-endian signed 16 bits
    std::uint32_t U32();                       // little-endian 32 bits
    double F64();                              // IEEE double, little-endian
    std::string_view Bytes(std::size_t count); // the next count bytes
    void Skip(std::size_t count);              // skips count bytes
    std::size_t Remaining() const { return bytes_.size() - position_; } // bytes left
    std::size_t Position() const { return position_; }                  // bytes read
    // True when the next byte is the first of a CONTINUE record's payload.
    bool AtContinueStart() const;
    // Raises EXlsError "<record> record: <what>" when the condition does not hold.
    void Check(bool condition, const char* what) const;
    // The record type the cursor reads, for messages.
    std::uint16_t RecordType() const { return type_; }

private:
    void Need(std::size_t count) const;

    std::string_view bytes_;
    std::size_t position_ = 0;
    std::uint16_t type_;
    const std::vector<std::size_t>* continueStarts_ = nullptr;
};

// Builds the payload of one record.
class TBiffBuffer {
public:
    void U8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); } // one byte
    void U16(std::uint16_t value);                                // little-endian 16 bits
    void U32(std::uint32_t value);                                // little-endian 32 bits
    void F64(double value);                                       // IEEE double, little-endian
    void Bytes(std::string_view bytes) { bytes_.append(bytes); }  // raw bytes
    void Zeros(std::size_t count) { bytes_.append(count, '\0'); } // count zero bytes
    // Overwrites 16 bits at an offset already written (a count known only later).
    void PatchU16(std::size_t offset, std::uint16_t value);
    std::size_t Size() const { return bytes_.size(); } // bytes so far
    const std::string& Data() const { return bytes_; } // the payload
    std::string& Data() { return bytes_; }             // the payload, to move out

private:
    std::string bytes_;
};

// Appends records to a workbook stream.
class TBiffWriter {
public:
    // Appends one record; a payload longer than one record goes on in CONTINUE records.
    void Record(std::uint16_t type, std::string_view payload);
    // Appends one record whose payload is already cut into parts: the first part is the
    // record, each further part a CONTINUE record (for string tables, whose cuts need care).
    void RecordParts(std::uint16_t type, const std::vector<std::string>& parts);
    // Overwrites 32 bits at a stream offset already written (substream offsets).
    void PatchU32(std::size_t offset, std::uint32_t value);
    std::size_t Size() const { return stream_.size(); } // bytes so far
    std::string& Stream() { return stream_; }           // the stream, to move out

private:
    void Header(std::uint16_t type, std::size_t size);

    std::string stream_;
};

// A readable name of a record type, for messages ("FORMULA", "record 0x1234").
std::string RecordName(std::uint16_t type);

} // namespace vexa::xls
