/*
 * Checks how the process-wide keys and passwords are read from bin/deployment.ini under a root,
 * and that they reach the code that encrypts with them. Each test writes its own file into a
 * temporary root, loads it and reads the values back through their accessors. Because the loaded
 * values outlive a test, they are reset after each one. The last test compares the results of the
 * higher-level encryptors with those of the plain DES functions under a known key.
 */
#include "core/globals/unitDeploymentKeys.h"

#include "core/database/dmUser.h"
#include "core/domain/unitVexaFormData.h"
#include "core/utils/unitSystem_Codec.h"
#include "platform/crypto/Des.h"
#include "platform/rtl/Encoding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace vexa;
namespace fs = std::filesystem;

namespace {

class DeploymentKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        root_ = fs::temp_directory_path() / ("vexa-deploy-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "bin");
    }
    void TearDown() override {
        // The keys are global, so without the reset a configured value would carry over into the
        // next test.
        ResetDeploymentKeys();
        fs::remove_all(root_);
    }
    std::string Root() const { return root_.string() + "/"; }
    fs::path root_;
};

TEST_F(DeploymentKeysTest, MissingFileKeepsEveryDefault) {
    // SetUp makes the bin folder but no deployment.ini in it.
    LoadDeploymentKeys(Root());
    EXPECT_EQ(FilePassphrase(), DefaultFilePassphrase);
    EXPECT_EQ(CoreDesKey(), DefaultCoreDesKey);
    EXPECT_EQ(GetDirZipPassword(), DefaultDirZipPassword);
    EXPECT_EQ(FormDataPassphrase(), DefaultFormDataPassphrase);
    EXPECT_EQ(LegacyPasswordPassphrase(), DefaultLegacyPasswordPassphrase);
    EXPECT_EQ(SessionPasswords().SessionPassword, TVexaDBSettings{}.SessionPassword);
}

TEST_F(DeploymentKeysTest, ConfiguredKeysReplaceOnlyTheirDefaults) {
    // The section and the first key are in lower case here and must still be found. The temporary
    // stream closes at the end of the statement, so the file is complete before it is loaded.
    std::ofstream(root_ / "bin/deployment.ini") << "[keys]\nfilepassphrase=Other\n"
                                                   "DirZipPassword=zz\nSessionPassword=s1\n";
    LoadDeploymentKeys(Root());
    EXPECT_EQ(FilePassphrase(), "Other");
    EXPECT_EQ(GetDirZipPassword(), "zz");
    EXPECT_EQ(SessionPasswords().SessionPassword, "s1");
    EXPECT_EQ(CoreDesKey(), DefaultCoreDesKey);
    EXPECT_EQ(SessionPasswords().SecondSessionPassword, TVexaDBSettings{}.SecondSessionPassword);
    // Resetting brings the default back although the file is still there.
    ResetDeploymentKeys();
    EXPECT_EQ(FilePassphrase(), DefaultFilePassphrase);
}

// One non-ASCII deployment key, set for every use from the file, keys every path alike: from its
// GBK bytes (d6 d0 ce c4 b2 e2 ca d4), never from its UTF-8 bytes.
TEST_F(DeploymentKeysTest, ANonAsciiKeyGivesTheSameKeyOnEveryPath) {
    const std::string text = "中文测试";
    std::ofstream(root_ / "bin/deployment.ini")
        << "[Keys]\nFilePassphrase=" << text << "\nCoreDesKey=" << text
        << "\nFormDataPassphrase=" << text << "\nLegacyPasswordPassphrase=" << text << "\n";
    LoadDeploymentKeys(Root());
    // The accessor returns the text as it stands in the file, in UTF-8. The change to GBK happens
    // only when a key is made from it.
    ASSERT_EQ(FormDataPassphrase(), text);

    // Two different keys come from the same text. PassphraseKey derives this one, while
    // KeyFromText takes the GBK bytes as they are: four characters of two bytes fill the eight
    // bytes exactly.
    const crypto::TKey64 lmdOfGbk = {0xce, 0xbd, 0xae, 0x59, 0x2f, 0xf2, 0xe8, 0xdf};
    const crypto::TKey64 gbkBytes = {0xd6, 0xd0, 0xce, 0xc4, 0xb2, 0xe2, 0xca, 0xd4};
    EXPECT_EQ(PassphraseKey(text), lmdOfGbk);
    EXPECT_EQ(FileKey(), lmdOfGbk);
    EXPECT_EQ(KeyFromText(text), gbkBytes);

    const std::string plain = "申报数据 data";
    // The reference value: the file and form-data paths below must all give these same bytes.
    const std::string underKey = crypto::DESEncryptStream(plain, lmdOfGbk);
    EXPECT_EQ(DESEncryptStream(plain, true), underKey);                           // files
    EXPECT_EQ(TVFDDESEncryptor().Encrypt(plain, FormDataPassphrase()), underKey); // form data
    EXPECT_EQ(TVFDGenerator("f.vfd", FormDataPassphrase(), "", vfdeDES, vfdcNone).Encrypt(plain),
              underKey);
    // Here the password itself is also turned into GBK before it is encrypted, whereas the other
    // paths encrypt the UTF-8 bytes of their text.
    EXPECT_EQ(TUserDM::EncryptPasswordLMD("口令"),
              crypto::DESEncryptStringEx(rtl::Utf8ToGbk("口令"), lmdOfGbk, true)); // users
    // This path uses the raw GBK bytes as its key, not the derived one.
    EXPECT_EQ(OSDesEncode(CoreDesKey(), plain),
              crypto::DESEncryptStringEx(plain, gbkBytes, true)); // log and request lines
}

} // namespace
