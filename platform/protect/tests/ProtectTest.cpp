// Tests of the protection of stored secrets: round trip, binding to the purpose, tampering,
// and the safety checks of the user's key file.
#include "platform/protect/Protect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vexa::protect;

namespace {

class ProtectTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() /
                ("vexa-protect-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_ = old ? old : "";
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    }
    void TearDown() override {
        setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        fs::remove_all(home_);
    }
    fs::path home_;
    std::string saved_;
};

TEST_F(ProtectTest, RoundTripHidesTheTextAndMakesAPrivateKey) {
    const std::string secret = "密码 Secret-123";
    const std::string sealed = ProtectText(secret, "LOGIN.LOGINPASSWORD");
    EXPECT_TRUE(IsProtectedText(sealed));
    EXPECT_EQ(sealed.find("Secret"), std::string::npos);
    EXPECT_NE(ProtectText(secret, "LOGIN.LOGINPASSWORD"), sealed); // a fresh nonce each time
    EXPECT_EQ(UnprotectText(sealed, "LOGIN.LOGINPASSWORD"), secret);
    EXPECT_EQ(UnprotectText(ProtectText("", "P"), "P"), "");

    EXPECT_EQ(KeyFilePath(), (home_ / "config/Vexa/protect.key").string());
    struct stat info {};
    ASSERT_EQ(stat(KeyFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
}

TEST_F(ProtectTest, OtherPurposeTamperingAndOtherKeyAreRefused) {
    const std::string sealed = ProtectText("secret", "PROXY.PASSWORD");
    EXPECT_THROW(UnprotectText(sealed, "LOGIN.LOGINPASSWORD"), EProtectError);
    std::string tampered = sealed;
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_THROW(UnprotectText(tampered, "PROXY.PASSWORD"), EProtectError);
    EXPECT_THROW(UnprotectText("VXP1:!!", "PROXY.PASSWORD"), EProtectError);
    EXPECT_THROW(UnprotectText("plain", "PROXY.PASSWORD"), EProtectError);
    EXPECT_FALSE(IsProtectedText("plain"));

    fs::remove(KeyFilePath());
    EXPECT_THROW(UnprotectText(sealed, "PROXY.PASSWORD"), EProtectError); // no key: no guess
    ProtectText("x", "y");                                                // makes a new key
    EXPECT_THROW(UnprotectText(sealed, "PROXY.PASSWORD"), EProtectError);
}

// Earlier builds kept the key in "vexa/" beside the registry's "Vexa/": its files move into the
// one folder at first use, and a file already there is never replaced.
TEST_F(ProtectTest, KeyOfTheEarlierFolderMovesIntoTheOneFolder) {
    const std::string sealed = ProtectText("secret", "LOGIN.LOGINPASSWORD");
    const fs::path config = home_ / "config";
    fs::create_directories(config / "vexa");
    fs::rename(config / "Vexa/protect.key", config / "vexa/protect.key");
    std::ofstream(config / "vexa/CurrentUser.reg") << "old";
    std::ofstream(config / "Vexa/CurrentUser.reg") << "new";

    EXPECT_EQ(UnprotectText(sealed, "LOGIN.LOGINPASSWORD"), "secret");
    EXPECT_TRUE(fs::exists(config / "Vexa/protect.key"));
    EXPECT_FALSE(fs::exists(config / "vexa/protect.key"));
    std::ifstream kept(config / "Vexa/CurrentUser.reg");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "new");
    EXPECT_TRUE(fs::exists(config / "vexa/CurrentUser.reg")); // left where it was
}

TEST_F(ProtectTest, KeyOthersCanReadIsRefused) {
    ProtectText("x", "y");
    chmod(KeyFilePath().c_str(), 0644);
    EXPECT_THROW(ProtectText("x", "y"), EProtectError);
}

} // namespace
