// The client processes of one installation: found by their executable file only (also after
// an update replaced it), ended with SIGTERM, and a process that does not end is reported.
#include "platform/updatekit/ClientProcess.h"
#include "platform/system/Process.h"
#include "testsupport/UpdatePackages.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>

namespace vexa::updatekit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets up two installations whose programs are both called Vexa, so a search by program name alone
// could not tell them apart. The programs are copies of sleep, each running from its own path.
class ClientProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.Path() + "a/bin");
        fs::create_directories(dir.Path() + "b/bin");
        fs::copy_file("/bin/sleep", client);
        fs::copy_file("/bin/sleep", otherInstallation);
    }

    void TearDown() override {
        // SIGKILL, since a test may leave a process that ignores SIGTERM; waitpid then reaps it so
        // that no zombie stays behind.
        for (const pid_t pid : started) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    pid_t Start(const std::vector<std::string>& arguments) {
        const pid_t pid = sys::SpawnProcess("", arguments);
        EXPECT_GT(pid, 0);
        started.push_back(pid);
        return pid;
    }

    // Waits until the process runs the program (after the spawn's exec).
    void AwaitExec(pid_t pid, const std::string& program) {
        std::error_code error;
        // Until exec is done the link names another program, and a search for this one would miss
        // the process. The error_code form keeps a failed read from throwing.
        while (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) != program)
            std::this_thread::yield();
    }

    test::TTempDir dir;
    const std::string client = dir.Path() + "a/bin/Vexa";
    const std::string otherInstallation = dir.Path() + "b/bin/Vexa";
    std::vector<pid_t> started;
};

TEST_F(ClientProcessTest, FindsOnlyThisInstallationsProgramAndEndsIt) {
    const pid_t mine = Start({client, "60"});
    const pid_t other = Start({otherInstallation, "60"});
    AwaitExec(mine, client);
    AwaitExec(other, otherInstallation);
    EXPECT_EQ(FindProcessesOf(client), std::vector<pid_t>{mine});
    EXPECT_TRUE(FindProcessesOf(dir.Path() + "a/bin/Missing").empty());

    EXPECT_TRUE(EndProcessesOf(client, 10s));
    int status = 0;
    // The ended child stays a zombie until it is reaped here, and its status tells which signal
    // ended it.
    ASSERT_EQ(::waitpid(mine, &status, 0), mine);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // The system may give a reaped pid to another process, so TearDown must no longer send it a
    // signal.
    std::erase(started, mine);
    EXPECT_EQ(::kill(other, 0), 0) << "another installation's client must keep running";
}

TEST_F(ClientProcessTest, ProgramReplacedByAnUpdateIsStillFound) {
    const pid_t pid = Start({client, "60"});
    AwaitExec(pid, client);
    const std::string next = dir.Path() + "a/bin/Vexa.new";
    fs::copy_file("/bin/sleep", next);
    // The running process keeps the old file, which no longer has a name; Linux then shows its exe
    // link with " (deleted)" after the path.
    fs::rename(next, client);
    EXPECT_EQ(FindProcessesOf(client), std::vector<pid_t>{pid});
}

TEST_F(ClientProcessTest, ProcessThatIgnoresTheRequestIsReported) {
    // The shell ignores SIGTERM and hands that on to the program it becomes.
    const pid_t pid = Start({"/bin/sh", "-c", "trap '' TERM; exec '" + client + "' 60"});
    // exec keeps the pid, so the shell's pid becomes the client's once this returns.
    AwaitExec(pid, client);
    EXPECT_FALSE(EndProcessesOf(client, 200ms));
    EXPECT_EQ(::kill(pid, 0), 0);
}

TEST_F(ClientProcessTest, NoProcessMeansNothingToWaitFor) {
    EXPECT_TRUE(FindProcessesOf(client).empty());
    // A zero timeout must be enough when there is nothing to end.
    EXPECT_TRUE(EndProcessesOf(client, 0ms));
}

} // namespace
} // namespace vexa::updatekit
