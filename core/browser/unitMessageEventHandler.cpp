/*
 * Carries messages between windows by two routes. AppMessage calls the registered handlers at
 * once, on the caller's stack, matching windows by the handle that WindowHandleOf derives.
 * PostLocalMessage instead queues a TWindowMessageEvent, which Qt delivers later. The handler list
 * has no lock, so registration and dispatch must share one thread.
 */
#include "core/browser/unitMessageEventHandler.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>

namespace vexa {

namespace {
TMessageEventHandler messageEventHandler;
}

TMessageEventHandler* MessageEventHandler = &messageEventHandler;

// The handle is the widget's address, so a window must be unregistered when it is freed: a later
// widget at that address would otherwise meet the old entry.
TWindowHandle WindowHandleOf(const QWidget* Window) {
    return reinterpret_cast<TWindowHandle>(Window);
}

void TMessageEventHandler::RegisterMessageEvent(TWindowHandle Window, TMessageEvent Handler) {
    const bool known = std::any_of(entries_.begin(), entries_.end(),
                                   [&](const auto& entry) { return entry.Window == Window; });
    if (!known)
        entries_.push_back({Window, std::move(Handler)});
}

void TMessageEventHandler::UnRegisterMessageEvent(TWindowHandle Window) {
    std::erase_if(entries_, [&](const auto& entry) { return entry.Window == Window; });
}

void TMessageEventHandler::AppMessage(TMessage& Msg, bool& Handled) {
    // Handlers run from a copy: they may change the list, and their own entry with it.
    const std::vector<TMessageEventObject> entries = entries_;
    for (const TMessageEventObject& entry : entries) {
        if (Msg.Msg == WM_CLOSE && entry.Window != Msg.Window)
            continue;
        // An earlier handler in this loop may have unregistered or freed this window, so the live
        // list decides, not the copy.
        const bool stillRegistered =
            std::any_of(entries_.begin(), entries_.end(),
                        [&](const auto& current) { return current.Window == entry.Window; });
        if (!stillRegistered)
            continue;
        entry.Handler(Msg, Handled);
        if (Handled || Msg.Msg == WM_CLOSE)
            return;
    }
}

TWindowMessageEvent::TWindowMessageEvent(TMessage Message)
    : QEvent(EventType()), Message(std::move(Message)) {}

QEvent::Type TWindowMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostLocalMessage(QObject* Window, TMessage Message) {
    // postEvent takes ownership of the event, hence the bare new.
    if (Window != nullptr)
        QCoreApplication::postEvent(Window, new TWindowMessageEvent(std::move(Message)));
}

} // namespace vexa
