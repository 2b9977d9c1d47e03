// The BIFF8 record stream reader, cursor and writer.
#include "platform/xls/BiffRecords.h"

#include "platform/xls/XlsError.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vexa::xls {

namespace {

// Turns a byte stream into logical records and back. The reader walks the type and size headers,
// joins CONTINUE payloads to the record before them and notes where each joined part began. A
// cursor then takes little-endian values from that payload, checking the remaining length before
// it reads. On the way out, a buffer collects a payload and the writer puts headers around it,
// cutting it at the largest record size. Offsets patched later must lie in bytes already written.
constexpr std::size_t HeaderSize = 4;

std::uint16_t Le16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(p[0]) |
                                      (static_cast<std::uint8_t>(p[1]) << 8));
}

} // namespace

bool TBiffRecordReader::Next(TBiffRecord& record) {
    if (position_ >= stream_.size())
        return false;
    // Some writers pad the stream's end with zeros; a zero type there ends it.
    if (stream_.size() - position_ < HeaderSize) {
        // One to three bytes left cannot hold a header, so they pass only as zero padding.
        FileCheck(stream_.find_first_not_of('\0', position_) == std::string_view::npos,
                  "the workbook stream ends inside a record header");
        position_ = stream_.size();
        return false;
    }
    auto readPart = [&](std::uint16_t& type) {
        type = Le16(stream_.data() + position_);
        std::size_t size = Le16(stream_.data() + position_ + 2);
        // Both callers make sure that a whole header is left, so this subtraction cannot wrap; on
        // failure the position stays at the bad record's header.
        if (stream_.size() - position_ - HeaderSize < size)
            throw EXlsError(RecordName(type) + " record at offset " + std::to_string(position_) +
                            " runs past the end of the stream");
        std::string_view payload = stream_.substr(position_ + HeaderSize, size);
        position_ += HeaderSize + size;
        return payload;
    };
    record.Offset = position_;
    record.ContinueStarts.clear();
    record.Data = readPart(record.Type);
    bool merging = false;
    // A CONTINUE record that comes first, as after a seek, is returned by itself and does not
    // absorb the ones behind it.
    while (stream_.size() - position_ >= HeaderSize &&
           Le16(stream_.data() + position_) == rt::Continue && record.Type != rt::Continue) {
        if (!merging) {
            // Only a continued record is copied; any other one stays a view straight into the
            // stream.
            merged_.assign(record.Data);
            merging = true;
        }
        std::uint16_t type;
        std::string_view part = readPart(type);
        // Taken before the append, so it is the offset of the part's first byte: after a first
        // payload of 8224 bytes the first entry is 8224. The entries ascend, as the cursor's
        // binary search requires.
        record.ContinueStarts.push_back(merged_.size());
        merged_.append(part);
    }
    // Set only after the last append, since growing the buffer can move its bytes and leave an
    // earlier view dangling.
    if (merging)
        record.Data = merged_;
    return true;
}

void TBiffRecordReader::Seek(std::size_t offset) {
    FileCheck(offset < stream_.size(), "a sheet starts past the end of the workbook stream");
    position_ = offset;
}

// Keeps a pointer to the record's list of starts, so the record must outlive the cursor and not be
// refilled while the cursor is in use.
TBiffCursor::TBiffCursor(const TBiffRecord& record)
    : bytes_(record.Data), type_(record.Type), continueStarts_(&record.ContinueStarts) {}

TBiffCursor::TBiffCursor(std::string_view bytes, std::uint16_t recordType)
    : bytes_(bytes), type_(recordType) {}

void TBiffCursor::Check(bool condition, const char* what) const {
    if (!condition)
        throw EXlsError(RecordName(type_) + " record: " + what);
}

void TBiffCursor::Need(std::size_t count) const {
    // Comparing with what is left, not adding count to the position, keeps a huge count from a
    // damaged file from overflowing.
    if (Remaining() < count)
        throw EXlsError(RecordName(type_) + " record is truncated");
}

std::uint8_t TBiffCursor::U8() {
    Need(1);
    return static_cast<std::uint8_t>(bytes_[position_++]);
}

std::uint16_t TBiffCursor::U16() {
    Need(2);
    std::uint16_t value = Le16(bytes_.data() + position_);
    position_ += 2;
    return value;
}

std::int16_t TBiffCursor::I16() {
    return static_cast<std::int16_t>(U16());
}

std::uint32_t TBiffCursor::U32() {
    // The low half is read in its own statement because the operands of | have no fixed evaluation
    // order.
    std::uint32_t low = U16();
    return low | (static_cast<std::uint32_t>(U16()) << 16);
}

double TBiffCursor::F64() {
    std::uint64_t low = U32();
    std::uint64_t bits = low | (static_cast<std::uint64_t>(U32()) << 32);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string_view TBiffCursor::Bytes(std::size_t count) {
    Need(count);
    // The result is a view into the payload, not a copy, so it lasts only as long as those bytes
    // do.
    std::string_view result = bytes_.substr(position_, count);
    position_ += count;
    return result;
}

void TBiffCursor::Skip(std::size_t count) {
    Need(count);
    position_ += count;
}

bool TBiffCursor::AtContinueStart() const {
    // A cursor made from plain bytes has no list of starts and gives false everywhere.
    return continueStarts_ &&
           std::binary_search(continueStarts_->begin(), continueStarts_->end(), position_);
}

void TBiffBuffer::U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value));
    U8(static_cast<std::uint8_t>(value >> 8));
}

void TBiffBuffer::U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value));
    U16(static_cast<std::uint16_t>(value >> 16));
}

void TBiffBuffer::F64(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
}

void TBiffBuffer::PatchU16(std::size_t offset, std::uint16_t value) {
    assert(offset + 2 <= bytes_.size());
    bytes_[offset] = static_cast<char>(value);
    bytes_[offset + 1] = static_cast<char>(value >> 8);
}

void TBiffWriter::Header(std::uint16_t type, std::size_t size) {
    assert(size <= MaxRecordPayload);
    TBiffBuffer header;
    header.U16(type);
    header.U16(static_cast<std::uint16_t>(size));
    stream_.append(header.Data());
}

// Cuts at fixed distances without regard to content: 20000 bytes become records of 8224, 8224 and
// 3552 bytes. An empty payload still writes a header with size 0.
void TBiffWriter::Record(std::uint16_t type, std::string_view payload) {
    std::size_t first = std::min(payload.size(), MaxRecordPayload);
    Header(type, first);
    stream_.append(payload.substr(0, first));
    for (std::size_t at = first; at < payload.size(); at += MaxRecordPayload) {
        std::size_t size = std::min(payload.size() - at, MaxRecordPayload);
        Header(rt::Continue, size);
        stream_.append(payload.substr(at, size));
    }
}

// Each part must already fit in one record, as the parts are written whole and never cut again
// here.
void TBiffWriter::RecordParts(std::uint16_t type, const std::vector<std::string>& parts) {
    assert(!parts.empty());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Header(i == 0 ? type : rt::Continue, parts[i].size());
        stream_.append(parts[i]);
    }
}

void TBiffWriter::PatchU32(std::size_t offset, std::uint32_t value) {
    assert(offset + 4 <= stream_.size());
    // Writes the lowest byte first, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i)
        stream_[offset + i] = static_cast<char>(value >> (8 * i));
}

std::string RecordName(std::uint16_t type) {
    struct TNamed {
        std::uint16_t Type;
        const char* Name;
    };
    static constexpr TNamed Names[] = {
        {rt::Formula, "FORMULA"},
        {rt::Eof, "EOF"},
        {rt::Protect, "PROTECT"},
        {rt::Password, "PASSWORD"},
        {rt::ExternSheet, "EXTERNSHEET"},
        {rt::Name, "NAME"},
        {rt::DateMode, "DATEMODE"},
        {rt::FilePass, "FILEPASS"},
        {rt::ExternName, "EXTERNNAME"},
        {rt::Font, "FONT"},
        {rt::Continue, "CONTINUE"},
        {rt::Window1, "WINDOW1"},
        {rt::CodePage, "CODEPAGE"},
        {rt::DefColWidth, "DEFCOLWIDTH"},
        {rt::ColInfo, "COLINFO"},
        {rt::BoundSheet, "BOUNDSHEET"},
        {rt::Palette, "PALETTE"},
        {rt::MulRk, "MULRK"},
        {rt::MulBlank, "MULBLANK"},
        {rt::Xf, "XF"},
        {rt::MergedCells, "MERGEDCELLS"},
        {rt::Sst, "SST"},
        {rt::LabelSst, "LABELSST"},
        {rt::ExtSst, "EXTSST"},
        {rt::SupBook, "SUPBOOK"},
        {rt::Dimensions, "DIMENSIONS"},
        {rt::Blank, "BLANK"},
        {rt::Number, "NUMBER"},
        {rt::Label, "LABEL"},
        {rt::BoolErr, "BOOLERR"},
        {rt::String, "STRING"},
        {rt::Row, "ROW"},
        {rt::Array, "ARRAY"},
        {rt::Table, "TABLE"},
        {rt::Window2, "WINDOW2"},
        {rt::Rk, "RK"},
        {rt::Style, "STYLE"},
        {rt::Format, "FORMAT"},
        {rt::SharedFormula, "SHRFMLA"},
        {rt::Bof, "BOF"},
        {rt::DefaultRowHeight, "DEFAULTROWHEIGHT"},
    };
    for (const TNamed& named : Names)
        if (named.Type == type)
            return named.Name;
    char text[32];
    // Types not in the table get four hex digits, so CalcCount gives "record 0x000C".
    std::snprintf(text, sizeof text, "record 0x%04X", type);
    return text;
}

} // namespace vexa::xls
