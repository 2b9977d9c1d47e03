// Checks of the crypto layer that the core's known-answer vectors and codec tests do not reach:
// keys that nettle flags, the strict and MIME Base64 decoders, and zlib failures.
#include "platform/crypto/Base64.h"
#include "platform/crypto/Des.h"
#include "platform/crypto/Zlib.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

namespace vexa::crypto {
namespace {

using vexa::test::Hex;
TEST(DesEcbTest, WeakAndParityBadKeysStillEncrypt) {
    // Published answers for the all-zero block: a weak key and a key with every parity bit
    // wrong (the same key bits as 0123456789abcdef).
    struct Case {
        TKey64 key;
        const char* expected;
    };
    const Case cases[] = {
        {{0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, "8ca64de9c1b123a7"},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "8ca64de9c1b123a7"},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}, "d5d44ff720683d0d"},
        {{0x00, 0x22, 0x44, 0x66, 0x88, 0xaa, 0xcc, 0xee}, "d5d44ff720683d0d"},
    };
    for (const auto& c : cases) {
        std::uint8_t block[8] = {};
        TDesEcb(c.key).Encrypt(block, block, sizeof block);
        EXPECT_EQ(Hex({reinterpret_cast<char*>(block), 8}), c.expected);
    }
}

TEST(Base64Test, StrictDecodeRejectsAnythingButPaddedText) {
    EXPECT_EQ(Base64Decode("YWJj"), "abc");
    EXPECT_EQ(Base64Decode("YQ=="), "a");
    EXPECT_EQ(Base64Decode(""), "");
    for (const char* bad : {"YWI", "YW\r\nJj", "YW Jj", "YQ=a", "YWI=YWJj", "Y===", "YR=="}) {
        EXPECT_THROW(Base64Decode(bad), EBase64Error) << bad;
    }
}

TEST(Base64Test, MimeBreaksLinesAfter76AndDecodesAcrossBreaks) {
    const std::string bytes(114, 'x'); // 152 characters: exactly two full lines
    const std::string mime = Base64EncodeMime(bytes);
    EXPECT_EQ(mime.size(), 154u);
    EXPECT_EQ(mime.substr(76, 2), "\r\n");
    EXPECT_NE(mime.substr(mime.size() - 2), "\r\n");
    EXPECT_EQ(Base64DecodeMime(mime), bytes);
    EXPECT_EQ(Base64DecodeMime("\xEF\xBB\xBFYW\r\nJj"), "abc");
    EXPECT_THROW(Base64DecodeMime("YWJjY"), EBase64Error);
}

TEST(ZlibTest, RoundTripsAndRejectsBrokenStreams) {
    const std::string text(100000, 'q');
    const std::string zlib = ZlibCompress(text);
    EXPECT_EQ(static_cast<unsigned char>(zlib[0]), 0x78);
    EXPECT_EQ(ZlibDecompress(zlib), text);
    EXPECT_EQ(InflateRaw(DeflateRaw(text)), text);
    EXPECT_EQ(ZlibDecompress(ZlibCompress("")), "");
    EXPECT_THROW(ZlibDecompress("not zlib"), EZlibError);
    EXPECT_THROW(ZlibDecompress(zlib.substr(0, zlib.size() / 2)), EZlibError);
    EXPECT_THROW(InflateRaw(zlib), EZlibError);
}

} // namespace
} // namespace vexa::crypto
