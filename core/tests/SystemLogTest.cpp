// Log lines: their GBK form, the encoded form, appending from many threads, the error log
// kept and appended to, and the remote log line handed to the reporting library.
#include "core/utils/ApplicationHardWareInfo.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Log.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/system/Paths.h"
#include "testsupport/TestFiles.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vexa;
using vexa::test::ReadFile;
namespace fs = std::filesystem;

namespace {

// The file's lines, each without its CR LF.
std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        // std::getline cuts at the line feed only, so the carriage return is still at the end of
        // each line and is dropped here. A file that ends in CR LF yields no extra empty line:
        // "a\r\nb\r\n" gives "a" and "b".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A token that marks this test process's lines in files other tests may share.
std::string Token() {
    // The dash closes the number, so the token of process 12 is not found inside the token of
    // process 123.
    return "pid" + std::to_string(getpid()) + "-";
}

// Group 1 is the text after the bracketed time. The pattern is UTF-8 and std::regex compares bytes
// here, so a log line has to be converted from GBK before it is matched.
const std::regex LineForm(R"(【\d{4}-\d\d-\d\d \d\d:\d\d:\d\d】(.*))");

} // namespace

TEST(SystemLog, LineIsBracketedTimeAndTextInGbk) {
    const test::TTempDir scratch;
    const fs::path file = scratch / "VexaLog.txt";
    AppendLogLine(file.string(), "税务 begin FormSubmit", false);
    const std::string bytes = ReadFile(file);
    // Checked on the raw bytes, because after conversion a line wrongly written as UTF-8 could no
    // longer be told apart; there the bracket would start with E3 80.
    EXPECT_EQ(bytes.substr(0, 2), "\xA1\xBE"); // 【 in GBK
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    std::smatch match;
    // The CR LF is cut off first: regex_match must cover the whole string, and "." does not match
    // line ends.
    const std::string text = rtl::GbkToUtf8(bytes.substr(0, bytes.size() - 2));
    ASSERT_TRUE(std::regex_match(text, match, LineForm)) << text;
    EXPECT_EQ(match[1], "税务 begin FormSubmit");
}

TEST(SystemLog, EncodedLineDecodesToTheBracketedLine) {
    const test::TTempDir scratch;
    const fs::path file = scratch / "VexaLog.txt";
    AppendLogLine(file.string(), "请求 request", true);
    const auto lines = Lines(file);
    // One line means that the encoded text holds no line break of its own, which would split it
    // for every reader that goes line by line.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("【"), std::string::npos);
    // The order matters: the encoded form wraps GBK bytes, so the line is decoded first and
    // converted to UTF-8 afterwards.
    const std::string decoded = rtl::GbkToUtf8(OSDesDecode(CoreDesKey(), lines[0]));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(decoded, match, LineForm)) << decoded;
    EXPECT_EQ(match[1], "请求 request");
}

TEST(SystemLog, LinesFromManyThreadsAreNeitherLostNorMixed) {
    const test::TTempDir scratch;
    const fs::path file = scratch / "ErrorLog.txt";
    constexpr int Threads = 8;
    constexpr int LinesPerThread = 300;
    std::vector<std::thread> writers;
    // t is captured by value because the loop changes it while the threads run; file is captured
    // by reference and outlives them thanks to the joins below. Even threads write encoded lines
    // and odd ones plain lines, so both forms meet in one file.
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < LinesPerThread; ++i)
                AppendLogLine(file.string(),
                              "thread " + std::to_string(t) + " line " + std::to_string(i) +
                                  std::string(100, 'x'),
                              t % 2 == 0);
        });
    for (auto& writer : writers)
        writer.join();

    // Maps a thread to the index its next line must have; a thread not seen before starts at 0.
    std::map<int, int> nextLine;
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Threads * LinesPerThread));
    for (const auto& line : lines) {
        // A plain line starts with the GBK bracket; a line without it is taken as encoded and
        // decoded first.
        const std::string text =
            rtl::GbkToUtf8(line.rfind("\xA1\xBE", 0) == 0 ? line : OSDesDecode(CoreDesKey(), line));
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, LineForm)) << text;
        int thread = -1;
        int index = -1;
        ASSERT_EQ(std::sscanf(match[1].str().c_str(), "thread %d line %d", &thread, &index), 2);
        EXPECT_EQ(index, nextLine[thread]++) << "thread " << thread; // each thread in order
    }
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(nextLine[t], LinesPerThread);
}

TEST(SystemLog, ErrorLogKeepsItsLinesAndAppendsTheNewOneLast) {
    const test::TTempDir scratch;
    const fs::path file = scratch / "ErrorLog.txt";
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before AppendLogLine opens it.
    std::ofstream(file, std::ios::binary) << "one\r\ntwo\r\nthree\r\n";
    AppendLogLine(file.string(), "four", false);
    auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "three");
    EXPECT_TRUE(std::regex_match(rtl::GbkToUtf8(lines[3]), std::regex("【.*】four")));

    // A last line without its line end stays a line of its own.
    std::ofstream(file, std::ios::binary) << "one\r\ntwo";
    AppendLogLine(file.string(), "three", false);
    lines = Lines(file);
    // Had the new line been glued to "two", there would be only 2 lines.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "two");
}

TEST(SystemLog, AnUnwritableErrorLogRaisesAndStaysAsItWas) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files";
    const test::TTempDir scratch;
    const fs::path file = scratch / "ErrorLog.txt";
    std::ofstream(file, std::ios::binary) << "kept\r\n";
    // Replaces all permission bits, leaving the owner able to read, which the final comparison
    // still needs.
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_THROW(AppendLogLine(file.string(), "lost", false), rtl::EInOutError);
    EXPECT_EQ(ReadFile(file), "kept\r\n");
}

TEST(SystemLog, AWriteThatFailsHalfWayLeavesTheFileAsItIs) {
    // The file-size limit lets the first bytes of the line through and refuses the rest, the
    // way a full disk does; what reached the file stays, since cutting the file back could
    // take away a line that another process appended meanwhile.
    const test::TTempDir scratch;
    const fs::path file = scratch / "ErrorLog.txt";
    std::ofstream(file, std::ios::binary) << "kept\r\n";
    // 6 bytes for "kept\r\n" and 8 for the start of the new line, 14 in all.
    constexpr rlim_t Allowed = 6 + 8;
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default; when it is
    // ignored, the write returns an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    rlimit limited = previous;
    limited.rlim_cur = Allowed;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_THROW(AppendLogLine(file.string(), std::string(200, 'x'), false), rtl::EInOutError);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Put back only after the limit is lifted, so no write can meet the default action while the
    // limit still holds.
    std::signal(SIGXFSZ, previousHandler);
    const std::string bytes = ReadFile(file);
    EXPECT_EQ(bytes.size(), Allowed);
    EXPECT_EQ(bytes.substr(0, 6), "kept\r\n");
}

TEST(SystemLog, LogFilesLieBesideTheExecutable) {
    const std::string token = Token() + "beside";
    LogInfo(token);
    SaveExceptionToErrorLogFile(token);
    for (const char* name : {"VexaLog.txt", "ErrorLog.txt"}) {
        bool found = false;
        // The token ends the logged text, so it is looked for at the end of each line. The length
        // check comes first because the subtraction would wrap around on a shorter line. The token
        // is ASCII, so the GBK bytes can be compared as they are.
        for (const auto& line : Lines(sys::ExecutableDir() + name))
            found |= line.size() >= token.size() &&
                     line.compare(line.size() - token.size(), token.size(), token) == 0;
        EXPECT_TRUE(found) << name;
    }
}

TEST(SystemLog, RemoteLineCarriesNameAddressTimeAndText) {
    const std::string line = RemoteLogLine("登录");
    // Built from the same sources as the line itself, so the test holds on any machine.
    const std::string expectedStart = "【机器名称：" + TPCUserInfo::GetUserName() +
                                      "(MAC地址: " + TMacAdressInfo().GetMacAddress() + ")";
    ASSERT_EQ(line.rfind(expectedStart, 0), 0u) << line;
    EXPECT_TRUE(std::regex_match(line.substr(expectedStart.size()),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: 登录)")))
        << line;
}

TEST(SystemLog, RemoteLineGoesToTheLibraryBesideTheExecutableInGbk) {
    const test::TTempDir scratch;
    const fs::path received = scratch / "received.txt";
    ::setenv("VEXA_ZENTRAC_PROBE_FILE", received.c_str(), 1);
    // Stops here if the library is not in place, so that its absence is not mistaken for wrong
    // text.
    ASSERT_TRUE(fs::exists(sys::ExecutableDir() + "libZentrac.so"));
    LoadZentracEx("【机器名称：host 登录");
    EXPECT_EQ(ReadFile(received), rtl::Utf8ToGbk("【机器名称：host 登录") + "\n");
    ::unsetenv("VEXA_ZENTRAC_PROBE_FILE");
}
