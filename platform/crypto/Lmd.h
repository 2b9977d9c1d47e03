// The LMD digest and the key generation built on it: a passphrase hashed into a digest of up
// to 256 bytes whose leading bytes serve as a cipher key. Keys derived here must equal those
// of the established cipher pack, or files it encrypted cannot be read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vexa::crypto {

// An 8-byte DES key.
using TKey64 = std::array<std::uint8_t, 8>;

// The size of the full LMD digest in bytes.
inline constexpr std::size_t LmdDigestSize = 256;

// The LMD digest of the bytes, cut to the first min(digestSize, 256) bytes.
std::vector<std::uint8_t> HashLMD(std::string_view data, std::size_t digestSize = LmdDigestSize);

// The key of keySize bytes (at most 256) that the passphrase's bytes give.
std::vector<std::uint8_t> GenerateLMDKey(std::string_view passphrase, std::size_t keySize);

// The DES key that the passphrase's bytes give: the first 8 digest bytes, parity untouched.
TKey64 GenerateLMDKey(std::string_view passphrase);

} // namespace vexa::crypto
