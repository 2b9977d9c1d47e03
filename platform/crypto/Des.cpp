// DES stream and string forms over nettle's ECB blocks. The stream form is processed in place in
// one output buffer so that its cost stays that of raw ECB.
#include "platform/crypto/Des.h"

#include "platform/crypto/Base64.h"

#include <cstring>
#include <sys/mman.h>

namespace vexa::crypto {

namespace {

auto Bytes(std::string& s) {
    return reinterpret_cast<std::uint8_t*>(s.data());
}
auto Bytes(std::string_view s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

constexpr std::size_t HugePageSize = std::size_t(2) << 20;

// A zero-filled buffer of the size. A large one asks for huge pages before its first touch:
// faulting in a fresh 64 MiB buffer 4 KiB at a time can cost a third as much as the cipher.
std::string NewBuffer(std::size_t size) {
    std::string buffer;
    if (size >= 2 * HugePageSize) {
        buffer.reserve(size);
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
        const auto first = (start + HugePageSize - 1) & ~(HugePageSize - 1);
        const auto last = (start + size) & ~(HugePageSize - 1);
        if (last > first) {
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
        }
    }
    buffer.resize(size);
    return buffer;
}

} // namespace

TDesEcb::TDesEcb(const TKey64& key) {
    // nettle reports weak keys by returning 0 but still builds the full schedule, and it
    // does not check parity, so its result carries no information we act on.
    static_cast<void>(des_set_key(&context_, key.data()));
}

void TDesEcb::Encrypt(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) const {
    des_encrypt(&context_, length, dst, src);
}

void TDesEcb::Decrypt(std::uint8_t* dst, const std::uint8_t* src, std::size_t length) const {
    des_decrypt(&context_, length, dst, src);
}

std::string DESEncryptStream(std::string_view plain, const TKey64& key) {
    const TDesEcb des(key);
    const std::size_t whole = plain.size() / DesBlockSize * DesBlockSize;
    const std::size_t rest = plain.size() - whole;
    std::string out = NewBuffer(whole + DesBlockSize);
    des.Encrypt(Bytes(out), Bytes(plain), whole);
    std::uint8_t* last = Bytes(out) + whole;
    std::memcpy(last, plain.data() + whole, rest);
    last[DesBlockSize - 1] = std::uint8_t(rest);
    des.Encrypt(last, last, DesBlockSize);
    return out;
}

std::string DESDecryptStream(std::string_view cipher, const TKey64& key) {
    const std::size_t whole = cipher.size() / DesBlockSize * DesBlockSize;
    if (whole == 0) {
        throw ECipherException(InvalidFileFormatMessage);
    }
    const TDesEcb des(key);
    std::string out = NewBuffer(whole);
    des.Decrypt(Bytes(out), Bytes(cipher), whole);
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
    std::string cipher;
    try {
        cipher = Base64Decode(input);
    } catch (const EBase64Error&) {
        // Damaged text is damaged cipher input: it fails as every other malformed input does.
        throw ECipherException(InvalidFileFormatMessage);
    }
    return DESDecryptStream(cipher, key);
}

} // namespace vexa::crypto
