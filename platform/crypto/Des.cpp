// DES stream and string forms over nettle's ECB blocks. The stream form is processed in place in
// one output buffer so that its cost stays that of raw ECB.
#include "platform/crypto/Des.h"

#include "platform/crypto/Base64.h"

#include <cstring>

namespace vexa::crypto {

namespace {

auto Bytes(std::string& s) {
    return reinterpret_cast<std::uint8_t*>(s.data());
}

} // namespace

DesEcb::DesEcb(const TKey64& key) {
    // nettle reports weak keys by returning 0 but still builds the full schedule, and it
    // does not check parity, so its result carries no information we act on.
    static_cast<void>(des_set_key(&context_, key.data()));
}

void DesEcb::Encrypt(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) const {
    des_encrypt(&context_, length, dst, src);
}

void DesEcb::Decrypt(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) const {
    des_decrypt(&context_, length, dst, src);
}

std::string DESEncryptStream(std::string_view plain, const TKey64& key) {
    const DesEcb des(key);
    const std::size_t whole = plain.size() / DesBlockSize * DesBlockSize;
    const std::size_t rest = plain.size() - whole;
    std::string out(whole + DesBlockSize, '\0');
    std::memcpy(out.data(), plain.data(), plain.size());
    out.back() = char(rest);
    des.Encrypt(Bytes(out), Bytes(out), out.size());
    return out;
}

std::string DESDecryptStream(std::string_view cipher, const TKey64& key) {
    const std::size_t whole = cipher.size() / DesBlockSize * DesBlockSize;
    if (whole == 0) {
        throw ECipherException(InvalidFileFormatMessage);
    }
    const DesEcb des(key);
    std::string out(cipher.substr(0, whole));
    des.Decrypt(Bytes(out), Bytes(out), whole);
    const auto count = static_cast<unsigned char>(out.back());
    if (count >= DesBlockSize) {
        throw ECipherException(std::string(InvalidFileFormatMessage) + ": the final block claims " +
                               std::to_string(count) + " data bytes (wrong key or damaged data)");
    }
    out.resize(whole - DesBlockSize + count);
    return out;
}

std::string DESEncryptStream(std::string_view input, const TKey64& key, bool encrypt) {
    return encrypt ? DESEncryptStream(input, key) : DESDecryptStream(input, key);
}

std::string DESEncryptStringEx(std::string_view input, const TKey64& key, bool encrypt) {
    if (encrypt) {
        return Base64Encode(DESEncryptStream(input, key));
    }
    return DESDecryptStream(Base64Decode(input), key);
}

} // namespace vexa::crypto
