// The strategies behind the form-data codec: encryptors (DES stream form, certificate
// encryption that is not provided, plain copy) and compressors (zip archive built in memory,
// plain copy and concatenation). One instance serves one call.
#pragma once

#include "platform/zip/Zip.h"

#include <optional>
#include <string>
#include <vector>

namespace vexa {

// Encrypts and decrypts whole streams under a passphrase.
class TVFDEncryptor {
public:
    virtual ~TVFDEncryptor() = default;
    // The whole stream encrypted; a new stream.
    virtual std::string Encrypt(const std::string& stream, const std::string& passphrase) = 0;
    // The whole stream decrypted; a new stream.
    virtual std::string Decrypt(const std::string& stream, const std::string& passphrase) = 0;
};

// Copies the bytes unchanged.
class TVFDNoneEncryptor : public TVFDEncryptor {
public:
    // A copy of the stream.
    std::string Encrypt(const std::string& stream, const std::string& passphrase) override;
    // A copy of the stream.
    std::string Decrypt(const std::string& stream, const std::string& passphrase) override;
};

// The DES stream form under the key the LMD key generation makes from the passphrase.
class TVFDDESEncryptor : public TVFDEncryptor {
public:
    // The DES stream form of the stream: 8 * (n / 8 + 1) bytes.
    std::string Encrypt(const std::string& stream, const std::string& passphrase) override;
    // The bytes the DES stream form decrypts to; raises crypto::ECipherException ("Invalid
    // file format") for fewer than 8 bytes.
    std::string Decrypt(const std::string& stream, const std::string& passphrase) override;
};

// Certificate encryption, not provided: every result is empty and the input is not read.
class TVFDPKIEncryptor : public TVFDEncryptor {
public:
    // An empty stream.
    std::string Encrypt(const std::string& stream, const std::string& passphrase) override;
    // An empty stream.
    std::string Decrypt(const std::string& stream, const std::string& passphrase) override;
};

// Compresses one stream under an entry name, or packs two streams together.
class TVFDCompressor {
public:
    virtual ~TVFDCompressor() = default;
    // The stream compressed as the entry Name; a new stream. Options are not used.
    virtual std::string Compress(const std::string& stream, const std::string& name,
                                 const std::string& options) = 0;
    // The entry Name taken out of the compressed stream; a new stream. Options are not used.
    virtual std::string Decompress(const std::string& stream, const std::string& name,
                                   const std::string& options) = 0;
    // Stream1 and Stream2 packed together as the entries Name1 and Name2; a new stream.
    virtual std::string Pack(const std::string& stream1, const std::string& stream2,
                             const std::string& name1, const std::string& name2) = 0;
};

// Copies, and packs by concatenation without names, lengths or separators.
class TVFDNoneCompressor : public TVFDCompressor {
public:
    // A copy of the stream.
    std::string Compress(const std::string& stream, const std::string& name,
                         const std::string& options) override;
    // A copy of the stream.
    std::string Decompress(const std::string& stream, const std::string& name,
                           const std::string& options) override;
    // Stream2 followed by Stream1.
    std::string Pack(const std::string& stream1, const std::string& stream2,
                     const std::string& name1, const std::string& name2) override;
    // Appends Source to the end of Dest and returns Dest; Name is not used.
    std::string& Append(std::string& dest, const std::string& source, const std::string& name);
};

// Adds and extracts zip entries held in memory: deflated on the way in, inflated on the way
// out.
class TPKZipHelper {
public:
    // The most bytes one entry may unpack to: far above any form's workbook, far below what a
    // crafted archive could make the reader allocate.
    static constexpr std::size_t MaxEntrySize = std::size_t{256} << 20;
    // Adds the entry Name holding Stream to the archive being written.
    void AddEntry(zip::TZipWriter& archive, const std::string& stream,
                  const std::string& name) const;
    // The bytes of the entry Name of the archive; nothing when there is no such entry.
    // Raises TVFDException when the entry is larger than MaxEntrySize, and zip::EZipError,
    // saying what is wrong, when it cannot be read or ends before its declared size.
    std::optional<std::string> ExtractEntry(const zip::TZipReader& archive,
                                            const std::string& name) const;
};

// Zip archives as standard zip readers open them: no password, no comment, entry names
// without directories. Archives are built in memory; nothing touches the disk. Every failure
// raises TVFDException, saying what is wrong.
class TVFDPKZipCompressor : public TVFDCompressor {
public:
    // A zip archive with the single entry Name holding the stream.
    std::string Compress(const std::string& stream, const std::string& name,
                         const std::string& options) override;
    // The entry Name of the zip archive Stream; empty when there is no such entry. Raises
    // TVFDException when Stream is not a zip archive or the entry cannot be read.
    std::string Decompress(const std::string& stream, const std::string& name,
                           const std::string& options) override;
    // A zip archive with the entries Name1 (Stream1) and Name2 (Stream2), in this order.
    std::string Pack(const std::string& stream1, const std::string& stream2,
                     const std::string& name1, const std::string& name2) override;
    // Adds the entry Name holding Stream to the archive being written.
    void Append(zip::TZipWriter& archive, const std::string& stream, const std::string& name);
    // A zip archive with one entry per list item (entry name, stream), in list order.
    std::string
    CompressStreams(const std::vector<std::pair<std::string, const std::string*>>& list);
};

} // namespace vexa
