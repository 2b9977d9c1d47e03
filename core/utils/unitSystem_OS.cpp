// System integration on Linux: posix_spawn for programs, file hives for the registry, an XDG
// autostart entry for the autorun value, libcurl for reachability, the environment's proxy.
#include "core/utils/unitSystem_OS.h"

#include "core/globals/unitConsts.h"
#include "core/utils/unitVexaException.h"
#include "platform/rtl/SysUtils.h"
#include "platform/system/CurlProxy.h"
#include "platform/system/HttpProbe.h"
#include "platform/system/Paths.h"
#include "platform/system/Process.h"
#include "platform/system/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace vexa {

namespace {

// Reports facts about the host and acts on it: memory and version figures, program starts,
// registry reads, the log-in entry and web address checks. Text forms of the process starters
// split the command line and pass on to the vector forms, and the registry reads find their file
// through RegistryHiveFile. The proxy form of CheckUrl runs ParseUrl on the address before it
// probes. The machine hive and the autostart icon lie under VexaGlobals->RootPath, so that path
// must be set before they are used.
constexpr const char* MachineRoot = "HKEY_LOCAL_MACHINE";
constexpr const char* CurrentUserRoot = "HKEY_CURRENT_USER";
constexpr const char* AutoRunName = "VexaAutoRun";
constexpr const char* LoaderProgram = "VexaLoader";
constexpr const char* ProbeAgent = "InetURL:/1.0";
constexpr uint32_t PlatformIdNT = 2;

// Clamps before narrowing, because a bare cast keeps just the low 32 bits: 8 GiB would turn into
// 0, while here it becomes 4294967295.
uint32_t Saturate(unsigned long long value) {
    return static_cast<uint32_t>(std::min<unsigned long long>(value, UINT32_MAX));
}

// MemAvailable of /proc/meminfo in bytes; 0 when the kernel does not report it.
unsigned long long AvailableMemory() {
    std::ifstream in("/proc/meminfo");
    std::string label;
    unsigned long long kilobytes = 0;
    std::string unit;
    // Takes three words at a time, as in "MemAvailable: 8000000 kB", which returns 8192000000. The
    // triples stay aligned just as long as the lines have a unit, so the wanted line must come
    // before the first one without.
    while (in >> label >> kilobytes >> unit)
        if (label == "MemAvailable:")
            return kilobytes * 1024;
    return 0;
}

// Bytes of address space this process uses (from /proc/self/statm).
unsigned long long UsedAddressSpace() {
    std::ifstream in("/proc/self/statm");
    // The first number of statm is the total virtual size in pages, hence the scaling: 5000 pages
    // of 4096 bytes are 20480000 bytes. An unreadable file leaves 0.
    unsigned long long pages = 0;
    in >> pages;
    return pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
}

std::string WithHttpScheme(const std::string& url) {
    const std::string lower = rtl::LowerCase(url);
    if (lower.find("http://") == std::string::npos && lower.find("https://") == std::string::npos)
        return "http://" + url;
    return url;
}

// Both CheckUrl forms share this rule; other codes, 204 and 301 included, count as unreachable.
bool IsReachableStatus(long status) {
    return status == 200 || status == 302;
}

// Desktop entries quote an Exec argument in double quotes with \ " ` $ escaped, % doubled;
// the value as a whole then escapes \ and line breaks once more.
std::string DesktopExecValue(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        // The two passes stack: "$" becomes "\$" here and "\\$" in the second pass, and a single
        // backslash ends up as four.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        // A single % would begin a field code such as %f, so a literal one needs doubling.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\r')
            value += "\\r";
        else
            value += c;
    }
    return value;
}

struct TSchemeInfo {
    const char* Name;
    int Number;
    uint16_t DefaultPort;
};

// Names must stay lower case, since ParseUrl compares them with a lower-cased scheme. Port 0 marks
// schemes without a default port.
constexpr TSchemeInfo Schemes[] = {{"ftp", 1, 21},    {"gopher", 2, 70}, {"http", 3, 80},
                                   {"https", 4, 443}, {"file", 5, 0},    {"news", 6, 0},
                                   {"mailto", 7, 0}};

[[noreturn]] void ThrowNotAUrl() {
    throw TVexaException("不是合法url格式");
}

} // namespace

bool CheckSystemComp() {
    return false;
}

std::unique_ptr<TOSWinVersionInfo> OSGetOSVerinfo() {
    utsname name{};
    if (::uname(&name) != 0)
        return nullptr;
    auto info = std::make_unique<TOSWinVersionInfo>();
    std::istringstream release(name.release);
    char dot = 0;
    // Reading stops at the first mismatch and leaves the remaining fields at 0. "6.8.0-45-generic"
    // gives 6, 8 and 0; the suffix is not read.
    release >> info->MajorVersion >> dot >> info->MinorVersion >> dot >> info->BuildNumber;
    info->PlatformId = PlatformIdNT;
    info->PlatformType = TOSWinPlatformType::osWINNT;
    return info;
}

std::string OSGetOSName(TOSWinPlatformType platformType) {
    switch (platformType) {
    case TOSWinPlatformType::osWIN9X:
        return "Windows 95/98";
    case TOSWinPlatformType::osWINNT:
        return "Windows XP/NT";
    default:
        return "Windows 3.x(Win32)";
    }
}

std::unique_ptr<TOSMemoryStatus> OSGetMemStat() {
    auto status = std::make_unique<TOSMemoryStatus>();
    struct sysinfo info {};
    // A failed query returns a status full of zeros, not null, unlike OSGetOSVerinfo.
    if (::sysinfo(&info) != 0)
        return status;
    // sysinfo counts memory in blocks of mem_unit bytes, so each of its figures must be multiplied
    // before use.
    const unsigned long long unit = info.mem_unit;
    const unsigned long long total = info.totalram * unit;
    unsigned long long available = AvailableMemory();
    // Without MemAvailable, free plus buffer memory stands in; it leaves out the page cache and so
    // tends to be lower.
    if (available == 0)
        available = (info.freeram + info.bufferram) * unit;
    // Works on the full 64-bit figures, since saturated ones would distort the percentage. With 16
    // GiB in total and 4 GiB available the load is 75. The min keeps the unsigned subtraction from
    // wrapping, as the two figures may come from different sources.
    status->MemoryLoad =
        total == 0 ? 0 : Saturate((total - std::min(available, total)) * 100 / total);
    status->TotalPhys = Saturate(total);
    status->AvailPhys = Saturate(available);
    status->TotalPageFile = Saturate(total + info.totalswap * unit);
    status->AvailPageFile = Saturate(available + info.freeswap * unit);
    rlimit limit{};
    // Without a limit, or when it cannot be read, the largest 64-bit value is used, which Saturate
    // then reports as 4294967295.
    const unsigned long long addressSpace =
        ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            ? limit.rlim_cur
            : std::numeric_limits<unsigned long long>::max();
    status->TotalVirtual = Saturate(addressSpace);
    // Usage is capped at the limit, so the difference bottoms out at 0 and does not wrap.
    status->AvailVirtual = Saturate(addressSpace - std::min(addressSpace, UsedAddressSpace()));
    return status;
}

bool OSCreateProcess(const std::string& workDir, const std::vector<std::string>& arguments, int) {
    return sys::StartProcess(workDir, arguments);
}

bool OSCreateProcess(const std::string& workDir, const std::string& commandLine, int showMode) {
    return OSCreateProcess(workDir, sys::SplitCommandLine(commandLine), showMode);
}

int OSExecAndWait(const std::string& workDir, const std::vector<std::string>& arguments, int) {
    const pid_t pid = sys::SpawnProcess(workDir, arguments);
    // A failed start gives the same 0 as a program that exits with 0, so callers cannot tell the
    // two apart by this result.
    if (pid < 0)
        return 0;
    return sys::WaitProcess(pid);
}

int OSExecAndWait(const std::string& workDir, const std::string& commandLine, int showMode) {
    return OSExecAndWait(workDir, sys::SplitCommandLine(commandLine), showMode);
}

std::string RegistryHiveFile(const std::string& root) {
    // The comparison is exact: "HKLM", a lower-case spelling or an empty root all select the user
    // hive.
    if (root == MachineRoot)
        return VexaGlobals->RootPath + "registry/" + MachineRoot + ".reg";
    return sys::UserConfigFolder() + CurrentUserRoot + ".reg";
}

std::string ReadRegKeyValue(const std::string& root, const std::string& key,
                            const std::string& name) {
    return sys::TRegistryHive(RegistryHiveFile(root)).ReadString(key, name).value_or("");
}

std::string ReadRegKeyValue(const std::string& location) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(location);
    while (std::getline(in, part, ','))
        parts.push_back(part);
    // getline yields no empty last piece after a trailing comma. Without this step
    // "HKEY_LOCAL_MACHINE,Key," would have two parts and be looked up in the user hive, with the
    // root taken as the key.
    if (!location.empty() && location.back() == ',')
        parts.emplace_back();
    if (parts.size() == 3)
        return ReadRegKeyValue(parts[0], parts[1], parts[2]);
    if (parts.size() == 2)
        return ReadRegKeyValue(CurrentUserRoot, parts[0], parts[1]);
    return {};
}

std::string readRegKey(const std::string& key, const std::string& name) {
    sys::TRegistryHive hive(RegistryHiveFile(CurrentUserRoot));
    hive.CreateKey(key);
    return hive.ReadString(key, name).value_or("");
}

std::string AutoRunEntryPath() {
    return sys::UserConfigDir() + "autostart/" + AutoRunName + ".desktop";
}

void SetRunOnOSStartup(bool enable, const std::string& path) {
    const std::string entry = AutoRunEntryPath();
    if (!enable) {
        // The error_code overload does not throw on a file system error, so a missing entry or a
        // refused removal passes silently.
        std::error_code ignored;
        std::filesystem::remove(entry, ignored);
        return;
    }
    const std::string program = path.empty() ? sys::ExecutableDir() + LoaderProgram : path;
    // The client's own icon, drawn by the build into the installation's images/app/.
    const std::string icon = VexaGlobals->RootPath + "images/app/vexa.svg";
    // Exec alone goes through DesktopExecValue, because the argument quoting belongs to that key;
    // Icon takes a plain path.
    sys::SaveFileAtomically(entry, std::string("[Desktop Entry]\n"
                                               "Type=Application\n"
                                               "Name=") +
                                       AutoRunName + "\nExec=" + DesktopExecValue(program) +
                                       "\nIcon=" + icon + "\nTerminal=false\n");
}

bool CheckUrl(const std::string& url) {
    try {
        // ParseUrl is not consulted here, and whatever the probe raises turns into false.
        sys::THttpProbeRequest request;
        request.Url = WithHttpScheme(url);
        request.UserAgent = ProbeAgent;
        return IsReachableStatus(sys::HttpProbeStatus(request));
    } catch (...) {
        return false;
    }
}

bool CheckUrl(const std::string& url, const std::string& proxy, const std::string& userName,
              const std::string& password) {
    const std::string address = WithHttpScheme(url);
    // Called for its exceptions alone, before a request is sent; the parsed parts are dropped.
    // "a.com:99999" has gained its scheme by now and is refused for its port.
    ParseUrl(address);
    return IsReachableStatus(
        sys::HttpProbeStatus({address, ProbeAgent, proxy, userName, password}));
}

std::unique_ptr<TURL> ParseUrl(const std::string& url) {
    if (url.empty())
        throw TVexaException("url为空");
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        ThrowNotAUrl();
    auto result = std::make_unique<TURL>();
    result->UrlSchemeName = url.substr(0, colon);
    const std::string scheme = rtl::LowerCase(result->UrlSchemeName);
    const auto known = std::find_if(std::begin(Schemes), std::end(Schemes),
                                    [&](const TSchemeInfo& s) { return scheme == s.Name; });
    if (known == std::end(Schemes))
        ThrowNotAUrl();
    result->UrlScheme = known->Number;
    result->UrlPort = known->DefaultPort;

    std::string rest = url.substr(colon + 1);
    // Without "//" there is no authority: "mailto:box" ends here with path "box", an empty host
    // and port 0.
    if (rest.rfind("//", 0) != 0) {
        result->UrlPath = rest;
        return result;
    }
    rest.erase(0, 2);
    const auto authorityEnd = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, authorityEnd);
    result->UrlPath = authorityEnd == std::string::npos ? std::string() : rest.substr(authorityEnd);
    // Login data is discarded up to the last @, so one inside a password does not end up in the
    // host: "joe:p@q@host" leaves "host".
    const auto at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    std::string port;
    sys::SplitHostPort(authority, result->UrlHost, port);
    if (!port.empty()) {
        // Checked before stoul, which would accept signs and leading blanks and throw its own
        // exception on text without digits or on overflow. Five digits are at most 99999.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            ThrowNotAUrl();
        const unsigned long number = std::stoul(port);
        // The cast below would wrap 65536 to 0.
        if (number > 65535)
            ThrowNotAUrl();
        result->UrlPort = static_cast<uint16_t>(number);
    }
    return result;
}

std::unique_ptr<TIEInternetSettings> GetIEInternetSettings() {
    auto settings = std::make_unique<TIEInternetSettings>();
    // With no proxy in the environment the defaults stand: disabled, with empty host and port.
    if (const std::optional<sys::TProxyAddress> proxy = sys::EnvironmentProxy()) {
        settings->ProxyEnabled = true;
        settings->ProxyHost = proxy->Host;
        settings->ProxyPort = proxy->Port;
    }
    return settings;
}

} // namespace vexa
