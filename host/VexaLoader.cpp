// The loader: what the updater and the whole-data restore start to bring the client up. It
// starts the host program Vexa of its own installation (the file beside itself, by absolute
// path, with bin/ as the working folder) and ends without waiting for it, so that an updater
// or a restore never stays tied to the client it started.
//
// "--after <process id>": a client that restarts itself names its own process, and the new
// client starts only once that one has ended (else the new one would hand over to the old one
// and end). After a minute the new client starts all the same.
#include "platform/system/Paths.h"
#include "platform/system/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void WaitForEnd(pid_t Pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::kill(Pid, 0) == 0 || errno == EPERM) {
        if (std::chrono::steady_clock::now() >= end)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace vexa;
    if (argc == 3 && std::strcmp(argv[1], "--after") == 0) {
        const long pid = std::strtol(argv[2], nullptr, 10);
        if (pid > 0)
            WaitForEnd(static_cast<pid_t>(pid));
    }
    const std::string bin = sys::ExecutableDir();
    if (bin.empty()) {
        std::fprintf(stderr, "VexaLoader: the program's own folder cannot be read\n");
        return 1;
    }
    const std::string client = bin + "Vexa";
    if (sys::SpawnProcess(bin, {client}) < 0) {
        std::fprintf(stderr, "VexaLoader: cannot start %s\n", client.c_str());
        return 1;
    }
    return 0;
}
