/*
 * Wraps nettle's Ed25519 functions and converts keys and signatures to and from Base64 text. They
 * travel as fixed-size arrays, so nettle's raw pointers get buffers of the right length, and
 * ParseKeyText checks the length of a decoded text before filling such an array.
 */
#include "platform/updatekit/Ed25519.h"

#include "platform/crypto/Base64.h"
#include "platform/updatekit/PackageError.h"

#include <cstring>
#include <nettle/eddsa.h>
#include <sys/random.h>

namespace vexa::updatekit {

TEd25519SecretKey GenerateSecretKey() {
    TEd25519SecretKey secret{};
    std::size_t filled = 0;
    while (filled < secret.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from what is already filled.
        const ssize_t n = ::getrandom(secret.data() + filled, secret.size() - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EPackageError("无法取得随机数");
        filled += static_cast<std::size_t>(n);
    }
    return secret;
}

TEd25519PublicKey PublicKeyOf(const TEd25519SecretKey& secret) {
    TEd25519PublicKey key{};
    ed25519_sha512_public_key(key.data(), secret.data());
    return key;
}

TEd25519Signature Sign(const TEd25519SecretKey& secret, std::string_view message) {
    // nettle's signing call takes the public key as well, so it is derived from the secret anew
    // each time.
    const TEd25519PublicKey key = PublicKeyOf(secret);
    TEd25519Signature signature{};
    ed25519_sha512_sign(key.data(), secret.data(), message.size(),
                        reinterpret_cast<const std::uint8_t*>(message.data()), signature.data());
    return signature;
}

bool Verify(const TEd25519PublicKey& key, std::string_view message,
            const TEd25519Signature& signature) {
    return ed25519_sha512_verify(key.data(), message.size(),
                                 reinterpret_cast<const std::uint8_t*>(message.data()),
                                 signature.data()) == 1;
}

template <std::size_t N> std::string KeyText(const std::array<std::uint8_t, N>& bytes) {
    return crypto::Base64Encode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

template <std::size_t N> std::array<std::uint8_t, N> ParseKeyText(std::string_view text) {
    std::string raw;
    try {
        raw = crypto::Base64Decode(text);
    } catch (const crypto::EBase64Error&) {
        throw EPackageError("密钥或签名不是有效的 Base64 文本");
    }
    // The copy below takes exactly N bytes: a 32-byte key given where a 64-byte signature is
    // wanted stops here.
    if (raw.size() != N)
        throw EPackageError("密钥或签名的长度不对");
    std::array<std::uint8_t, N> bytes{};
    std::memcpy(bytes.data(), raw.data(), N);
    return bytes;
}

// The template bodies are in this file, so other files can link just the sizes instantiated here:
// 32 for keys, 64 for signatures.
template std::string KeyText<32>(const std::array<std::uint8_t, 32>&);
template std::string KeyText<64>(const std::array<std::uint8_t, 64>&);
template std::array<std::uint8_t, 32> ParseKeyText<32>(std::string_view);
template std::array<std::uint8_t, 64> ParseKeyText<64>(std::string_view);

} // namespace vexa::updatekit
