// LMD digest: the passphrase is folded into a π-initialised 256-byte buffer and a 16-byte key
// block; the buffer is then whitened with an 8-round block cipher keyed by that key block.
#include "platform/crypto/Lmd.h"

#include <algorithm>

namespace vexa::crypto {

namespace {

// The first 2048 bits of the fractional part of π, as big-endian 32-bit words.
constexpr std::array<std::uint32_t, 64> PiWords = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89,
    0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917,
    0x9216D5D9, 0x8979FB1B, 0xD1310BA6, 0x98DFB5AC, 0x2FFD72DB, 0xD01ADFB7, 0xB8E1AFED, 0x6A267E96,
    0xBA7C9045, 0xF12C7F99, 0x24A19947, 0xB3916CF7, 0x0801F2E2, 0x858EFC16, 0x636920D8, 0x71574E69,
    0xA458FEA3, 0xF4933D7E, 0x0D95748F, 0x728EB658, 0x718BCD58, 0x82154AEE, 0x7B54A41D, 0xC25A59B5,
    0x9C30D539, 0x2AF26013, 0xC5D1B023, 0x286085F0, 0xCA417918, 0xB8DB38EF, 0x8E79DCB0, 0x603A180E,
    0x6C9E0E8B, 0xB01E8A3E, 0xD71577C1, 0xBD314B27, 0x78AF2FDA, 0x55605C60, 0xE65525F3, 0xAA55AB94,
    0x57489862, 0x63E81440, 0x55CA396A, 0x2AAB10B6, 0xB4CC5C34, 0x1141E8CE, 0xA15486AF, 0x7C72E993,
};

constexpr int LbcRounds = 8;
constexpr std::size_t LbcBlockSize = 16;

std::uint32_t LoadLE(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void StoreLE(std::uint8_t* p, std::uint32_t w) {
    p[0] = std::uint8_t(w);
    p[1] = std::uint8_t(w >> 8);
    p[2] = std::uint8_t(w >> 16);
    p[3] = std::uint8_t(w >> 24);
}

// The mixing function shared by key absorption and the block cipher. The third-from-last step
// shifts d, not c: that is how the established digest is defined, so it stays.
void Mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d) {
    a += d, d += a, a ^= a >> 7;
    b += a, a += b, b ^= b << 13;
    c += b, b += c, c ^= c >> 17;
    d += c, c += d, d ^= d << 9;
    a += d, d += a, a ^= a >> 3;
    b += a, a += b, b ^= b << 7;
    c += b, b += c, c ^= d >> 15;
    d += c, c += d, d ^= d << 11;
}

// Digest buffer and key block while the input is absorbed.
class TLmdState {
public:
    TLmdState() {
        for (std::size_t i = 0; i < PiWords.size(); ++i) {
            for (int j = 0; j < 4; ++j) {
                digest_[4 * i + j] = std::uint8_t(PiWords[i] >> (24 - 8 * j));
            }
        }
        key_.fill(0x55);
    }

    void Update(std::string_view data) {
        for (unsigned char b : data) {
            Absorb(b);
        }
    }

    // Pads to a whole key group (one 0x01 byte, then zeros) and whitens the digest.
    std::array<std::uint8_t, LmdDigestSize> Finalize() {
        Absorb(0x01);
        while (keyIndex_ != 0) {
            Absorb(0x00);
        }
        const auto subkeys = Schedule();
        for (std::size_t block = 0; block < LmdDigestSize; block += LbcBlockSize) {
            EncryptBlock(subkeys, &digest_[block]);
        }
        return digest_;
    }

private:
    using TSubkeys = std::array<std::uint32_t, 2 * LbcRounds>;

    void Absorb(std::uint8_t b) {
        digest_[digestIndex_] ^= b;
        digestIndex_ = (digestIndex_ + 1) % LmdDigestSize;
        key_[keyIndex_] ^= b;
        if (++keyIndex_ == 8) {
            MixKey();
            keyIndex_ = 0;
        }
    }

    // Loads the key words in reverse order and stores them in forward order.
    void MixKey() {
        std::uint32_t a = KeyWord(3), b = KeyWord(2), c = KeyWord(1), d = KeyWord(0);
        for (int i = 0; i < 4; ++i) {
            Mix(a, b, c, d);
        }
        StoreLE(&key_[0], a);
        StoreLE(&key_[4], b);
        StoreLE(&key_[8], c);
        StoreLE(&key_[12], d);
    }

    std::uint32_t KeyWord(int i) const { return LoadLE(&key_[4 * i]); }

    // Round keys of the block cipher; only the first two salts feed the 8 rounds used.
    TSubkeys Schedule() const {
        constexpr std::uint32_t salts[2] = {0x55555555, 0xAAAAAAAA};
        TSubkeys sk{};
        for (int i = 0; i < 2; ++i) {
            std::uint32_t a = KeyWord(0), b = salts[i], c = KeyWord(1), d = salts[i];
            std::uint32_t e = KeyWord(2), f = salts[i], g = KeyWord(3), h = salts[i];
            for (int round = 0; round < 8; ++round) {
                a ^= b << 11, d += a, b += c;
                b ^= c >> 2, e += b, c += d;
                c ^= d << 8, f += c, d += e;
                d ^= e >> 16, g += d, e += f;
                e ^= f << 10, h += e, f += g;
                f ^= g >> 4, a += f, g += h;
                g ^= h << 8, b += g, h += a;
                h ^= a >> 9, c += h, a += b;
            }
            const std::uint32_t words[8] = {a, b, c, d, e, f, g, h};
            std::copy(std::begin(words), std::end(words), sk.begin() + 8 * i);
        }
        return sk;
    }

    // A Feistel cipher on 16 bytes whose first half enters as the right half.
    static void EncryptBlock(const TSubkeys& sk, std::uint8_t* block) {
        std::uint32_t r0 = LoadLE(block), r1 = LoadLE(block + 4);
        std::uint32_t l0 = LoadLE(block + 8), l1 = LoadLE(block + 12);
        for (int round = 0; round < LbcRounds; ++round) {
            std::uint32_t a = r0, b = sk[2 * round], c = r1, d = sk[2 * round + 1];
            Mix(a, b, c, d);
            std::swap(a, c);
            std::swap(b, d);
            Mix(a, b, c, d);
            const std::uint32_t w0 = l0 ^ a ^ b, w1 = l1 ^ c ^ d;
            l0 = r0, l1 = r1;
            r0 = w0, r1 = w1;
        }
        StoreLE(block, l0);
        StoreLE(block + 4, l1);
        StoreLE(block + 8, r0);
        StoreLE(block + 12, r1);
    }

    std::array<std::uint8_t, LmdDigestSize> digest_{};
    std::array<std::uint8_t, 16> key_{};
    std::size_t digestIndex_ = 0;
    std::size_t keyIndex_ = 0;
};

} // namespace

std::vector<std::uint8_t> HashLMD(std::string_view data, std::size_t digestSize) {
    TLmdState state;
    state.Update(data);
    const auto digest = state.Finalize();
    return {digest.begin(), digest.begin() + std::min(digestSize, LmdDigestSize)};
}

std::vector<std::uint8_t> GenerateLMDKey(std::string_view passphrase, std::size_t keySize) {
    return HashLMD(passphrase, keySize);
}

TKey64 GenerateLMDKey(std::string_view passphrase) {
    const auto digest = HashLMD(passphrase, TKey64{}.size());
    TKey64 key{};
    std::copy(digest.begin(), digest.end(), key.begin());
    return key;
}

} // namespace vexa::crypto
