// The form-data codec: the DES stream form through the generator (known answers), the block
// layout, packed streams opened by the standard unzip, the strategy choice and the converters.
#include "core/domain/unitVexaFormData.h"
#include "core/globals/unitDeploymentKeys.h"
#include "platform/crypto/Des.h"
#include "platform/crypto/Lmd.h"
#include "testsupport/TestFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace vexa;
namespace fs = std::filesystem;

namespace {

using test::Hex;
using test::ReadFile;
using test::Unhex;

// Each result of TVFDGenerator is held against something that can be checked from outside:
// recorded vectors, one bare DES block decryption, and the command-line unzip and zip. Passphrase
// keys the generators, DecryptBlock and the choice of vectors, so a cipher made in one place can
// be opened in another. The command-line tools read files, so archives go to disk through
// ScratchDir first. Tests that look inside an archive either turn encryption off or remove the
// outer layer with Decrypt. Generators made without arguments take the process-wide passphrase
// instead, which the last test changes and puts back.
const std::string Passphrase = "WJX=HarpLakeSoil";

// The single DES decryption of one 8-byte block under the passphrase's key.
std::string DecryptBlock(const std::string& block) {
    // ECB treats each block alone, so the last block of a longer stream opens without the ones
    // before it. The stream form must therefore not chain its blocks.
    const crypto::TDesEcb des(crypto::GenerateLMDKey(Passphrase));
    // Decrypt writes through a raw pointer and cannot grow the string, so the 8 bytes must exist
    // before the call.
    std::string plain(8, '\0');
    des.Decrypt(reinterpret_cast<std::uint8_t*>(plain.data()),
                reinterpret_cast<const std::uint8_t*>(block.data()), 8);
    return plain;
}

// A scratch directory of this test, removed with the object.
struct ScratchDir : test::TTempDir {
    // The base class is constructed before this member, so Path() already names the directory
    // here.
    fs::path path{Path()};
    // Writes the bytes unchanged and returns the path as text. The stream is a temporary that is
    // closed at the end of its statement, so the file is complete before a peer opens it. A second
    // call with the same name replaces the file.
    std::string File(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

// What the peer printed; a peer that fails fails the test.
std::string RunCommand(const std::string& command) {
    // Starts as a failing value, so the check below passes only if a real 0 was stored.
    int exitCode = -1;
    std::string output = test::RunCommand(command, &exitCode);
    // A fatal assertion cannot be used in a function that returns a value; the failure is recorded
    // and the output still goes back.
    EXPECT_EQ(exitCode, 0) << command;
    return output;
}

// The entry names of a zip file as the standard unzip lists them, in archive order.
std::vector<std::string> UnzipNames(const std::string& zipFile) {
    // With -Z1 unzip prints bare entry names, one per line, with no heading or totals. The single
    // quotes let the path hold spaces, but not a single quote.
    std::istringstream lines(RunCommand("unzip -Z1 '" + zipFile + "'"));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

// The bytes of one entry as the standard unzip extracts them.
std::string UnzipEntry(const std::string& zipFile, const std::string& entry) {
    // The -p option writes nothing but the entry's data to standard output, so binary content can
    // be compared byte for byte.
    return RunCommand("unzip -p '" + zipFile + "' '" + entry + "'");
}

// Repeatable binary content: the bytes begin 7, 138, 18 and run through all values from 0 to 250,
// zero bytes included, before the pattern repeats. As 251 is no multiple of 8, neighbouring cipher
// blocks get different plaintext. Size 0 gives an empty string.
std::string Workbook(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

} // namespace

TEST(VFDCodec, EncryptMatchesTheKnownAnswersOfTheDesStreamForm) {
    std::ifstream vectors(std::string(VEXA_TEST_DATA_DIR) + "/vectors.txt");
    ASSERT_TRUE(vectors) << "vectors.txt missing";
    // The passphrase is part of the prefix, so vectors recorded for another key are skipped.
    const std::string prefix = "desstream key=lmd(\"" + Passphrase + "\")";
    const TVFDGenerator generator("a.vfd", Passphrase);
    int checked = 0;
    for (std::string line; std::getline(vectors, line);) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        // The fields are expected in the order pt, ptlen, arrow. The 4 steps over " pt=" itself,
        // which cannot match " ptlen=" because of the "=".
        const auto ptStart = line.find(" pt=") + 4;
        const auto ptEnd = line.find(" ptlen=");
        std::string pt = line.substr(ptStart, ptEnd - ptStart);
        // Plaintext is written either as hex digits after "hex:" or as quoted text. Quoted text
        // loses its first and last character: a 5-character field holding abc in quotes gives
        // substr(1, 3).
        pt = pt.rfind("hex:", 0) == 0 ? Unhex(pt.substr(4)) : pt.substr(1, pt.size() - 2);
        const std::string expected = line.substr(line.find("-> ") + 3);
        SCOPED_TRACE(line);
        EXPECT_EQ(Hex(generator.Encrypt(pt)), expected);
        EXPECT_EQ(generator.Decrypt(Unhex(expected)), pt);
        ++checked;
    }
    // Without this count the test would also pass when no line matched the prefix.
    EXPECT_EQ(checked, 6);
}

TEST(VFDCodec, FinalBlockCarriesTheRemainderAndItsCount) {
    const TVFDGenerator generator("a.vfd", Passphrase);
    struct Case {
        std::size_t length;
        std::size_t encryptedLength;
    };
    // The cipher length is (length / 8 + 1) * 8: 13 bytes give 16, and 16 bytes give 24, because a
    // whole number of blocks still gets a final block of its own.
    for (const Case c : {Case{0, 8}, Case{13, 16}, Case{16, 24}, Case{7, 8}, Case{8, 16}}) {
        SCOPED_TRACE(c.length);
        const std::string plain = Workbook(c.length);
        const std::string cipher = generator.Encrypt(plain);
        // Fatal, because taking the last 8 bytes below needs a cipher of at least that size.
        ASSERT_EQ(cipher.size(), c.encryptedLength);
        const std::size_t rest = c.length % 8;
        // For 13 bytes the rest is 5: the last 5 plain bytes, two zeros, then the byte 5. For 16
        // bytes the rest is 0 and the block is eight zero bytes.
        std::string finalBlock = plain.substr(c.length - rest) + std::string(7 - rest, '\0');
        finalBlock += static_cast<char>(rest);
        EXPECT_EQ(DecryptBlock(cipher.substr(cipher.size() - 8)), finalBlock);
        EXPECT_EQ(generator.Decrypt(cipher), plain);
    }
}

TEST(VFDCodec, DecryptNeedsOneWholeBlockAndIgnoresTrailingBytes) {
    const TVFDGenerator generator("a.vfd", Passphrase);
    // Caught by hand because the message is checked as well as the type.
    try {
        generator.Decrypt("abcd");
        FAIL() << "no exception";
    } catch (const crypto::ECipherException& e) {
        EXPECT_STREQ(e.what(), "Invalid file format");
    }
    // Even empty plaintext encrypts to 8 bytes, so an empty cipher is never valid.
    EXPECT_THROW(generator.Decrypt(""), crypto::ECipherException);
    // Five characters make one 8-byte block. With the tail the input is 12 bytes, and the 4 that
    // fill no block are dropped.
    const std::string cipher = generator.Encrypt("12345");
    EXPECT_EQ(generator.Decrypt(cipher + "tail"), "12345");
}

TEST(VFDCodec, PackedZipHoldsTheWorkbookThenTheXmlForUnzip) {
    const ScratchDir scratch;
    const std::string workbook = Workbook(5000);
    const std::string xml = "<?xml version=\"1.0\"?><form>税</form>";

    TVFDGenerator plain("a.vfd", Passphrase);
    // Without encryption the result of Pack is itself a zip file that unzip can open.
    plain.SetEncryption(vfdeNone);
    const std::string zip = scratch.File("plain.zip", plain.Pack(&workbook, xml));
    EXPECT_EQ(UnzipNames(zip), (std::vector<std::string>{"a.vfd", "a.xml"}));
    // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of binary bytes.
    EXPECT_TRUE(UnzipEntry(zip, "a.vfd") == workbook);
    EXPECT_EQ(UnzipEntry(zip, "a.xml"), xml);
    EXPECT_EQ(RunCommand("unzip -z -q '" + zip + "' | wc -c"), "0\n"); // no archive comment

    // Under DES the workbook is encrypted inside its entry and the archive once more; entry
    // names never carry the directories of the file name.
    const TVFDGenerator des("/data/7/form.xls", Passphrase);
    const std::string packed = des.Pack(&workbook, xml);
    // Decrypt removes the outer layer only; the workbook entry inside is still encrypted.
    const std::string desZip = scratch.File("des.zip", des.Decrypt(packed));
    EXPECT_EQ(UnzipNames(desZip), (std::vector<std::string>{"form.vfd", "form.xml"}));
    // Comparing with a second Encrypt works because the same input and key give the same bytes;
    // nothing random enters the stream.
    EXPECT_TRUE(UnzipEntry(desZip, "form.vfd") == des.Encrypt(workbook));
    EXPECT_EQ(UnzipEntry(desZip, "form.xml"), xml);
}

TEST(VFDCodec, PackWithoutAWorkbookHoldsOnlyTheXml) {
    const ScratchDir scratch;
    const std::string xml = "<form/>";
    TVFDGenerator generator("11_20190101_20191231_101010.vfd", Passphrase);
    generator.SetEncryption(vfdeNone);
    const std::string empty;
    // A null pointer and an empty string both mean that there is no workbook. The cast gives both
    // list elements one type, which the loop's initializer list needs.
    for (const std::string* data : {static_cast<const std::string*>(nullptr), &empty}) {
        const std::string zip = scratch.File("x.zip", generator.Pack(data, xml));
        EXPECT_EQ(UnzipNames(zip), std::vector<std::string>{"11_20190101_20191231_101010.xml"});
        EXPECT_EQ(UnzipEntry(zip, "11_20190101_20191231_101010.xml"), xml);
    }
    // A name without an extension gets ".xml" appended instead of having an ending replaced.
    TVFDGenerator noExtension("form", Passphrase);
    noExtension.SetEncryption(vfdeNone);
    const std::string zip = scratch.File("y.zip", noExtension.Pack(nullptr, xml));
    EXPECT_EQ(UnzipNames(zip), std::vector<std::string>{"form.xml"});
}

TEST(VFDCodec, ConcatenatedPackPutsTheXmlFirst) {
    TVFDGenerator generator("a.vfd", Passphrase, "", vfdeNone, vfdcNone);
    const std::string workbook = "WORKBOOK";
    EXPECT_EQ(generator.Pack(&workbook, "<x/>"), "<x/>WORKBOOK");
    EXPECT_EQ(generator.Pack(nullptr, "<x/>"), "<x/>");
    generator.SetEncryption(vfdeDES);
    // The workbook is encrypted first and the joined text once more. Undoing the outer layer
    // leaves the 4 characters of XML readable, followed by the 16-byte cipher of the 8-byte
    // workbook.
    EXPECT_EQ(generator.Decrypt(generator.Pack(&workbook, "<x/>")),
              "<x/>" + generator.Encrypt(workbook));
}

TEST(VFDCodec, StrategiesFollowTheOrdinals) {
    const std::string workbook = "WORKBOOK";
    // The PKI strategy yields empty results instead of throwing, and Pack then returns nothing at
    // all, not even the XML.
    TVFDGenerator pki("a.vfd", Passphrase, "", vfdePKI, vfdcPKZip);
    EXPECT_EQ(pki.Encrypt(workbook), "");
    EXPECT_EQ(pki.Decrypt(workbook), "");
    EXPECT_EQ(pki.Pack(&workbook, "<x/>"), "");

    // Ordinals outside the enumerations behave as the plain strategies.
    TVFDGenerator odd("a.vfd", Passphrase, "", static_cast<TVFDEncryption>(3),
                      static_cast<TVFDCompression>(2));
    // vfdeNone is 2 and vfdcNone is 1, so the 3 and 2 given above each lie one past the last of
    // them.
    EXPECT_EQ(odd.Encrypt(workbook), workbook);
    EXPECT_EQ(odd.Decrypt(workbook), workbook);
    EXPECT_EQ(odd.Pack(&workbook, "<x/>"), "<x/>WORKBOOK");
    EXPECT_EQ(odd.Compress(workbook), workbook);
}

TEST(VFDCodec, CompressAndDecompressAreZipEntriesNamedAfterTheFile) {
    const ScratchDir scratch;
    TVFDGenerator generator;
    EXPECT_EQ(generator.Passphrase, FormDataPassphrase());
    EXPECT_EQ(generator.Encryption, vfdeDES);
    EXPECT_EQ(generator.Compression, vfdcPKZip);
    // Both the backslash and the slash end a directory part, so only the last component is kept as
    // the entry name.
    generator.SetFileName("C:\\data\\7\\x.vfd");
    EXPECT_EQ(generator.FileName, "x.vfd");
    generator.SetFileName("/data/7/y.vfd");
    EXPECT_EQ(generator.FileName, "y.vfd");

    const std::string workbook = Workbook(20000);
    const std::string zip = generator.Compress(workbook);
    const std::string file = scratch.File("c.zip", zip);
    EXPECT_EQ(UnzipNames(file), std::vector<std::string>{"y.vfd"});
    EXPECT_TRUE(generator.Decompress(zip) == workbook);
    generator.SetFileName("other.vfd");
    // Decompress looks for the entry named by the current FileName. A missing entry gives an empty
    // string, while bytes that are no archive throw.
    EXPECT_EQ(generator.Decompress(zip), ""); // no such entry
    EXPECT_THROW(generator.Decompress("not a zip archive"), TVFDException);
    // The entry exists, yet Unpack gives no value for this unencrypted archive while Encryption is
    // vfdeDES.
    EXPECT_FALSE(generator.Unpack(zip, "y.vfd").has_value());

    // An archive the standard zip tool wrote opens as well.
    scratch.File("other.vfd", workbook);
    // Running zip inside the directory keeps the path out of the entry name, which must equal the
    // FileName "other.vfd" set above.
    RunCommand("cd '" + scratch.path.string() + "' && zip -q -9 peer.zip other.vfd");
    EXPECT_TRUE(generator.Decompress(ReadFile(scratch.path / "peer.zip")) == workbook);
}

// A zip whose entry declares another uncompressed size than its data has, in both headers.
std::string WithDeclaredSize(std::string zip, std::uint32_t size) {
    // Patches the function's own copy of the archive. The first match is the right header because
    // the archive has a single entry; the signature must be present.
    auto patch = [&zip, size](const std::string& signature, std::size_t offset) {
        const std::size_t at = zip.find(signature) + offset;
        // Zip numbers are stored low byte first: 0xF0000000 becomes 00 00 00 F0.
        for (int i = 0; i < 4; ++i)
            zip[at + i] = static_cast<char>(size >> (8 * i));
    };
    // The uncompressed size lies 22 bytes into the local header and 24 into the central directory
    // header. Both are changed so that they agree with each other.
    patch(std::string("PK\x03\x04", 4), 22);
    patch(std::string("PK\x01\x02", 4), 24);
    return zip;
}

TEST(VFDCodec, EntriesAreReadInBoundedStepsAndLiesAboutTheirSizeAreNamed) {
    TVFDGenerator generator;
    generator.SetFileName("form.vfd");
    const std::string zip = generator.Compress("hello form");
    // The real content is 10 bytes, so 3 is too small and 200 too large. The first two lie above
    // the 256 MiB limit on either side of the signed 32-bit range.
    const struct {
        std::uint32_t declared;
        const char* says;
    } cases[] = {{0xF0000000u, "more than a form may hold (256 MiB)"},
                 {0x7FFFFFFFu, "more than a form may hold (256 MiB)"},
                 {3, "form.vfd"},
                 {200, "form.vfd"}};
    for (const auto& c : cases) {
        try {
            generator.Decompress(WithDeclaredSize(zip, c.declared));
            ADD_FAILURE() << c.declared;
        } catch (const TVFDException& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
            // The message must not give a library's success text as the reason for a failure.
            EXPECT_EQ(std::string(error.what()).find("No error"), std::string::npos)
                << error.what();
        }
    }
}

TEST(VFDCodec, CompressStreamsAddsEveryEntryInListOrder) {
    const ScratchDir scratch;
    const std::string one = "first";
    const std::string two = Workbook(3000);
    // "b.txt" stands before "a.bin" so that sorting the entries would show.
    const std::string zip = scratch.File(
        "s.zip", TVFDPKZipCompressor().CompressStreams({{"b.txt", &one}, {"a.bin", &two}}));
    EXPECT_EQ(UnzipNames(zip), (std::vector<std::string>{"b.txt", "a.bin"}));
    EXPECT_TRUE(UnzipEntry(zip, "a.bin") == two);
}

TEST(VFDCodec, ConvertersEncryptAndDecryptFiles) {
    const ScratchDir scratch;
    const std::string workbook = Workbook(1000);
    const std::string source = scratch.File("book.xls", workbook);
    const std::string vfd = (scratch.path / "book.vfd").string();
    const std::string back = (scratch.path / "back.xls").string();
    VexaConvertXLS2VFD(source, vfd, Passphrase);
    // The file holds the bare cipher with no header around it, and the generator's empty file name
    // has no effect on the bytes.
    EXPECT_TRUE(ReadFile(vfd) == TVFDGenerator("", Passphrase).Encrypt(workbook));
    VexaConvertVFD2XLS(vfd, back, Passphrase);
    EXPECT_TRUE(ReadFile(back) == workbook);

    const std::string missing = (scratch.path / "missing.xls").string();
    VexaConvertXLS2VFD(missing, vfd, Passphrase); // nothing happens
    VexaConvertXLS2VFD(source, "", Passphrase);
    // vfd was the target of the call with the missing source, so its old content shows that such a
    // call does not truncate the target.
    EXPECT_TRUE(ReadFile(vfd) == TVFDGenerator("", Passphrase).Encrypt(workbook));
    EXPECT_FALSE(fs::exists(missing));
}

TEST(VFDCodec, SettingsExceptionAndPassphraseSetting) {
    const TVexaFormDataSetting setting;
    EXPECT_TRUE(setting.Flag1);
    EXPECT_EQ(setting.SubmitEncryption, vfdeDES);
    EXPECT_EQ(setting.SubmitCompression, vfdcPKZip);
    EXPECT_FALSE(setting.Flag2);
    EXPECT_EQ(setting.ExportEncryption, vfdeNone);
    EXPECT_EQ(setting.ExportCompression, vfdcNone);
    // The test of unknown ordinals relies on these two numbers.
    EXPECT_EQ(static_cast<int>(vfdeNone), 2);
    EXPECT_EQ(static_cast<int>(vfdcNone), 1);

    EXPECT_STREQ(TVFDException("bad").what(), "[Vexa Form Data Error]bad");

    EXPECT_EQ(FormDataPassphrase(), "WJX=HarpLakeSoil");
    // The passphrase is shared by the whole process and is read when a generator is made without
    // one. It is put back afterwards so that other tests see the default.
    SetFormDataPassphrase("other");
    EXPECT_EQ(TVFDGenerator().Passphrase, "other");
    SetFormDataPassphrase(DefaultFormDataPassphrase);

    // An installation replaces it in its deployment keys.
    const ScratchDir root;
    fs::create_directories(root.path / "bin");
    // The temporary stream closes the file at the end of this statement, before the keys are
    // loaded from it.
    std::ofstream(root.path / "bin/deployment.ini") << "[Keys]\nFormDataPassphrase=Deployed\n";
    LoadDeploymentKeys(root.path.string() + "/");
    EXPECT_EQ(FormDataPassphrase(), "Deployed");
    SetFormDataPassphrase(DefaultFormDataPassphrase);
}
