// The loader: what the updater and the whole-data restore start to bring the client up. It
// starts the host program Vexa of its own installation (the file beside itself, by absolute
// path, with bin/ as the working folder) and ends without waiting for it, so that an updater
// or a restore never stays tied to the client it started.
#include "platform/system/Paths.h"
#include "platform/system/Process.h"

#include <cstdio>
#include <string>

int main() {
    using namespace vexa;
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
