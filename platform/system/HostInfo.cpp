// Host name from gethostname, adapter addresses from sysfs.
#include "platform/system/HostInfo.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace vexa::sys {

namespace {

constexpr unsigned ArphrdLoopback = 772; // the sysfs type of a loopback interface

// A file that is missing or unreadable gives "", which the callers handle as an absent value.
std::string ReadFirstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "00:1a:2b:3c:4d:5e" of sysfs as bytes; false for any other form.
bool ParseSysfsAddress(const std::string& text, std::array<uint8_t, 6>& bytes) {
    unsigned values[6];
    char tail = 0;
    // The trailing %c catches longer addresses: any character after the sixth pair makes the count
    // 7 instead of 6, so the text is refused rather than cut short.
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &values[0], &values[1], &values[2],
                    &values[3], &values[4], &values[5], &tail) != 6)
        return false;
    std::transform(values, values + 6, bytes.begin(),
                   [](unsigned v) { return static_cast<uint8_t>(v); });
    return true;
}

struct TAdapter {
    bool Hardware;
    long Index;
    std::array<uint8_t, 6> Address;
};

} // namespace

std::string HostName() {
    // The zero fill and the byte held back keep the name terminated even if gethostname cuts it
    // off.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string MacAddressOfAdapter(const std::string& netClassDir, int index) {
    namespace fs = std::filesystem;
    std::vector<TAdapter> adapters;
    // With an error code a missing directory gives an empty listing instead of an exception, and
    // the result is "".
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(netClassDir, error)) {
        const fs::path dir = entry.path();
        TAdapter adapter{};
        if (ReadFirstLine(dir / "type") == std::to_string(ArphrdLoopback) ||
            !ParseSysfsAddress(ReadFirstLine(dir / "address"), adapter.Address) ||
            std::all_of(adapter.Address.begin(), adapter.Address.end(),
                        [](uint8_t b) { return b == 0; }))
            continue;
        // Sysfs has a "device" link for interfaces backed by a device; purely virtual ones such as
        // bridges lack it.
        adapter.Hardware = fs::exists(dir / "device", error);
        const std::string ifindex = ReadFirstLine(dir / "ifindex");
        // An adapter without a readable index gets 0 and so sorts to the front of its group.
        adapter.Index = ifindex.empty() ? 0 : std::strtol(ifindex.c_str(), nullptr, 10);
        adapters.push_back(adapter);
    }
    // Directory order is unspecified; sorting is what makes a position name the same adapter on
    // every call.
    std::sort(adapters.begin(), adapters.end(), [](const TAdapter& a, const TAdapter& b) {
        // Hardware decides first: a network card with index 3 comes before a bridge with index 2.
        return a.Hardware != b.Hardware ? a.Hardware : a.Index < b.Index;
    });
    // The negative check must come first, as the cast would turn -1 into a huge position.
    if (index < 0 || static_cast<std::size_t>(index) >= adapters.size())
        return {};
    return MacAddressText(adapters[static_cast<std::size_t>(index)].Address);
}

std::string MacAddressText(const std::array<uint8_t, 6>& bytes) {
    // Six pairs and five dashes make 17 characters, plus the terminator.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5]);
    return text;
}

} // namespace vexa::sys
