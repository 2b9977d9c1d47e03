// Standard Base64 (RFC 4648 alphabet with "=" padding) through nettle: on one line, or in the
// MIME layout of RFC 2045 with a CR LF after every 76 characters.
#pragma once

#include "platform/rtl/PlatformError.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace vexa::crypto {

// Raised when a text that must be Base64 is not.
class EBase64Error : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// The 64 characters of the standard alphabet, in value order.
inline constexpr std::string_view Base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// True when the character is one of the 64 alphabet characters.
bool IsBase64Char(char c);

// Padded Base64 of the bytes on one line.
std::string Base64Encode(std::string_view bytes);

// Padded Base64 of the bytes with a CR LF after every full 76-character line except the last.
std::string Base64EncodeMime(std::string_view bytes);

// The bytes of padded Base64 text that holds nothing but alphabet characters and the final
// padding. Throws EBase64Error otherwise (line breaks and blanks included).
std::string Base64Decode(std::string_view text);

// The bytes of the alphabet characters at the start of the text, read until the first
// character outside the alphabet ("=", a line break, anything else); bits left over at the
// end are dropped. Never fails: damaged text ends the bytes early.
std::string Base64DecodePrefix(std::string_view text);

// The bytes of MIME Base64 text: every character outside the alphabet and "=" (line breaks,
// marker bytes) is skipped first. Throws EBase64Error when the rest is not padded Base64.
std::string Base64DecodeMime(std::string_view text);

} // namespace vexa::crypto
