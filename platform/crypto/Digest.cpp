// MD5 and SHA-1 over nettle.
#include "platform/crypto/Digest.h"

#include <nettle/md5.h>
#include <nettle/sha1.h>

namespace vexa::crypto {

namespace {

// Computes each digest in one pass: set up a nettle context, feed it the whole input, and write
// the result into a string of the digest's size. The two helpers only recast character pointers to
// the byte pointers nettle takes.
auto In(std::string_view s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}
auto Out(std::string& s) {
    return reinterpret_cast<uint8_t*>(s.data());
}

} // namespace

std::string HashMD5(std::string_view bytes) {
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, bytes.size(), In(bytes));
    // The result is raw bytes, not hexadecimal text, and may contain zero bytes.
    std::string digest(MD5_DIGEST_SIZE, '\0');
    md5_digest(&context, digest.size(), Out(digest));
    return digest;
}

std::string HashSHA1(std::string_view bytes) {
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, bytes.size(), In(bytes));
    std::string digest(SHA1_DIGEST_SIZE, '\0');
    sha1_digest(&context, digest.size(), Out(digest));
    return digest;
}

} // namespace vexa::crypto
