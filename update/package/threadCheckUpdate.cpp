/*
 * Checks for updates and records them on its own thread, then counts the local packages on the
 * main thread; HasUninstalledPackages becomes true when that count is above zero.
 */
#include "update/package/threadCheckUpdate.h"

#include "update/package/unitVexaUpdate.h"

namespace vexa {

TCheckUpdateTread::~TCheckUpdateTread() {
    Terminate();
    WaitFor();
}

void TCheckUpdateTread::Execute() {
    try {
        VexaUpdateEngine->CheckAndRecord(TerminatedFlag());
        int count = 0;
        RunOnMainThread([&] { count = TVexaUpdateEngine::CountLocalPackages(); }, TerminatedFlag());
        HasUninstalledPackages = count > 0;
    } catch (...) {
        // A failed check or count reads as nothing left to install.
        HasUninstalledPackages = false;
    }
}

} // namespace vexa
