/*
 * Runs update passes on a background thread, with an interruptible wait between them.
 * StartAutoUpdate builds the thread on the main thread and starts it; each pass queues its
 * progress back to the main thread, where the status window is updated. UpdateOver is false during
 * a pass and true during the wait. StopAutoUpdate destroys the thread, which terminates it, wakes
 * it and joins it.
 */
#include "update/package/threadAutoUpdate.h"

#include "core/globals/unitVexaSystem.h"
#include "platform/dispatch/MainThread.h"
#include "update/package/formUpdateStatus.h"
#include "update/package/unitVexaUpdate.h"
#include "update/package/unitVexaVersion.h"

#include <memory>

namespace vexa {

TAutoUpdateThread* AutoUpdateThread = nullptr;
std::atomic<bool> UpdateOver{true};

namespace {

// Owns the thread; AutoUpdateThread only points at it.
std::unique_ptr<TAutoUpdateThread> runningThread;

} // namespace

TAutoUpdateThread::TAutoUpdateThread()
    : interval_(CheckInterval(VexaSystemConfig->CheckUpdateInterval())) {
    // The window outlives the thread, so a later thread reuses it.
    if (UpdateStatusForm == nullptr) {
        UpdateStatusForm = new TUpdateStatusForm();
        OwnByApplication(UpdateStatusForm);
    }
    VexaVersionControl->Init();
}

TAutoUpdateThread::~TAutoUpdateThread() {
    Stop();
    WaitFor();
}

std::chrono::seconds TAutoUpdateThread::CheckInterval(int Seconds) {
    return std::chrono::seconds(Seconds < 1800 ? 7200 : Seconds);
}

void TAutoUpdateThread::Stop() {
    {
        // Under the lock, so that a wait that has just looked at the flag cannot miss the wake.
        std::lock_guard lock(mutex_);
        Terminate();
    }
    wake_.notify_all();
}

void TAutoUpdateThread::DoUpdateChange(int Done, int Total) {
    // The task copies the counts and does not capture this, so it can still run after the thread
    // is gone.
    dispatch::Queue([Done, Total] {
        if (UpdateStatusForm != nullptr)
            UpdateStatusForm->WMUPDATESTS(Done, Total);
    });
}

void TAutoUpdateThread::Execute() {
    while (!Terminated()) {
        UpdateOver = false;
        VexaUpdateEngine->CheckUpdateAndGetAllPackages(
            [this](int done, int total) { DoUpdateChange(done, total); }, TerminatedFlag());
        UpdateOver = true;
        std::unique_lock lock(mutex_);
        // The predicate ignores spurious wakes and skips the wait if the stop came during the
        // pass.
        wake_.wait_for(lock, interval_, [this] { return Terminated(); });
    }
}

void StartAutoUpdate() {
    if (runningThread != nullptr)
        return;
    UpdateOver = false;
    runningThread = std::make_unique<TAutoUpdateThread>();
    AutoUpdateThread = runningThread.get();
    runningThread->Start();
}

void StopAutoUpdate() {
    AutoUpdateThread = nullptr;
    runningThread.reset();
    // A thread stopped before its first pass never sets this itself.
    UpdateOver = true;
}

void ShowUpdateStatus() {
    if (UpdateStatusForm != nullptr)
        UpdateStatusForm->show();
}

} // namespace vexa
