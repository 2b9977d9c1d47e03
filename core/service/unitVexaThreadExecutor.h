// Runs one method on a worker thread, optionally holding the user in the modal progress window
// until the worker has ended, and reports the completion on the main thread. Order with the
// progress window: the method returns on the worker; on the main thread the window closes,
// OnCompleted runs (still inside the modal state), the modal state ends, the worker is
// released and Execute returns. Without it Execute returns at once and the completion follows
// when the main thread next processes its queued calls.
#pragma once

#include "core/utils/unitVexaClasses.h"
#include "platform/thread/Thread.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

// A method of some object, called with a Sender.
using TVexaMethod = std::function<void(TObject* Sender)>;
// An event, called with a Sender.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// How the user is held while a worker runs: the modal progress window of the windows layer,
// or, without an application, a modal wait that runs the main thread's queued calls.
class TVexaProgressPresenter {
public:
    virtual ~TVexaProgressPresenter() = default;
    // Shows the progress window modally; returns once Close has ended its modal state.
    virtual void ShowModal() = 0;
    // Closes a shown progress window, ending its modal state.
    virtual void Close() = 0;
    // Offers the user a way to stop the work while the window shows: Cancel (on the main
    // thread) asks the worker to stop; the window still closes only when the worker ends. An
    // empty Cancel withdraws the offer. Without a window there is nobody to offer it to.
    virtual void SetCancelHandler(std::function<void()> Cancel) {}
};

// The presenter in use: the one set last, else the one without window.
TVexaProgressPresenter& ProgressPresenter();
// The presenter without window: its modal wait runs the calls queued for the main thread in
// the dispatcher's own queue until Close.
TVexaProgressPresenter& WindowlessProgressPresenter();
// Sets the presenter (not owned; null goes back to the one without window) and returns the
// previous one.
TVexaProgressPresenter* SetProgressPresenter(TVexaProgressPresenter* Presenter);

class TVexaCommonThreadExecutor;

// The worker: calls Method with its executor (or itself, without one) as Sender.
class TVexaCommonThread : public thread::TThread, public TObject {
public:
    ~TVexaCommonThread() override;
    TVexaMethod Method;
    TVexaCommonThreadExecutor* Executor = nullptr;

protected:
    void Execute() override;
};

class TVexaCommonThreadExecutor : public TObject {
public:
    // Waits for its workers; a completion still queued is then not reported.
    ~TVexaCommonThreadExecutor() override;

    TVexaMethod Method;       // the work, called on the worker with this executor as Sender
    bool ShowProgress = true; // hold the user in the modal progress window while it runs
    // When set, the progress window lets the user cancel: this runs on the main thread and
    // should make the method return soon (it is the method's own stop request).
    std::function<void()> OnCancel;
    TNotifyEvent OnCompleted; // on the main thread after the worker has ended
    // Named inputs and outputs of the method; the method alone touches them until completion.
    TStringList Params;
    // What the method of the last completed run raised; "" when it returned normally.
    std::string ErrorText;

    // Runs Method once on a new worker.
    void Execute();
    // True once every run has completed (OnCompleted has returned).
    bool Completed() const { return workers_.empty(); }
    // Waits until the workers' methods have returned; their completions still follow.
    void WaitFor();

private:
    // The completion step, on the main thread.
    void OnThreadCompleted(TVexaCommonThread& Worker);
    void Release(const TVexaCommonThread& Worker);

    struct TRun {
        std::unique_ptr<TVexaCommonThread> Worker;
        bool Modal; // run with the progress window
    };
    std::vector<TRun> workers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vexa
