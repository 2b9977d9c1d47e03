// The system's own DES: published answers, agreement with the crypto layer's DES, padding and
// trimming, and the two error messages.
#include "core/utils/unitDes.h"
#include "platform/crypto/Des.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace vexa {
namespace {

using vexa::test::Unhex;
template <typename F> std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(unitDesTest, PublishedAnswers) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0e329232ea6d0d73", "8787878787878787", "0000000000000000"},
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    };
    for (const auto& c : cases) {
        const std::string key = Unhex(c.key);
        std::string plain = Unhex(c.plain);
        // A block ending in a zero byte cannot be encrypted (the text form would lose it),
        // and decryption drops it.
        if (plain.back() != '\0') {
            EXPECT_EQ(EncryStrHex(plain, key), c.cipher) << c.key;
        }
        plain.erase(plain.find_last_not_of('\0') + 1);
        EXPECT_EQ(DecryStrHex(c.cipher, key), plain) << c.key;
    }
}

TEST(unitDesTest, AgreesWithTheCryptoLayerOnRandomKeysAndBlocks) {
    std::mt19937 random(20240601);
    for (int i = 0; i < 200; ++i) {
        crypto::TKey64 key;
        std::string text(8 * (1 + i % 4), '\0');
        for (auto& b : key) {
            b = std::uint8_t(random());
        }
        for (auto& c : text) {
            c = char(1 + random() % 255);
        }
        std::string expected = text;
        auto* bytes = reinterpret_cast<std::uint8_t*>(expected.data());
        crypto::TDesEcb(key).Encrypt(bytes, bytes, expected.size());
        const std::string keyText(key.begin(), key.end());
        ASSERT_EQ(EncryStr(text, keyText), expected);
        ASSERT_EQ(DecryStr(expected, keyText), text);
    }
}

TEST(unitDesTest, PadsWithZerosAndStripsThemAgain) {
    const std::string key = "k3y!";
    EXPECT_EQ(EncryStr("", key), "");
    EXPECT_EQ(EncryStr("123456789", key).size(), 16u);
    EXPECT_EQ(DecryStr(EncryStr("123456789", key), key), "123456789");
    // A short rest after the last whole block is ignored.
    EXPECT_EQ(DecryStr(EncryStr("12345678", key) + "abc", key), "12345678");
    // Only the first 8 key bytes count; a short key is filled with zeros.
    EXPECT_EQ(EncryStr("text", "abcdefghij"), EncryStr("text", "abcdefgh"));
    EXPECT_EQ(EncryStr("text", "ab"), EncryStr("text", std::string("ab\0\0\0\0\0\0", 8)));
    EXPECT_EQ(MessageOf([&] { EncryStr(std::string("abc\0", 4), key); }),
              "Error: the last char is NULL char.");
}

TEST(unitDesTest, HexForm) {
    const std::string hex = EncryStrHex("hello", "52937318");
    EXPECT_EQ(hex.size(), 16u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string upper = hex;
    for (auto& c : upper) {
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(DecryStrHex(upper, "52937318"), "hello");
    EXPECT_EQ(DecryStrHex(hex + "f", "52937318"), "hello"); // odd last digit ignored
    EXPECT_EQ(MessageOf([] { DecryStrHex("0G", "52937318"); }), "Error: not a Hex String");
}

TEST(unitDesTest, Base64FormBreaksLinesAndTrims) {
    const std::string key = "52937318";
    const std::string longText(100, 'x'); // 104 cipher bytes: two MIME lines
    const std::string encoded = EncryptStrBase64(longText, key);
    EXPECT_EQ(encoded.substr(76, 2), "\r\n");
    EXPECT_EQ(DecryptStrBase64(encoded, key), longText);
    EXPECT_EQ(DecryptStrBase64(EncryptStrBase64("  padded text  ", key), key), "padded text");
    EXPECT_EQ(DecryptStrBase64(EncryptStrBase64("abc", key) + "\r\n", key), "abc");
    // damaged Base64 never fails with anything but the unit's own two messages: it decodes to
    // what its whole blocks give
    const std::string twoBlocks = EncryptStrBase64("0123456789", key);
    EXPECT_EQ(DecryptStrBase64(twoBlocks.substr(0, 13), key), "01234567");
    for (const char* damaged : {"=", "A", "!!!!", "QUJD\x01\xff"})
        EXPECT_NO_THROW(DecryptStrBase64(damaged, key)) << damaged;
}

} // namespace
} // namespace vexa
