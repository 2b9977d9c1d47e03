// What identifies this computer in remote log lines: its host name and the address of its
// first network adapter. Shared by the client and the updater program, which must report the
// same machine the same way.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vexa::sys {

// The computer's host name, at most 255 characters; "" when it cannot be read.
std::string HostName();

// The adapter at position Index of the adapters described under NetClassDir (laid out as
// /sys/class/net): hardware adapters first, then the others, each group by interface index;
// loopback and adapters without an address are skipped. "" when there is no such adapter.
std::string MacAddressOfAdapter(const std::string& netClassDir, int index);

// The six address bytes as upper-case hexadecimal pairs joined by "-" (17 characters).
std::string MacAddressText(const std::array<uint8_t, 6>& bytes);

} // namespace vexa::sys
