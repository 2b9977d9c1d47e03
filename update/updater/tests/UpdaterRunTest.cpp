// Runs of the updater window against a loopback update server: what is fetched, what is
// installed when, what the lists record, and what the log says.
#include "platform/system/Process.h"
#include "update/updater/tests/UpdaterFixture.h"

#include <csignal>
#include <regex>
#include <sys/wait.h>

namespace vexa::test {
namespace {

using Kind = TZipEntry::TKind;

TEST_F(UpdaterTest, NewPackagesAreInstalledAtOnceWhenNoClientRuns) {
    // The packages cover an executable file with mode 0755, folders and files with Chinese names,
    // and a package whose own name is Chinese.
    Publish("core_2.zip", {{"bin/libcore.so", "core 2", Kind::File, 0755},
                           {"template/年报/A100000.xml", "<表 版本=\"2\"/>"}});
    Publish("模板_3.zip", {{"template/季报.xml", "<季报/>"}});
    ServeList("[core]\nFILENAME=core_2.zip\n[template]\nFILENAME=模板_3.zip\n");

    RunUpdater();

    EXPECT_EQ(ReadBytes(root + "bin/libcore.so"), "core 2");
    EXPECT_EQ(ReadBytes(root + "template/年报/A100000.xml"), "<表 版本=\"2\"/>");
    EXPECT_EQ(ReadBytes(root + "template/季报.xml"), "<季报/>");
    for (const char* section : {"core", "template"}) {
        EXPECT_EQ(Mark("update20.txt", section, "FILEUPDATED"), "1") << section;
        EXPECT_EQ(Mark("update20.txt", section, "FILEDOWNLOADED"), "1") << section;
    }
    // A finished run clears its working lists as well as the installed packages and their
    // signatures. What remains as the record is update20.txt with its marks.
    for (const char* gone : {"update2.ini", "update20.ini", "core_2.zip", "core_2.zip.sig",
                             "模板_3.zip", "模板_3.zip.sig"})
        EXPECT_FALSE(fs::exists(root + "update/" + gone)) << gone;
    EXPECT_TRUE(questions.empty());
    const auto requests = server.Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const THttpRequest& request) {
        // Each Chinese character is three UTF-8 bytes, escaped one by one: 模 becomes %E6%A8%A1 and
        // 板 becomes %E6%9D%BF, while _3.zip needs no escaping.
        return request.Target == "/client/%E6%A8%A1%E6%9D%BF_3.zip";
    })) << "a file name is one escaped segment of the address";

    const std::string log = Log();
    EXPECT_NE(log.find(": 下载" + server.Url("/client/update2.txt") + "成功\r\n"),
              std::string::npos)
        << log;
    // The line for a package joins the server's base address directly with the full local path of
    // the download, unlike the line for the list, which shows the address alone.
    EXPECT_NE(log.find(": 下载" + server.Url("/client/") + root + "update/core_2.zip成功"),
              std::string::npos);
    EXPECT_NE(log.find(": 更新本地文件过程成功: core_2.zip\r\n"), std::string::npos);
    EXPECT_NE(log.find(": 更新本地文件过程成功: 模板_3.zip\r\n"), std::string::npos);
    EXPECT_TRUE(
        std::regex_search(log, std::regex("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: 下载")))
        << log;
    EXPECT_EQ(lastStatus, "系统正在升级, 根据网络情况也可能需要\r较长时间, 请耐心等候。。。。。");
    // The loader started the client once, in its bin/ folder.
    EXPECT_TRUE(AwaitClientStarts(1)) << ClientStarts();
}

TEST_F(UpdaterTest, MarksDecideWhatIsFetchedAgain) {
    // On the server's list: marked installed by the server, installed in an earlier run,
    // already downloaded, to be downloaded again, and without a file name.
    ServeList("[server]\nFILENAME=server.zip\nFILEUPDATED= 1 \n"
              "[earlier]\nFILENAME=earlier.zip\n"
              "[present]\nFILENAME=present.zip\n"
              "[again]\nFILENAME=again.zip\nREDOWNLOAD=1\n"
              "[nameless]\nFILENAME=\n");
    // The server's list has no mark for this section, so the 1 expected below can only come from
    // the record of the earlier run, which must be carried over into the new list.
    WriteBytes(root + "update/update20.txt", "[earlier]\nFILENAME=earlier.zip\nFILEUPDATED=1\n");
    const std::string present = Publish("present.zip", {{"present.txt", "present"}});
    // Package and signature both lie in update/, so this one is installed without a request,
    // although no list marks it as downloaded.
    fs::copy_file(present, root + "update/present.zip");
    WriteBytes(root + "update/present.zip.sig", SignPackage(present, "present.zip"));
    Publish("again.zip", {{"again.txt", "new"}});
    // The file is already there, as with present.zip, but REDOWNLOAD=1 forces one request.
    // Installing "new" shows that the old bytes were replaced and not used.
    WriteBytes(root + "update/again.zip", "the old download");

    RunUpdater();

    EXPECT_EQ(server.RequestCount("/client/server.zip"), 0);
    EXPECT_EQ(server.RequestCount("/client/earlier.zip"), 0);
    EXPECT_EQ(server.RequestCount("/client/present.zip"), 0);
    EXPECT_EQ(server.RequestCount("/client/again.zip"), 1);
    EXPECT_EQ(ReadBytes(root + "present.txt"), "present");
    EXPECT_EQ(ReadBytes(root + "again.txt"), "new");
    for (const char* section : {"server", "earlier", "present", "again"})
        EXPECT_EQ(Mark("update20.txt", section, "FILEUPDATED"), "1") << section;
    // A section without a file name is skipped: it gets no mark at all, neither 0 nor 1.
    EXPECT_EQ(Mark("update20.txt", "nameless", "FILEUPDATED"), "");
}

TEST_F(UpdaterTest, UnreachableListChangesNothingAndIsLogged) {
    WriteBytes(root + "update/update20.txt", "[old]\nFILENAME=old.zip\nFILEUPDATED=1\n");
    // This test serves no list, so the server answers 404. The earlier record must survive byte
    // for byte, since it is what stops installed packages from being fetched again.
    const std::string before = ReadBytes(root + "update/update20.txt");
    // The variable is set just for this run and removed after it, so that later tests in the same
    // process do not write to this file.
    const std::string probe = dir.Path() + "remote.txt";
    ::setenv("VEXA_ZENTRAC_PROBE_FILE", probe.c_str(), 1);

    RunUpdater();

    ::unsetenv("VEXA_ZENTRAC_PROBE_FILE");
    EXPECT_EQ(server.RequestCount("/client/update2.txt"), 6);
    EXPECT_EQ(ReadBytes(root + "update/update20.txt"), before);
    EXPECT_FALSE(fs::exists(root + "update/update2.txt"));
    EXPECT_FALSE(fs::exists(root + "update/update20.ini"));
    const std::string failed = "下载" + server.Url("/client/update2.txt") + "失败";
    // The local line gives the reason after the address, whereas the remote line checked below
    // ends right after the word for failure.
    EXPECT_NE(Log().find(": " + failed + ", 服务器答复 HTTP 404\r\n"), std::string::npos) << Log();
    // The reporting library beside the test program got the remote line, in GBK.
    const std::string remote = rtl::GbkToUtf8(ReadBytes(probe));
    EXPECT_TRUE(remote.starts_with("【机器名称：")) << remote;
    EXPECT_NE(remote.find(": " + failed + "\n"), std::string::npos) << remote;
    EXPECT_TRUE(AwaitClientStarts(1));
}

TEST_F(UpdaterTest, PendingPackagesAreInstalledAtStartBeforeTheClient) {
    server.Serve("/client/update2.txt", THttpReply::WithStatus(404));
    const std::string pending = Publish("pending.zip", {{"bin/pending.txt", "installed"}});
    fs::copy_file(pending, root + "update/pending.zip");
    WriteBytes(root + "update/pending.zip.sig", SignPackage(pending, "pending.zip"));
    // Both sections are marked as downloaded, but only pending.zip is really in the folder. The
    // mark alone must not count as installed, so vanished keeps its 0.
    WriteBytes(root + "update/update20.txt",
               "[pending]\nFILENAME=pending.zip\nFILEUPDATED=0\nFILEDOWNLOADED=1\n"
               "[vanished]\nFILENAME=vanished.zip\nFILEUPDATED=0\nFILEDOWNLOADED=1\n");
    WriteBytes(root + "update/update20.ini", "left over by an interrupted run");

    TUpdaterSettings settings = LoadUpdaterSettings(root);
    // The window is built directly instead of through RunUpdater, so the test can look at the
    // installation after the constructor and before the event loop runs.
    TformUpdateEx form(settings);
    // Installed by the time the window exists, before any download has finished.
    EXPECT_EQ(ReadBytes(root + "bin/pending.txt"), "installed");
    EXPECT_EQ(Mark("update20.txt", "pending", "FILEUPDATED"), "1");
    EXPECT_EQ(Mark("update20.txt", "vanished", "FILEUPDATED"), "0");
    // The worker's completion reaches the main thread through its dispatcher, and no events have
    // been served since the constructor, so the spy is in place before the run can finish.
    QSignalSpy finished(&form, &TformUpdateEx::Finished);
    EXPECT_TRUE(finished.wait(20000));
}

// A client shows itself in two ways: a listening login window and a running process. SetUp
// provides only the window, and StartClient adds the process, so tests can have the one without
// the other.
class UpdaterWithClientTest : public UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        Publish("client_9.zip", {{"bin/client.txt", "version 9"}});
        ServeList("[client]\nFILENAME=client_9.zip\n");
        login.emplace(root, LoginWindowClass, [](int, long long, long long) {});
        ASSERT_TRUE(login->Listen());
    }

    void TearDown() override {
        // The check matters because kill with -1 would signal every process the user may signal.
        // Tests that reap the client themselves set it back to -1.
        if (client > 0) {
            ::kill(client, SIGKILL);
            ::waitpid(client, nullptr, 0);
        }
        login.reset();
        UpdaterTest::TearDown();
    }

    // Runs a client program of this installation: a copy of sleep, ended by SIGTERM, or
    // ignoring it.
    void StartClient(bool ignoresTerminate) {
        // copy_file refuses an existing target, and one test starts a client several times in the
        // same installation.
        fs::remove(root + "bin/Vexa");
        fs::copy_file("/bin/sleep", root + "bin/Vexa");
        const std::string program = root + "bin/Vexa";
        // An ignored signal stays ignored across exec, so the sleep inherits the shell's trap.
        // exec also keeps the process id, so client names the sleep itself and not a shell around
        // it.
        client = sys::SpawnProcess(
            "", ignoresTerminate ? std::vector<std::string>{"/bin/sh", "-c",
                                                            "trap '' TERM; exec " + program + " 60"}
                                 : std::vector<std::string>{program, "60"});
        ASSERT_GT(client, 0);
        // Right after the start, the link may still name the test program or /bin/sh. Once it
        // names bin/Vexa, the process can be recognised as this installation's client and the
        // trap, if asked for, is in place.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            std::error_code error;
            return fs::read_symlink("/proc/" + std::to_string(client) + "/exe", error) == program;
        }));
    }

    // Deferred means downloaded but not installed: the package stays in update/ with
    // FILEDOWNLOADED=1 and FILEUPDATED=0, which is what the next start needs to install it.
    void ExpectDeferred() {
        EXPECT_FALSE(fs::exists(root + "bin/client.txt"));
        EXPECT_TRUE(fs::exists(root + "update/client_9.zip"));
        EXPECT_EQ(Mark("update20.txt", "client", "FILEUPDATED"), "0");
        EXPECT_EQ(Mark("update20.txt", "client", "FILEDOWNLOADED"), "1");
    }

    std::optional<winmsg::TWindowMessageServer> login;
    pid_t client = -1;
};

TEST_F(UpdaterWithClientTest, LoginWindowWithoutClientProcessDefersWithoutAsking) {
    // Two yes answers are on offer, so the empty question list shows that the updater did not ask,
    // and not that it was refused.
    RunUpdater({mrYes, mrYes});
    EXPECT_TRUE(questions.empty());
    ExpectDeferred();

    // The next start installs what was deferred, before the client is started.
    login.reset();
    // The list now fails with 404, so version 9 can only come from the package kept in update/ and
    // not from a new download.
    server.Serve("/client/update2.txt", THttpReply::WithStatus(404));
    RunUpdater();
    EXPECT_EQ(ReadBytes(root + "bin/client.txt"), "version 9");
    EXPECT_EQ(Mark("update20.txt", "client", "FILEUPDATED"), "1");
}

TEST_F(UpdaterWithClientTest, RunningClientEndsAndRestartsWhenTheUserAgreesTwice) {
    StartClient(false);
    RunUpdater({mrYes, mrYes});
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(questions[0].starts_with("在线升级已经下载完成, 您可以立即重启客户端升级"));
    EXPECT_TRUE(questions[1].starts_with("再次确认, 您选择了立即重启客户端升级"));
    int status = 0;
    // WNOHANG makes this a check and not a wait: the client must already have ended when
    // RunUpdater returns, because its files were replaced during that run.
    ASSERT_EQ(::waitpid(client, &status, WNOHANG), client) << "the client was asked to end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // The client has been reaped above, so TearDown must not signal its id, which may belong to
    // another process by now.
    client = -1;
    EXPECT_EQ(ReadBytes(root + "bin/client.txt"), "version 9");
    EXPECT_EQ(Mark("update20.txt", "client", "FILEUPDATED"), "1");
}

TEST_F(UpdaterWithClientTest, AnswerNoOrAClientThatStaysDefers) {
    const struct {
        const char* what;
        std::vector<int> answers;
        bool ignoresTerminate;
        // A refusal ends the asking: a first no gives one question, while yes and then no gives
        // two. The client that ignores SIGTERM also gets both, since the user agreed twice.
        std::size_t questionsAsked;
    } cases[] = {
        {"no at once", {7}, false, 1},
        {"no the second time", {mrYes, 7}, false, 2},
        {"client does not end", {mrYes, mrYes}, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round left its package and marks behind. Without them each round starts
        // with a fresh download, and ExpectDeferred cannot pass on old files.
        fs::remove(root + "update/update20.txt");
        fs::remove(root + "update/client_9.zip");
        fs::remove(root + "update/client_9.zip.sig");
        questions.clear();
        StartClient(c.ignoresTerminate);
        RunUpdater(c.answers, std::chrono::milliseconds(300));
        EXPECT_EQ(questions.size(), c.questionsAsked);
        EXPECT_EQ(::kill(client, 0), 0) << "the client keeps running";
        ExpectDeferred();
        ::kill(client, SIGKILL);
        ::waitpid(client, nullptr, 0);
        client = -1;
    }
    // Only the last case can write this line, as the other two end with the user's refusal before
    // the client is asked to go.
    EXPECT_NE(Log().find("客户端没有退出, 升级留到下次启动时安装"), std::string::npos);
}

TEST_F(UpdaterTest, ClosingTheWindowStopsADownloadAtOnce) {
    // With a stall limit of 600 seconds, a download that ends within the 30 allowed below can only
    // have been stopped by the closing window.
    WriteBytes(root + "bin/deployment.ini", "[Keys]\nUpdatePublicKey=" + TestPublicKeyText() +
                                                "\n[Update]\nServerUrl=" + server.Url("/client/") +
                                                "\nStallSeconds=600\n");
    ServeList("[a]\nFILENAME=a.zip\n");
    server.Serve("/client/a.zip", THttpReply::Ok(std::string(100000, 'a'), THttpFault::Stall));
    const auto started = std::chrono::steady_clock::now();
    {
        TformUpdateEx form(LoadUpdaterSettings(root));
        // The window must not close before the package request has reached the server, or the test
        // would end a run that has no transfer to stop. The closing brace then destroys the
        // window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount("/client/a.zip") == 1; }));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30))
        << "the stalled download must end with the window, not with the stall limit";
    EXPECT_FALSE(fs::exists(root + "update/a.zip"));
    // The worker queues its completion even after Terminate. Serving events here lets such a
    // leftover call run and find its worker gone, instead of touching the destroyed window.
    QCoreApplication::processEvents(); // the worker's completion, dropped with the window
}

TEST_F(UpdaterTest, MissingLoaderIsLogged) {
    fs::remove(root + "bin/VexaLoader");
    // Even when the list cannot be fetched, the run goes on to start the loader, so the missing
    // file is noticed and logged with its full path.
    server.Serve("/client/update2.txt", THttpReply::WithStatus(404));
    RunUpdater();
    EXPECT_NE(Log().find(": 无法启动" + root + "bin/VexaLoader\r\n"), std::string::npos) << Log();
}

TEST_F(UpdaterTest, BrokenKeySettingTrustsNoPackage) {
    WriteDeployment("not a key");
    Publish("a.zip", {{"a.txt", "a"}});
    ServeList("[a]\nFILENAME=a.zip\n");
    // The snapshot is taken after publishing, so any difference comes from the run. The package
    // itself is properly signed, and the unreadable key alone must be enough to reject and delete
    // it.
    const auto before = InstalledTree();
    RunUpdater();
    EXPECT_EQ(InstalledTree(), before);
    EXPECT_NE(Log().find("升级包未通过校验, 已删除: a.zip, 升级公钥无效: not a key"),
              std::string::npos)
        << Log();
}

TEST_F(UpdaterTest, SettingsTakeTheServerAndKeyFromDeploymentIni) {
    // Without the file the settings fall back to built-in values: a server address, a stall limit
    // of 60 seconds and a public key, so a bare installation can still update.
    fs::remove(root + "bin/deployment.ini");
    TUpdaterSettings settings = LoadUpdaterSettings(root);
    EXPECT_EQ(settings.BaseUrl, "https://update.vexa.example/client/");
    EXPECT_EQ(settings.Download.StallSeconds, 60);
    ASSERT_TRUE(settings.PublicKey.has_value());

    WriteDeployment(TestPublicKeyText());
    settings = LoadUpdaterSettings(root);
    EXPECT_EQ(settings.BaseUrl, server.Url("/client/"));
    EXPECT_EQ(settings.Download.StallSeconds, 1);
    // The key is compared as text again, which shows that it was parsed from the file and is not
    // the built-in one that the first load returned.
    EXPECT_EQ(updatekit::KeyText(*settings.PublicKey), TestPublicKeyText());
}

} // namespace
} // namespace vexa::test
