// Single DES in ECB mode over nettle, and the two byte forms built on it: the DES stream form
// (whole blocks, then one final block that records how many of its bytes are data) and the
// DES string form (the stream form written as padded Base64).
#pragma once

#include "platform/crypto/Lmd.h"
#include "platform/rtl/PlatformError.h"

#include <nettle/des.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexa::crypto {

// Raised when cipher input is not in the form a cipher routine expects.
class ECipherException : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// The message of a decryption whose input is too short or malformed.
inline constexpr const char* InvalidFileFormatMessage = "Invalid file format";

// One DES key schedule; encrypts or decrypts runs of whole 8-byte blocks in ECB mode.
class TDesEcb {
public:
    // Every 8-byte key is used as it stands: parity bits are ignored and weak keys work.
    explicit TDesEcb(const TKey64& key);

    // Encrypts length bytes (a multiple of 8) from src into dst; src and dst may be equal.
    void Encrypt(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) const;

    // Decrypts length bytes (a multiple of 8) from src into dst; src and dst may be equal.
    void Decrypt(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) const;

private:
    des_ctx context_{};
};

// The DES block size in bytes.
inline constexpr std::size_t DesBlockSize = 8;

// The DES stream form of the bytes: 8 * (n / 8 + 1) bytes.
std::string DESEncryptStream(std::string_view plain, const TKey64& key);

// The bytes that a DES stream form decrypts to. Throws ECipherException when the input has no
// whole block or its final block claims more than 7 data bytes (a wrong key or damaged data).
std::string DESDecryptStream(std::string_view cipher, const TKey64& key);

// DESEncryptStream or DESDecryptStream, as Encrypt says.
std::string DESEncryptStream(std::string_view input, const TKey64& key, bool encrypt);

// The DES string form: the stream form of the bytes as padded Base64 without line breaks
// (encrypt), or the bytes such a text decodes to (decrypt). Decrypting throws
// ECipherException for text that is not padded Base64 (line breaks included).
std::string DESEncryptStringEx(std::string_view input, const TKey64& key, bool encrypt);

} // namespace vexa::crypto
