// Hostile packages and servers: whatever the list, the package or the server does, nothing
// outside the installation changes, nothing in it changes unless a correctly signed package
// installs, nothing is marked installed, and the log says why.
#include "update/updater/tests/UpdaterFixture.h"

namespace vexa::test {
namespace {

using Kind = TZipEntry::TKind;

// A test calls Remember before RunUpdater and ExpectRefused after it. Without the snapshot the
// comparison fails, as the fixture has already put files into the root.
class UpdaterHostileTest : public UpdaterTest {
protected:
    // The reason is searched in the whole log of the day, which the cases of one test share, so
    // each case in a loop needs a reason text of its own.
    void ExpectRefused(const std::string& section, const std::string& reason) {
        EXPECT_EQ(InstalledTree(), before_);
        EXPECT_TRUE(fs::is_empty(outside));
        // This is where the entry "../x" would land: the root is dir/root/, so one step up is
        // dir/x.
        EXPECT_FALSE(fs::exists(dir.Path() + "x"));
        EXPECT_NE(Mark("update20.txt", section, "FILEUPDATED"), "1");
        EXPECT_NE(Log().find(reason), std::string::npos) << Log();
    }

    void Remember() { before_ = InstalledTree(); }

    // A signed package of one entry of the kind given, with a harmless entry before it.
    void PublishWith(const TZipEntry& hostile) {
        // The ordinary entry comes first so that an installer that copied entries until it met the
        // bad one would leave bin/new.txt behind and change the tree.
        Publish("h.zip", {{"bin/new.txt", "new"}, hostile});
        ServeList("[h]\nFILENAME=h.zip\n");
    }

private:
    std::map<std::string, std::string> before_;
};

TEST_F(UpdaterHostileTest, SignedPackagesWithEntriesThatLeaveTheRoot) {
    const struct {
        const char* what;
        TZipEntry entry;
        const char* reason;
    } cases[] = {
        {"parent folder", {"../x", "x"}, "升级包中的路径无效: ../x"},
        {"absolute name", {"", "x"}, "升级包中的路径无效: /"},
        {"symbolic link", {"bin/link", "", Kind::Symlink}, "升级包中含有链接: bin/link"},
    };
    // Taken by value because the array is const and the paths are filled in below.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        // An empty name marks the absolute path case. Its expected reason ends at "/", as the rest
        // of the path differs from run to run.
        if (c.entry.Name.empty())
            c.entry.Name = outside + "abs.txt";
        if (c.entry.Kind == Kind::Symlink)
            c.entry.Data = outside;
        // Clears the marks and the package the previous case left, so the h.zip found at the end
        // comes from this case.
        fs::remove_all(root + "update");
        fs::create_directories(root + "update");
        Remember();
        PublishWith(c.entry);
        RunUpdater();
        // The signature is good here and the refusal comes at installation, which is why the
        // package stays on disk, unlike one that fails its check after the download.
        ExpectRefused("h", std::string("更新本地文件过程出错: h.zip, ") + c.reason);
        EXPECT_TRUE(fs::exists(root + "update/h.zip")) << "kept for the log's reader";
    }
}

// A signature over the file at path under the name, made with the key.
std::string SignWith(const std::string& path, const std::string& name,
                     const updatekit::TEd25519SecretKey& key) {
    // Size and hash come from the file as it is now, so the signature fits the content and a
    // refusal can only come from the name or the key.
    const auto digest = updatekit::DigestFile(path);
    updatekit::TPackageDescriptor descriptor;
    descriptor.File = name;
    descriptor.Size = digest.Size;
    descriptor.Sha256 = digest.Sha256;
    return updatekit::SignatureText(descriptor, key);
}

TEST_F(UpdaterHostileTest, PackagesThatFailTheirSignatureOrArriveDamagedAreDropped) {
    const struct {
        const char* what;
        std::function<void(const std::string& path)> serve;
        const char* reason;
    } cases[] = {
        {"no signature", [this](const std::string&) { server.Remove("/client/h.zip.sig"); },
         "失败, 签名文件服务器答复 HTTP 404"},
        {"signed with another key",
         [this](const std::string& path) {
             server.Serve("/client/h.zip.sig",
                          THttpReply::Ok(SignWith(path, "h.zip", updatekit::GenerateSecretKey())));
         },
         "升级包未通过校验, 已删除: h.zip, 签名无效"},
        {"signature of another file name",
         [this](const std::string& path) {
             server.Serve("/client/h.zip.sig",
                          THttpReply::Ok(SignWith(path, "other.zip", TestSigningKey())));
         },
         "升级包未通过校验, 已删除: h.zip, 签名所属的文件是 other.zip"},
        {"changed on the way",
         [this](const std::string& path) {
             server.Serve("/client/h.zip", THttpReply::Ok(ReadBytes(path), THttpFault::Corrupt));
         },
         "升级包未通过校验, 已删除: h.zip, 文件内容与签名不符"},
        {"cut short",
         [this](const std::string& path) {
             server.Serve("/client/h.zip", THttpReply::Ok(ReadBytes(path), THttpFault::Truncate));
         },
         "失败, 传输中断, 文件不完整"},
        {"server stalls",
         [this](const std::string& path) {
             // The fixture's deployment sets StallSeconds=1, so the updater gives up long before
             // the 20 seconds RunUpdater waits.
             server.Serve("/client/h.zip", THttpReply::Ok(ReadBytes(path), THttpFault::Stall));
         },
         "失败, 连接超时或传输停滞"},
    };
    // One snapshot serves all the cases, since none of them may change the tree.
    Remember();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root + "update/update20.txt");
        const std::string path = Publish("h.zip", {{"bin/new.txt", std::string(200000, 'n')}});
        ServeList("[h]\nFILENAME=h.zip\n");
        // Runs after Publish, which has put back the good package and signature, so each case
        // differs from a valid download in one point only.
        c.serve(path);
        RunUpdater();
        ExpectRefused("h", c.reason);
        EXPECT_FALSE(fs::exists(root + "update/h.zip")) << "a package that failed is not kept";
        EXPECT_FALSE(fs::exists(root + "update/h.zip.sig"));
    }
}

TEST_F(UpdaterHostileTest, FileNamesThatLeaveTheUpdateFolderAreNeverFetched) {
    Remember();
    ServeList("[a]\nFILENAME=../bin/x\n[b]\nFILENAME=/etc/x\n[c]\nFILENAME=..\n");
    RunUpdater();
    // A second request would mean that one of the three names was fetched.
    EXPECT_EQ(server.Requests().size(), 1u) << "only the list";
    for (const char* section : {"a", "b", "c"})
        ExpectRefused(section, "升级包文件名无效: ");
    EXPECT_NE(Log().find("升级包文件名无效: ../bin/x"), std::string::npos);
    // From the update folder, "../bin/x" leads to bin/x under the root.
    EXPECT_FALSE(fs::exists(root + "bin/x"));
}

// Each case takes two runs: the first downloads and verifies but does not install, then the files
// are swapped, and the second has to check them again before it installs.
TEST_F(UpdaterHostileTest, PackageOrSignatureSwappedAfterTheDownloadIsNotInstalled) {
    const struct {
        const char* what;
        std::function<void()> swap;
        const char* reason;
    } cases[] = {
        {"package replaced",
         [this] {
             // The signature file stays the genuine one, so the refusal comes from the content.
             WriteZip(root + "update/h.zip", {{"bin/new.txt", "swapped"}});
         },
         "升级包未通过校验, 不予安装: h.zip, 文件内容与签名不符"},
        {"package and signature replaced",
         [this] {
             // The package is written first because SignWith reads it; the signature then fits the
             // new content and only its key is wrong.
             WriteZip(root + "update/h.zip", {{"bin/new.txt", "swapped"}});
             WriteBytes(root + "update/h.zip.sig",
                        SignWith(root + "update/h.zip", "h.zip", updatekit::GenerateSecretKey()));
         },
         "升级包未通过校验, 不予安装: h.zip, 签名无效"},
        {"signature removed", [this] { fs::remove(root + "update/h.zip.sig"); },
         "升级包未通过校验, 不予安装: h.zip, 缺少签名文件"},
    };
    Remember();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root + "update/update20.txt");
        Publish("h.zip", {{"bin/new.txt", "signed"}});
        // Also puts back the list that the previous case replaced with a 404.
        ServeList("[h]\nFILENAME=h.zip\n");
        {
            // A client's login window is up: the download is left for the next start.
            winmsg::TWindowMessageServer login(root, LoginWindowClass, {});
            // Without the window the first run would go on to install the package, leaving nothing
            // to swap. The window closes at the end of this block, so it does not hold up the
            // second run.
            ASSERT_TRUE(login.Listen());
            RunUpdater();
        }
        ASSERT_EQ(Mark("update20.txt", "h", "FILEDOWNLOADED"), "1");
        c.swap();
        // With no list to fetch, the second run has only the files and marks left on disk to work
        // from.
        server.Serve("/client/update2.txt", THttpReply::WithStatus(404));
        RunUpdater();
        ExpectRefused("h", c.reason);
    }
}

} // namespace
} // namespace vexa::test
