// The running processes of one installed program: only this user's processes whose executable
// is that very file (also when an update has replaced the file since they started). Ending
// them asks politely: SIGTERM, which the client handles as an orderly exit, and a wait.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vexa::updatekit {

// This user's processes running the program at exePath.
std::vector<pid_t> FindProcessesOf(const std::string& exePath);

// Sends SIGTERM to each of this user's processes running the program at exePath and waits up
// to timeout for all of them to end. True when none is left running.
bool EndProcessesOf(const std::string& exePath, std::chrono::milliseconds timeout);

} // namespace vexa::updatekit
