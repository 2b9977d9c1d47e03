// The default queue dispatcher, the installed dispatcher and the waiting hand-over.
#include "platform/dispatch/MainThread.h"

#include <atomic>
#include <exception>
#include <memory>

namespace vexa::dispatch {

namespace {

std::atomic<TMainThreadDispatcher*> installed{nullptr};

} // namespace

TMainThreadDispatcher::~TMainThreadDispatcher() = default;

TPumpedDispatcher::TPumpedDispatcher(std::thread::id MainThread) : mainThread_(MainThread) {}

void TPumpedDispatcher::Post(std::function<void()> Call) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(Call));
    }
    arrived_.notify_all();
}

bool TPumpedDispatcher::InMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

int TPumpedDispatcher::ProcessPending() {
    int ran = 0;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                return ran;
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        ++ran;
        call();
    }
}

int TPumpedDispatcher::WaitAndProcess(std::chrono::milliseconds Timeout) {
    {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, Timeout, [this] { return !queue_.empty(); }))
            return 0;
    }
    return ProcessPending();
}

std::size_t TPumpedDispatcher::PendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

TPumpedDispatcher& DefaultDispatcher() {
    static TPumpedDispatcher dispatcher;
    return dispatcher;
}

namespace {

// Made while the program loads, so that its main thread is the loading thread and not a
// worker that happens to queue first.
[[maybe_unused]] TPumpedDispatcher& defaultAtLoad = DefaultDispatcher();

} // namespace

TMainThreadDispatcher& MainThreadDispatcher() {
    TMainThreadDispatcher* dispatcher = installed.load();
    return dispatcher != nullptr ? *dispatcher : DefaultDispatcher();
}

TMainThreadDispatcher* SetMainThreadDispatcher(TMainThreadDispatcher* Dispatcher) {
    return installed.exchange(Dispatcher);
}

void Queue(std::function<void()> Call) {
    MainThreadDispatcher().Post(std::move(Call));
}

void Synchronize(const std::function<void()>& Call) {
    TMainThreadDispatcher& dispatcher = MainThreadDispatcher();
    if (dispatcher.InMainThread()) {
        Call();
        return;
    }
    struct TWait {
        std::mutex Mutex;
        std::condition_variable Done;
        bool Finished = false;
        std::exception_ptr Error;
    };
    auto wait = std::make_shared<TWait>();
    dispatcher.Post([wait, &Call] {
        try {
            Call();
        } catch (...) {
            wait->Error = std::current_exception();
        }
        {
            std::lock_guard lock(wait->Mutex);
            wait->Finished = true;
        }
        wait->Done.notify_all();
    });
    std::unique_lock lock(wait->Mutex);
    wait->Done.wait(lock, [&] { return wait->Finished; });
    if (wait->Error)
        std::rethrow_exception(wait->Error);
}

} // namespace vexa::dispatch
