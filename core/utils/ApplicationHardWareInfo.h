// Hardware information that identifies the machine: processor identification values and
// clock, the network adapter's address, the computer's name and address, the system version.
#pragma once

#include "platform/system/HostInfo.h"

#include <array>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace vexa {

// The four register values of processor identification leaf 1: EAX, EBX, ECX, EDX.
using TCPUIDValues = std::array<uint32_t, 4>;

// Runs the processor identification instruction with leaf 1 (all zero where the processor
// has none) and stores EAX, EBX, ECX and EDX in this order.
void GetCPUID(TCPUIDValues& values);

// The processor's identification values and speed.
class TCPUIDInfo {
public:
    // Reads the identification values and sets IDString from them.
    TCPUIDInfo();

    // The four values as 8 upper-case hexadecimal digits each, concatenated (32 characters).
    static std::string CPUIDTostr(const TCPUIDValues& values);

    // Reads the identification values again and returns their text form. The process keeps
    // every processor it may run on.
    std::string GetCPUIDstr() const;

    // Sets the processor affinity mask of the process Process (0: this process); true when the
    // system accepts it.
    static bool SetCPU(pid_t process, uint64_t mask);

    // The processor type number in the numbering of the Windows system information (586 for
    // 32-bit x86, 8664 for x86-64), as decimal text; "0" for other processors.
    static std::string GetCPUType();

    // The processor clock over half a second of the time-stamp counter, as "0.00 GHz".
    static std::string GetComputerBasicFrequency();

    uint32_t RegEAX = 0;  // version signature
    uint32_t RegEBX = 0;  // brand, count and APIC information
    uint32_t RegECX = 0;  // feature word
    uint32_t RegEDX = 0;  // feature word
    std::string IDString; // the four values as text, see CPUIDTostr
};

// Ticks of a counter over Seconds as a clock text in decimal gigahertz, "0.00 GHz".
std::string ClockText(uint64_t ticks, double seconds);

// The address of the machine's network adapter.
class TMacAdressInfo {
public:
    // Reads the address of the first adapter.
    TMacAdressInfo();

    // The address read by the constructor.
    const std::string& GetMacAddress() const { return macAddress_; }

    // The address of the adapter at position LanaIndex of the adapter list, as six upper-case
    // hexadecimal pairs joined by "-"; "" when there is no such adapter.
    static std::string GetMacPhysicalAddress(int lanaIndex);

private:
    std::string macAddress_;
};

// Adapter addresses are read by the platform layer, which the updater program shares.
using sys::MacAddressOfAdapter;
using sys::MacAddressText;

// The computer's name and network address.
class TPCUserInfo {
public:
    // The computer's host name (not the user's name), at most 255 characters.
    static std::string GetUserName();

    // The first IPv4 address of a running network interface other than loopback, as
    // "%d.%d.%d.%d"; the loopback address when no other is up; "" when there is none.
    static std::string GetHostIP();

    // The system's name and release, two blanks and its build text (from uname); "" when the
    // query fails.
    static std::string GetWindowsVertion();
};

} // namespace vexa
