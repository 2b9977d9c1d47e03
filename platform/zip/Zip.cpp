#include "platform/zip/Zip.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"

#include <algorithm>

#include <strings.h>
#include <sys/stat.h>
#include <zip.h>

namespace vexa::zip {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, zip_t* archive) {
    throw EZipError(what + " " + path + ": " + (archive ? zip_strerror(archive) : "error"));
}

std::string OpenError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

bool HasZipExtension(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0;
}

} // namespace

TZipWriter::TZipWriter(std::string path, std::string password)
    : path_(std::move(path)), password_(std::move(password)) {
    int code = 0;
    archive_ = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive_)
        throw EZipError("Cannot create " + path_ + ": " + OpenError(code));
}

TZipWriter::~TZipWriter() {
    if (archive_)
        zip_discard(archive_);
}

void TZipWriter::Protect(long long index, const std::string& entryName) {
    if (password_.empty())
        return;
    if (zip_file_set_encryption(archive_, index, ZIP_EM_TRAD_PKWARE, password_.c_str()) != 0)
        Fail("Cannot protect " + entryName + " in", path_, archive_);
}

void TZipWriter::AddFile(const std::string& entryName, const std::string& sourcePath) {
    zip_source_t* source = zip_source_file(archive_, sourcePath.c_str(), 0, -1);
    if (!source)
        Fail("Cannot read " + sourcePath + " for", path_, archive_);
    AddSource(entryName, source);
}

void TZipWriter::AddBytes(const std::string& entryName, std::string bytes) {
    // The bytes stay with the writer until the archive is written.
    buffers_.push_back(std::make_unique<std::string>(std::move(bytes)));
    const std::string& held = *buffers_.back();
    zip_source_t* source = zip_source_buffer(archive_, held.data(), held.size(), 0);
    if (!source)
        Fail("Cannot add " + entryName + " to", path_, archive_);
    AddSource(entryName, source);
}

void TZipWriter::AddSource(const std::string& entryName, zip_source_t* source) {
    zip_int64_t index = zip_file_add(archive_, entryName.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        Fail("Cannot add " + entryName + " to", path_, archive_);
    }
    // Nested archives are compressed already, and the rest is mostly encrypted form data:
    // deflating either hard only costs time.
    const bool nestedArchive = HasZipExtension(entryName);
    if (zip_set_file_compression(archive_, index, nestedArchive ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 nestedArchive ? 0 : 1) != 0)
        Fail("Cannot set the compression of " + entryName + " in", path_, archive_);
    Protect(index, entryName);
    ++entries_;
}

void TZipWriter::Commit() {
    if (entries_ == 0) {
        // libzip writes no file for an archive without entries; an empty archive is its
        // end record alone.
        zip_discard(archive_);
        archive_ = nullptr;
        try {
            rtl::WriteFileAtomically(path_, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        } catch (const std::exception& e) {
            throw EZipError(e.what());
        }
        return;
    }
    if (zip_close(archive_) != 0)
        Fail("Cannot write", path_, archive_);
    archive_ = nullptr;
}

TZipReader::TZipReader(const std::string& path, std::string password)
    : path_(path), password_(std::move(password)) {
    int code = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive_)
        throw EZipError("Cannot open " + path + ": " + OpenError(code));
}

TZipReader::~TZipReader() {
    if (archive_)
        zip_discard(archive_);
}

int TZipReader::Count() const {
    return static_cast<int>(zip_get_num_entries(archive_, 0));
}

std::string TZipReader::Name(int index) const {
    const char* raw = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
    if (!raw)
        Fail("Cannot read an entry name of", path_, archive_);
    std::string name(raw);
    return rtl::IsValidUtf8(name) ? name : rtl::GbkToUtf8(name);
}

bool TZipReader::IsDirectory(int index) const {
    std::string name = Name(index);
    return !name.empty() && name.back() == '/';
}

bool TZipReader::IsSymlink(int index) const {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive_, index, 0, &system, &attributes) != 0)
        Fail("Cannot read the attributes of an entry of", path_, archive_);
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

namespace {

zip_stat_t Stat(zip_t* archive, int index, const std::string& path) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        Fail("Cannot read an entry of", path, archive);
    return stat;
}

} // namespace

std::uint64_t TZipReader::DeclaredSize(int index) const {
    return Stat(archive_, index, path_).size;
}

std::uint64_t TZipReader::StoredSize(int index) const {
    return Stat(archive_, index, path_).comp_size;
}

std::string TZipReader::Read(int index) const {
    std::string content;
    ReadTo(index, [&content](std::string_view piece) { content.append(piece); });
    return content;
}

void TZipReader::ReadTo(int index, const std::function<void(std::string_view)>& sink) const {
    const std::uint64_t declared = DeclaredSize(index);
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
        zip_fopen_index_encrypted(archive_, index, 0,
                                  password_.empty() ? nullptr : password_.c_str()),
        zip_fclose);
    if (!file)
        Fail("Cannot open entry " + Name(index) + " of", path_, archive_);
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
    if (total != declared)
        throw EZipError("Cannot read entry " + Name(index) + " of " + path_ + ": it holds " +
                        std::to_string(total) + " bytes, not the " + std::to_string(declared) +
                        " it declares");
    if (zip_fclose(file.release()) != 0)
        Fail("Cannot verify entry " + Name(index) + " of", path_, archive_);
}

void TExtractBudget::Refuse(const std::string& archive, const std::string& why) const {
    throw EZipError("The archive " + archive + " is refused: " + why);
}

void TExtractBudget::CheckArchive(const TZipReader& reader, const std::string& archive, int depth) {
    if (depth > limits_.MaxDepth)
        Refuse(archive,
               "archives are nested more than " + std::to_string(limits_.MaxDepth) + " deep");
    const auto count = static_cast<std::uint64_t>(reader.Count());
    if (count > limits_.MaxArchiveEntries || entries_ + count > limits_.MaxEntries)
        Refuse(archive, "it holds " + std::to_string(count) + " entries, more than " +
                            std::to_string(std::min(limits_.MaxArchiveEntries,
                                                    limits_.MaxEntries - entries_)) +
                            " allowed");
    entries_ += count;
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
    if (bytes_ + declared > limits_.MaxTotalBytes)
        Refuse(archive, "it unpacks to " + std::to_string(declared) + " bytes, more than the " +
                            std::to_string(limits_.MaxTotalBytes - bytes_) + " left");
}

void TExtractBudget::TakeBytes(const std::string& archive, const std::string& entry,
                               std::uint64_t entryBytes, std::uint64_t storedBytes,
                               std::uint64_t newBytes) {
    bytes_ += newBytes;
    if (entryBytes > limits_.MaxEntryBytes ||
        (entryBytes > limits_.RatioFloor &&
         entryBytes / std::max<std::uint64_t>(storedBytes, 1) > limits_.MaxRatio) ||
        bytes_ > limits_.MaxTotalBytes)
        Refuse(archive, "its entry " + entry + " unpacks to more than it declares");
}

} // namespace vexa::zip
