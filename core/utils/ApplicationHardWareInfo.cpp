// Hardware information from cpuid and the time-stamp counter, getifaddrs and uname; adapter
// addresses and the host name come from the platform layer.
#include "core/utils/ApplicationHardWareInfo.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Chooses between two ways of reading the processor. With it, identification comes from cpuid and
// the clock from counting time-stamp ticks; without it, the identification values stay zero and
// the clock is read from sysfs. Both clock paths end in ClockText, and the host, address and
// system queries further down do not depend on the macro.
#define VEXA_HAS_X86 1
#endif

namespace vexa {

#ifndef VEXA_HAS_X86
namespace {

// A file that cannot be opened gives an empty text, which the caller treats as an unknown clock.
std::string ReadFirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace
#endif

void GetCPUID(TCPUIDValues& values) {
    // Zeroing comes first because __get_cpuid leaves its outputs untouched when the leaf is not
    // supported.
    values.fill(0);
#ifdef VEXA_HAS_X86
    __get_cpuid(1, &values[0], &values[1], &values[2], &values[3]);
#endif
}

TCPUIDInfo::TCPUIDInfo() {
    TCPUIDValues values;
    GetCPUID(values);
    RegEAX = values[0];
    RegEBX = values[1];
    RegECX = values[2];
    RegEDX = values[3];
    IDString = CPUIDTostr(values);
}

std::string TCPUIDInfo::CPUIDTostr(const TCPUIDValues& values) {
    // Four groups of eight digits plus the terminating zero. Padding keeps each register at a
    // fixed position, so a value of 0xABC appears as "00000ABC".
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", values[0], values[1], values[2],
                  values[3]);
    return text;
}

std::string TCPUIDInfo::GetCPUIDstr() const {
    TCPUIDValues values;
    GetCPUID(values);
    return CPUIDTostr(values);
}

// Bit n of the mask stands for processor n, so mask 5 selects processors 0 and 2. Processors from
// 64 up cannot be named, and an empty mask is refused by the system, giving false.
bool TCPUIDInfo::SetCPU(pid_t process, uint64_t mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (uint64_t{1} << cpu))
            CPU_SET(cpu, &set);
    return ::sched_setaffinity(process, sizeof set, &set) == 0;
}

std::string TCPUIDInfo::GetCPUType() {
    utsname name{};
    if (::uname(&name) != 0)
        return "0";
    const std::string machine = name.machine;
    if (machine == "x86_64")
        return "8664";
    // Matches the four-character names from "i386" to "i686", which all report "586".
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        return "586";
    return "0";
}

std::string TCPUIDInfo::GetComputerBasicFrequency() {
    using namespace std::chrono_literals;
#ifdef VEXA_HAS_X86
    // The counter ticks at the nominal clock on every processor this client runs on; the
    // measurement needs neither a raised priority nor a pinned processor.
    std::this_thread::sleep_for(10ms);
    // Blocks the caller for at least half a second. The elapsed time is measured because a sleep
    // may last longer than asked: 1,500,000,000 ticks in 0.5 s make "3.00 GHz".
    const auto start = std::chrono::steady_clock::now();
    const uint64_t first = __rdtsc();
    std::this_thread::sleep_for(500ms);
    const uint64_t second = __rdtsc();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ClockText(second - first, seconds);
#else
    // The file holds kilohertz, so the value times 1000 counts as the ticks of one second: 2400000
    // becomes "2.40 GHz". An empty text gives "0.00 GHz".
    const std::string kilohertz =
        ReadFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    return ClockText(kilohertz.empty() ? 0 : std::stoull(kilohertz) * 1000, 1.0);
#endif
}

std::string ClockText(uint64_t ticks, double seconds) {
    char text[32];
    // Decimal gigahertz: a binary divisor (1024) would put every figure 2.4% low.
    std::snprintf(text, sizeof text, "%.2f GHz",
                  seconds > 0 ? static_cast<double>(ticks) / seconds / 1e9 : 0.0);
    return text;
}

TMacAdressInfo::TMacAdressInfo() : macAddress_(GetMacPhysicalAddress(0)) {}

std::string TMacAdressInfo::GetMacPhysicalAddress(int lanaIndex) {
    return sys::MacAddressOfAdapter("/sys/class/net", lanaIndex);
}

std::string TPCUserInfo::GetUserName() {
    return sys::HostName();
}

// Stops at the first running IPv4 interface that is not loopback, keeping the first loopback
// address as a fallback. Both are copied into strings, so they survive the release of the list.
std::string TPCUserInfo::GetHostIP() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::string loopback;
    std::string found;
    for (ifaddrs* item = list; item != nullptr && found.empty(); item = item->ifa_next) {
        // An interface may have no address at all, so the null test must precede the look at its
        // family.
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET ||
            !(item->ifa_flags & IFF_UP))
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
        const uint32_t value = ntohl(address->sin_addr.s_addr);
        char text[16];
        std::snprintf(text, sizeof text, "%d.%d.%d.%d", (value >> 24) & 255, (value >> 16) & 255,
                      (value >> 8) & 255, value & 255);
        if (item->ifa_flags & IFF_LOOPBACK) {
            if (loopback.empty())
                loopback = text;
        } else {
            found = text;
        }
    }
    ::freeifaddrs(list);
    return found.empty() ? loopback : found;
}

std::string TPCUserInfo::GetWindowsVertion() {
    utsname name{};
    if (::uname(&name) != 0)
        return {};
    return std::string(name.sysname) + " " + name.release + "  " + name.version;
}

} // namespace vexa
