// Downloads against a real HTTP exchange on loopback: only a complete 2xx answer replaces the
// file; short, stalled, oversized, redirected-away and stopped transfers leave it as it was.
#include "platform/updatekit/Download.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/UpdatePackages.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace vexa::updatekit {
namespace {

namespace fs = std::filesystem;
using test::THttpReply;
using Fault = THttpReply::TFault;

// Each test gets its own loopback server and temporary folder. Declaration order counts: target is
// built from dir, so dir has to stand above it.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short limits keep the failing cases quick: a stalled transfer is given up after about a
        // second.
        options.ConnectTimeoutSeconds = 2;
        options.StallSeconds = 1;
        // The failure tests compare against this content to show that the old file survived.
        test::WriteBytes(target, "previous");
    }

    // The names in the download folder: the target and nothing left over.
    std::vector<std::string> FolderNames() const {
        // A directory iterator gives no fixed order, so a comparison with more than one expected
        // name would have to sort first.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    test::TLoopbackHttpServer server;
    test::TTempDir dir;
    const std::string target = dir.Path() + "pkg.zip";
    TDownloadOptions options;
};

TEST_F(DownloadTest, CompleteAnswerReplacesTheFile) {
    std::string body(300000, 'x');
    // One odd byte inside the uniform body shows up blocks written in the wrong place, which would
    // otherwise compare equal.
    body[12345] = 'y';
    server.Serve("/u/pkg.zip", THttpReply::Ok(body));
    const TDownloadResult result = DownloadToFile(server.Url("/u/pkg.zip"), target, options);
    ASSERT_TRUE(result) << result.Reason;
    EXPECT_EQ(test::ReadBytes(target), body);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"pkg.zip"});
    const auto requests = server.Requests();
    // Fatal on a mismatch, because the next line indexes the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].Headers.find("Cache-Control: no-cache"), std::string::npos);
}

TEST_F(DownloadTest, FailedTransfersLeaveThePreviousFile) {
    const std::string body(100000, 'z');
    const struct {
        const char* what;
        THttpReply reply;
        const char* reason;
    } cases[] = {
        {"not found", THttpReply::WithStatus(404), "HTTP 404"},
        {"server error", THttpReply::WithStatus(500), "HTTP 500"},
        {"cut short", THttpReply::Ok(body, Fault::Truncate), "不完整"},
        {"stalled", THttpReply::Ok(body, Fault::Stall), "停滞"},
        {"redirected to a local file",
         THttpReply::WithStatus(302, "Location: file:///etc/passwd\r\n"), "网络错误"},
    };
    // Every case serves the same path and shares one target, so a case that damaged the file would
    // also fail the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.Serve("/u/pkg.zip", c.reply);
        const TDownloadResult result = DownloadToFile(server.Url("/u/pkg.zip"), target, options);
        EXPECT_FALSE(result);
        // Only a part of the reason is compared, so the text around it may change freely.
        EXPECT_NE(result.Reason.find(c.reason), std::string::npos) << result.Reason;
        EXPECT_EQ(test::ReadBytes(target), "previous");
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"pkg.zip"});
    }
}

// The cap is inclusive: with MaxBytes at 1000, a body of 1001 bytes is refused and one of exactly
// 1000 is accepted.
TEST_F(DownloadTest, AnswersAboveTheCapAreRefused) {
    options.MaxBytes = 1000;
    server.Serve("/big", THttpReply::Ok(std::string(1001, 'b')));
    std::string body;
    const TDownloadResult result = DownloadToMemory(server.Url("/big"), body, options);
    EXPECT_FALSE(result);
    EXPECT_NE(result.Reason.find("上限"), std::string::npos) << result.Reason;
    server.Serve("/big", THttpReply::Ok(std::string(1000, 'b')));
    EXPECT_TRUE(DownloadToMemory(server.Url("/big"), body, options));
    EXPECT_EQ(body.size(), 1000u);
}

TEST_F(DownloadTest, OnlyHttpAndHttpsAreFetched) {
    std::string body;
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"})
        EXPECT_FALSE(DownloadToMemory(url, body, options)) << url;
}

TEST_F(DownloadTest, NoListenerFailsAtOnce) {
    // The server is destroyed when the lambda returns, so the address names a port that was just
    // in use and now has no listener.
    const std::string url = [] {
        test::TLoopbackHttpServer closed;
        return closed.Url("/gone");
    }();
    std::string body;
    const TDownloadResult result = DownloadToMemory(url, body, options);
    EXPECT_FALSE(result);
    EXPECT_NE(result.Reason.find("网络错误"), std::string::npos) << result.Reason;
}

TEST_F(DownloadTest, StopFlagEndsAStalledTransfer) {
    // Far longer than the one second from SetUp, so that the stall limit cannot end the transfer
    // before the flag does.
    options.StallSeconds = 600;
    std::atomic<bool> stop{false};
    options.Stop = &stop;
    server.Serve("/slow", THttpReply::Ok(std::string(100000, 's'), Fault::Stall));
    // Waits until the server has seen the request, so the flag is raised during the transfer and
    // not before it starts.
    std::thread stopper([&] {
        while (server.RequestCount("/slow") == 0)
            std::this_thread::yield();
        stop = true;
    });
    const TDownloadResult result = DownloadToFile(server.Url("/slow"), target, options);
    // Joined before any check, since destroying a thread that is still joinable terminates the
    // process.
    stopper.join();
    EXPECT_FALSE(result);
    EXPECT_NE(result.Reason.find("停止"), std::string::npos) << result.Reason;
    EXPECT_EQ(test::ReadBytes(target), "previous");
}

} // namespace
} // namespace vexa::updatekit
