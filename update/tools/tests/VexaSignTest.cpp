// The release signing tool as a release manager runs it: a key pair, a signature file that an
// installation holding the printed public key accepts, and no secret key ever overwritten.
#include "platform/updatekit/PackageError.h"
#include "platform/updatekit/PackageSignature.h"
#include "testsupport/UpdatePackages.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace vexa::updatekit {
namespace {

namespace fs = std::filesystem;

// The exit code tells the outcomes apart: 0 for success, 1 for an operation that failed, 2 for
// wrong usage.
struct ToolRun {
    int exitCode;
    std::string output; // standard output without the last line end
};

// Runs the tool through the shell, so callers put paths in single quotes. Error output is thrown
// away, which leaves only the printed key or signature path in the result.
ToolRun RunTool(const std::string& arguments) {
    std::string command = VEXA_SIGN_TOOL;
    command.append(" ").append(arguments).append(" 2>/dev/null");
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    // pclose waits for the tool to end and returns a wait status, from which the exit code still
    // has to be extracted.
    const int status = ::pclose(pipe);
    if (output.ends_with('\n'))
        output.pop_back();
    return {WEXITSTATUS(status), output};
}

TEST(VexaSign, SignsAPackageThatThePrintedKeyVerifies) {
    test::TTempDir dir;
    const std::string secret = dir.Path() + "release.key";
    const ToolRun keygen = RunTool("keygen '" + secret + "'");
    ASSERT_EQ(keygen.exitCode, 0);
    // The key is taken from what the tool printed, not from the key file, because the printed text
    // is what an installation is given.
    const auto key = ParseKeyText<32>(keygen.output);
    struct stat info {};
    ASSERT_EQ(::stat(secret.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(RunTool("public '" + secret + "'").output, keygen.output);

    const std::string package = dir.Path() + "client_7.zip";
    test::WriteBytes(package, "package bytes");
    test::WriteBytes(dir.Path() + "post.sql", "update Setting set Value='2';\ndelete from X;\n");
    // The version is 2^32 + 1, so a value cut to 32 bits would come back as 1. The SQL goes in as
    // a file and must come back with its line ends.
    ASSERT_EQ(
        RunTool("sign '" + secret + "' '" + package +
                "' --package VEXA_CLIENT --version 4294967297 --folder template --sql-file '" +
                dir.Path() + "post.sql' --command 'a.sh,b.sh'")
            .exitCode,
        0);
    const std::string signature = test::ReadBytes(package + ".sig");
    const TPackageDescriptor descriptor = VerifyPackage(package, "client_7.zip", signature, key);
    EXPECT_EQ(descriptor.Package, "VEXA_CLIENT");
    EXPECT_EQ(descriptor.Version, "4294967297");
    EXPECT_EQ(descriptor.Folder, "template");
    EXPECT_EQ(descriptor.Sql, "update Setting set Value='2';\ndelete from X;\n");
    EXPECT_EQ(descriptor.Commands, "a.sh,b.sh");
    // The same package and signature fail under another key, so the success above does depend on
    // the key.
    EXPECT_THROW(
        VerifyPackage(package, "client_7.zip", signature, PublicKeyOf(test::TestSigningKey())),
        EPackageError);

    // Signing again replaces the .sig file. ReadSignature gets only the text and the key, so the
    // name in it need not match the package on disk.
    ASSERT_EQ(RunTool("sign '" + secret + "' '" + package + "' --name published.zip").exitCode, 0);
    EXPECT_EQ(ReadSignature(test::ReadBytes(package + ".sig"), key).File, "published.zip");
}

TEST(VexaSign, RefusesToReplaceASecretKeyOrToGuessArguments) {
    test::TTempDir dir;
    const std::string secret = dir.Path() + "release.key";
    ASSERT_EQ(RunTool("keygen '" + secret + "'").exitCode, 0);
    const std::string before = test::ReadBytes(secret);
    // The tool creates key files with O_EXCL, so an existing file makes the open fail and the exit
    // code 1.
    EXPECT_EQ(RunTool("keygen '" + secret + "'").exitCode, 1);
    EXPECT_EQ(test::ReadBytes(secret), before);

    test::WriteBytes(dir.Path() + "p.zip", "x");
    // In order: no command, no key file, no package, an unknown option, an option without its
    // value. The last two need a real key, since the tool reads the key before the options and a
    // bad one would end in 1.
    for (const std::string& arguments :
         std::vector<std::string>{"", "keygen", "sign '" + secret + "'",
                                  "sign '" + secret + "' '" + dir.Path() + "p.zip' --owner me",
                                  "sign '" + secret + "' '" + dir.Path() + "p.zip' --name"})
        EXPECT_EQ(RunTool(arguments).exitCode, 2) << arguments;
    // The options are parsed before anything is written, so a usage error leaves no signature
    // behind.
    EXPECT_FALSE(fs::exists(dir.Path() + "p.zip.sig"));
    EXPECT_EQ(RunTool("sign '" + dir.Path() + "p.zip' '" + dir.Path() + "p.zip'").exitCode, 1)
        << "a file that is no key";
}

} // namespace
} // namespace vexa::updatekit
