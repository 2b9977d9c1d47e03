// DES written from the standard's tables: bit permutations driven by the named tables, the
// eight S-boxes and the 16-round Feistel network. Blocks are held in 64-bit integers whose most
// significant bit is bit 0 of the block, the first bit of its first byte.
#include "core/utils/unitDes.h"

#include "platform/crypto/Base64.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace vexa {

namespace {

// Bit positions count from 0, the most significant bit of the first byte.

// Initial permutation.
constexpr std::array<std::uint8_t, 64> BitIP = {
    57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35, 27, 19, 11, 3,  61, 53, 45, 37, 29, 21,
    13, 5,  63, 55, 47, 39, 31, 23, 15, 7,  56, 48, 40, 32, 24, 16, 8,  0,  58, 50, 42, 34,
    26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22, 14, 6,
};

// Final permutation, the inverse of the initial one.
constexpr std::array<std::uint8_t, 64> BitCP = {
    39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22, 62, 30, 37, 5,  45, 13, 53, 21,
    61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11, 51, 19, 59, 27, 34, 2,  42, 10,
    50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25, 32, 0,  40, 8,  48, 16, 56, 24,
};

// Expansion of the 32-bit right half to 48 bits.
constexpr std::array<std::uint8_t, 48> BitExp = {
    31, 0,  1,  2,  3,  4,  3,  4,  5,  6,  7,  8,  7,  8,  9,  10, 11, 12, 11, 12, 13, 14, 15, 16,
    15, 16, 17, 18, 19, 20, 19, 20, 21, 22, 23, 24, 23, 24, 25, 26, 27, 28, 27, 28, 29, 30, 31, 0,
};

// Permutation P of the S-box output.
constexpr std::array<std::uint8_t, 32> BitPM = {
    15, 6, 19, 20, 28, 11, 27, 16, 0,  14, 22, 25, 4,  17, 30, 9,
    1,  7, 23, 13, 31, 26, 2,  8,  18, 12, 29, 5,  21, 10, 3,  24,
};

// Permuted choice 1: the 56 key bits without parity.
constexpr std::array<std::uint8_t, 56> BitPMC1 = {
    56, 48, 40, 32, 24, 16, 8,  0,  57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42,
    34, 26, 18, 10, 2,  59, 51, 43, 35, 62, 54, 46, 38, 30, 22, 14, 6,  61, 53,
    45, 37, 29, 21, 13, 5,  60, 52, 44, 36, 28, 20, 12, 4,  27, 19, 11, 3,
};

// Permuted choice 2: the 48 bits of a round key.
constexpr std::array<std::uint8_t, 48> BitPMC2 = {
    13, 16, 10, 23, 0,  4,  2,  27, 14, 5,  20, 9,  22, 18, 11, 3,  25, 7,  15, 6,  26, 19, 12, 1,
    40, 51, 30, 36, 46, 54, 29, 39, 50, 44, 32, 47, 43, 48, 38, 55, 33, 52, 45, 41, 49, 35, 28, 31,
};

// The eight S-boxes; row = outer two bits of the 6-bit group, column = inner four bits.
constexpr std::uint8_t sBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Left-rotation counts of the two key halves, round by round.
constexpr std::array<int, 16> KeyShifts = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::size_t BlockSize = 8;

using TRoundKeys = std::array<std::uint64_t, 16>; // 48 bits each, in the low bits

// Output bit i (of table.size() bits) is input bit table[i] (of inWidth bits), both counted
// from the most significant end.
template <std::size_t N>
std::uint64_t Permute(std::uint64_t in, int inWidth, const std::array<std::uint8_t, N>& table) {
    std::uint64_t out = 0;
    for (std::uint8_t position : table) {
        out = out << 1 | (in >> (inWidth - 1 - position) & 1);
    }
    return out;
}

std::uint32_t Rotate28(std::uint32_t half, int count) {
    return (half << count | half >> (28 - count)) & 0x0FFFFFFF;
}

TRoundKeys MakeRoundKeys(std::string_view keyText) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < BlockSize; ++i) {
        key = key << 8 | (i < keyText.size() ? static_cast<unsigned char>(keyText[i]) : 0);
    }
    const std::uint64_t choice = Permute(key, 64, BitPMC1);
    std::uint32_t c = std::uint32_t(choice >> 28), d = std::uint32_t(choice & 0x0FFFFFFF);
    TRoundKeys keys{};
    for (std::size_t round = 0; round < keys.size(); ++round) {
        c = Rotate28(c, KeyShifts[round]);
        d = Rotate28(d, KeyShifts[round]);
        keys[round] = Permute(std::uint64_t(c) << 28 | d, 56, BitPMC2);
    }
    return keys;
}

// The round function: expansion, key mixing, the S-boxes and permutation P.
std::uint32_t Feistel(std::uint32_t right, std::uint64_t roundKey) {
    const std::uint64_t mixed = Permute(right, 32, BitExp) ^ roundKey;
    std::uint32_t substituted = 0;
    for (int box = 0; box < 8; ++box) {
        const unsigned group = unsigned(mixed >> (42 - 6 * box)) & 0x3F;
        const unsigned row = (group >> 4 & 2) | (group & 1);
        const unsigned column = group >> 1 & 0xF;
        substituted = substituted << 4 | sBox[box][row * 16 + column];
    }
    return std::uint32_t(Permute(substituted, 32, BitPM));
}

std::uint64_t DesBlock(std::uint64_t block, const TRoundKeys& keys, TDesMode mode) {
    const std::uint64_t permuted = Permute(block, 64, BitIP);
    std::uint32_t left = std::uint32_t(permuted >> 32), right = std::uint32_t(permuted);
    for (std::size_t round = 0; round < keys.size(); ++round) {
        const auto& key = keys[mode == TDesMode::dmEncry ? round : keys.size() - 1 - round];
        left = std::exchange(right, left ^ Feistel(right, key));
    }
    return Permute(std::uint64_t(right) << 32 | left, 64, BitCP);
}

// Runs every whole block of the bytes through DES; a shorter rest is dropped.
std::string DesBlocks(std::string_view bytes, std::string_view keyText, TDesMode mode) {
    const TRoundKeys keys = MakeRoundKeys(keyText);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos + BlockSize <= bytes.size(); pos += BlockSize) {
        std::uint64_t block = 0;
        for (std::size_t i = 0; i < BlockSize; ++i) {
            block = block << 8 | static_cast<unsigned char>(bytes[pos + i]);
        }
        block = DesBlock(block, keys, mode);
        for (int shift = 56; shift >= 0; shift -= 8) {
            out += char(block >> shift);
        }
    }
    return out;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    throw std::runtime_error("Error: not a Hex String");
}

} // namespace

std::string EncryStr(std::string_view text, std::string_view key) {
    if (!text.empty() && text.back() == '\0') {
        throw std::runtime_error("Error: the last char is NULL char.");
    }
    std::string padded(text);
    padded.resize((text.size() + BlockSize - 1) / BlockSize * BlockSize, '\0');
    return DesBlocks(padded, key, TDesMode::dmEncry);
}

std::string DecryStr(std::string_view text, std::string_view key) {
    std::string plain = DesBlocks(text, key, TDesMode::dmDecry);
    plain.erase(plain.find_last_not_of('\0') + 1);
    return plain;
}

std::string EncryStrHex(std::string_view text, std::string_view key) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : EncryStr(text, key)) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string DecryStrHex(std::string_view text, std::string_view key) {
    std::string bytes;
    for (std::size_t pos = 0; pos + 2 <= text.size(); pos += 2) {
        bytes += char(HexDigitValue(text[pos]) << 4 | HexDigitValue(text[pos + 1]));
    }
    return DecryStr(bytes, key);
}

std::string EncryptStrBase64(std::string_view text, std::string_view key) {
    return rtl::Trim(crypto::Base64EncodeMime(EncryStr(text, key)));
}

std::string DecryptStrBase64(std::string_view text, std::string_view key) {
    // Line breaks and other characters outside the alphabet are skipped; damaged text decodes
    // to fewer bytes instead of failing, as the unit's only failures are its two messages.
    std::string kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
                 [](char c) { return c == '=' || crypto::IsBase64Char(c); });
    return rtl::Trim(DecryStr(crypto::Base64DecodePrefix(kept), key));
}

} // namespace vexa
