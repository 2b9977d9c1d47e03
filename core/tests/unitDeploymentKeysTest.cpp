#include "core/globals/unitDeploymentKeys.h"
#include "core/database/dmVexa.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vexa;
namespace fs = std::filesystem;

namespace {

class DeploymentKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vexa-deploy-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "bin");
    }
    void TearDown() override {
        SetFilePassphrase(DefaultFilePassphrase);
        SetCoreDesKey(DefaultCoreDesKey);
        SetDirZipPassword(DefaultDirZipPassword);
        VexaDBSettings = TVexaDBSettings{};
        fs::remove_all(root_);
    }
    std::string Root() const { return root_.string() + "/"; }
    fs::path root_;
};

TEST_F(DeploymentKeysTest, MissingFileKeepsEveryDefault) {
    LoadDeploymentKeys(Root());
    EXPECT_EQ(FilePassphrase(), DefaultFilePassphrase);
    EXPECT_EQ(CoreDesKey(), DefaultCoreDesKey);
    EXPECT_EQ(GetDirZipPassword(), DefaultDirZipPassword);
    EXPECT_EQ(VexaDBSettings.SessionPassword, TVexaDBSettings{}.SessionPassword);
}

TEST_F(DeploymentKeysTest, ConfiguredKeysReplaceOnlyTheirDefaults) {
    std::ofstream(root_ / "bin/deployment.ini") << "[keys]\nfilepassphrase=Other\n"
                                                   "DirZipPassword=zz\nSessionPassword=s1\n";
    LoadDeploymentKeys(Root());
    EXPECT_EQ(FilePassphrase(), "Other");
    EXPECT_EQ(GetDirZipPassword(), "zz");
    EXPECT_EQ(VexaDBSettings.SessionPassword, "s1");
    EXPECT_EQ(CoreDesKey(), DefaultCoreDesKey);
    EXPECT_EQ(VexaDBSettings.SecondSessionPassword, TVexaDBSettings{}.SecondSessionPassword);
}

} // namespace
