// The executor with the windowless modal wait: the order of events with and without it, the
// method's Sender and Params, a raising method, a second run, an executor its own completion
// frees; and the custom-service thread against the loopback server.
#include "core/globals/unitVexaSystem.h"
#include "core/service/threadVexaCustomService.h"
#include "core/service/unitVexaThreadExecutor.h"
#include "core/tests/ServiceTestTools.h"
#include "platform/dispatch/MainThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vexa;
using namespace vexa::servicetest;
using test::THttpReply;
using test::TLoopbackHttpServer;

namespace {

// Events in the order they happened, from any thread.
class TEvents {
public:
    // Worker and test thread both record events here, so each access to the list takes the mutex.
    void Add(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    // Swapping in an empty list under the lock hands over the events and resets the count in one
    // step. The loops and second runs below depend on that: without it, events of one run would
    // count towards the next.
    std::vector<std::string> Taken() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    // PumpUntil polls this while a worker may still be adding, hence the lock even for a read.
    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return events_.size();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// The windowless modal wait, recording when it shows and closes.
class TRecordingPresenter : public TVexaProgressPresenter {
public:
    // Installs itself as the presenter in use and keeps the one it displaced. The destructor puts
    // that one back, so the pointer never outlives this object, and nested presenters would have
    // to end in reverse order of creation.
    explicit TRecordingPresenter(TEvents& events) : events_(events) {
        previous_ = SetProgressPresenter(this);
    }
    ~TRecordingPresenter() override { SetProgressPresenter(previous_); }
    void ShowModal() override {
        events_.Add("show");
        // The wait is done by the windowless presenter and lasts until Close is called, so "modal
        // ended" is recorded only once the wait is over.
        WindowlessProgressPresenter().ShowModal();
        events_.Add("modal ended");
    }
    void Close() override {
        // Recorded before the wait is released. The other way round, "modal ended" could slip in
        // ahead of "close" and the expected order would no longer be fixed.
        events_.Add("close");
        WindowlessProgressPresenter().Close();
    }

private:
    TEvents& events_;
    TVexaProgressPresenter* previous_;
};

// The events without the window's showing, which the worker may overtake; the showing must
// come before the window closes.
std::vector<std::string> AfterShowing(std::vector<std::string> events) {
    const auto show = std::find(events.begin(), events.end(), "show");
    EXPECT_TRUE(show != events.end() && show < std::find(events.begin(), events.end(), "close"));
    // EXPECT_TRUE does not stop the function, so a missing "show" gets this far, and erasing end()
    // would be undefined behaviour.
    if (show != events.end())
        events.erase(show);
    return events;
}

// Each test gets its own event list and an installed recording presenter, so an executor that
// shows progress waits without a window and leaves a trace of it.
class ThreadExecutor : public ::testing::Test {
protected:
    // Runs what is still queued for the main thread while the fixture's members exist, so that no
    // late callback reaches the next test.
    void TearDown() override { dispatch::DefaultDispatcher().ProcessPending(); }
    // Declared before the presenter, which holds a reference to it: members are destroyed in
    // reverse order, so the list outlives its user.
    TEvents events;
    TRecordingPresenter presenter{events};
};

TEST_F(ThreadExecutor, OrderOfEventsWithAndWithoutTheProgressWindow) {
    for (const bool progress : {true, false}) {
        SCOPED_TRACE(progress ? "with progress" : "without");
        TVexaCommonThreadExecutor executor;
        executor.ShowProgress = progress;
        executor.Method = [&](TObject*) { events.Add("method"); };
        executor.OnCompleted = [&](TObject*) { events.Add("completed"); };
        executor.Execute();
        events.Add("returned");
        // With progress there are six events: method, show, close, completed, modal ended and
        // returned. Without it there are three, as the presenter is not used.
        PumpUntil([&] { return events.Count() >= (progress ? 6u : 3u); });
        const std::vector<std::string> expected =
            progress ? std::vector<std::string>{"method", "close", "completed", "modal ended",
                                                "returned"}
                     : std::vector<std::string>{"returned", "method", "completed"};
        // Empties the list as well, so the second pass counts from zero.
        const std::vector<std::string> seen = events.Taken();
        if (progress) {
            EXPECT_EQ(AfterShowing(seen), expected);
        } else {
            // The method may run before or after Execute returns; the completion comes last.
            ASSERT_EQ(seen.size(), 3u);
            EXPECT_EQ(seen.back(), "completed");
            EXPECT_EQ(std::count(seen.begin(), seen.end(), "returned"), 1);
        }
        EXPECT_TRUE(executor.Completed());
    }
}

// Nothing is pumped after Execute: with ShowProgress left at its default, the call has to return
// only when the method is done, or the checks would read unset values.
TEST_F(ThreadExecutor, TheMethodGetsTheExecutorAndItsParams) {
    struct TProfile : TObject {
        std::string name;
    };
    auto profile = std::make_shared<TProfile>();
    TVexaCommonThreadExecutor executor;
    // The test keeps its own shared_ptr to the profile, so the name written by the method can be
    // read after the run.
    executor.Params.AddObject("user", profile);
    TObject* sender = nullptr;
    executor.Method = [&](TObject* Sender) {
        sender = Sender;
        auto& params = static_cast<TVexaCommonThreadExecutor*>(Sender)->Params;
        // The cast is unchecked: whatever is stored under "user" has to be a TProfile.
        static_cast<TProfile&>(*params.Objects(params.IndexOf("user"))).name = "保存了";
    };
    executor.Execute();
    EXPECT_EQ(sender, &executor);
    EXPECT_EQ(profile->name, "保存了");
}

TEST_F(ThreadExecutor, ARaisingMethodStillCompletesWithItsErrorKept) {
    TVexaCommonThreadExecutor executor;
    int completions = 0;
    std::string errorAtCompletion;
    executor.Method = [](TObject*) { throw std::runtime_error("连接中断"); };
    executor.OnCompleted = [&](TObject* Sender) {
        ++completions;
        // The error is copied inside the handler, which shows that ErrorText is already set when
        // the completion runs and not just after Execute returns.
        errorAtCompletion = static_cast<TVexaCommonThreadExecutor*>(Sender)->ErrorText;
    };
    executor.Execute();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(errorAtCompletion, "连接中断");

    // A second run makes a new worker and shows the one modal wait again.
    executor.Method = [&](TObject*) { events.Add("again"); };
    // Drops the events of the failed run, so that only those of the second run are compared.
    events.Taken();
    executor.Execute();
    EXPECT_EQ(completions, 2);
    // A new run clears the error of the one before; otherwise a good run would still look failed.
    EXPECT_EQ(executor.ErrorText, "");
    EXPECT_EQ(AfterShowing(events.Taken()),
              (std::vector<std::string>{"again", "close", "modal ended"}));
}

TEST_F(ThreadExecutor, AnExecutorItsCompletionFreesIsNotTouchedAfterwards) {
    for (const bool progress : {true, false}) {
        SCOPED_TRACE(progress ? "with progress" : "without");
        auto executor = std::make_unique<TVexaCommonThreadExecutor>();
        executor->ShowProgress = progress;
        // The reset destroys the executor while its own completion is being delivered. With
        // progress, Execute is still on the stack at that moment, so nothing after the completion
        // may read a member of the executor.
        executor->OnCompleted = [&](TObject*) { executor.reset(); };
        executor->Execute();
        // With progress the pointer is already null and this ends at once; without it, the
        // completion is delivered during the pumping.
        PumpUntil([&] { return executor == nullptr; });
        EXPECT_EQ(executor, nullptr);
    }
}

using CustomServiceThread = TServiceFixture;

TEST_F(CustomServiceThread, KeepsTheReturnedEntityOrNoneAfterAFailure) {
    TLoopbackHttpServer server;
    // The address lives in the shared configuration, so it is saved here and put back at the end
    // for later tests.
    const std::string saved = VexaSystemConfig->VexaServiceURLData();
    VexaSystemConfig->SetVexaServiceURLData(server.Url(""));
    struct TCase {
        const char* name;
        THttpReply reply;
        bool result;
        const char* fatal;
    };
    // The first reply carries its content as base64, which has to arrive as the bytes 1 and 2. The
    // second has no entity, only a faultstring, which has to become the worker's fatal text.
    const TCase cases[] = {
        {"answer",
         THttpReply::Soap("<ns1:callServiceResponse xmlns:ns1=\"urn:x\"><callServiceReturn "
                          "xsi:type=\"ns2:CustomEntity\" xmlns:ns2=\"urn:VexaService\">"
                          "<errCode>0</errCode><content>AQI=</content>"
                          "</callServiceReturn></ns1:callServiceResponse>"),
         true, ""},
        {"SOAP Fault", THttpReply::SoapFault("soapenv:Server", "拒绝受理"), false, "拒绝受理"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve("/services/VexaCustomServiceEntry", c.reply);
        int terminations = 0;
        TCustomServiceThread worker(true);
        worker.SetSid("submit");
        // Principal and entity are moved into the worker, so the test must not use these pointers
        // afterwards. All inputs and OnTerminate are set before Start, so the run finds them
        // complete.
        auto principal = std::make_unique<Principal>();
        principal->loginName = "u";
        worker.SetPrincipal(std::move(principal));
        auto entity = std::make_unique<CustomEntity>();
        entity->content = {7};
        worker.SetCustomEntity(std::move(entity));
        worker.OnTerminate = [&](thread::TThread&) { ++terminations; };
        worker.Start();
        PumpUntil([&] { return terminations == 1; });
        EXPECT_EQ(terminations, 1);
        // ASSERT rather than EXPECT, because the next check dereferences the entity.
        ASSERT_EQ(worker.ResultEntity != nullptr, c.result);
        if (c.result) {
            EXPECT_EQ(worker.ResultEntity->content, (soap::TByteDynArray{1, 2}));
        }
        EXPECT_EQ(worker.FatalException(), c.fatal);
    }
    // Request 0 belongs to the "answer" case. The single byte 7 given as content must appear in it
    // as Bw==.
    const std::string body = server.Requests().at(0).Body;
    EXPECT_NE(body.find("<sid xsi:type=\"xsd:string\">submit</sid>"), std::string::npos) << body;
    EXPECT_NE(body.find("<content xsi:type=\"xsd:base64Binary\">Bw==</content>"),
              std::string::npos);
    VexaSystemConfig->SetVexaServiceURLData(saved);
    // Comes after the last setter call, so whatever the address changes recorded there is dropped
    // too.
    VexaSystemConfig->ChangedSCs = TVexaChangedSCs();
}

} // namespace
