// Queued calls into the Qt event loop.
#include "platform/qtui/QtDispatcher.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QtGlobal>

namespace vexa::qtui {

// context_ is declared before previous_, so it is set before the object is installed as the
// process's dispatcher.
TQtMainThreadDispatcher::TQtMainThreadDispatcher(QObject* Context)
    : context_(Context), previous_(dispatch::SetMainThreadDispatcher(this)) {}

TQtMainThreadDispatcher::~TQtMainThreadDispatcher() {
    // Dispatchers have to be destroyed in the reverse order of their creation, since each one
    // restores what it found.
    dispatch::SetMainThreadDispatcher(previous_);
}

void TQtMainThreadDispatcher::Post(std::function<void()> Call) {
    // The QPointer turns null once the context object is destroyed, which is how late calls are
    // dropped.
    QObject* context = context_.data();
    if (context == nullptr)
        return;
    // The handler travels with the call: the dispatcher may be gone when the call runs.
    QMetaObject::invokeMethod(
        context, [handler = OnException, call = std::move(Call)] { Run(call, handler); },
        Qt::QueuedConnection);
}

bool TQtMainThreadDispatcher::InMainThread() const {
    const QObject* context = context_.data();
    // With the context gone the answer is false, even on the main thread.
    return context != nullptr && QThread::currentThread() == context->thread();
}

void TQtMainThreadDispatcher::Run(const std::function<void()>& Call,
                                  const std::function<void(const std::exception&)>& OnException) {
    try {
        Call();
    } catch (const std::exception& e) {
        if (OnException)
            OnException(e);
        else
            qWarning("Vexa: a queued call failed: %s", e.what());
    }
}

} // namespace vexa::qtui
