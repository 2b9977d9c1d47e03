#include "platform/zip/Zip.h"

#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"

#include <strings.h>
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

std::string TZipReader::Read(int index) const {
    zip_file_t* file = zip_fopen_index_encrypted(archive_, index, 0,
                                                 password_.empty() ? nullptr : password_.c_str());
    if (!file)
        Fail("Cannot open entry " + Name(index) + " of", path_, archive_);
    std::string content;
    char buffer[65536];
    zip_int64_t n = 0;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<std::size_t>(n));
    if (n < 0) {
        std::string error = zip_file_strerror(file);
        zip_fclose(file);
        throw EZipError("Cannot read entry " + Name(index) + " of " + path_ + ": " + error);
    }
    if (zip_fclose(file) != 0)
        Fail("Cannot verify entry " + Name(index) + " of", path_, archive_);
    return content;
}

} // namespace vexa::zip
