#include "platform/thread/Thread.h"

#include "platform/dispatch/MainThread.h"

namespace vexa::thread {

// Shared by the thread object and its queued termination event; the object clears it when
// it goes, on the main thread, where the event also runs.
struct TThread::TLink {
    TThread* Thread;
};

TThread::TThread() : link_(std::make_shared<TLink>(TLink{this})) {}

TThread::~TThread() {
    link_->Thread = nullptr;
    Terminate();
    WaitFor();
}

void TThread::Start() {
    if (!thread_.joinable() && !finished_)
        thread_ = std::thread([this] { Run(); });
}

void TThread::WaitFor() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

std::string TThread::FatalException() const {
    if (!finished_ || !fatal_)
        return {};
    try {
        std::rethrow_exception(fatal_);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void TThread::Run() {
    try {
        Execute();
    } catch (...) {
        fatal_ = std::current_exception();
    }
    finished_ = true;
    dispatch::Queue([link = link_] {
        if (link->Thread != nullptr)
            link->Thread->DoTerminate();
    });
}

void TThread::DoTerminate() {
    // The handler may free this thread: it runs from a copy, and nothing of the thread is
    // touched after it.
    if (const auto handler = OnTerminate)
        handler(*this);
}

} // namespace vexa::thread
