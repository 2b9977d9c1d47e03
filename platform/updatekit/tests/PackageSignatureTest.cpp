// Ed25519 against the known answers of RFC 8032, and the signed package descriptor: every
// change to a signed byte, to the key or to the package file is refused.
#include "platform/updatekit/PackageSignature.h"
#include "platform/updatekit/Ed25519.h"
#include "platform/updatekit/PackageError.h"
#include "testsupport/UpdatePackages.h"

#include <gtest/gtest.h>

namespace vexa::updatekit {
namespace {

// Takes two digits for each byte, so "af82" gives the bytes 0xAF and 0x82. Writing the bound as i
// + 1 < size keeps it right for an empty text, where size - 1 would wrap around, and leaves out an
// odd last digit.
std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

// The text must decode to no more than N bytes, as the copy does not look at the array's end.
// Fewer bytes leave the rest zero.
template <std::size_t N> std::array<std::uint8_t, N> ArrayFromHex(std::string_view hex) {
    const std::string bytes = FromHex(hex);
    std::array<std::uint8_t, N> result{};
    std::copy(bytes.begin(), bytes.end(), result.begin());
    return result;
}

// All four fields are hex text: the keys decode to 32 bytes each and the signature to 64, while
// the message may have any length.
struct KnownAnswer {
    const char* secret;
    const char* publicKey;
    const char* message;
    const char* signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const KnownAnswer Rfc8032[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b"
     "4"
     "6bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11"
     "d"
     "8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc"
     "6"
     "594a7c15e9716ed28dc027beceea1ec40a"},
};

// Ed25519 signing is deterministic, so the signature can be compared byte for byte and not merely
// verified.
TEST(Ed25519, SignsAndVerifiesTheKnownAnswers) {
    for (const auto& answer : Rfc8032) {
        SCOPED_TRACE(answer.publicKey);
        const auto secret = ArrayFromHex<32>(answer.secret);
        const auto key = ArrayFromHex<32>(answer.publicKey);
        const auto expected = ArrayFromHex<64>(answer.signature);
        const std::string message = FromHex(answer.message);
        EXPECT_EQ(PublicKeyOf(secret), key);
        EXPECT_EQ(Sign(secret, message), expected);
        EXPECT_TRUE(Verify(key, message, expected));
        // The same key and signature with one byte more in the message must fail, which a Verify
        // that accepts everything would not pass.
        EXPECT_FALSE(Verify(key, message + "x", expected));
    }
}

TEST(Ed25519, KeyTextRoundTripsAndRefusesOtherLengths) {
    const auto secret = GenerateSecretKey();
    // Two calls must differ, which catches a generator that returns a fixed key.
    EXPECT_NE(secret, GenerateSecretKey());
    const auto key = PublicKeyOf(secret);
    EXPECT_EQ(ParseKeyText<32>(KeyText(key)), key);
    for (const char* bad :
         {"", "AAAA", "not base64!", "3xjWgXkoa7uZFsfpS0BMdkn5q/EKUIp5v7YGE0s4tCw"})
        EXPECT_THROW(ParseKeyText<32>(bad), EPackageError) << bad;
}

// Fills the fields with values that strain the text format: a name outside ASCII, a version above
// 32 bits (4294967297 is 2^32 + 1), a trailing backslash, and SQL with a percent sign and line
// breaks. The tests below search for these literals in the signed text, so a change here has to be
// made there too.
TPackageDescriptor FullDescriptor() {
    TPackageDescriptor descriptor;
    descriptor.File = "客户端_2.zip";
    descriptor.Size = 1234;
    descriptor.Sha256 = std::string(64, 'a');
    descriptor.Package = "VEXA_CLIENT";
    descriptor.Version = "4294967297";
    descriptor.Folder = "template\\";
    descriptor.Mode = "ZIP";
    descriptor.Sql = "update Setting set Value='1%';\r\ndelete from Module where ID=3;\n";
    descriptor.Commands = "setup.sh,/opt/x/y.sh";
    return descriptor;
}

TEST(PackageSignature, DescriptorRoundTripsEveryFieldExactly) {
    const auto& secret = test::TestSigningKey();
    const TPackageDescriptor sent = FullDescriptor();
    const std::string text = SignatureText(sent, secret);
    // Pins the start of the format: the header line, then file, then size, with the name outside
    // ASCII written unescaped.
    EXPECT_TRUE(text.starts_with("vexa-package-signature 1\nfile=客户端_2.zip\nsize=1234\n"));
    // A percent sign becomes %25 and CR LF becomes %0D%0A. This keeps a value with line breaks on
    // one line and lets the reader tell an escape from a plain percent sign.
    EXPECT_NE(text.find("sql=update Setting set Value='1%25';%0D%0Adelete"), std::string::npos);
    const TPackageDescriptor read = ReadSignature(text, PublicKeyOf(secret));
    EXPECT_EQ(read.File, sent.File);
    EXPECT_EQ(read.Size, sent.Size);
    EXPECT_EQ(read.Sha256, sent.Sha256);
    EXPECT_EQ(read.Package, sent.Package);
    EXPECT_EQ(read.Version, sent.Version);
    EXPECT_EQ(read.Folder, sent.Folder);
    EXPECT_EQ(read.Mode, sent.Mode);
    EXPECT_EQ(read.Sql, sent.Sql);
    EXPECT_EQ(read.Commands, sent.Commands);
}

// Changes the first occurrence only. When the pattern is missing, the check reports it and replace
// then throws std::out_of_range, so a case can't go on with an unchanged text.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(PackageSignature, EveryChangeToTheSignedTextIsRefused) {
    const auto& secret = test::TestSigningKey();
    const auto key = PublicKeyOf(secret);
    const std::string text = SignatureText(FullDescriptor(), secret);
    // Runs from the signature line to the end of the text, with its line break, so it can be put
    // behind a changed body.
    const std::string signature = text.substr(text.find("signature="));
    // Texts re-signed with the right key that still are no descriptor.
    const auto resigned = [&](const std::string& body) {
        // The signature covers the whole body before its own line. As it is valid here, the
        // refusal has to come from reading the fields and not from the signature check.
        return body + "signature=" + KeyText(Sign(secret, body)) + "\n";
    };
    const std::string header = "vexa-package-signature 1\n";
    // A well-formed digest, so that the cases using it fail for the one defect they name.
    const std::string sha = "sha256=" + std::string(64, 'a') + "\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"file renamed", Replaced(text, "file=客户端_2.zip", "file=客户端_3.zip")},
        {"size changed", Replaced(text, "size=1234", "size=1235")},
        {"sql changed", Replaced(text, "ID=3", "ID=4")},
        {"command added", Replaced(text, "/opt/x/y.sh", "/opt/x/y.sh,rm")},
        {"field dropped", Replaced(text, "mode=ZIP\n", "")},
        {"signature of another text",
         Replaced(text, "size=1234", "size=1235").substr(0, text.find("signature=")) + signature},
        {"signature cut", text.substr(0, text.size() - 10) + "\n"},
        {"no signature", text.substr(0, text.find("signature="))},
        {"other key", SignatureText(FullDescriptor(), GenerateSecretKey())},
        {"other header", Replaced(text, "signature 1", "signature 2")},
        {"line after signature", text + "file=x\n"},
        {"unknown field", resigned(header + "file=a\nsize=1\n" + sha + "owner=me\n")},
        {"field twice", resigned(header + "file=a\nfile=b\nsize=1\n" + sha)},
        {"no size", resigned(header + "file=a\n" + sha)},
        {"size not a number", resigned(header + "file=a\nsize=-1\n" + sha)},
        {"digest too short", resigned(header + "file=a\nsize=1\nsha256=abc\n")},
        {"empty file name", resigned(header + "file=\nsize=1\n" + sha)},
        {"broken escape", resigned(header + "file=a%2\nsize=1\n" + sha)},
        {"raw carriage return", resigned(header + "file=a\r\nsize=1\n" + sha)},
        {"empty", ""},
    };
    // The type matters: an exception of another kind, such as one from a number conversion, fails
    // the test.
    for (const auto& c : cases)
        EXPECT_THROW(ReadSignature(c.text, key), EPackageError) << c.what;
}

// The steps build on each other: the file is signed once, then overwritten in place while the
// signature stays the same.
TEST(PackageSignature, PackageFileMustMatchNameLengthAndDigest) {
    test::TTempDir dir;
    const std::string path = dir.Path() + "pkg.zip";
    test::WriteBytes(path, "the package bytes");
    const std::string signature = test::SignPackage(path, "pkg.zip");
    const auto key = PublicKeyOf(test::TestSigningKey());

    // The signed text is 17 bytes long: 3 + 1 + 7 + 1 + 5.
    EXPECT_EQ(VerifyPackage(path, "pkg.zip", signature, key).Size, 17u);
    // The file is still intact here, so the name alone causes the refusal.
    EXPECT_THROW(VerifyPackage(path, "other.zip", signature, key), EPackageError);
    // One letter differs and the length is still 17, so only the digest can tell the files apart.
    test::WriteBytes(path, "the package bytez");
    EXPECT_THROW(VerifyPackage(path, "pkg.zip", signature, key), EPackageError);
    test::WriteBytes(path, "the package bytes and more");
    EXPECT_THROW(VerifyPackage(path, "pkg.zip", signature, key), EPackageError);
    EXPECT_THROW(VerifyPackage(dir.Path() + "missing.zip", "missing.zip", signature, key),
                 EPackageError);
}

TEST(PackageSignature, DigestMatchesTheStandardTool) {
    test::TTempDir dir;
    const std::string path = dir.Path() + "data.bin";
    std::string bytes;
    // The 17 extra bytes make 3145745 in all, which is no multiple of 1 MiB, so a reader working
    // in blocks of a power of two has to handle a short last block. The largest product, about
    // 97.5 million, still fits an int, and the cast keeps its low byte.
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
        bytes += static_cast<char>(i * 31);
    test::WriteBytes(path, bytes);
    // Single quotes let the path hold spaces; a path with a single quote in it would break the
    // command.
    const std::string command = "sha256sum '" + path + "' > '" + dir.Path() + "sum'";
    // Needs sha256sum on the machine. Without it the test ends here and does not go on to read a
    // missing result.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const TFileDigest digest = DigestFile(path);
    EXPECT_EQ(digest.Size, bytes.size());
    // The tool prints the 64 hex digits first and the file name after them. They are in lower
    // case, so DigestFile has to write them the same way.
    EXPECT_EQ(digest.Sha256, test::ReadBytes(dir.Path() + "sum").substr(0, 64));
}

} // namespace
} // namespace vexa::updatekit
