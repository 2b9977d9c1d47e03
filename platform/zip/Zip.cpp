#include "platform/zip/Zip.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <optional>
#include <random>

#include <strings.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

namespace vexa::zip {
namespace {

// ---- traditional PKWARE encryption ------------------------------------------------------------

// The CRC-32 table the cipher's key schedule steps through: one lookup per key update instead
// of a call into zlib for every byte.
constexpr std::array<std::uint32_t, 256> CrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

constexpr std::size_t CipherHeaderSize = 12;

class TPkwareCipher {
public:
    explicit TPkwareCipher(std::string_view password) {
        for (const char c : password)
            Update(static_cast<std::uint8_t>(c));
    }

    void Encrypt(char* data, std::size_t size) {
        std::uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t plain = static_cast<std::uint8_t>(data[i]);
            data[i] = static_cast<char>(plain ^ KeyByte(k2));
            Step(k0, k1, k2, plain);
        }
        k0_ = k0, k1_ = k1, k2_ = k2;
    }

    void Decrypt(char* data, std::size_t size) {
        std::uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint8_t plain = static_cast<std::uint8_t>(data[i]) ^ KeyByte(k2);
            data[i] = static_cast<char>(plain);
            Step(k0, k1, k2, plain);
        }
        k0_ = k0, k1_ = k1, k2_ = k2;
    }

private:
    static std::uint32_t Crc(std::uint32_t crc, std::uint8_t byte) {
        return CrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    static std::uint8_t KeyByte(std::uint32_t k2) {
        const std::uint32_t t = (k2 | 2) & 0xFFFF;
        return static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
    }
    static void Step(std::uint32_t& k0, std::uint32_t& k1, std::uint32_t& k2, std::uint8_t plain) {
        k0 = Crc(k0, plain);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = Crc(k2, static_cast<std::uint8_t>(k1 >> 24));
    }
    void Update(std::uint8_t plain) { Step(k0_, k1_, k2_, plain); }

    std::uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

// The twelve bytes that open an encrypted entry: random, the last one the check byte that
// readers compare to tell a wrong password early.
std::string CipherHeader(std::uint8_t check) {
    thread_local std::mt19937 random{std::random_device{}()};
    std::string header(CipherHeaderSize, '\0');
    for (char& c : header)
        c = static_cast<char>(random());
    header.back() = static_cast<char>(check);
    return header;
}

// ---- writing -----------------------------------------------------------------------------------

constexpr std::uint16_t Stored = 0, Deflated = 8;
constexpr std::uint16_t FlagEncrypted = 1, FlagDescriptor = 8, FlagUtf8 = 0x800;
constexpr std::uint32_t Max32 = 0xFFFFFFFF;
constexpr std::uint16_t MadeByUnix = 0x031E;
// Entries of files larger than this are streamed instead of packed in memory.
constexpr std::uint64_t WholeFileLimit = 16u << 20;
// How much of an entry is deflated to learn whether deflating it pays.
constexpr std::size_t ProbeBlock = 16 << 10;

void Put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}
void Put64(std::string& out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v & Max32));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
}
std::uint32_t Clamp32(std::uint64_t v) {
    return v >= Max32 ? Max32 : static_cast<std::uint32_t>(v);
}

bool HasZipExtension(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void DosTimeOf(std::int64_t seconds, std::uint16_t& time, std::uint16_t& date) {
    const std::time_t when = seconds > 0 ? static_cast<std::time_t>(seconds) : std::time(nullptr);
    std::tm local{};
    localtime_r(&when, &local);
    if (local.tm_year < 80) { // before 1980, the first day the format can hold
        time = 0, date = (1 << 5) | 1;
        return;
    }
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                      (local.tm_sec / 2));
    date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                      local.tm_mday);
}

// Raw deflate (no zlib wrapper), as zip entries hold it.
class TDeflater {
public:
    explicit TDeflater(int level) {
        if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EZipError("Cannot start deflating");
    }
    ~TDeflater() { deflateEnd(&stream_); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // Deflates input, appending to out; finish ends the stream.
    void Run(std::string_view input, bool finish, std::string& out) {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream_.avail_in = static_cast<uInt>(input.size());
        for (;;) {
            const std::size_t before = out.size();
            const std::size_t room = std::max<std::size_t>(input.size() / 2, 1 << 14);
            out.resize(before + room);
            stream_.next_out = reinterpret_cast<Bytef*>(out.data() + before);
            stream_.avail_out = static_cast<uInt>(room);
            const int result = deflate(&stream_, finish ? Z_FINISH : Z_NO_FLUSH);
            out.resize(before + room - stream_.avail_out);
            if (result == Z_STREAM_ERROR)
                throw EZipError("Cannot deflate");
            if (finish ? result == Z_STREAM_END : stream_.avail_in == 0 && stream_.avail_out != 0)
                return;
        }
    }

private:
    z_stream stream_{};
};

std::string Deflate(std::string_view input, int level) {
    TDeflater deflater(level);
    std::string out;
    out.reserve(input.size() / 2 + 64);
    deflater.Run(input, true, out);
    return out;
}

// The start of the entry's first block deflated, when the entry is worth deflating: not an
// archive already, and that start shrinks (encrypted form data and media do not); nothing
// otherwise. For an entry no larger than the probe, this is its whole deflated data.
std::optional<std::string> DeflatedProbe(const std::string& name, std::string_view firstBlock,
                                         int level) {
    if (firstBlock.empty() || HasZipExtension(name))
        return std::nullopt;
    const std::string_view probe = firstBlock.substr(0, ProbeBlock);
    std::string deflated = Deflate(probe, level);
    if (deflated.size() >= probe.size() - probe.size() / 32)
        return std::nullopt;
    return deflated;
}

std::uint16_t NameFlags(const std::string& name, const TZipWriteOptions& options) {
    // Names that are not UTF-8 (GBK from an older archive) are stored as they are, unflagged.
    const bool utf8 = !IsAscii(name) && rtl::IsValidUtf8(name);
    return static_cast<std::uint16_t>((utf8 ? FlagUtf8 : 0) |
                                      (options.Password.empty() ? 0 : FlagEncrypted));
}

} // namespace

TZipEntry PackEntry(std::string name, std::string_view bytes, const TZipWriteOptions& options,
                    std::int64_t mtime) {
    TZipEntry entry;
    entry.Flags = NameFlags(name, options);
    DosTimeOf(mtime, entry.DosTime, entry.DosDate);
    entry.Crc = static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    entry.Size = bytes.size();
    std::optional<std::string> deflated = DeflatedProbe(name, bytes, options.Level);
    if (deflated && bytes.size() > ProbeBlock)
        deflated = Deflate(bytes, options.Level);
    entry.Method = deflated ? Deflated : Stored;
    if (options.Password.empty()) {
        entry.Payload = deflated ? std::move(*deflated) : std::string(bytes);
    } else {
        entry.Payload = CipherHeader(static_cast<std::uint8_t>(entry.Crc >> 24));
        entry.Payload += deflated ? std::string_view(*deflated) : bytes;
        TPkwareCipher cipher(options.Password);
        cipher.Encrypt(entry.Payload.data(), entry.Payload.size());
    }
    entry.Name = std::move(name);
    return entry;
}

// Where an archive is written: the bytes in order, with their count.
class TZipWriter::TOutput {
public:
    explicit TOutput(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
    void Write(std::string_view bytes) {
        write_(bytes);
        offset_ += bytes.size();
    }
    std::uint64_t Offset() const { return offset_; }

private:
    std::function<void(std::string_view)> write_;
    std::uint64_t offset_ = 0;
};

namespace {

// What the central directory records of an entry.
struct TCentralRecord {
    std::string Name;
    std::uint16_t Flags, Method, Time, Date;
    std::uint32_t Crc;
    std::uint64_t Packed, Size, Offset;
    std::uint32_t Attributes;
};

// The local header of an entry; with zip64 its sizes go into the zip64 field.
std::string LocalHeader(const TCentralRecord& r, bool zip64) {
    std::string h;
    Put32(h, 0x04034b50);
    Put16(h, zip64 ? 45 : 20);
    Put16(h, r.Flags);
    Put16(h, r.Method);
    Put16(h, r.Time);
    Put16(h, r.Date);
    Put32(h, r.Crc);
    Put32(h, zip64 ? Max32 : static_cast<std::uint32_t>(r.Packed));
    Put32(h, zip64 ? Max32 : static_cast<std::uint32_t>(r.Size));
    Put16(h, static_cast<std::uint16_t>(r.Name.size()));
    Put16(h, zip64 ? 20 : 0);
    h += r.Name;
    if (zip64) {
        Put16(h, 1);
        Put16(h, 16);
        Put64(h, r.Size);
        Put64(h, r.Packed);
    }
    return h;
}

std::string CentralHeader(const TCentralRecord& r) {
    std::string extra;
    if (r.Size >= Max32)
        Put64(extra, r.Size);
    if (r.Packed >= Max32)
        Put64(extra, r.Packed);
    if (r.Offset >= Max32)
        Put64(extra, r.Offset);
    std::string h;
    Put32(h, 0x02014b50);
    Put16(h, MadeByUnix);
    Put16(h, extra.empty() ? 20 : 45);
    Put16(h, r.Flags);
    Put16(h, r.Method);
    Put16(h, r.Time);
    Put16(h, r.Date);
    Put32(h, r.Crc);
    Put32(h, Clamp32(r.Packed));
    Put32(h, Clamp32(r.Size));
    Put16(h, static_cast<std::uint16_t>(r.Name.size()));
    Put16(h, static_cast<std::uint16_t>(extra.empty() ? 0 : extra.size() + 4));
    Put16(h, 0); // comment
    Put16(h, 0); // disk
    Put16(h, 0); // internal attributes
    Put32(h, r.Attributes);
    Put32(h, Clamp32(r.Offset));
    h += r.Name;
    if (!extra.empty()) {
        Put16(h, 1);
        Put16(h, static_cast<std::uint16_t>(extra.size()));
        h += extra;
    }
    return h;
}

std::string EndRecords(std::uint64_t entries, std::uint64_t directoryOffset,
                       std::uint64_t directorySize) {
    std::string e;
    if (entries >= 0xFFFF || directoryOffset >= Max32 || directorySize >= Max32) {
        const std::uint64_t zip64End = directoryOffset + directorySize;
        Put32(e, 0x06064b50);
        Put64(e, 44);
        Put16(e, MadeByUnix);
        Put16(e, 45);
        Put32(e, 0);
        Put32(e, 0);
        Put64(e, entries);
        Put64(e, entries);
        Put64(e, directorySize);
        Put64(e, directoryOffset);
        Put32(e, 0x07064b50);
        Put32(e, 0);
        Put64(e, zip64End);
        Put32(e, 1);
    }
    const auto count = static_cast<std::uint16_t>(std::min<std::uint64_t>(entries, 0xFFFF));
    Put32(e, 0x06054b50);
    Put16(e, 0);
    Put16(e, 0);
    Put16(e, count);
    Put16(e, count);
    Put32(e, Clamp32(directorySize));
    Put32(e, Clamp32(directoryOffset));
    Put16(e, 0);
    return e;
}

constexpr std::uint32_t FileAttributes = (S_IFREG | 0644u) << 16;

} // namespace

TZipWriter::TZipWriter(std::string path, std::string password)
    : TZipWriter(std::move(path), TZipWriteOptions{std::move(password)}) {}

TZipWriter::TZipWriter(std::string path, TZipWriteOptions options)
    : path_(std::move(path)), options_(std::move(options)) {}

TZipWriter::~TZipWriter() = default;

void TZipWriter::AddFile(const std::string& entryName, const std::string& sourcePath) {
    pending_.emplace_back(TFileSource{entryName, sourcePath});
}

void TZipWriter::AddBytes(const std::string& entryName, std::string_view bytes) {
    pending_.emplace_back(PackEntry(entryName, bytes, options_));
}

void TZipWriter::AddPacked(TZipEntry entry) {
    pending_.emplace_back(std::move(entry));
}

namespace {

[[noreturn]] void FailFile(const std::string& what, const std::string& path) {
    throw EZipError(what + " " + path + ": " + std::strerror(errno));
}

// Streams a large file into the archive as it is read: deflated or stored as its first block
// says, its check value and sizes following in a data descriptor.
TCentralRecord StreamFile(const std::string& name, const std::string& path, const struct stat& info,
                          const TZipWriteOptions& options,
                          const std::function<void(std::string_view)>& write,
                          std::uint64_t offset) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        FailFile("Cannot read", path);
    std::string block(1 << 20, '\0');
    auto readBlock = [&] {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        if (in.bad())
            FailFile("Cannot read", path);
        return std::string_view(block.data(), static_cast<std::size_t>(in.gcount()));
    };
    std::string_view piece = readBlock();
    TCentralRecord r{name, 0, 0, 0, 0, 0, 0, 0, offset, FileAttributes};
    r.Flags = static_cast<std::uint16_t>(NameFlags(name, options) | FlagDescriptor);
    r.Method = DeflatedProbe(name, piece, options.Level) ? Deflated : Stored;
    DosTimeOf(info.st_mtime, r.Time, r.Date);
    const bool zip64 = static_cast<std::uint64_t>(info.st_size) >= Max32 - (1u << 20);
    // The sizes and check value are not known yet: the header holds zeros.
    write(LocalHeader(r, zip64));
    std::optional<TPkwareCipher> cipher;
    if (!options.Password.empty()) {
        cipher.emplace(options.Password);
        // With a data descriptor the check byte is the time's high byte.
        std::string header = CipherHeader(static_cast<std::uint8_t>(r.Time >> 8));
        cipher->Encrypt(header.data(), header.size());
        write(header);
        r.Packed += header.size();
    }
    std::optional<TDeflater> deflater;
    if (r.Method == Deflated)
        deflater.emplace(options.Level);
    std::string out;
    uLong crc = 0;
    for (;;) {
        const bool last = piece.empty();
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), piece.size());
        r.Size += piece.size();
        out.clear();
        if (deflater)
            deflater->Run(piece, last, out);
        else
            out.assign(piece);
        if (cipher)
            cipher->Encrypt(out.data(), out.size());
        write(out);
        r.Packed += out.size();
        if (last)
            break;
        piece = readBlock();
    }
    r.Crc = static_cast<std::uint32_t>(crc);
    std::string descriptor;
    Put32(descriptor, 0x08074b50);
    Put32(descriptor, r.Crc);
    if (zip64) {
        Put64(descriptor, r.Packed);
        Put64(descriptor, r.Size);
    } else {
        Put32(descriptor, static_cast<std::uint32_t>(r.Packed));
        Put32(descriptor, static_cast<std::uint32_t>(r.Size));
    }
    write(descriptor);
    return r;
}

} // namespace

void TZipWriter::WriteArchive(TOutput& out) {
    std::vector<TCentralRecord> records;
    auto write = [&out](std::string_view bytes) { out.Write(bytes); };
    for (auto& item : pending_) {
        if (auto* source = std::get_if<TFileSource>(&item)) {
            struct stat info {};
            if (stat(source->Path.c_str(), &info) != 0)
                FailFile("Cannot read", source->Path);
            if (static_cast<std::uint64_t>(info.st_size) > WholeFileLimit) {
                records.push_back(
                    StreamFile(source->Name, source->Path, info, options_, write, out.Offset()));
                continue;
            }
            std::string bytes;
            try {
                bytes = rtl::ReadFileBytes(source->Path);
            } catch (const std::exception& e) {
                throw EZipError(e.what());
            }
            item = PackEntry(source->Name, bytes, options_, info.st_mtime);
        }
        TZipEntry& entry = std::get<TZipEntry>(item);
        const TCentralRecord record{
            entry.Name, entry.Flags,          entry.Method, entry.DosTime, entry.DosDate,
            entry.Crc,  entry.Payload.size(), entry.Size,   out.Offset(),  FileAttributes};
        out.Write(LocalHeader(record, record.Size >= Max32 || record.Packed >= Max32));
        out.Write(entry.Payload);
        entry.Payload = std::string(); // written: its memory goes back now
        records.push_back(record);
    }
    const std::uint64_t directoryOffset = out.Offset();
    for (const TCentralRecord& record : records)
        out.Write(CentralHeader(record));
    out.Write(EndRecords(records.size(), directoryOffset, out.Offset() - directoryOffset));
    pending_.clear();
}

void TZipWriter::Commit() {
    try {
        rtl::WriteFileAtomically(path_, [this](rtl::TFileSink& sink) {
            TOutput out([&sink](std::string_view bytes) { sink.Write(bytes); });
            WriteArchive(out);
        });
    } catch (const EZipError&) {
        throw;
    } catch (const std::exception& e) {
        throw EZipError("Cannot write " + path_ + ": " + e.what());
    }
}

std::string TZipWriter::CommitToBytes() {
    std::string bytes;
    TOutput out([&bytes](std::string_view piece) { bytes.append(piece); });
    WriteArchive(out);
    return bytes;
}

// ---- reading -----------------------------------------------------------------------------------

struct TZipReader::TArchive {
    std::string Bytes; // the archive itself when it is read from memory
    zip_t* Zip = nullptr;
    ~TArchive() {
        if (Zip)
            zip_discard(Zip);
    }
};

namespace {

std::string OpenError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace

TZipReader::TZipReader(std::unique_ptr<TArchive> archive, std::string label, std::string password)
    : archive_(std::move(archive)), path_(std::move(label)), password_(std::move(password)) {}

TZipReader::TZipReader(const std::string& path, std::string password)
    : archive_(std::make_unique<TArchive>()), path_(path), password_(std::move(password)) {
    int code = 0;
    archive_->Zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive_->Zip)
        throw EZipError("Cannot open " + path + ": " + OpenError(code));
}

TZipReader TZipReader::FromBytes(std::string bytes, std::string label, std::string password) {
    auto archive = std::make_unique<TArchive>();
    archive->Bytes = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(archive->Bytes.data(), archive->Bytes.size(), 0, &error);
    if (source)
        archive->Zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive->Zip) {
        if (source)
            zip_source_free(source);
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw EZipError("Cannot open " + label + ": " + why);
    }
    return TZipReader(std::move(archive), std::move(label), std::move(password));
}

TZipReader::~TZipReader() = default;
TZipReader::TZipReader(TZipReader&& other) noexcept = default;

void TZipReader::Fail(const std::string& what) const {
    throw EZipError(what + " " + path_ + ": " + zip_strerror(archive_->Zip));
}

std::uint64_t TZipReader::Size() const {
    if (!archive_->Bytes.empty())
        return archive_->Bytes.size();
    struct stat info {};
    return stat(path_.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

int TZipReader::Count() const {
    return static_cast<int>(zip_get_num_entries(archive_->Zip, 0));
}

std::string TZipReader::Name(int index) const {
    const char* raw = zip_get_name(archive_->Zip, index, ZIP_FL_ENC_RAW);
    if (!raw)
        Fail("Cannot read an entry name of");
    std::string name(raw);
    return rtl::IsValidUtf8(name) ? name : rtl::GbkToUtf8(name);
}

int TZipReader::Find(std::string_view name) const {
    for (int i = 0; i < Count(); ++i)
        if (Name(i) == name)
            return i;
    return -1;
}

bool TZipReader::IsDirectory(int index) const {
    std::string name = Name(index);
    return !name.empty() && name.back() == '/';
}

bool TZipReader::IsSymlink(int index) const {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive_->Zip, index, 0, &system, &attributes) != 0)
        Fail("Cannot read the attributes of an entry of");
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

namespace {

zip_stat_t Stat(zip_t* archive, int index, const std::string& path) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        throw EZipError("Cannot read an entry of " + path + ": " + zip_strerror(archive));
    return stat;
}

using TZipFile = std::unique_ptr<zip_file_t, int (*)(zip_file_t*)>;

// Raw inflate of an entry's data, handing the output on piece by piece.
class TInflater {
public:
    TInflater() {
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK)
            throw EZipError("Cannot start inflating");
    }
    ~TInflater() { inflateEnd(&stream_); }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    // False when the data is damaged (or was decrypted with a wrong password).
    bool Run(std::string_view input, const std::function<void(std::string_view)>& sink) {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        stream_.avail_in = static_cast<uInt>(input.size());
        char out[65536];
        while (stream_.avail_in > 0 && !ended_) {
            stream_.next_out = reinterpret_cast<Bytef*>(out);
            stream_.avail_out = sizeof out;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return false;
            ended_ = result == Z_STREAM_END;
            if (sizeof out - stream_.avail_out > 0)
                sink(std::string_view(out, sizeof out - stream_.avail_out));
            if (result == Z_BUF_ERROR && stream_.avail_out != 0)
                return false;
        }
        return true;
    }
    bool Ended() const { return ended_; }

private:
    z_stream stream_{};
    bool ended_ = false;
};

} // namespace

std::uint64_t TZipReader::DeclaredSize(int index) const {
    return Stat(archive_->Zip, index, path_).size;
}

std::uint64_t TZipReader::StoredSize(int index) const {
    return Stat(archive_->Zip, index, path_).comp_size;
}

std::string TZipReader::Read(int index) const {
    std::string content;
    content.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(DeclaredSize(index), 1 << 26)));
    ReadTo(index, [&content](std::string_view piece) { content.append(piece); });
    return content;
}

// Reads an entry under the traditional encryption through this layer's own cipher, which is
// where nearly all the time of reading a protected archive goes.
void TZipReader::ReadDecrypting(int index,
                                const std::function<void(std::string_view)>& sink) const {
    const zip_stat_t stat = Stat(archive_->Zip, index, path_);
    const std::string entry = Name(index);
    auto fail = [&](const std::string& why) {
        throw EZipError("Cannot read entry " + entry + " of " + path_ + ": " + why);
    };
    if (password_.empty())
        fail("it is protected by a password");
    TZipFile file(zip_fopen_index(archive_->Zip, index, ZIP_FL_ENCRYPTED), zip_fclose);
    if (!file)
        Fail("Cannot open entry " + entry + " of");
    TPkwareCipher cipher(password_);
    std::uint16_t dosTime = 0, dosDate = 0;
    DosTimeOf(stat.mtime, dosTime, dosDate);
    std::optional<TInflater> inflater;
    if (stat.comp_method == ZIP_CM_DEFLATE)
        inflater.emplace();
    uLong crc = 0;
    std::uint64_t total = 0;
    auto take = [&](std::string_view piece) {
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(piece.data()), piece.size());
        total += piece.size();
        sink(piece);
    };
    std::string buffer(1 << 16, '\0');
    std::size_t header = 0; // bytes of the cipher header seen
    zip_int64_t n = 0;
    // Exactly the stored bytes are read: libzip would check a stored entry's raw bytes against
    // its check value at the end, which the encrypted bytes never match.
    for (std::uint64_t left = stat.comp_size;
         left > 0 && (n = zip_fread(file.get(), buffer.data(),
                                    std::min<std::uint64_t>(buffer.size(), left))) > 0;
         left -= static_cast<std::uint64_t>(n)) {
        cipher.Decrypt(buffer.data(), static_cast<std::size_t>(n));
        std::string_view data(buffer.data(), static_cast<std::size_t>(n));
        if (header < CipherHeaderSize) {
            const std::size_t headerBytes = std::min(CipherHeaderSize - header, data.size());
            header += headerBytes;
            data.remove_prefix(headerBytes);
            if (header == CipherHeaderSize) {
                // The check byte is the high byte of the check value, or of the time when the
                // entry's sizes follow its data; matching neither, the password is wrong.
                const auto check = static_cast<std::uint8_t>(buffer[headerBytes - 1]);
                if (check != static_cast<std::uint8_t>(stat.crc >> 24) &&
                    check != static_cast<std::uint8_t>(dosTime >> 8))
                    fail("wrong password");
            }
        }
        if (inflater) {
            if (!inflater->Run(data, take))
                fail("its data is damaged or the password is wrong");
        } else if (!data.empty()) {
            take(data);
        }
    }
    if (n < 0)
        fail(zip_file_strerror(file.get()));
    if (header < CipherHeaderSize || (inflater && !inflater->Ended()))
        fail("its data ends early");
    if (total != stat.size)
        fail("it holds " + std::to_string(total) + " bytes, not the " + std::to_string(stat.size) +
             " it declares");
    if (crc != stat.crc)
        fail("its data is damaged or the password is wrong");
}

void TZipReader::ReadTo(int index, const std::function<void(std::string_view)>& sink) const {
    const zip_stat_t stat = Stat(archive_->Zip, index, path_);
    if (stat.encryption_method == ZIP_EM_TRAD_PKWARE &&
        (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE)) {
        ReadDecrypting(index, sink);
        return;
    }
    TZipFile file(zip_fopen_index_encrypted(archive_->Zip, index, 0,
                                            password_.empty() ? nullptr : password_.c_str()),
                  zip_fclose);
    if (!file)
        Fail("Cannot open entry " + Name(index) + " of");
    char buffer[65536];
    std::uint64_t total = 0;
    zip_int64_t n = 0;
    while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
        total += static_cast<std::uint64_t>(n);
        sink(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    if (n < 0)
        throw EZipError("Cannot read entry " + Name(index) + " of " + path_ + ": " +
                        zip_file_strerror(file.get()));
    if (total != stat.size)
        throw EZipError("Cannot read entry " + Name(index) + " of " + path_ + ": it holds " +
                        std::to_string(total) + " bytes, not the " + std::to_string(stat.size) +
                        " it declares");
    if (zip_fclose(file.release()) != 0)
        Fail("Cannot verify entry " + Name(index) + " of");
}

// ---- limits ------------------------------------------------------------------------------------

void TExtractBudget::Refuse(const std::string& archive, const std::string& why) const {
    throw EZipError("The archive " + archive + " is refused: " + why);
}

std::uint64_t TExtractBudget::RatioAllowance() const {
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    if (!sourceBytes_)
        return most; // no archive checked: nothing to measure against
    const std::uint64_t source = *sourceBytes_;
    if (source > 0 && limits_.MaxRatio > (most - limits_.RatioFloor) / source)
        return most;
    return limits_.RatioFloor + limits_.MaxRatio * source;
}

void TExtractBudget::CheckArchive(const TZipReader& reader, const std::string& archive, int depth) {
    if (depth > limits_.MaxDepth)
        Refuse(archive,
               "archives are nested more than " + std::to_string(limits_.MaxDepth) + " deep");
    const auto count = static_cast<std::uint64_t>(reader.Count());
    {
        const std::lock_guard lock(mutex_);
        if (!sourceBytes_)
            sourceBytes_ = reader.Size();
        if (count > limits_.MaxArchiveEntries || entries_ + count > limits_.MaxEntries)
            Refuse(archive, "it holds " + std::to_string(count) + " entries, more than " +
                                std::to_string(std::min(limits_.MaxArchiveEntries,
                                                        limits_.MaxEntries - entries_)) +
                                " allowed");
        entries_ += count;
    }
    std::uint64_t declared = 0;
    for (int i = 0; i < reader.Count(); ++i) {
        const std::uint64_t size = reader.DeclaredSize(i);
        if (size > limits_.MaxEntryBytes)
            Refuse(archive, "its entry " + reader.Name(i) + " unpacks to " + std::to_string(size) +
                                " bytes");
        if (size > limits_.RatioFloor &&
            size / std::max<std::uint64_t>(reader.StoredSize(i), 1) > limits_.MaxRatio)
            Refuse(archive, "its entry " + reader.Name(i) + " is compressed beyond " +
                                std::to_string(limits_.MaxRatio) + " to 1");
        declared += size;
    }
    const std::lock_guard lock(mutex_);
    if (bytes_ + declared > limits_.MaxTotalBytes)
        Refuse(archive, "it unpacks to " + std::to_string(declared) + " bytes, more than the " +
                            std::to_string(limits_.MaxTotalBytes - bytes_) + " left");
    if (bytes_ + declared > RatioAllowance())
        Refuse(archive, "with what was unpacked before it unpacks to more than " +
                            std::to_string(limits_.MaxRatio) + " times the " +
                            std::to_string(*sourceBytes_) + " bytes of the archive");
}

void TExtractBudget::TakeBytes(const std::string& archive, const std::string& entry,
                               std::uint64_t entryBytes, std::uint64_t storedBytes,
                               std::uint64_t newBytes) {
    const std::lock_guard lock(mutex_);
    bytes_ += newBytes;
    if (bytes_ > RatioAllowance())
        Refuse(archive, "with what was unpacked before, its entry " + entry +
                            " unpacks to more than " + std::to_string(limits_.MaxRatio) +
                            " times the " + std::to_string(*sourceBytes_) +
                            " bytes of the archive");
    if (entryBytes > limits_.MaxEntryBytes ||
        (entryBytes > limits_.RatioFloor &&
         entryBytes / std::max<std::uint64_t>(storedBytes, 1) > limits_.MaxRatio) ||
        bytes_ > limits_.MaxTotalBytes)
        Refuse(archive, "its entry " + entry + " unpacks to more than it declares");
}

} // namespace vexa::zip
