#include "update/updater/unitThreadExecute.h"

#include "platform/dispatch/MainThread.h"

namespace vexa {

TThreadExecute::TThreadExecute(bool createSuspended) {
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

void TThreadExecute::Queue(std::function<void()> call) {
    // The check runs on the main thread, where the worker is also destroyed.
    dispatch::Queue([alive = std::weak_ptr<bool>(alive_), call = std::move(call)] {
        if (!alive.expired())
            call();
    });
}

void TThreadExecute::Execute() {
    try {
        if (OnExecute)
            OnExecute(*this);
    } catch (...) {
        // A failed step still completes: OnDone decides what its results mean.
    }
    Queue([this] {
        if (!Terminated() && OnDone)
            OnDone(*this);
    });
}

} // namespace vexa
