// The main-thread dispatcher of the Qt application: calls posted from any thread are queued
// into the event loop of the main thread.
#pragma once

#include "platform/dispatch/MainThread.h"

#include <QPointer>

#include <exception>
#include <functional>

class QObject;

namespace vexa::qtui {

// Queues calls into the event loop of the thread that owns the context object (the
// application). Installs itself as the process's dispatcher while it exists.
class TQtMainThreadDispatcher : public dispatch::TMainThreadDispatcher {
public:
    // Context: an object of the main thread (the application); calls posted after it is gone
    // are dropped.
    explicit TQtMainThreadDispatcher(QObject* Context);
    // Puts the previous dispatcher back.
    ~TQtMainThreadDispatcher() override;
    TQtMainThreadDispatcher(const TQtMainThreadDispatcher&) = delete;
    TQtMainThreadDispatcher& operator=(const TQtMainThreadDispatcher&) = delete;

    void Post(std::function<void()> Call) override;
    bool InMainThread() const override;

    // Receives what a queued call raised, on the main thread: an exception must not cross the
    // event loop. Unset, the message goes to the Qt warning log. Set it before calls are posted.
    std::function<void(const std::exception&)> OnException;

private:
    static void Run(const std::function<void()>& Call,
                    const std::function<void(const std::exception&)>& OnException);

    QPointer<QObject> context_;
    dispatch::TMainThreadDispatcher* previous_;
};

} // namespace vexa::qtui
