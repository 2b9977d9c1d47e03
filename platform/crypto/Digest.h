// MD5 (RFC 1321) and SHA-1 (FIPS 180-1) digests through nettle.
#pragma once

#include <string>
#include <string_view>

namespace vexa::crypto {

// The 16 MD5 digest bytes of the bytes.
std::string HashMD5(std::string_view bytes);

// The 20 SHA-1 digest bytes of the bytes.
std::string HashSHA1(std::string_view bytes);

} // namespace vexa::crypto
