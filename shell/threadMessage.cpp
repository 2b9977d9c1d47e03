/*
 * Runs a background loop that fetches notices while a user is logged in and queues each one for
 * display through the dispatcher. Its pauses all go through Wait, so Terminate can end the loop at
 * any pause, and the destructor then joins the thread.
 */
#include "shell/threadMessage.h"

#include "core/globals/unitConsts.h"
#include "platform/dispatch/MainThread.h"
#include "shell/formMessage.h"

namespace vexa {
namespace {

std::unique_ptr<TMessageThread> messageThread;

} // namespace

// thread_ is declared last, so the mutex, condition variable and flag exist before Execute uses
// them.
TMessageThread::TMessageThread(TFetch Fetch, TTimings Timings)
    : fetch_(std::move(Fetch)), timings_(Timings), thread_([this] { Execute(); }) {}

TMessageThread::~TMessageThread() {
    Terminate();
    if (thread_.joinable())
        thread_.join();
}

void TMessageThread::Terminate() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so a waiter cannot test the flag and then sleep through the wake-up.
        terminated_ = true;
    }
    wake_.notify_all();
}

bool TMessageThread::Wait(std::chrono::milliseconds Time) {
    std::unique_lock<std::mutex> lock(mutex_);
    // wait_for returns the flag's value, hence the negation: a full timeout yields true.
    return !wake_.wait_for(lock, Time, [this] { return terminated_; });
}

void TMessageThread::Execute() {
    if (!Wait(timings_.FirstWait))
        return;
    do {
        if (VexaGlobals->LoggedIn)
            GetMessages();
    } while (Wait(timings_.Period));
}

void TMessageThread::GetMessages() {
    if (!fetch_)
        return;
    for (const TNotice& notice : fetch_()) {
        dispatch::Queue([notice] { ShowMessage(notice); });
        if (!Wait(timings_.BetweenNotices))
            return;
    }
}

void TMessageThread::ShowMessage(const TNotice& Notice) {
    ShowMessageWindow(nullptr, Notice.message, -1, Notice.actionType, Notice.action, 5000);
}

void TMessageThread::StartPoller() {
    if (!messageThread)
        messageThread = std::make_unique<TMessageThread>(TFetch{}, TTimings{});
}

void TMessageThread::StopPoller() {
    messageThread.reset();
}

TMessageThread* TMessageThread::Poller() {
    return messageThread.get();
}

} // namespace vexa
