#include "update/package/threadCheckUpdate.h"

#include "update/package/unitVexaUpdate.h"

namespace vexa {

TCheckUpdateTread::~TCheckUpdateTread() {
    stop_ = true;
    Terminate();
    WaitFor();
}

void TCheckUpdateTread::Execute() {
    try {
        VexaUpdateEngine->CheckAndRecord(&stop_);
        int count = 0;
        RunOnMainThread([&] { count = TVexaUpdateEngine::CountLocalPackages(); }, &stop_);
        HasUninstalledPackages = count > 0;
    } catch (...) {
        HasUninstalledPackages = false;
    }
}

} // namespace vexa
