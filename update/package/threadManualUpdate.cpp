/*
 * Runs one check and download on its own thread, keeps the result in count_, and passes it to
 * OnUpdateCompleted through OnTerminate.
 */
#include "update/package/threadManualUpdate.h"

#include "update/package/unitVexaUpdate.h"
#include "update/package/unitVexaVersion.h"

namespace vexa {

TManualUpdateThread::TManualUpdateThread() {
    VexaVersionControl->Init();
    OnTerminate = [this](thread::TThread&) {
        // The copy keeps the callback alive while it runs, even if it reassigns OnUpdateCompleted.
        if (const auto completed = OnUpdateCompleted)
            completed(count_);
    };
}

TManualUpdateThread::~TManualUpdateThread() {
    Terminate();
    WaitFor();
}

void TManualUpdateThread::Execute() {
    count_ = VexaUpdateEngine->CheckUpdateAndGetAllPackages({}, TerminatedFlag());
}

} // namespace vexa
