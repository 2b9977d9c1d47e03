// Processes, registry hives, the autorun entry, URL parsing, the environment proxy and the
// reachability test against a loopback HTTP server and proxy.
#include "core/globals/unitConsts.h"
#include "core/utils/unitSystem_OS.h"
#include "core/utils/unitVexaException.h"
#include "platform/system/Paths.h"
#include "platform/system/Registry.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TestFiles.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace vexa;
using vexa::test::ReadFile;
using vexa::test::THttpReply;
using vexa::test::TLoopbackHttpServer;

namespace {

// A key no other test touches, so hives shared by parallel test processes stay apart.
std::string UniqueKey(const std::string& name) {
    return "Software\\VexaTest\\" + name + std::to_string(::getpid());
}

void ClearProxyEnvironment() {
    // Called before a test to give it a known start, and again after tests that set these
    // variables, so later tests in the process do not inherit them.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
}

// Answers /200, /302, /301 and /404 with that status.
void ServeStatuses(TLoopbackHttpServer& server) {
    server.Serve("/200", THttpReply::WithStatus(200));
    // Both redirects point at /200, so a client that followed them would show up as an extra
    // request in the server's list.
    server.Serve("/302", THttpReply::WithStatus(302, "Location: /200\r\n"));
    server.Serve("/301", THttpReply::WithStatus(301, "Location: /200\r\n"));
    server.Serve("/404", THttpReply::WithStatus(404));
}

int UnusedLoopbackPort() {
    // A server that has been shut down leaves its port closed: connections are refused.
    TLoopbackHttpServer closed;
    // The number is copied out before the server is destroyed on return, so the port is already
    // closed when the caller uses it.
    return closed.Port();
}

} // namespace

TEST(SystemProcess, ExecAndWaitReturnsTheExitCodeAndRunsInWorkDir) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vexa-proc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // out.txt is a relative name, so it lands in the work directory only if the program was
    // started there. Exit code 7 cannot be confused with the 0 that a failed start gives.
    EXPECT_EQ(
        OSExecAndWait(dir.string(), std::vector<std::string>{"sh", "-c", "pwd > out.txt; exit 7"}),
        7);
    // canonical resolves symbolic links in the temporary path, since pwd may print the real
    // directory.
    EXPECT_EQ(ReadFile((dir / "out.txt").string()),
              std::filesystem::canonical(dir).string() + "\n");
    std::filesystem::remove_all(dir);
}

TEST(SystemProcess, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    const auto out =
        std::filesystem::temp_directory_path() / ("vexa-args-" + std::to_string(::getpid()));
    // Shell syntax inside an argument is plain text to the program.
    const std::vector<std::string> arguments{
        "sh", "-c", "printf '%s|' \"$@\" > \"$0\"", out.string(), "a b", "$(touch /tmp/x)", ";ls"};
    EXPECT_EQ(OSExecAndWait("", arguments), 0);
    EXPECT_EQ(ReadFile(out.string()), "a b|$(touch /tmp/x)|;ls|");
    std::filesystem::remove(out);
}

TEST(SystemProcess, CommandLineTextIsSplitByQuotingRulesNotByAShell) {
    const auto out =
        std::filesystem::temp_directory_path() / ("vexa-cmd-" + std::to_string(::getpid()));
    // Without the C++ escapes the script part reads "printf '%s|' \"$@\" > \"$0\"". Inside double
    // quotes, \" stands for a quote and single quotes are ordinary characters.
    const std::string commandLine = "sh -c \"printf '%s|' \\\"$@\\\" > \\\"$0\\\"\" " +
                                    out.string() + " \"a b\" c\\d \"say \\\"hi\\\"\" ;x";
    EXPECT_EQ(OSExecAndWait("", commandLine), 0);
    // The backslash in c\d stays because no quote follows it, and ;x is an ordinary argument,
    // since no shell reads the outer command line.
    EXPECT_EQ(ReadFile(out.string()), "a b|c\\d|say \"hi\"|;x|");
    std::filesystem::remove(out);
}

TEST(SystemProcess, AProgramThatCannotStartGivesFalseOrZero) {
    // 0 is also the exit code of a program that succeeded, so this result alone does not tell the
    // two apart.
    EXPECT_EQ(OSExecAndWait("", std::vector<std::string>{"/nonexistent/program"}), 0);
    EXPECT_FALSE(OSCreateProcess("", std::vector<std::string>{"/nonexistent/program"}));
    EXPECT_FALSE(OSCreateProcess("", std::string()));
    // A bare name is enough; the program is found without its directory.
    EXPECT_TRUE(OSCreateProcess("", "true"));
}

TEST(SystemRegistry, ReadsByRootKeyAndNameAndBySpecText) {
    const std::string key = UniqueKey("Read");
    sys::TRegistryHive user(RegistryHiveFile("HKEY_CURRENT_USER"));
    sys::TRegistryHive machine(RegistryHiveFile("HKEY_LOCAL_MACHINE"));
    // Both hives get the same key and name with different values, so each answer below shows which
    // hive was read.
    ASSERT_TRUE(user.WriteString(key, "Name", "user value"));
    ASSERT_TRUE(machine.WriteString(key, "Name", "machine value"));

    EXPECT_EQ(ReadRegKeyValue("HKEY_LOCAL_MACHINE", key, "Name"), "machine value");
    // Value names are matched without regard to case, unlike the root text.
    EXPECT_EQ(ReadRegKeyValue("HKEY_CURRENT_USER", key, "name"), "user value");
    // Only the exact root text selects the machine hive.
    EXPECT_EQ(ReadRegKeyValue("hkey_local_machine", key, "Name"), "user value");
    // The spec text is split at commas: three parts are root, key and name, and two are key and
    // name in the user hive. One part or four give an empty string.
    EXPECT_EQ(ReadRegKeyValue("HKEY_LOCAL_MACHINE," + key + ",Name"), "machine value");
    EXPECT_EQ(ReadRegKeyValue(key + ",Name"), "user value");
    EXPECT_EQ(ReadRegKeyValue(key), "");
    EXPECT_EQ(ReadRegKeyValue("a,b,c,d"), "");
    EXPECT_EQ(ReadRegKeyValue("HKEY_LOCAL_MACHINE", key, "Missing"), "");
    EXPECT_EQ(ReadRegKeyValue("HKEY_LOCAL_MACHINE", key + "\\Missing", "Name"), "");
    EXPECT_FALSE(machine.KeyExists(key + "\\Missing")); // reading never creates
}

TEST(SystemRegistry, ReadRegKeyCreatesTheMissingUserKey) {
    const std::string key = UniqueKey("Create");
    sys::TRegistryHive user(RegistryHiveFile("HKEY_CURRENT_USER"));
    EXPECT_FALSE(user.KeyExists(key));
    // The result is empty as with ReadRegKeyValue, but this call leaves the key behind.
    EXPECT_EQ(readRegKey(key, "Name"), "");
    // The hive object was opened before the key was made, so it must notice changes written since
    // then.
    EXPECT_TRUE(user.KeyExists(key));
}

TEST(SystemRegistry, ValuesWithSeparatorsAndLineBreaksSurviveTheFile) {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("vexa-hive-" + std::to_string(::getpid()) + "/hive.reg"))
                                 .string();
    // The hive's folder is not created by the test, so the hive has to make it for the first write
    // to succeed.
    sys::TRegistryHive hive(file);
    // Holds the characters that could break a text file of keys and values: the equals sign, the
    // backslash, a line break and a bracketed line that looks like a key heading, followed by a
    // three-byte UTF-8 character.
    const std::string tricky = "a=b\\c\r\n[d]\xE7\xA8\x8E";
    ASSERT_TRUE(hive.WriteString("One/Two", "x=y", tricky));
    // Same key as above: slash or backslash, letter case and a trailing separator make no
    // difference.
    ASSERT_TRUE(hive.WriteString("one\\two\\", "Other", "2"));
    // A new object reads the value from the file, so this does not merely return what the first
    // object holds in memory.
    EXPECT_EQ(sys::TRegistryHive(file).ReadString("ONE\\TWO", "X=Y").value_or("?"), tricky);
    EXPECT_EQ(hive.ReadString("One\\Two", "other").value_or("?"), "2");
    EXPECT_TRUE(hive.DeleteValue("One\\Two", "x=y"));
    // The second deletion finds nothing and says so with false.
    EXPECT_FALSE(hive.DeleteValue("One\\Two", "x=y"));
    EXPECT_FALSE(hive.ReadString("One\\Two", "x=y").has_value());
    std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}

TEST(SystemRegistry, AutoRunIsAnXdgAutostartEntry) {
    const std::string entry = AutoRunEntryPath();
    EXPECT_EQ(entry, sys::UserConfigDir() + "autostart/VexaAutoRun.desktop");
    // Clears an entry left by an earlier run, so the next check starts from nothing; remove does
    // not fail when the file is missing.
    std::filesystem::remove(entry);

    SetRunOnOSStartup(false); // nothing there: nothing happens
    EXPECT_FALSE(std::filesystem::exists(entry));

    SetRunOnOSStartup(true);
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    // Without a command the entry starts VexaLoader beside the executable, in quotes so that a
    // space in the path does not split it.
    EXPECT_NE(text.find("Exec=\"" + sys::ExecutableDir() + "VexaLoader\"\n"), std::string::npos);
    EXPECT_NE(text.find("Icon=" + VexaGlobals->RootPath + "images/app/vexa.svg\n"),
              std::string::npos)
        << "the client's own icon, not a generic one";

    // Writing again replaces the command. Two rules stack up in the expected text: quoting puts a
    // backslash before $ and the inner quotes, and the desktop file's string escaping then doubles
    // that backslash. A percent sign is doubled because a single one starts a field code. So run$1
    // 100% becomes run\\$1 100%%.
    SetRunOnOSStartup(true, "/opt/my app/run$1 100%\"q\"");
    EXPECT_NE(ReadFile(entry).find("Exec=\"/opt/my app/run\\\\$1 100%%\\\\\"q\\\\\"\"\n"),
              std::string::npos);

    SetRunOnOSStartup(false);
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(SystemUrl, ParseUrlCutsTheAddressIntoItsParts) {
    struct Case {
        std::string url;
        int scheme;
        int port;
        std::string host;
        std::string path;
        std::string schemeName;
    };
    // Without a port the scheme's usual one is filled in, as 80 for http and 21 for ftp; file,
    // news and mailto have 0. The scheme is recognised in any letter case, but its name and the
    // host keep their spelling. A user name and password are left out of the host, an IPv6 host
    // keeps its brackets, and for news and mailto everything after the colon is the path.
    const Case cases[] = {
        {"http://example.com/a/b?x=1", 3, 80, "example.com", "/a/b?x=1", "http"},
        {"HTTPS://Example.com:8443", 4, 8443, "Example.com", "", "HTTPS"},
        {"ftp://user:pw@files.example.com/pub", 1, 21, "files.example.com", "/pub", "ftp"},
        {"http://[::1]:81/x", 3, 81, "[::1]", "/x", "http"},
        {"gopher://g.example.com", 2, 70, "g.example.com", "", "gopher"},
        {"file:///etc/hosts", 5, 0, "", "/etc/hosts", "file"},
        {"news:comp.lang", 6, 0, "", "comp.lang", "news"},
        {"mailto:a@b.c", 7, 0, "", "a@b.c", "mailto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto url = ParseUrl(c.url);
        EXPECT_EQ(url->UrlScheme, c.scheme);
        EXPECT_EQ(url->UrlPort, c.port);
        EXPECT_EQ(url->UrlHost, c.host);
        EXPECT_EQ(url->UrlPath, c.path);
        EXPECT_EQ(url->UrlSchemeName, c.schemeName);
    }
}

TEST(SystemUrl, ParseUrlRejectsEmptyAndUnknownAddresses) {
    // Returns the message as text, so a missing exception fails the comparison just like a wrong
    // message. Exceptions of other types pass through and fail the test.
    auto messageOf = [](const std::string& url) {
        try {
            ParseUrl(url);
        } catch (const TVexaException& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(messageOf(""), "url为空");
    // In order: no scheme, an unknown scheme, an empty scheme, a port above 65535 and a port that
    // is not a number.
    for (const char* bad : {"example.com", "ldap://x", ":x", "http://h:99999/", "http://h:8a/"})
        EXPECT_EQ(messageOf(bad), "不是合法url格式") << bad;
}

TEST(SystemUrl, SystemProxyComesFromTheEnvironment) {
    ClearProxyEnvironment();
    struct Case {
        const char* value;
        bool enabled;
        const char* host;
        const char* port;
    };
    // A missing port becomes 80, the scheme and any credentials are dropped, and spaces around the
    // host and port are trimmed. A variable that is set but empty counts as no proxy.
    const Case cases[] = {
        {"http://proxy.local:3128/", true, "proxy.local", "3128"},
        {"proxy.local", true, "proxy.local", "80"},
        {"http://user:pw@ proxy.local : 8080", true, "proxy.local", "8080"},
        {"http://[::1]:3128", true, "[::1]", "3128"},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("http_proxy", c.value, 1);
        // The environment has to be read anew on each call, as the variable changes in every
        // round.
        const auto settings = GetIEInternetSettings();
        EXPECT_EQ(settings->ProxyEnabled, c.enabled);
        EXPECT_EQ(settings->ProxyHost, c.host);
        EXPECT_EQ(settings->ProxyPort, c.port);
    }
    ClearProxyEnvironment();
    EXPECT_FALSE(GetIEInternetSettings()->ProxyEnabled);
}

TEST(SystemUrl, CheckUrlIsTrueFor200And302Only) {
    ClearProxyEnvironment();
    TLoopbackHttpServer server;
    ServeStatuses(server);
    EXPECT_TRUE(CheckUrl(server.Url("/200")));
    EXPECT_TRUE(CheckUrl(server.Url("/302")));
    // Although its Location leads to a page that answers 200, the verdict rests on the first
    // status alone.
    EXPECT_FALSE(CheckUrl(server.Url("/301")));
    EXPECT_FALSE(CheckUrl(server.Url("/404")));
    // Without a scheme the address is tried over http.
    EXPECT_TRUE(CheckUrl("127.0.0.1:" + std::to_string(server.Port()) + "/200"));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 5u); // a redirect is never followed
    EXPECT_EQ(requests[0].Method + " " + requests[0].Target, "GET /200");
    EXPECT_EQ(requests[0].Header("User-Agent"), "InetURL:/1.0");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");

    // A refused connection is an answer of false, not an exception.
    EXPECT_FALSE(CheckUrl("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/"));
    EXPECT_FALSE(CheckUrl("HTTPS://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/"));
}

TEST(SystemUrl, CheckUrlHonoursTheEnvironmentProxy) {
    ClearProxyEnvironment();
    TLoopbackHttpServer proxy;
    ServeStatuses(proxy);
    ::setenv("http_proxy", proxy.Url("").c_str(), 1);
    // Names under .invalid never resolve, so true can only come by way of the proxy.
    EXPECT_TRUE(CheckUrl("http://service.invalid/200"));
    ::setenv("no_proxy", "service.invalid", 1);
    EXPECT_FALSE(CheckUrl("http://service.invalid/200")); // direct: the name does not resolve
    ClearProxyEnvironment();
    // Only the first call reached the proxy; the one covered by no_proxy left no request there.
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // A proxy is sent the whole address in the request line, where a server would get just the
    // path.
    EXPECT_EQ(proxy.Requests()[0].Target, "http://service.invalid/200");
}

TEST(SystemUrl, CheckUrlThroughANamedProxyAuthenticatesThere) {
    ClearProxyEnvironment();
    TLoopbackHttpServer proxy;
    ServeStatuses(proxy);
    proxy.RequireProxyAuthorization("user", "pass");
    // The named proxy is given as host and port, without a scheme.
    const std::string address = "127.0.0.1:" + std::to_string(proxy.Port());
    EXPECT_TRUE(CheckUrl("service.invalid/302", address, "user", "pass"));
    EXPECT_FALSE(CheckUrl("http://service.invalid/404", address, "user", "pass"));
    // The host cannot be reached directly, so this false and the next one also show that a
    // refusing or closed proxy is not made up for by another way.
    EXPECT_FALSE(CheckUrl("http://service.invalid/200", address, "user", "wrong"));
    EXPECT_FALSE(CheckUrl("http://service.invalid/200",
                          "127.0.0.1:" + std::to_string(UnusedLoopbackPort()), "user", "pass"));
    bool sawAbsoluteRequest = false;
    // Looks through every request, since the calls with other paths or a wrong password are
    // recorded too. Basic authorization carries the name and password joined by a colon, in
    // Base64.
    for (const auto& request : proxy.Requests())
        sawAbsoluteRequest |= request.Method == "GET" &&
                              request.Target == "http://service.invalid/302" &&
                              request.Header("Proxy-Authorization") == "Basic dXNlcjpwYXNz";
    EXPECT_TRUE(sawAbsoluteRequest);
    // An address that cannot be parsed raises, while an address that cannot be reached gives
    // false.
    EXPECT_THROW(CheckUrl("service.invalid:99999/", address, "u", "p"), TVexaException);
}

TEST(SystemOS, VersionMemoryAndTheLinuxAnswerOfTheSystemCheck) {
    EXPECT_FALSE(CheckSystemComp());
    const auto version = OSGetOSVerinfo();
    ASSERT_NE(version, nullptr);
    // Version and memory differ between machines, so only bounds and relations are checked.
    EXPECT_GE(version->MajorVersion, 2u);
    // On Linux the platform is reported as osWINNT.
    EXPECT_EQ(version->PlatformType, TOSWinPlatformType::osWINNT);
    EXPECT_EQ(OSGetOSName(TOSWinPlatformType::osWIN32), "Windows 3.x(Win32)");
    EXPECT_EQ(OSGetOSName(TOSWinPlatformType::osWIN9X), "Windows 95/98");
    EXPECT_EQ(OSGetOSName(TOSWinPlatformType::osWINNT), "Windows XP/NT");
    const auto memory = OSGetMemStat();
    EXPECT_GT(memory->TotalPhys, 0u);
    EXPECT_LE(memory->AvailPhys, memory->TotalPhys);
    EXPECT_LE(memory->MemoryLoad, 100u);
}
