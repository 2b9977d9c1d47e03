// System integration: operating-system facts, starting programs, the registry stand-in and
// the autorun entry, reachability of web addresses, the URL parser and the system proxy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

// Platform families in the order the version query numbers them.
enum class TOSWinPlatformType { osWIN32, osWIN9X, osWINNT };

// Version numbers of the running operating system.
struct TOSWinVersionInfo {
    uint32_t MajorVersion = 0;                                     // kernel major version
    uint32_t MinorVersion = 0;                                     // kernel minor version
    uint32_t BuildNumber = 0;                                      // kernel patch level
    uint32_t PlatformId = 0;                                       // 0 Win32s, 1 Windows 9x, 2 NT
    TOSWinPlatformType PlatformType = TOSWinPlatformType::osWIN32; // family of PlatformId
};

// Memory figures in the 32-bit form of the memory-status query (larger figures saturate).
struct TOSMemoryStatus {
    uint32_t MemoryLoad = 0;    // percent of physical memory in use
    uint32_t TotalPhys = 0;     // bytes of physical memory
    uint32_t AvailPhys = 0;     // bytes of physical memory available
    uint32_t TotalPageFile = 0; // bytes of memory plus swap
    uint32_t AvailPageFile = 0; // bytes of memory plus swap available
    uint32_t TotalVirtual = 0;  // bytes of address space of the process
    uint32_t AvailVirtual = 0;  // bytes of that address space not in use
};

// The parts of a web address.
struct TURL {
    int UrlScheme = 0;         // 1 FTP, 2 Gopher, 3 HTTP, 4 HTTPS, 5 file, 6 news, 7 mailto
    uint16_t UrlPort = 0;      // the given port, else the scheme's default
    std::string UrlPath;       // everything after the host and port, query included
    std::string UrlHost;       // the host name
    std::string UrlSchemeName; // the scheme as written
};

// The user's system proxy for HTTP.
struct TIEInternetSettings {
    bool ProxyEnabled = false; // a proxy host is configured
    std::string ProxyHost;     // its host
    std::string ProxyPort;     // its port, "80" when none is given
};

// Checks the operating system and warns about unsupported versions; true when a warning was
// shown and the client may go on. Linux has no unsupported versions: always false, no warning.
bool CheckSystemComp();

// The version of the running system (kernel release numbers, NT platform id); null when the
// query fails.
std::unique_ptr<TOSWinVersionInfo> OSGetOSVerinfo();

// The display name of a platform family.
std::string OSGetOSName(TOSWinPlatformType platformType);

// Memory figures of the machine and of this process.
std::unique_ptr<TOSMemoryStatus> OSGetMemStat();

// Starts a program in WorkDir in a session of its own and does not wait; true when it started.
// Arguments[0] is the program; no shell sees any argument. ShowMode is kept for callers and
// has no meaning here.
bool OSCreateProcess(const std::string& workDir, const std::vector<std::string>& arguments,
                     int showMode = 1);

// The same with a command-line text, split into arguments by the Windows quoting rules.
bool OSCreateProcess(const std::string& workDir, const std::string& commandLine, int showMode = 1);

// Starts a program like OSCreateProcess and waits without limit for it to end; its exit code,
// 0 when it could not be started.
int OSExecAndWait(const std::string& workDir, const std::vector<std::string>& arguments,
                  int showMode = 1);

// The same with a command-line text, split into arguments by the Windows quoting rules.
int OSExecAndWait(const std::string& workDir, const std::string& commandLine, int showMode = 1);

// The string value Name of Key in the machine hive when Root is exactly "HKEY_LOCAL_MACHINE",
// else in the user hive; the key is never created; "" when the key or the value is missing.
std::string ReadRegKeyValue(const std::string& root, const std::string& key,
                            const std::string& name);

// Location "Root,Key,Name" or "Key,Name" (the user hive); "" for any other number of parts.
std::string ReadRegKeyValue(const std::string& location);

// The string value Name of Key in the user hive, creating the key when it is missing; "" when
// the value is missing.
std::string readRegKey(const std::string& key, const std::string& name);

// The file of the registry hive that Root names: the machine hive under the root directory for
// "HKEY_LOCAL_MACHINE", the user hive under the user's configuration directory otherwise.
std::string RegistryHiveFile(const std::string& root);

// Switches the start of the client at log-in: with Enable set writes the XDG autostart entry
// "VexaAutoRun" that runs Path (or VexaLoader beside the running executable when Path is
// empty); with Enable clear removes that entry when it exists. Failures are not reported.
void SetRunOnOSStartup(bool enable, const std::string& path = {});

// The XDG autostart file that SetRunOnOSStartup writes.
std::string AutoRunEntryPath();

// True when URL (given "http://" when it names no scheme) answers 200 or 302 through the
// proxy settings of the environment. Never raises.
bool CheckUrl(const std::string& url);

// The same through the proxy Proxy ("host:port"), authenticating there with UserName and
// Password. Raises the ParseUrl exceptions for an address that is not one.
bool CheckUrl(const std::string& url, const std::string& proxy, const std::string& userName,
              const std::string& password);

// The parts of URL. Raises TVexaException "url为空" for an empty URL and "不是合法url格式"
// when it has no scheme or one outside the seven known ones.
std::unique_ptr<TURL> ParseUrl(const std::string& url);

// The HTTP proxy of the environment (http_proxy, else all_proxy).
std::unique_ptr<TIEInternetSettings> GetIEInternetSettings();

} // namespace vexa
