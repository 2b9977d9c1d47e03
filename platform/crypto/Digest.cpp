// MD5 and SHA-1 over nettle.
#include "platform/crypto/Digest.h"

namespace vexa::crypto {

namespace {

auto Bytes(std::string_view s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}
auto Bytes(std::string& s) {
    return reinterpret_cast<uint8_t*>(s.data());
}

} // namespace

void Md5::Update(std::string_view bytes) {
    md5_update(&context_, bytes.size(), Bytes(bytes));
}

std::string Md5::Digest() {
    std::string out(MD5_DIGEST_SIZE, '\0');
    md5_digest(&context_, out.size(), Bytes(out));
    return out;
}

void Sha1::Update(std::string_view bytes) {
    sha1_update(&context_, bytes.size(), Bytes(bytes));
}

std::string Sha1::Digest() {
    std::string out(SHA1_DIGEST_SIZE, '\0');
    sha1_digest(&context_, out.size(), Bytes(out));
    return out;
}

std::string HashMD5(std::string_view bytes) {
    Md5 md5;
    md5.Update(bytes);
    return md5.Digest();
}

std::string HashSHA1(std::string_view bytes) {
    Sha1 sha1;
    sha1.Update(bytes);
    return sha1.Digest();
}

} // namespace vexa::crypto
