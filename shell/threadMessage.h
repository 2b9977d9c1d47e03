// The notice poller: while a user is logged in it asks for notices every 30 minutes and shows
// each one it receives as a notice on the user-interface thread. It stops cooperatively: its
// waits end at once when it is asked to stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexa {

// A notice as the poller receives it.
struct TNotice {
    std::string action;
    std::string actionType;
    std::string message;
};

class TMessageThread {
public:
    // Where notices come from; the client has no notice source of its own, so by default the
    // fetch delivers nothing.
    using TFetch = std::function<std::vector<TNotice>()>;

    struct TTimings {
        std::chrono::milliseconds FirstWait{3000};
        std::chrono::milliseconds Period{1800000};
        std::chrono::milliseconds BetweenNotices{7000};
    };

    TMessageThread(TFetch Fetch, TTimings Timings);
    // Asks the thread to stop and waits for it.
    ~TMessageThread();
    TMessageThread(const TMessageThread&) = delete;
    TMessageThread& operator=(const TMessageThread&) = delete;

    void Terminate();
    // Polls once: each fetched notice is shown on the user-interface thread.
    void GetMessages();
    // Shows the notice on the user-interface thread (run through the dispatcher).
    static void ShowMessage(const TNotice& Notice);

    // The process's poller (the global MessageThread): started after the first login, stopped
    // when the login window goes.
    static void StartPoller();
    static void StopPoller();
    static TMessageThread* Poller();

private:
    void Execute();
    // Waits; false when asked to stop meanwhile.
    bool Wait(std::chrono::milliseconds Time);

    TFetch fetch_;
    TTimings timings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool terminated_ = false;
    std::thread thread_;
};

} // namespace vexa
