// Processor values and clock, adapter addresses from a sysfs-like tree, name, address and
// version texts.
#include "core/utils/ApplicationHardWareInfo.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace vexa;
namespace fs = std::filesystem;

namespace {

// The trailing newline imitates sysfs, whose attribute files end with one, so the code under test
// has to cope with it.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

// One interface directory as the kernel lays it out under /sys/class/net.
void AddInterface(const fs::path& root, const std::string& name, int ifindex,
                  const std::string& address, bool hardware, int type = 1) {
    WriteFile(root / name / "address", address);
    WriteFile(root / name / "ifindex", std::to_string(ifindex));
    WriteFile(root / name / "type", std::to_string(type));
    // The kernel gives a device entry to adapters backed by a device; a plain directory is enough
    // here to mark one.
    if (hardware)
        fs::create_directories(root / name / "device");
}

} // namespace

TEST(Hardware, ProcessorValuesAndTheirText) {
    // Each register becomes eight upper-case hex digits, padded with zeros, in the order EAX, EBX,
    // ECX, EDX: 0x1 gives 00000001 and 0xABCDEF gives 00ABCDEF.
    EXPECT_EQ(TCPUIDInfo::CPUIDTostr({0x000906EA, 0x1, 0xABCDEF, 0xFFFFFFFF}),
              "000906EA0000000100ABCDEFFFFFFFFF");
    const TCPUIDInfo info;
    EXPECT_EQ(info.IDString,
              TCPUIDInfo::CPUIDTostr({info.RegEAX, info.RegEBX, info.RegECX, info.RegEDX}));
    EXPECT_EQ(info.IDString.size(), 32u);
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_NE(info.RegEAX, 0u);
    // The pointer size is that of the build, so a 32-bit build expects 586 even on a 64-bit
    // processor.
    EXPECT_EQ(TCPUIDInfo::GetCPUType(), sizeof(void*) == 8 ? "8664" : "586");
#endif
}

TEST(Hardware, ReadingTheProcessorValuesLeavesTheProcessOnAllItsProcessors) {
    cpu_set_t before;
    // Process id 0 means the calling thread, the same one that reads the processor values next.
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    const TCPUIDInfo info;
    const std::string text = info.GetCPUIDstr();
    EXPECT_EQ(text.substr(0, 8), info.IDString.substr(0, 8)); // the signature does not change
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

TEST(Hardware, ClockIsInDecimalGigahertzAtNormalPriority) {
    const int niceBefore = getpriority(PRIO_PROCESS, 0);
    const std::string clock = TCPUIDInfo::GetComputerBasicFrequency();
    EXPECT_TRUE(std::regex_match(clock, std::regex(R"(\d+\.\d\d GHz)"))) << clock;
    // Measuring may change priority or scheduling for a while, but both must be back to their
    // former state when the text is returned.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), niceBefore);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    // 1.5e9 ticks in half a second are 3.00 GHz, not 2.93 (a divisor of 1024).
    EXPECT_EQ(ClockText(1500000000, 0.5), "3.00 GHz");
    // 1199000000 ticks in 0.5 s are 2.398 GHz: the text is rounded to 2.40, not cut to 2.39.
    EXPECT_EQ(ClockText(1199000000, 0.5), "2.40 GHz");
    EXPECT_EQ(ClockText(0, 0.5), "0.00 GHz");
}

TEST(Hardware, AdapterAddressesComeInTheAdapterListOrder) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // tree.
    const fs::path root = fs::temp_directory_path() / ("vexa-net-" + std::to_string(getpid()));
    fs::remove_all(root);
    AddInterface(root, "lo", 1, "00:00:00:00:00:00", false, 772);
    AddInterface(root, "docker0", 2, "02:42:ac:11:00:01", false);
    AddInterface(root, "enp3s0", 5, "00:1a:2b:3c:4d:5e", true);
    AddInterface(root, "eth1", 3, "aa:bb:cc:dd:ee:ff", true);
    AddInterface(root, "tun0", 4, "", false);

    // Hardware adapters come first, by ifindex: eth1 (3), then enp3s0 (5). docker0 follows
    // although its ifindex 2 is lower than both. Position 3 yields no address, from neither lo nor
    // tun0.
    EXPECT_EQ(MacAddressOfAdapter(root.string(), 0), "AA-BB-CC-DD-EE-FF");
    EXPECT_EQ(MacAddressOfAdapter(root.string(), 1), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(MacAddressOfAdapter(root.string(), 2), "02-42-AC-11-00-01");
    EXPECT_EQ(MacAddressOfAdapter(root.string(), 3), "");
    EXPECT_EQ(MacAddressOfAdapter(root.string(), -1), "");
    EXPECT_EQ(MacAddressOfAdapter((root / "missing").string(), 0), "");
    fs::remove_all(root);

    // The bytes are given in decimal: 26 is 1A, 43 is 2B, 94 is 5E.
    EXPECT_EQ(MacAddressText({0, 26, 43, 60, 77, 94}), "00-1A-2B-3C-4D-5E");
    const std::string own = TMacAdressInfo().GetMacAddress();
    // A machine may have no usable adapter, so an empty text is accepted too.
    EXPECT_TRUE(own.empty() || std::regex_match(own, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}")));
}

TEST(Hardware, NameAddressAndVersionTexts) {
    char host[256] = {};
    // One byte is held back so that the zeroed buffer stays terminated even if the host name is
    // cut.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(TPCUserInfo::GetUserName(), host);
    const std::string ip = TPCUserInfo::GetHostIP();
    EXPECT_TRUE(std::regex_match(ip, std::regex(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})"))) << ip;
    const std::string version = TPCUserInfo::GetWindowsVertion();
    // rfind with start position 0 can match only at the very front, which makes this a prefix
    // test.
    EXPECT_EQ(version.rfind("Linux ", 0), 0u) << version;
    EXPECT_NE(version.find("  "), std::string::npos);
}
