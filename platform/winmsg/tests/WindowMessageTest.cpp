// Window messages between programs over the local socket of a window class: delivered to the
// window of this installation only, a stale socket file taken over, garbage ignored.
#include "platform/winmsg/WindowMessage.h"
#include "testsupport/StaleSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <tuple>
#include <unistd.h>

namespace vexa::winmsg {
namespace {

namespace fs = std::filesystem;

// Exercises the sockets for real inside one process: the same thread posts messages and, through
// the event loop, receives them. A posted message waits in its socket until ProcessEventsUntil
// runs the loop, which leads to the handler made by Recorder and so to the test's vector. Qt needs
// one application object for this, so SetUp creates it before the first test and later tests reuse
// it; its argc and argv are static because Qt keeps referring to them. The tests share one root
// and mostly one class, so each window must be gone before the next test listens.
QCoreApplication& Application() {
    static int argc = 1;
    static char name[] = "vexa_winmsg_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// Runs the event loop until the condition holds or five seconds pass.
bool ProcessEventsUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Evaluated once more after the loop, so a message that came in with the last events before
    // the deadline still counts.
    return condition();
}

class WindowMessageTest : public ::testing::Test {
protected:
    void SetUp() override { Application(); }

    // The messages a window received, as (message, wParam, lParam).
    using Received = std::vector<std::tuple<int, long long, long long>>;
    // The handler keeps a reference to the vector, so the vector must outlive the window. The
    // tests declare it first, which destroys it last.
    TWindowMessageServer::THandler Recorder(Received& received) {
        return [&received](int message, long long w, long long l) {
            received.emplace_back(message, w, l);
        };
    }

    // The process id keeps test programs that run at the same time apart: process 1234 uses
    // "/opt/vexa-test-1234/".
    const std::string root = "/opt/vexa-test-" + std::to_string(::getpid()) + "/";
};

TEST_F(WindowMessageTest, MessageReachesTheListeningWindowOfItsClass) {
    Received received;
    TWindowMessageServer window(root, "TformUpdateEx", Recorder(received));
    EXPECT_FALSE(WindowExists(root, "TformUpdateEx"));
    ASSERT_TRUE(window.Listen());
    EXPECT_TRUE(WindowExists(root, "TformUpdateEx"));
    EXPECT_FALSE(WindowExists(root, "TVexaLoginForm_KORVANPLUS"));
    EXPECT_FALSE(WindowExists("/opt/another-installation/", "TformUpdateEx"));

    EXPECT_TRUE(PostWindowMessage(root, "TformUpdateEx", 26264, 0, 0));
    // The negative lParam shows that the sign survives the decimal text.
    EXPECT_TRUE(PostWindowMessage(root, "TformUpdateEx", 9912, 3, -7));
    EXPECT_FALSE(PostWindowMessage(root, "TVexaLoginForm_KORVANPLUS", 26264, 0, 0));
    // Fatal on failure, because the lines below index both elements.
    ASSERT_TRUE(ProcessEventsUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0], std::make_tuple(26264, 0LL, 0LL));
    EXPECT_EQ(received[1], std::make_tuple(9912, 3LL, -7LL));
}

TEST_F(WindowMessageTest, SecondWindowOfAClassDoesNotListen) {
    Received received;
    TWindowMessageServer first(root, "TformUpdateEx", Recorder(received));
    TWindowMessageServer second(root, "TformUpdateEx", Recorder(received));
    ASSERT_TRUE(first.Listen());
    EXPECT_FALSE(second.Listen());
}

TEST_F(WindowMessageTest, StaleSocketFileIsNoWindowAndIsTakenOver) {
    const std::string path = WindowSocketPath(root, "TformUpdateEx");
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(test::LeaveStaleSocket(path));
    // Without a file left behind, the checks below would pass without testing anything.
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(WindowExists(root, "TformUpdateEx"));
    EXPECT_FALSE(PostWindowMessage(root, "TformUpdateEx", 26264, 0, 0));

    Received received;
    {
        // The inner scope ends the window's life before the last check, which looks for its socket
        // file.
        TWindowMessageServer window(root, "TformUpdateEx", Recorder(received));
        ASSERT_TRUE(window.Listen());
        EXPECT_TRUE(PostWindowMessage(root, "TformUpdateEx", 26264, 0, 0));
        EXPECT_TRUE(ProcessEventsUntil([&] { return received.size() == 1; }));
    }
    EXPECT_FALSE(fs::exists(path)) << "a closed window removes its socket";
}

TEST_F(WindowMessageTest, LinesThatAreNoMessageAreIgnored) {
    Received received;
    TWindowMessageServer window(root, "TformUpdateEx", Recorder(received));
    ASSERT_TRUE(window.Listen());
    const std::string path = WindowSocketPath(root, "TformUpdateEx");
    // Too few numbers, too many, a word for a number, a doubled space and a missing line end; then
    // one overlong line of 4000 digits.
    std::vector<std::string> garbage = {"26264 0\n", "26264 0 0 0\n", "x 0 0\n", "26264  0 0\n",
                                        "26264 0 0"};
    garbage.emplace_back(4000, '7');
    garbage.back().push_back('\n');
    for (const std::string& line : garbage) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy adds no terminator; the zeroed structure and the byte held back provide it.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // A receiver that has already hung up then gives a failed assertion instead of a signal
        // that ends the test program.
        ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(line.size()));
        ::close(fd);
    }
    // A valid message sent after the garbage gives the loop something to wait for, since ignored
    // lines leave no trace.
    EXPECT_TRUE(PostWindowMessage(root, "TformUpdateEx", 26264, 1, 2));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !received.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::make_tuple(26264, 1LL, 2LL));
}

TEST_F(WindowMessageTest, SocketsLiveInAFolderPrivateToTheUserAndInstallation) {
    const std::string path = WindowSocketPath(root, "TVexaLoginForm_KORVANPLUS");
    const std::string other = WindowSocketPath("/opt/other/", "TVexaLoginForm_KORVANPLUS");
    ASSERT_FALSE(path.empty());
    EXPECT_NE(fs::path(path).parent_path(), fs::path(other).parent_path());
    // The folder must already exist here, made by the WindowSocketPath call above; its mode has to
    // be exactly 0700.
    EXPECT_EQ(fs::status(fs::path(path).parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(WindowSocketPath(root, std::string(200, 'T')), "");
}

} // namespace
} // namespace vexa::winmsg
