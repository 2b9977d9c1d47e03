// MD5 (RFC 1321) and SHA-1 (FIPS 180-1) digests through nettle, whole or fed in pieces.
#pragma once

#include <nettle/md5.h>
#include <nettle/sha1.h>

#include <string>
#include <string_view>

namespace vexa::crypto {

// An MD5 digest fed in pieces.
class Md5 {
public:
    Md5() { md5_init(&context_); }
    // Adds bytes to the digested input.
    void Update(std::string_view bytes);
    // The 16 digest bytes; the digest starts over afterwards.
    std::string Digest();

private:
    md5_ctx context_{};
};

// A SHA-1 digest fed in pieces.
class Sha1 {
public:
    Sha1() { sha1_init(&context_); }
    // Adds bytes to the digested input.
    void Update(std::string_view bytes);
    // The 20 digest bytes; the digest starts over afterwards.
    std::string Digest();

private:
    sha1_ctx context_{};
};

// The 16 MD5 digest bytes of the bytes.
std::string HashMD5(std::string_view bytes);

// The 20 SHA-1 digest bytes of the bytes.
std::string HashSHA1(std::string_view bytes);

} // namespace vexa::crypto
