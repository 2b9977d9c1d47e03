// The default queue dispatcher, the installed dispatcher and the waiting hand-over.
#include "platform/dispatch/MainThread.h"

#include <atomic>
#include <exception>
#include <memory>

namespace vexa::dispatch {

namespace {

// Null stands for the default dispatcher. Atomic, because a worker may read it while another
// thread installs a dispatcher.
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
            // Taken out under the lock but run after it is released: mutex_ is not recursive, so a
            // call that posts another would deadlock. Being popped first, a call that raises is
            // not run again by the next pump.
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
        // The predicate covers calls queued before the wait began and spurious wake-ups. The lock
        // must end with this block, since ProcessPending takes the same mutex.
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
    // Built on first use with the constructor's default argument, so the thread that gets here
    // first becomes its main thread.
    static TPumpedDispatcher dispatcher;
    return dispatcher;
}

namespace {

// Made while the program loads, so that its main thread is the loading thread and not a
// worker that happens to queue first.
[[maybe_unused]] TPumpedDispatcher& defaultAtLoad = DefaultDispatcher();

} // namespace

TMainThreadDispatcher& MainThreadDispatcher() {
    // Loaded once, so that the null test and the dereference see the same pointer even if another
    // thread installs a dispatcher in between.
    TMainThreadDispatcher* dispatcher = installed.load();
    return dispatcher != nullptr ? *dispatcher : DefaultDispatcher();
}

TMainThreadDispatcher* SetMainThreadDispatcher(TMainThreadDispatcher* Dispatcher) {
    return installed.exchange(Dispatcher);
}

void Queue(std::function<void()> Call) {
    MainThreadDispatcher().Post(std::move(Call));
}

bool Synchronize(const std::function<void()>& Call, const std::atomic<bool>* Stop) {
    TMainThreadDispatcher& dispatcher = MainThreadDispatcher();
    // Waiting here would block the very thread that has to run the call. Stop is not looked at on
    // this path.
    if (dispatcher.InMainThread()) {
        Call();
        return true;
    }
    struct TWait {
        std::mutex Mutex;
        std::condition_variable Changed;
        // Goes from Pending to Running to Done, or from Pending to Abandoned; changed only under
        // Mutex.
        enum { Pending, Running, Done, Abandoned } State = Pending;
        std::exception_ptr Error;
    };
    auto wait = std::make_shared<TWait>();
    // Call is copied: an abandoned call may still be dequeued after this function returned.
    dispatcher.Post([wait, Call] {
        {
            std::lock_guard lock(wait->Mutex);
            if (wait->State == TWait::Abandoned)
                return;
            wait->State = TWait::Running;
        }
        try {
            Call();
        } catch (...) {
            // Written without the lock, but before Done is set under it; the waiter reads Error
            // only after it has seen Done.
            wait->Error = std::current_exception();
        }
        {
            std::lock_guard lock(wait->Mutex);
            wait->State = TWait::Done;
        }
        wait->Changed.notify_all();
    });
    std::unique_lock lock(wait->Mutex);
    while (wait->State != TWait::Done) {
        if (Stop == nullptr) {
            wait->Changed.wait(lock);
            continue;
        }
        // Only a call that has not started can be given up. Once Running, it may be using the
        // caller's locals by reference, so the wait goes on to Done whatever Stop says.
        if (wait->State == TWait::Pending && Stop->load()) {
            wait->State = TWait::Abandoned;
            return false;
        }
        // The stop flag has no signal of its own: look at it now and then.
        wait->Changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (wait->Error)
        std::rethrow_exception(wait->Error);
    return true;
}

} // namespace vexa::dispatch
