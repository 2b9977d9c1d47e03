// The update engine: answers recorded only when newer, installation of signed zip and RAR
// packages with their script, SQL and commands, the hostile package table (nothing installed,
// nothing marked, nothing outside the root changed, the log says why), downloads with progress
// per call, and a second check while one runs.
#include "core/database/dmCustomMain.h"
#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaProxy.h"
#include "core/tests/XmlTestTools.h"
#include "platform/dispatch/MainThread.h"
#include "platform/rtl/Encoding.h"
#include "platform/system/Paths.h"
#include "testsupport/LoopbackHttpServer.h"
#include "update/package/tests/UpdateFixture.h"
#include "update/package/unitVexaPackageVersion.h"

#include <future>
#include <thread>

using namespace vexa;
using test::THttpReply;
using test::TZipEntry;
namespace fs = std::filesystem;

namespace {

class UpdateEngine : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        VexaSystemConfig->LoadGlobalConfig();
    }
    // Work still queued for the main thread runs before the base fixture is taken down, so it does
    // not run later against the next test's state.
    void TearDown() override {
        dispatch::DefaultDispatcher().ProcessPending();
        UpdateFixture::TearDown();
    }

    // Gives the downloaded and installed flags joined by a bar: 1|0 is downloaded but not yet
    // installed. The name goes into the SQL unescaped, so it must not contain a quote.
    std::string Flags(const std::string& name) {
        return Sqlite("SELECT DOWNLOADED, INSTALLED FROM PackageVersion WHERE PACKAGE_NAME = '" +
                      name + "'");
    }
    // The downloaded flag may have either value once a package is installed, so both forms count.
    // A missing row counts as not installed.
    bool Installed(const std::string& name) { return Flags(name) == "1|1" || Flags(name) == "0|1"; }
    // What the event log received since the mark.
    static std::string LogFile() { return sys::ExecutableDir() + "VexaLog.txt"; }
    // The log lies beside the executable and may hold lines from earlier tests. A test takes its
    // size in bytes first and later reads only what follows, with 0 standing for no log yet.
    static std::size_t LogMark() {
        return fs::exists(LogFile()) ? static_cast<std::size_t>(fs::file_size(LogFile())) : 0;
    }
    // A log that has not grown past the mark gives an empty string.
    static std::string LogSince(std::size_t mark) {
        const std::string log = fs::exists(LogFile()) ? test::ReadBytes(LogFile()) : "";
        return mark < log.size() ? log.substr(mark) : "";
    }
};

// Builds an answer that counts as successful through its errCode of 0; tests change that field to
// make a failed one.
std::unique_ptr<UpdateEntity> Answer(std::int64_t current) {
    auto answer = std::make_unique<UpdateEntity>();
    answer->errCode = "0";
    answer->currentVersion = current;
    return answer;
}

} // namespace

// Three answers must leave the table empty: one with the stored version, a newer one whose errCode
// is not 0, and a null one. The versions lie at and just above 2 to the power 32, so a comparison
// in 32 bits would go wrong.
TEST_F(UpdateEngine, OnlyNewerAnswersAreRecorded) {
    VexaSystemConfig->SetCurrentUpadteVersion(4294967296LL);
    auto same = Answer(4294967296LL);
    same->packageVersions.push_back(Version("a"));
    EXPECT_EQ(VexaUpdateEngine->HandlerUpdateInfo(std::move(same)), 0);
    auto failed = Answer(4294967297LL);
    failed->errCode = "1";
    failed->packageVersions.push_back(Version("a"));
    EXPECT_EQ(VexaUpdateEngine->HandlerUpdateInfo(std::move(failed)), 0);
    EXPECT_EQ(VexaUpdateEngine->HandlerUpdateInfo(nullptr), 0);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM PackageVersion"), "0");

    // Prepares one package that is already installed at version 1 and one that the next answer
    // will withdraw.
    VexaPackageVersionHelper->AddPackageVersion(*Version("kept"));
    VexaPackageVersionHelper->AddPackageVersion(*Version("withdrawn"));
    VexaPackageVersionHelper->SetPackageVersionInstalled("kept", true);
    auto newer = Answer(4294967297LL);
    newer->packageVersions.push_back(Version("kept", 2));
    newer->packageVersions.push_back(Version("new"));
    auto onlyUpdate = Version("update only");
    onlyUpdate->updateOnly = true;
    newer->packageVersions.push_back(std::move(onlyUpdate));
    auto withdrawn = Version("withdrawn");
    withdrawn->deleted = true;
    newer->packageVersions.push_back(std::move(withdrawn));
    // Of the four records two are counted: kept, which rises from version 1 to 2, and new. The
    // updateOnly record has no local row to update and is not added, and the deleted one removes
    // its row. The installed flag of kept falls back to 0 because version 2 has yet to be
    // installed.
    EXPECT_EQ(VexaUpdateEngine->HandlerUpdateInfo(std::move(newer)), 2);
    EXPECT_EQ(Sqlite("SELECT PACKAGE_NAME, VERSION, INSTALLED FROM PackageVersion ORDER BY "
                     "PACKAGE_NAME"),
              "kept|2|0\nnew|1|0");
    // The answer's version is stored along with its packages, so the same answer coming again
    // would no longer be newer.
    EXPECT_EQ(StoredUpdateVersion(), 4294967297LL);
    EXPECT_EQ(TVexaUpdateEngine::CountLocalPackages(), 2);
}

// Two SQL sources are told apart by their rows: T comes from the record's sqlCommand and S from
// dbupdate.sql inside the package. The existing old.txt shows that files are replaced, and the
// backslash in localPath shows that a Windows-style folder is accepted.
TEST_F(UpdateEngine, InstallsSignedPackagesWithTheirScriptSqlAndCommands) {
    fs::create_directories(root_ / "template");
    test::WriteBytes(Root() + "template/old.txt", "旧");
    auto v = Version("tpl");
    v->localPath = "template\\";
    v->sqlCommand = "INSERT INTO CodeTable (Name, Code, Description) VALUES ('T', '1', '包')";
    v->shellCommand = "touch-marker";
    VexaPackageVersionHelper->AddPackageVersion(*v);
    // Must come after the record's folder, SQL and command are set, since the signature is made
    // from the record as it stands here. A later change to the SQL or the folder would have the
    // package refused.
    PlaceDownloaded(*v,
                    {{"old.txt", "新"},
                     {"xml/表单.xml", "<a/>"},
                     {"dbupdate.sql",
                      "INSERT INTO CodeTable (Name, Code, Description) VALUES ('S', '2', 'x')"}});
    // the command is a program in bin/ of the root, started without a shell
    test::WriteBytes(Root() + "bin/touch-marker", "#!/bin/sh\ntouch \"$PWD/ran\"\n");
    // Without the execute permission the program could not be started.
    fs::permissions(Root() + "bin/touch-marker", fs::perms::owner_all);

    VexaUpdateEngine->UpdateAllPackagesFromLocal();

    EXPECT_TRUE(Installed("tpl"));
    EXPECT_EQ(test::ReadBytes(Root() + "template/old.txt"), "新");
    EXPECT_EQ(test::ReadBytes(Root() + "template/xml/表单.xml"), "<a/>");
    // The script is run and not left among the installed files; the downloaded package is gone
    // after installation as well.
    EXPECT_FALSE(fs::exists(Root() + "template/dbupdate.sql"));
    EXPECT_FALSE(fs::exists(TVexaUpdateEngine::GetPackageFileLocalPath(*v)));
    EXPECT_EQ(Sqlite("SELECT Name FROM CodeTable WHERE Name IN ('S', 'T') ORDER BY Name"), "S\nT");
    // The command may still be running when the installation returns, so its marker file is
    // awaited for up to 200 times 10 milliseconds, about two seconds. The marker in bin/ also
    // shows that the program was started with that folder as its working directory.
    for (int i = 0; i < 200 && !fs::exists(Root() + "bin/ran"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(Root() + "bin/ran"));
}

// The package holds a folder entry, a file with a Chinese name inside that folder, and a file of
// 200000 equal bytes.
TEST_F(UpdateEngine, SignedRarPackagesInstallLikeZipOnes) {
    auto v = Version("rarpkg", 1, "RAR");
    VexaPackageVersionHelper->AddPackageVersion(*v);
    const std::string local = PlaceDownloaded(*v, {{"xml", "", TZipEntry::TKind::Directory},
                                                   {"xml/表单.xml", "<a/>"},
                                                   {"big.bin", std::string(200000, 'z')}});
    // An independent RAR reader lists the package and finds every CRC right.
    int status = 0;
    // Needs the lsar program on the test machine. Its error output is merged into the listing so
    // that a failure message shows it.
    const std::string listing =
        xmltest::RunCommand("lsar -t " + xmltest::ShellQuoted(local) + " 2>&1", status);
    EXPECT_EQ(status, 0) << listing;
    // The folder entry is counted too, which makes three.
    EXPECT_NE(listing.find("3 passed, 0 failed"), std::string::npos) << listing;

    VexaUpdateEngine->UpdateAllPackagesFromLocal();

    EXPECT_TRUE(Installed("rarpkg"));
    EXPECT_EQ(test::ReadBytes(Root() + "template/xml/表单.xml"), "<a/>");
    EXPECT_EQ(test::ReadBytes(Root() + "template/big.bin"), std::string(200000, 'z'));
}

TEST_F(UpdateEngine, HostilePackagesAreNeitherInstalledNorMarked) {
    const std::string outside = root_.parent_path() / ("outside-" + std::to_string(getpid()));
    fs::remove_all(outside);
    // The entries are packed and signed first, and spoil then alters the file, its signature or
    // the record. Cases with a bad entry leave spoil empty: their signature is valid, so the entry
    // itself must be the reason for the refusal.
    struct TCase {
        const char* name;
        std::vector<TZipEntry> entries;
        std::function<void(PackageVersion&, const std::string& local)> spoil;
        const char* logged;
        bool rar = false;
    };
    const auto none = [](PackageVersion&, const std::string&) {};
    const TCase cases[] = {
        {"parent entry", {{"ok.txt", "1"}, {"../../outside/x", "bad"}}, none, "升级包中的路径无效"},
        {"absolute entry", {{"/tmp/vexa-absolute-entry", "bad"}}, none, "升级包中的路径无效"},
        {"symlink entry",
         {{"link", "/etc/passwd", TZipEntry::TKind::Symlink}},
         none,
         "升级包中含有链接"},
        {"missing signature",
         {{"ok.txt", "1"}},
         [](PackageVersion&, const std::string& local) { fs::remove(local + ".sig"); },
         "缺少签名文件"},
        {"bad signature",
         {{"ok.txt", "1"}},
         [](PackageVersion&, const std::string& local) {
             // Flips the lowest bit of the first character after size=, which turns a digit into
             // its neighbour, such as 4 into 5. The file keeps its form and length, but its text
             // no longer matches what was signed.
             std::string sig = test::ReadBytes(local + ".sig");
             sig[sig.find("size=") + 5] ^= 1;
             test::WriteBytes(local + ".sig", sig);
         },
         "签名无效"},
        {"swapped after download",
         {{"ok.txt", "1"}},
         [](PackageVersion&, const std::string& local) {
             // Replaces the package under the same name and leaves the signature of the first one
             // beside it.
             test::WriteZip(local, {{"ok.txt", "2"}});
         },
         "文件内容与签名不符"},
        {"SQL the signature does not cover",
         {{"ok.txt", "1"}},
         [](PackageVersion& v, const std::string&) { v.sqlCommand = "DELETE FROM User"; },
         "签名不包含此SQL"},
        {"another install folder",
         {{"ok.txt", "1"}},
         [](PackageVersion& v, const std::string&) { v.localPath = "bin"; },
         "签名不包含此安装目录"},
        {"RAR parent entry",
         {{"ok.txt", "1"}, {"../../outside/x", "bad"}},
         none,
         "升级包中的路径无效",
         true},
        {"RAR absolute entry",
         {{"/tmp/vexa-absolute-entry", "bad"}},
         none,
         "升级包中的路径无效",
         true},
        {"RAR symlink entry",
         {{"ok.txt", "1"}, {"link", "/etc/passwd", TZipEntry::TKind::Symlink}},
         none,
         "升级包中含有链接",
         true},
    };
    // all in one start of the client: one refused package does not keep the others back
    const std::size_t mark = LogMark();
    int n = 0;
    // Packages are named by position, hostile0 to hostile10. The second loop counts in the same
    // order to match each case with its flags and log line.
    for (const TCase& c : cases) {
        auto v = Version("hostile" + std::to_string(n++), 1, c.rar ? "RAR" : "ZIP");
        const std::string local = PlaceDownloaded(*v, c.entries);
        // Comes before the record is stored, so that a changed SQL command or folder reaches the
        // database and is what the engine reads.
        c.spoil(*v, local);
        VexaPackageVersionHelper->AddPackageVersion(*v);
    }
    VexaUpdateEngine->UpdateAllPackagesFromLocal();
    const std::string log = LogSince(mark);
    n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "hostile" + std::to_string(n++);
        EXPECT_FALSE(Installed(name));
        // The log is written in GBK, so the expected text is converted before the search. The
        // space after the name keeps hostile1 from matching the line of hostile10.
        EXPECT_NE(log.find(rtl::Utf8ToGbk(name + " 未被采用: " + c.logged)), std::string::npos);
    }
    // Several cases carry ok.txt beside the bad entry. Its absence shows that such a package is
    // refused as a whole and not unpacked up to the bad entry.
    EXPECT_FALSE(fs::exists(Root() + "template/ok.txt"));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists("/tmp/vexa-absolute-entry"));
}

// Six packages are fetched in one call, and one of them is complete and signed. The others fail in
// different ways, and none of them may stop the rest.
TEST_F(UpdateEngine, DownloadsReportProgressPerCallAndKeepOnlyVerifiedFiles) {
    test::TLoopbackHttpServer server;
    const std::string good = Root() + "good.zip";
    test::WriteZip(good, {{"a.txt", "甲"}});
    struct TCase {
        const char* name;
        const char* fileName;
        THttpReply package;
        bool signature;
        bool downloaded;
    };
    const TCase cases[] = {
        {"complete and signed", "p0.zip", THttpReply::Ok(test::ReadBytes(good)), true, true},
        {"truncated", "p1.zip", THttpReply::Ok(test::ReadBytes(good), THttpReply::TFault::Truncate),
         true, false},
        {"no signature", "p2.zip", THttpReply::Ok(test::ReadBytes(good)), false, false},
        {"corrupted", "p3.zip", THttpReply::Ok(test::ReadBytes(good), THttpReply::TFault::Corrupt),
         true, false},
        {"HTTP 404", "p4.zip", THttpReply::WithStatus(404), true, false},
        {"file name leaving update/", "../bin/x", THttpReply::Ok("x"), true, false},
    };
    int n = 0;
    for (const TCase& c : cases) {
        auto v = Version("p" + std::to_string(n++));
        v->fileName = c.fileName;
        v->fileUrl = server.Url(std::string("/pkg/") + c.fileName);
        server.Serve(std::string("/pkg/") + c.fileName, c.package);
        // The signature is made over the intact good.zip even where the served package is cut
        // short or altered. Those cases therefore have a proper signature and fail on the content.
        if (c.signature) {
            auto signedFor = *v;
            signedFor.fileName = c.fileName;
            server.Serve(std::string("/pkg/") + c.fileName + ".sig",
                         THttpReply::Ok(SignFor(good, signedFor)));
        } else {
            server.Serve(std::string("/pkg/") + c.fileName + ".sig", THttpReply::WithStatus(404));
        }
        VexaPackageVersionHelper->AddPackageVersion(*v);
    }
    std::vector<std::pair<int, int>> progress;
    VexaUpdateEngine->GetAllPackages(
        [&](int done, int total) { progress.emplace_back(done, total); });
    // Progress starts with 0 of 6 before any package is finished and then counts finished
    // attempts, failed ones included. Six packages give seven reports.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{
                            {0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));
    n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "p" + std::to_string(n++);
        EXPECT_EQ(Flags(name), c.downloaded ? "1|0" : "0|0");
    }
    // This name would lead out of update/ into bin/. It is neither requested under that path nor
    // written there.
    EXPECT_EQ(server.RequestCount("/pkg/../bin/x"), 0);
    EXPECT_FALSE(fs::exists(Root() + "bin/x"));
    // only the verified file and its signature lie in update/
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(root_ / "update"))
        files.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"1_p0_p0.zip", "1_p0_p0.zip.sig"}));

    // nothing left to download: no progress at all
    progress.clear();
    // Only p0 was really downloaded. Marking p1 by hand and deleting the other four leaves no
    // package waiting, and then not even a report of 0 of 0 is made.
    VexaPackageVersionHelper->SetPackageVersionDownloaded("p1", true);
    for (const char* name : {"p2", "p3", "p4", "p5"})
        VexaPackageVersionHelper->DeletePackageVersion(name);
    VexaUpdateEngine->GetAllPackages(
        [&](int done, int total) { progress.emplace_back(done, total); });
    EXPECT_TRUE(progress.empty());
}

TEST_F(UpdateEngine, PackageFilesComeThroughTheConfiguredProxy) {
    // Only the proxy can be reached: the package's own host does not exist.
    test::TLoopbackHttpServer proxy;
    // The user name and password contain a percent sequence and the password an @ as plain
    // characters. Decoding them, or pasting them unescaped into a proxy URL, would change them and
    // the proxy would refuse the request.
    proxy.RequireProxyAuthorization("u%41ser", "p@ss%41");
    const std::string good = Root() + "good.zip";
    test::WriteZip(good, {{"a.txt", "甲"}});
    auto v = Version("viaproxy");
    v->fileName = "v.zip";
    // Names under .invalid are reserved and never resolve, so a direct connection cannot make this
    // test pass by accident.
    v->fileUrl = "http://update.invalid/pkg/v.zip";
    proxy.Serve("/pkg/v.zip", THttpReply::Ok(test::ReadBytes(good)));
    proxy.Serve("/pkg/v.zip.sig", THttpReply::Ok(SignFor(good, *v)));
    VexaPackageVersionHelper->AddPackageVersion(*v);
    TVexaProxySettings settings;
    settings.ProxyEnabled = true;
    settings.ProxyType = "4";
    settings.ProxyHost = "127.0.0.1";
    settings.ProxyPort = std::to_string(proxy.Port());
    settings.NeedProxyAuthentication = true;
    settings.ProxyUserName = "u%41ser";
    settings.ProxyPassword = "p@ss%41";
    VexaProxy->SetSettings(settings);
    VexaUpdateEngine->GetAllPackages([](int, int) {});
    // The proxy settings are shared by the whole process and must be reset, or later tests would
    // go through a server that no longer exists.
    VexaProxy->SetSettings({});

    // Downloaded and verified: the file and its signature both passed the proxy's check.
    EXPECT_EQ(Flags("viaproxy"), "1|0");
    // At least one and not exactly one, because a client may ask first without credentials and
    // repeat the request.
    EXPECT_GE(proxy.RequestCount("/pkg/v.zip.sig"), 1);
    // A client speaking to an HTTP proxy sends the full URL as the request target. The search from
    // position 0 tests how the target begins, so it fits the signature's address as well.
    for (const test::THttpRequest& request : proxy.Requests())
        EXPECT_EQ(request.Target.rfind("http://update.invalid/pkg/v.zip", 0), 0u) << request.Target;
}

TEST_F(UpdateEngine, ASecondCheckWhileOneRunsAnswersBusy) {
    test::TLoopbackHttpServer server;
    // Half of a body is sent and the rest held back, so the first check is still waiting for
    // its answer (an empty body would complete at once).
    THttpReply stalled = THttpReply::Ok(std::string(256, ' '), THttpReply::TFault::Stall);
    server.Serve("/services/CoreService", stalled);
    VexaSystemConfig->SetVexaServiceURLSupport(server.Url(""));
    // The first check runs on a thread of its own, which leaves this one free to make the second
    // call and to serve the dispatcher.
    auto first = std::async(std::launch::async,
                            [] { return VexaUpdateEngine->CheckUpdateAndGetAllPackages(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the request has arrived, so the first check is known to be in progress. The
    // dispatcher is served meanwhile in case the check hands work to the main thread, and the
    // limit of ten seconds keeps a check that never connects from hanging the test.
    while (server.RequestCount("/services/CoreService") == 0 &&
           std::chrono::steady_clock::now() < deadline)
        dispatch::DefaultDispatcher().WaitAndProcess(std::chrono::milliseconds(20));
    EXPECT_TRUE(VexaUpdateEngine->Busy());
    // Returns while the first check is still held back, so the second call does not queue behind
    // it.
    EXPECT_EQ(VexaUpdateEngine->CheckUpdateAndGetAllPackages(), UpdateCheckBusy);
    server.ReleaseStalls();
    // Polls without blocking and keeps serving the dispatcher. Calling get() straight away would
    // stop this thread while the check might still need it.
    while (first.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        dispatch::DefaultDispatcher().WaitAndProcess(std::chrono::milliseconds(20));
    // The body consists of spaces and holds no reply bean, so the check ends as failed and not as
    // nothing new.
    EXPECT_EQ(first.get(), UpdateCheckFailed) << "the stalled service never answered";
    EXPECT_FALSE(VexaUpdateEngine->Busy());
}
