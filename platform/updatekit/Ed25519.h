// Ed25519 signatures (RFC 8032, the SHA-512 variant) through nettle's hogweed, and the text
// form of keys and signatures: standard Base64 of their raw bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::updatekit {

using TEd25519PublicKey = std::array<std::uint8_t, 32>;
using TEd25519SecretKey = std::array<std::uint8_t, 32>; // the 32-byte seed of RFC 8032
using TEd25519Signature = std::array<std::uint8_t, 64>;

// A new secret key from the kernel's random source; raises EPackageError when it has none.
TEd25519SecretKey GenerateSecretKey();

// The public key that belongs to the secret key.
TEd25519PublicKey PublicKeyOf(const TEd25519SecretKey& secret);

// The signature of the message.
TEd25519Signature Sign(const TEd25519SecretKey& secret, std::string_view message);

// True when the signature was made over exactly this message by the holder of the key.
bool Verify(const TEd25519PublicKey& key, std::string_view message,
            const TEd25519Signature& signature);

// Base64 text of raw key or signature bytes, and back. Parsing raises EPackageError when the
// text is not Base64 of exactly N bytes.
template <std::size_t N> std::string KeyText(const std::array<std::uint8_t, N>& bytes);
template <std::size_t N> std::array<std::uint8_t, N> ParseKeyText(std::string_view text);

} // namespace vexa::updatekit
