#include "update/updater/unitThreadExecute.h"

namespace vexa {

TThreadExecute::TThreadExecute(bool createSuspended, TMainThreadPost postToMainThread)
    : postToMainThread_(std::move(postToMainThread)) {
    if (!createSuspended)
        Resume();
}

TThreadExecute::~TThreadExecute() {
    Terminate();
    if (thread_.joinable())
        thread_.join();
}

void TThreadExecute::Resume() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { Execute(); });
}

void TThreadExecute::Execute() {
    try {
        if (OnExecute)
            OnExecute(*this);
    } catch (...) {
        // A failed step still completes: OnDone decides what its results mean.
    }
    postToMainThread_([this] {
        if (!Terminated() && OnDone)
            OnDone(*this);
    });
}

} // namespace vexa
