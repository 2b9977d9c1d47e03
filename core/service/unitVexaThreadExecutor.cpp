/*
 * Starts a worker for each run and keeps it in a list until its completion has been handled. A
 * modal run blocks in the presenter, whose wait must let main-thread calls through, because the
 * completion arrives there and closes it. A shared flag outlives the executor, so code resuming
 * after a callback can tell whether the executor still exists.
 */
#include "core/service/unitVexaThreadExecutor.h"

#include "core/utils/unitSystem_Log.h"
#include "platform/dispatch/MainThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>

namespace vexa {

namespace {

// The modal wait without a window: the main thread runs its queued calls until Close.
class TQueuePresenter : public TVexaProgressPresenter {
public:
    void ShowModal() override {
        auto* queue = dynamic_cast<dispatch::TPumpedDispatcher*>(&dispatch::MainThreadDispatcher());
        if (queue == nullptr)
            throw std::logic_error("no progress window and no queue of main-thread calls to run");
        // Reset for each wait, since the previous Close left it true. A plain bool is enough
        // because completion calls Close on the main thread, inside this loop.
        closed_ = false;
        while (!closed_)
            queue->WaitAndProcess(std::chrono::milliseconds(100));
    }
    void Close() override { closed_ = true; }

private:
    bool closed_ = false;
};

TQueuePresenter queuePresenter;
std::atomic<TVexaProgressPresenter*> presenter{nullptr};

} // namespace

TVexaProgressPresenter& ProgressPresenter() {
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread exchanges it.
    TVexaProgressPresenter* set = presenter.load();
    return set != nullptr ? *set : queuePresenter;
}

TVexaProgressPresenter& WindowlessProgressPresenter() {
    return queuePresenter;
}

TVexaProgressPresenter* SetProgressPresenter(TVexaProgressPresenter* Presenter) {
    return presenter.exchange(Presenter);
}

// Waits here, while Method and the Execute override still exist; the base destructor would be too
// late.
TVexaCommonThread::~TVexaCommonThread() {
    Terminate();
    WaitFor();
}

void TVexaCommonThread::Execute() {
    if (Method)
        Method(Executor != nullptr ? static_cast<TObject*>(Executor) : this);
}

TVexaCommonThreadExecutor::~TVexaCommonThreadExecutor() {
    *alive_ = false;
}

void TVexaCommonThreadExecutor::Execute() {
    auto worker = std::make_unique<TVexaCommonThread>();
    worker->Method = Method;
    worker->Executor = this;
    worker->OnTerminate = [this](thread::TThread& Sender) {
        OnThreadCompleted(static_cast<TVexaCommonThread&>(Sender));
    };
    TVexaCommonThread& started = *worker;
    const bool modal = ShowProgress;
    // Stored before Start so that the completion can find its entry; moving the pointer leaves the
    // reference to the worker valid.
    workers_.push_back({std::move(worker), modal});
    started.Start();
    if (!modal)
        return;
    const std::shared_ptr<bool> alive = alive_;
    TVexaProgressPresenter& presenter = ProgressPresenter();
    presenter.SetCancelHandler(OnCancel);
    presenter.ShowModal();
    presenter.SetCancelHandler({});
    if (*alive)
        Release(started);
}

void TVexaCommonThreadExecutor::WaitFor() {
    for (const TRun& run : workers_)
        run.Worker->WaitFor();
}

void TVexaCommonThreadExecutor::OnThreadCompleted(TVexaCommonThread& Worker) {
    const auto run = std::find_if(workers_.begin(), workers_.end(),
                                  [&](const TRun& r) { return r.Worker.get() == &Worker; });
    const bool modal = run != workers_.end() && run->Modal;
    ErrorText = Worker.FatalException();
    if (!ErrorText.empty())
        LogInfo("后台服务调用出错：" + ErrorText);
    if (modal)
        ProgressPresenter().Close();
    // OnCompleted may free this executor: nothing of it is touched afterwards unless it lives.
    const std::shared_ptr<bool> alive = alive_;
    try {
        // Calls a copy, because the handler may destroy the executor and OnCompleted with it.
        // Modal runs are released in Execute instead, once ShowModal has returned.
        if (const TNotifyEvent handler = OnCompleted)
            handler(this);
    } catch (...) {
        if (*alive && !modal)
            Release(Worker);
        throw;
    }
    if (*alive && !modal)
        Release(Worker);
}

void TVexaCommonThreadExecutor::Release(const TVexaCommonThread& Worker) {
    std::erase_if(workers_, [&](const TRun& run) { return run.Worker.get() == &Worker; });
}

} // namespace vexa
