// Byte forms of the general routines: unpadded Base64, the UTF-8 file form and text files,
// zlib and raw deflate (checked against Python's zlib), digests, and the DES forms with their
// failure cases and the deployment keys.
#include "core/utils/unitSystem_Codec.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Des.h"
#include "platform/crypto/Lmd.h"
#include "platform/crypto/Zlib.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vexa {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of the
// statement, so the file is complete before the next read.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Holds each byte value once, the zero byte included, so a routine that stops at a zero or treats
// bytes as text fails the round trip.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += char(i);
    }
    return bytes;
}

// A private folder for the test's files; the deployment keys return to their defaults.
class CodecTest : public ::testing::Test {
protected:
    // The passphrase and the key are shared by the whole process. Without the reset, a test that
    // replaces them would change the ciphers of the tests after it.
    void TearDown() override { ResetDeploymentKeys(); }
    std::string File(const char* name) const { return (dir / name).string(); }

    test::TTempDir dir;
};

// Runs a Python zlib call over the bytes; the standard library is the independent peer.
std::string Python(const std::string& expression, const std::string& input) {
    // The input travels through a file because it may hold zero bytes, and the answer comes back
    // as raw bytes without an added newline. The expression stands inside a double-quoted shell
    // argument, so it must contain no double quote itself.
    const test::TTempDir scratch;
    const fs::path in = scratch / "input";
    WriteBytes(in, input);
    return test::RunCommand("/usr/bin/python3 -c \"import sys,zlib; "
                            "d=open(sys.argv[1],'rb').read(); sys.stdout.buffer.write(" +
                            expression + ")\" " + in.string());
}

TEST_F(CodecTest, UnpaddedBase64) {
    // One byte gives two characters, two give three, three give four. For "a" (0x61) the bits
    // 011000 and 01, filled up to 010000, are 24 and 16, hence "YQ".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"a", "YQ"}, {"ab", "YWI"}, {"abc", "YWJj"}, {"abcd", "YWJjZA"}};
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(OSBase64Encode(plain), encoded);
        EXPECT_EQ(OSBase64Decode(encoded), plain);
    }
    // Padding is not written but is accepted when read.
    EXPECT_EQ(OSBase64Decode("YWI="), "ab");
    EXPECT_EQ(OSBase64Decode("YW\r\nJj"), "a"); // the line break ends the decoding
    // A foreign character ends the decoding without an error, so at the start it leaves an empty
    // text. The four bits left over from "YW" above are dropped in the same quiet way.
    EXPECT_EQ(OSBase64Decode("!YWJj"), "");
    EXPECT_EQ(OSBase64Decode(OSBase64Encode(AllBytes())), AllBytes());
    EXPECT_EQ(OSStreamToString(AllBytes(), true), OSBase64Encode(AllBytes()));
    EXPECT_EQ(OSStreamToByteArray(OSByteArrayToStream(OSStringToByteArray(AllBytes()))).size(),
              256u);
}

TEST_F(CodecTest, Utf8FileForm) {
    SaveUTF8EncodeFile("abc", File("a.dat"));
    // The form is the UTF-8 mark followed by the Base64 of the text.
    EXPECT_EQ(test::ReadFile(File("a.dat")), "\xEF\xBB\xBFYWJj");
    EXPECT_EQ(LoadUTF8EncodeFile(File("a.dat")), "abc");

    // A text long enough for several 76-character lines, read back across the CR LF breaks.
    std::string chinese;
    // Seven characters of 3 bytes, 40 times, make 840 bytes and so 1120 Base64 characters: 14 full
    // lines and one of 56.
    for (int i = 0; i < 40; ++i) {
        chinese += "企业所得税申报";
    }
    SaveUTF8EncodeFile(chinese, File("long.dat"));
    const std::string bytes = test::ReadFile(File("long.dat"));
    // Offset 79 is the 3 bytes of the mark plus the first 76 characters.
    EXPECT_EQ(bytes.substr(3 + 76, 2), "\r\n");
    EXPECT_EQ(crypto::Base64DecodeMime(bytes.substr(3)), chinese); // UTF-8, no byte-order mark
    EXPECT_EQ(LoadUTF8EncodeFile(File("long.dat")), chinese);

    EXPECT_THROW(LoadUTF8EncodeFile(File("missing.dat")), rtl::EInOutError);
}

TEST_F(CodecTest, Utf8TextFiles) {
    SaveUTF8File("税abc", File("m.txt"), true);
    EXPECT_EQ(test::ReadFile(File("m.txt")), "\xEF\xBB\xBF税abc");
    EXPECT_EQ(LoadUTF8File(File("m.txt")), "税abc");
    SaveUTF8File("税abc", File("n.txt"), false);
    EXPECT_EQ(test::ReadFile(File("n.txt")), "税abc");
    // Without a mark the first three bytes are lost all the same: here the whole character.
    EXPECT_EQ(LoadUTF8File(File("n.txt")), "abc");
    WriteBytes(File("bad.txt"), "\xEF\xBB\xBF\xD6\xD0\xCE\xC4");
    // The bytes after the mark are GBK and not valid UTF-8. This loader answers with an empty
    // text, while ReadTextFile below falls back to GBK for the same content.
    EXPECT_EQ(LoadUTF8File(File("bad.txt")), "");
}

TEST_F(CodecTest, ReadTextFileSkipsMarksAndFallsBackToGbk) {
    // Pairs of file bytes and expected text. The two-byte marks are merely skipped; what follows
    // is still read as single bytes, not as UTF-16. Those literals are split because "abc" would
    // otherwise continue the hex escape.
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF税务", "税务"},
        {"\xFF\xFE"
         "abc",
         "abc"},
        {"\xFE\xFF"
         "abc",
         "abc"},
        {"plain", "plain"},
        {rtl::Utf8ToGbk("中文申报"), "中文申报"},
        {"\xEF\xBB\xBF" + rtl::Utf8ToGbk("中文"), "中文"},
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) {
        WriteBytes(File("t.txt"), bytes);
        EXPECT_EQ(ReadTextFile(File("t.txt")), text);
    }
}

TEST_F(CodecTest, ZlibFormsAgreeWithPython) {
    const std::string text = "纳税人识别号 1234567890 " + AllBytes() + std::string(20000, 'z');
    // The second argument chooses between packing (true) and unpacking (false), the third whether
    // the packed side is Base64 text.
    const std::string zlib = Zip(text, true, false);
    EXPECT_EQ(Python("zlib.decompress(d)", zlib), text);
    EXPECT_EQ(Zip(Python("zlib.compress(d)", text), false, false), text);
    EXPECT_EQ(Zip(Zip(text, true, true), false, true), text);
    EXPECT_EQ(Zip(text, true, true), OSBase64Encode(zlib));
    // Empty input gives empty output in both directions, not a zlib header around nothing and not
    // an error.
    EXPECT_EQ(Zip("", true, true), "");
    EXPECT_EQ(Zip("", false, false), "");

    // Raw deflate carries no header or checksum; -15 tells Python so. In the other direction
    // [2:-4] cuts the two-byte zlib header and the four-byte Adler-32 checksum off.
    const std::string raw = OSZipString(text, false);
    EXPECT_EQ(Python("zlib.decompress(d, -15)", raw), text);
    EXPECT_EQ(OSUnZipString(Python("zlib.compress(d)[2:-4]", text), false), text);
    EXPECT_EQ(OSUnZipString(OSZipString(text, true), true), text);

    // The pointer form appends to its target, so the packed bytes start at offset 5, behind
    // "kept:".
    std::string dest = "kept:";
    Zip(&text, &dest, true);
    EXPECT_EQ(Zip(std::string_view(dest).substr(5), false, false), text);
    std::string inflated;
    const std::string compressed = dest.substr(5);
    Zip(&compressed, &inflated, false);
    EXPECT_EQ(inflated, text);
    // With a null source or a null target the call does nothing, so inflated still holds the text
    // from before.
    Zip(nullptr, &inflated, true);
    Zip(&text, nullptr, true);
    EXPECT_EQ(inflated, text);

    EXPECT_THROW(Zip("not a zlib stream", false, false), crypto::EZlibError);
}

TEST_F(CodecTest, Digests) {
    EXPECT_EQ(EncryptWithMD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(EncryptStreamWithMD5(""), "D41D8CD98F00B204E9800998ECF8427E");
    const std::string sha1 = EncryptWithSHA1("abc");
    EXPECT_EQ(sha1, "A9:99:3E:36:47:06:81:6A:BA:3E:25:71:78:50:C2:6C:9C:D0:D8:9D");
    // Twenty bytes as two hex digits each, with 19 colons between them: 40 + 19 = 59. The MD5 form
    // has no separators.
    EXPECT_EQ(sha1.size(), 59u);
    // A file larger than one read chunk digests like its bytes.
    std::string big;
    for (int i = 0; i < 1000; ++i) {
        big += AllBytes();
    }
    WriteBytes(File("big.bin"), big);
    EXPECT_EQ(EncryptFileWithMD5(File("big.bin")), EncryptWithMD5(big));
    EXPECT_THROW(EncryptFileWithMD5(File("missing.bin")), rtl::EInOutError);
}

TEST_F(CodecTest, DesStreamLengths) {
    // The lengths lie on both sides of the 8-byte block border, with the empty input and a longer
    // one added.
    for (std::size_t n : {0, 1, 7, 8, 9, 15, 16, 1000}) {
        const std::string plain(n, 'p');
        const std::string cipher = DESEncryptStream(plain, true);
        // There is always one closing block: 7 bytes give 8, 8 bytes give 16, and 1000 give 1008.
        EXPECT_EQ(cipher.size(), 8 * (n / 8 + 1)) << n;
        EXPECT_EQ(DESEncryptStream(cipher, false), plain) << n;
        // Bytes after the last whole block are ignored.
        EXPECT_EQ(DESEncryptStream(cipher + "xyz", false), plain) << n;
    }
}

TEST_F(CodecTest, DesStreamRejectsShortInputAndImpossibleCounts) {
    // Fewer than 8 bytes hold no whole block. Even the empty input is refused, since encrypting an
    // empty text already gives 8 bytes.
    for (std::size_t n = 0; n < 8; ++n) {
        try {
            DESEncryptStream(std::string(n, 'c'), false);
            ADD_FAILURE() << n << " bytes were accepted";
        } catch (const crypto::ECipherException& e) {
            EXPECT_STREQ(e.what(), "Invalid file format") << n;
        }
    }
    // A final block whose count byte says 8 or more: never written, so wrong key or damage.
    for (int count : {8, 0x41, 0xFF}) {
        // The last byte of the closing block is the count. Only seven bytes are left beside it, so
        // a larger count cannot be genuine.
        std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, std::uint8_t(count)};
        // Encrypts the forged block in place with the key the stream form uses. In ECB mode blocks
        // do not depend on each other, so it can follow the 16 filler bytes, whose decrypted
        // content does not matter.
        crypto::TDesEcb(crypto::GenerateLMDKey(FilePassphrase())).Encrypt(block, block, 8);
        const std::string cipher =
            std::string(16, 'w') + std::string(reinterpret_cast<char*>(block), 8);
        try {
            DESEncryptStream(cipher, false);
            ADD_FAILURE() << "count " << count << " was accepted";
        } catch (const crypto::ECipherException& e) {
            // rfind from position 0 tests for a prefix. Unlike the message for short input, this
            // one goes on after a colon.
            EXPECT_EQ(std::string(e.what()).rfind("Invalid file format:", 0), 0u) << e.what();
        }
    }
}

TEST_F(CodecTest, EncryptFileInPlaceAndFailuresKeepTheTarget) {
    const std::string plain = "<xml>税</xml>";
    WriteBytes(File("f.xml"), plain);
    // Source and target are the same file, so the source has to be read in full before the target
    // is replaced.
    EXPECT_EQ(EncryptFile(File("f.xml"), File("f.xml"), true), 0);
    EXPECT_EQ(test::ReadFile(File("f.xml")), DESEncryptStream(plain, true));
    EXPECT_EQ(DecryptFile(File("f.xml"), File("plain.xml")), 0);
    EXPECT_EQ(test::ReadFile(File("plain.xml")), plain);

    // Decrypting a file that is not in the form raises and leaves the target as it was.
    WriteBytes(File("short.bin"), "abc");
    // The target is the good plain.xml written above, which makes a lost or emptied target
    // visible.
    EXPECT_THROW(DecryptFile(File("short.bin"), File("plain.xml")), crypto::ECipherException);
    EXPECT_EQ(test::ReadFile(File("plain.xml")), plain);
    EXPECT_THROW(EncryptFile(File("missing"), File("out"), true), rtl::EInOutError);
    EXPECT_FALSE(fs::exists(File("out")));
    // Exactly f.xml, plain.xml and short.bin remain, so the failed calls left neither a partial
    // output nor a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 3);
}

TEST_F(CodecTest, DesStringFormKeysAndErrors) {
    const std::string encoded = OSDesEncode("52937318", "Hello, world!");
    // 13 bytes become two blocks, 16 bytes, and those become 24 Base64 characters. Unlike
    // OSBase64Encode, this form keeps the padding.
    EXPECT_EQ(encoded, "GObNSWCs9/Oez5NLFnwk5Q==");
    // Only the first eight bytes of the key count; a shorter key is filled up with zero bytes, as
    // shortKey shows.
    EXPECT_EQ(OSDesEncode("52937318-and-more", "Hello, world!"), encoded);
    const crypto::TKey64 shortKey = {'a', 'b', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(OSDesEncode("ab", "text"), crypto::DESEncryptStringEx("text", shortKey, true));
    EXPECT_EQ(OSDesDecode("ab", OSDesEncode("ab", "税务")), "税务");

    // damaged text fails as the cipher fails, with its message
    for (const char* damaged : {"GObNSWCs\r\n9/Oez5NLFnwk5Q==", "GObNSWCs9/Oez5NLFnwk5Q=", "GOb!",
                                "====", "GObNSWCs9/Oez5NLFnwk5Q==x"}) {
        try {
            // The samples are a line break inside, a padding sign too few, a broken group, padding
            // alone and a character after the end. Unlike OSBase64Decode, which stops quietly,
            // this form refuses them.
            OSDesDecode("52937318", damaged);
            ADD_FAILURE() << damaged;
        } catch (const crypto::ECipherException& error) {
            EXPECT_STREQ(error.what(), "Invalid file format") << damaged;
        }
    }
    // Valid Base64 this time, but it decodes to less than one cipher block. The empty text fails
    // for the same reason.
    EXPECT_THROW(OSDesDecode("52937318", "YWJj"), crypto::ECipherException); // 3 bytes
    EXPECT_THROW(OSDesDecode("52937318", ""), crypto::ECipherException);
}

TEST_F(CodecTest, DeploymentKeysDefaultAndCanBeReplaced) {
    EXPECT_EQ(FilePassphrase(), "PELK_TRVW_JU");
    EXPECT_EQ(CoreDesKey(), "52937318");
    // The stream form has no random part, so equal keys give equal bytes and this value can serve
    // as the reference for the checks below.
    const std::string underDefault = DESEncryptStream("secret", true);
    SetFilePassphrase("another passphrase");
    EXPECT_EQ(FilePassphrase(), "another passphrase");
    EXPECT_NE(DESEncryptStream("secret", true), underDefault);
    SetFilePassphrase(DefaultFilePassphrase);
    EXPECT_EQ(DESEncryptStream("secret", true), underDefault);
    // A non-ASCII passphrase keys the form through its GBK bytes (d6 d0 ce c4 b2 e2 ca d4).
    SetFilePassphrase("中文测试");
    // The finished key for that passphrase, written out so that a change in the conversion to GBK
    // or in the key derivation shows up here.
    const crypto::TKey64 gbkKey = {0xce, 0xbd, 0xae, 0x59, 0x2f, 0xf2, 0xe8, 0xdf};
    EXPECT_EQ(DESEncryptStream("secret", true), crypto::DESEncryptStream("secret", gbkKey));
    // Not set back here; TearDown restores the default.
    SetCoreDesKey("87654321");
    EXPECT_EQ(CoreDesKey(), "87654321");
}

} // namespace
} // namespace vexa
