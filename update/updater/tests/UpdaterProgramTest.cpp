// The real updater program, started as a separate process from a private installation with
// its own runtime folder: it hands off to a running client or updater and ends untouched, two
// started together leave one running, and socket files left by ended programs stop nothing.
#include "platform/system/Process.h"
#include "testsupport/StaleSocket.h"
#include "update/updater/tests/UpdaterFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <sys/wait.h>
#include <tuple>

namespace vexa::test {
namespace {

// Each started updater stays in running_ until AwaitAnyExit reaps it, so the list holds exactly
// the children that TearDown still has to end. A test may therefore fail halfway without leaving a
// process behind.
class UpdaterProgramTest : public UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        // copy_file creates no folders and throws if it fails, so the base class sets up the
        // installation first. The updater is later started without arguments, from this copy
        // inside bin/.
        fs::copy_file(VEXA_UPDATER_PROGRAM, root + "bin/vexa_updater");
    }

    void TearDown() override {
        // SIGKILL cannot be ignored, so the blocking waitpid returns even for an updater that is
        // stuck in a download. The processes end before the base class tears down what they use.
        for (const pid_t pid : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        UpdaterTest::TearDown();
    }

    pid_t StartUpdater() {
        const pid_t pid = sys::SpawnProcess("", {root + "bin/vexa_updater"});
        EXPECT_GT(pid, 0);
        running_.push_back(pid);
        return pid;
    }

    // Waits, serving this process's events, until one of the updaters ends; returns its id and
    // exit code, or -1 when none ends within ten seconds.
    std::pair<pid_t, int> AwaitAnyExit() {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            for (const pid_t pid : running_) {
                int status = 0;
                // With WNOHANG, waitpid returns 0 for a child that is still running and its id
                // once it has ended, which also reaps it.
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    // A reaped id may be reused by the system, so it leaves the list before
                    // TearDown could signal it. Erasing breaks the loop's iterators, which is
                    // harmless only because the function returns next.
                    std::erase(running_, pid);
                    // A signal death is reported as the shell does it: SIGKILL, number 9, gives
                    // 137. A crashed updater thus cannot be taken for one that ended with 0.
                    return {pid, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
                }
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return {-1, -1};
    }

    std::vector<pid_t> running_;
};

// The update folder with every file's content.
std::map<std::string, std::string> Folder(const std::string& path) {
    // Keyed by path, so two snapshots are equal only when the same names hold the same bytes,
    // whatever order the iterator visits them in. Times and permissions are not compared.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(path))
        files[entry.path().string()] = entry.is_directory() ? "<dir>" : ReadBytes(entry.path());
    return files;
}

TEST_F(UpdaterProgramTest, RunningClientOrUpdaterGetsTheRestoreRequestAndNothingIsTouched) {
    // The updater is given work on purpose: a listed package lies signed in update/ and is marked
    // as not installed. Had it not handed off, the folder, a.txt or the server's requests would
    // show it.
    ServeList("[a]\nFILENAME=a.zip\n");
    const std::string pending = Publish("a.zip", {{"a.txt", "a"}});
    fs::copy_file(pending, root + "update/a.zip");
    WriteBytes(root + "update/a.zip.sig", SignPackage(pending, "a.zip"));
    WriteBytes(root + "update/update20.txt", "[a]\nFILENAME=a.zip\nFILEUPDATED=0\n");
    const auto before = Folder(root + "update");
    for (const char* windowClass : {LoginWindowClassTest, LoginWindowClass, UpdaterWindowClass}) {
        SCOPED_TRACE(windowClass);
        std::vector<std::tuple<int, long long, long long>> received;
        // The window server lives for one round of the loop, so the updater meets one window class
        // at a time and each class has to be enough by itself.
        winmsg::TWindowMessageServer window(
            root, windowClass,
            [&](int m, long long w, long long l) { received.emplace_back(m, w, l); });
        ASSERT_TRUE(window.Listen());
        const pid_t updater = StartUpdater();
        EXPECT_EQ(AwaitAnyExit(), std::make_pair(updater, 0));
        // The message is handled by this process's event loop and may arrive after the updater has
        // already ended, so its exit is no proof of delivery.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received.empty(); }));
        EXPECT_EQ(received, (std::vector<std::tuple<int, long long, long long>>{{26264, 0, 0}}));
    }
    EXPECT_EQ(Folder(root + "update"), before);
    EXPECT_FALSE(fs::exists(root + "a.txt"));
    EXPECT_FALSE(fs::exists(root + "bin/logs"));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(ClientStarts(), "");
}

TEST_F(UpdaterProgramTest, OfTwoUpdatersStartedTogetherOneHandsOff) {
    // The stall limit is raised to 60 seconds, well above the ten that AwaitAnyExit waits, so the
    // held download cannot time out and end the second updater too.
    WriteBytes(root + "bin/deployment.ini", "[Keys]\nUpdatePublicKey=" + TestPublicKeyText() +
                                                "\n[Update]\nServerUrl=" + server.Url("/client/") +
                                                "\nStallSeconds=60\n");
    // The list is held half sent, so the updater that got it keeps running.
    server.Serve("/client/update2.txt", THttpReply::Ok("[a]\nFILENAME=\n", THttpFault::Stall));
    const pid_t first = StartUpdater();
    const pid_t second = StartUpdater();
    const auto [ended, code] = AwaitAnyExit();
    // Which of the two wins is left to the system's scheduling, so the test accepts either and
    // works out the remaining one from the id that ended.
    ASSERT_TRUE(ended == first || ended == second);
    EXPECT_EQ(code, 0);
    const pid_t remaining = ended == first ? second : first;
    EXPECT_EQ(::kill(remaining, 0), 0) << "the other updater keeps running";
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.RequestCount("/client/update2.txt") == 1; }));

    // The released list names no file, so the remaining updater has nothing to fetch and ends
    // normally. The count stays at 1: the one that handed off never asked for the list.
    server.ReleaseStalls();
    EXPECT_EQ(AwaitAnyExit(), std::make_pair(remaining, 0));
    EXPECT_EQ(server.RequestCount("/client/update2.txt"), 1);
    EXPECT_NE(Log().find("下载" + server.Url("/client/update2.txt") + "成功"), std::string::npos);
}

TEST_F(UpdaterProgramTest, SocketFilesOfEndedProgramsStopNothing) {
    // These are the same three classes that make the updater hand off when a window listens. Here
    // the socket files exist but nobody answers, and the run must go on.
    for (const char* windowClass : {LoginWindowClassTest, LoginWindowClass, UpdaterWindowClass})
        ASSERT_TRUE(LeaveStaleSocket(winmsg::WindowSocketPath(root, windowClass)));
    server.Serve("/client/update2.txt", THttpReply::WithStatus(404));
    const pid_t updater = StartUpdater();
    EXPECT_EQ(AwaitAnyExit(), std::make_pair(updater, 0));
    // One run asks six times for a list that is answered with 404 before it gives up and logs the
    // failure.
    EXPECT_EQ(server.RequestCount("/client/update2.txt"), 6);
    EXPECT_NE(Log().find("下载" + server.Url("/client/update2.txt") + "失败"), std::string::npos);
    EXPECT_TRUE(AwaitClientStarts(1)) << "the loader started the client";
}

} // namespace
} // namespace vexa::test
