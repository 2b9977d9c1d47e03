// Encryptors over the DES stream form and zip compressors over archives held in memory, so no
// temporary file can ever be left behind.
#include "core/domain/unitVFDCodec.h"

#include "core/domain/unitVexaFormData.h"
#include "core/globals/unitDeploymentKeys.h"
#include "platform/crypto/Des.h"

#include <memory>

namespace vexa {

namespace {

// Runs a step of the zip compressor; what the zip layer refuses becomes the codec's own failure.
template <typename Step> auto Guarded(Step&& step) {
    // Only zip errors are translated, keeping their message; other exceptions pass through as they
    // are. The step's result is returned by value, so nothing refers to a reader or writer that
    // ended with the step.
    try {
        return step();
    } catch (const zip::EZipError& error) {
        throw TVFDException(error.what());
    }
}

// A zip archive being written into memory, entries deflated at zlib's default level.
zip::TZipWriter MemoryWriter() {
    return zip::TZipWriter("", zip::TZipWriteOptions{{}, -1});
}

} // namespace

std::string TVFDNoneEncryptor::Encrypt(const std::string& stream, const std::string&) {
    return stream;
}

std::string TVFDNoneEncryptor::Decrypt(const std::string& stream, const std::string&) {
    return stream;
}

std::string TVFDDESEncryptor::Encrypt(const std::string& stream, const std::string& passphrase) {
    // The key is derived from the passphrase on each call and nothing is kept between calls, so
    // Decrypt needs the same passphrase to get the text back.
    return crypto::DESEncryptStream(stream, PassphraseKey(passphrase), true);
}

std::string TVFDDESEncryptor::Decrypt(const std::string& stream, const std::string& passphrase) {
    // It is the same routine and key derivation as in Encrypt, with the last argument reversing
    // the direction. The two calls must stay alike in everything else.
    return crypto::DESEncryptStream(stream, PassphraseKey(passphrase), false);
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

void TPKZipHelper::AddEntry(zip::TZipWriter& archive, const std::string& stream,
                            const std::string& name) const {
    archive.AddBytes(name, stream);
}

std::optional<std::string> TPKZipHelper::ExtractEntry(const zip::TZipReader& archive,
                                                      const std::string& name) const {
    const int index = archive.Find(name);
    // An absent entry is reported as an empty optional, which keeps it apart from an entry that
    // exists but holds no bytes.
    if (index < 0)
        return std::nullopt;
    // Shifting right by 20 divides by 1,048,576, so a limit of 67,108,864 bytes, for example,
    // would read as 64 MiB. The text serves only the two error messages.
    const std::string limit = std::to_string(MaxEntrySize >> 20) + " MiB";
    // The declared size is only a claim: it decides nothing but an early refusal, and the
    // bytes are counted as they come.
    const std::uint64_t declared = archive.DeclaredSize(index);
    if (declared > MaxEntrySize)
        throw TVFDException("cannot read entry " + name + ": it claims " +
                            std::to_string(declared) + " bytes, more than a form may hold (" +
                            limit + ")");
    std::string bytes;
    archive.ReadTo(index, [&](std::string_view piece) {
        // The sum is tested before the piece is appended, so the buffer never grows past
        // MaxEntrySize even when the declared size was smaller than the real one. An entry of
        // exactly that size is still accepted.
        if (bytes.size() + piece.size() > MaxEntrySize)
            throw TVFDException("cannot read entry " + name +
                                ": it unpacks to more than a form may hold (" + limit + ")");
        bytes.append(piece);
    });
    return bytes;
}

std::string TVFDPKZipCompressor::Compress(const std::string& stream, const std::string& name,
                                          const std::string&) {
    // The entry name is stored in the archive, and Decompress finds the data only under that same
    // name. The writer lives inside the step, so failures while adding or committing are both
    // translated by Guarded.
    return Guarded([&] {
        zip::TZipWriter writer = MemoryWriter();
        Append(writer, stream, name);
        return writer.CommitToBytes();
    });
}

std::string TVFDPKZipCompressor::Decompress(const std::string& stream, const std::string& name,
                                            const std::string&) {
    return Guarded([&] {
        const zip::TZipReader reader = zip::TZipReader::FromBytes(stream, "form data");
        // A missing entry becomes an empty text here, so callers cannot tell it from an entry that
        // was stored empty. Bytes the zip layer refuses raise TVFDException instead.
        return TPKZipHelper().ExtractEntry(reader, name).value_or(std::string());
    });
}

std::string TVFDPKZipCompressor::Pack(const std::string& stream1, const std::string& stream2,
                                      const std::string& name1, const std::string& name2) {
    return Guarded([&] {
        zip::TZipWriter writer = MemoryWriter();
        // Both streams become separate entries of one archive, so each can be read back alone by
        // passing its name to Decompress.
        Append(writer, stream1, name1);
        Append(writer, stream2, name2);
        return writer.CommitToBytes();
    });
}

void TVFDPKZipCompressor::Append(zip::TZipWriter& archive, const std::string& stream,
                                 const std::string& name) {
    TPKZipHelper().AddEntry(archive, stream, name);
}

std::string TVFDPKZipCompressor::CompressStreams(
    const std::vector<std::pair<std::string, const std::string*>>& list) {
    return Guarded([&] {
        zip::TZipWriter writer = MemoryWriter();
        // A null stream pointer still produces an entry, with no content, so every name in the
        // list appears in the archive. The pointers are only borrowed and must stay valid until
        // the call returns.
        static const std::string empty;
        for (const auto& [name, stream] : list)
            Append(writer, stream != nullptr ? *stream : empty, name);
        return writer.CommitToBytes();
    });
}

} // namespace vexa
