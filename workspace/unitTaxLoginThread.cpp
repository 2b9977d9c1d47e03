/*
 * The worker runs the login action, then queues one closure with the outcome, so the completion
 * callback never runs on the worker itself.
 */
#include "workspace/unitTaxLoginThread.h"

#include "platform/dispatch/MainThread.h"

#include <memory>
#include <thread>

namespace vexa {

void TTaxLoginThread::Start(TLoginThreadAction Action, TOnLoginThreadCompleted OnCompleted) {
    std::thread([action = std::move(Action), completed = std::move(OnCompleted)] {
        auto message = std::make_shared<std::string>();
        bool logined = false;
        try {
            // An empty action skips the call and counts as a failed login with an empty message.
            logined = action && action(*message);
        } catch (const std::exception& e) {
            logined = false;
            *message = e.what();
        }
        dispatch::Queue([logined, message, completed] {
            if (completed)
                completed(logined, *message);
        });
    }).detach();
}

} // namespace vexa
