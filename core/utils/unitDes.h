// The system's own DES (FIPS 46-3) for short texts: ECB with zero padding, the cipher text as
// raw bytes, lower-case hexadecimal or MIME Base64. Independent of the crypto layer's DES.
#pragma once

#include <string>
#include <string_view>

namespace vexa {

// The direction of one block operation.
enum class TDesMode { dmEncry, dmDecry };

// Cipher bytes of the text, zero-padded to whole blocks; "" for "". Throws when the text ends in
// a zero byte, which decryption could not give back.
std::string EncryStr(std::string_view text, std::string_view key);
// Plain text of the whole blocks of the cipher bytes, trailing zero bytes removed.
std::string DecryStr(std::string_view text, std::string_view key);
// EncryStr as lower-case hexadecimal digits.
std::string EncryStrHex(std::string_view text, std::string_view key);
// DecryStr of hexadecimal text (either case; an odd last digit is ignored).
std::string DecryStrHex(std::string_view text, std::string_view key);
// EncryStr as MIME Base64, trimmed of blanks and control characters at both ends.
std::string EncryptStrBase64(std::string_view text, std::string_view key);
// DecryStr of MIME Base64 text, trimmed of blanks and control characters at both ends.
std::string DecryptStrBase64(std::string_view text, std::string_view key);

} // namespace vexa
