// Encryptors over the DES stream form and zip compressors over libzip's in-memory sources.
// An archive is written into a growable libzip buffer source and read back from it, so no
// temporary file can ever be left behind.
#include "core/domain/unitVFDCodec.h"

#include "platform/crypto/Des.h"
#include "platform/crypto/Lmd.h"

#include <memory>
#include <zip.h>

namespace vexa {

namespace {

[[noreturn]] void ThrowZipError(zip_error_t* error, const std::string& what) {
    const std::string message = what + ": " + zip_error_strerror(error);
    zip_error_fini(error);
    throw zip::EZipError(message);
}

[[noreturn]] void ThrowArchiveError(zip_t* archive, const std::string& what) {
    throw zip::EZipError(what + ": " + zip_strerror(archive));
}

// A zip archive being written into memory; Finish closes it and returns its bytes.
class MemoryZipWriter {
public:
    MemoryZipWriter() {
        zip_error_t error;
        zip_error_init(&error);
        source_ = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (source_ == nullptr)
            ThrowZipError(&error, "cannot create archive buffer");
        archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error);
        if (archive_ == nullptr) {
            zip_source_free(source_);
            ThrowZipError(&error, "cannot create archive");
        }
        zip_source_keep(source_); // the bytes are read back after the archive is closed
    }
    ~MemoryZipWriter() {
        if (archive_ != nullptr)
            zip_discard(archive_);
        zip_source_free(source_);
    }
    MemoryZipWriter(const MemoryZipWriter&) = delete;
    MemoryZipWriter& operator=(const MemoryZipWriter&) = delete;

    zip_t* Archive() const { return archive_; }

    std::string Finish() {
        if (zip_close(archive_) != 0)
            ThrowArchiveError(archive_, "cannot write archive");
        archive_ = nullptr;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_source_stat(source_, &stat) != 0 || zip_source_open(source_) != 0)
            throw zip::EZipError("cannot read archive buffer");
        std::string bytes(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t read = zip_source_read(source_, bytes.data(), bytes.size());
        zip_source_close(source_);
        if (read != static_cast<zip_int64_t>(bytes.size()))
            throw zip::EZipError("cannot read archive buffer");
        return bytes;
    }

private:
    zip_source_t* source_ = nullptr;
    zip_t* archive_ = nullptr;
};

// A zip archive opened for reading over bytes in memory.
class MemoryZipReader {
public:
    explicit MemoryZipReader(const std::string& bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source == nullptr)
            ThrowZipError(&error, "cannot open archive buffer");
        archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (archive_ == nullptr) {
            zip_source_free(source);
            ThrowZipError(&error, "cannot open archive");
        }
    }
    ~MemoryZipReader() { zip_discard(archive_); }
    MemoryZipReader(const MemoryZipReader&) = delete;
    MemoryZipReader& operator=(const MemoryZipReader&) = delete;

    zip_t* Archive() const { return archive_; }

private:
    zip_t* archive_ = nullptr;
};

} // namespace

std::string TVFDNoneEncryptor::Encrypt(const std::string& stream, const std::string&) {
    return stream;
}

std::string TVFDNoneEncryptor::Decrypt(const std::string& stream, const std::string&) {
    return stream;
}

std::string TVFDDESEncryptor::Encrypt(const std::string& stream, const std::string& passphrase) {
    return crypto::DESEncryptStream(stream, crypto::GenerateLMDKey(passphrase), true);
}

std::string TVFDDESEncryptor::Decrypt(const std::string& stream, const std::string& passphrase) {
    return crypto::DESEncryptStream(stream, crypto::GenerateLMDKey(passphrase), false);
}

std::string TVFDPKIEncryptor::Encrypt(const std::string&, const std::string&) {
    return {};
}

std::string TVFDPKIEncryptor::Decrypt(const std::string&, const std::string&) {
    return {};
}

std::string TVFDNoneCompressor::Compress(const std::string& stream, const std::string&,
                                         const std::string&) {
    return stream;
}

std::string TVFDNoneCompressor::Decompress(const std::string& stream, const std::string&,
                                           const std::string&) {
    return stream;
}

std::string TVFDNoneCompressor::Pack(const std::string& stream1, const std::string& stream2,
                                     const std::string& name1, const std::string& name2) {
    std::string packed;
    Append(packed, stream2, name2);
    return Append(packed, stream1, name1);
}

std::string& TVFDNoneCompressor::Append(std::string& dest, const std::string& source,
                                        const std::string&) {
    dest += source;
    return dest;
}

void TPKZipHelper::AddEntry(zip_t* archive, const std::string& stream,
                            const std::string& name) const {
    zip_source_t* source = zip_source_buffer(archive, stream.data(), stream.size(), 0);
    if (source == nullptr)
        ThrowArchiveError(archive, "cannot add entry " + name);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(source);
        ThrowArchiveError(archive, "cannot add entry " + name);
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
}

std::optional<std::string> TPKZipHelper::ExtractEntry(zip_t* archive,
                                                      const std::string& name) const {
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    if (index < 0)
        return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
        ThrowArchiveError(archive, "cannot read entry " + name);
    const std::string limit = std::to_string(MaxEntrySize >> 20) + " MiB";
    // The declared size is only a claim: it decides nothing but an early refusal, and the
    // bytes are read in steps up to the limit.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > MaxEntrySize)
        throw zip::EZipError("cannot read entry " + name + ": it claims " +
                             std::to_string(stat.size) + " bytes, more than a form may hold (" +
                             limit + ")");
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(
        zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0), zip_fclose);
    if (!file)
        ThrowArchiveError(archive, "cannot read entry " + name);
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t read = zip_fread(file.get(), buffer, sizeof buffer);
        if (read < 0)
            throw zip::EZipError("cannot read entry " + name + ": " +
                                 zip_error_strerror(zip_file_get_error(file.get())));
        if (read == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(read) > MaxEntrySize)
            throw zip::EZipError("cannot read entry " + name +
                                 ": it unpacks to more than a form may hold (" + limit + ")");
        bytes.append(buffer, static_cast<std::size_t>(read));
    }
    if ((stat.valid & ZIP_STAT_SIZE) && bytes.size() != stat.size)
        throw zip::EZipError("cannot read entry " + name + ": it ends after " +
                             std::to_string(bytes.size()) + " of its " +
                             std::to_string(stat.size) + " bytes");
    return bytes;
}

std::string TVFDPKZipCompressor::Compress(const std::string& stream, const std::string& name,
                                          const std::string&) {
    MemoryZipWriter writer;
    Append(writer.Archive(), stream, name);
    return writer.Finish();
}

std::string TVFDPKZipCompressor::Decompress(const std::string& stream, const std::string& name,
                                            const std::string&) {
    MemoryZipReader reader(stream);
    return TPKZipHelper().ExtractEntry(reader.Archive(), name).value_or(std::string());
}

std::string TVFDPKZipCompressor::Pack(const std::string& stream1, const std::string& stream2,
                                      const std::string& name1, const std::string& name2) {
    MemoryZipWriter writer;
    Append(writer.Archive(), stream1, name1);
    Append(writer.Archive(), stream2, name2);
    return writer.Finish();
}

void TVFDPKZipCompressor::Append(zip_t* archive, const std::string& stream,
                                 const std::string& name) {
    TPKZipHelper().AddEntry(archive, stream, name);
}

std::string TVFDPKZipCompressor::CompressStreams(
    const std::vector<std::pair<std::string, const std::string*>>& list) {
    MemoryZipWriter writer;
    static const std::string empty;
    for (const auto& [name, stream] : list)
        Append(writer.Archive(), stream != nullptr ? *stream : empty, name);
    return writer.Finish();
}

} // namespace vexa
