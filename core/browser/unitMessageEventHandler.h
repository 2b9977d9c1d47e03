// Messages between the windows of the process: the dispatch of a message to the handlers that
// browser frames register for their browser's window (a page that closes itself reaches its
// frame this way), and messages posted to a window, such as the request to the main window to
// open a module.
#pragma once

#include <QEvent>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace vexa {

// The message numbers used here.
inline constexpr unsigned WM_CLOSE = 0x0010;
// To the main window: open the module whose name the message's Text holds.
inline constexpr unsigned WM_OPEN_MODULE = 7312;

// The handle under which a window's messages are dispatched.
using TWindowHandle = std::uintptr_t;
TWindowHandle WindowHandleOf(const QWidget* Window);

// One message. Text holds what the original message's lParam pointed to (the module name of
// WM_OPEN_MODULE).
struct TMessage {
    TWindowHandle Window = 0;
    unsigned Msg = 0;
    std::int64_t WParam = 0;
    std::int64_t LParam = 0;
    std::string Text = {};
};

// A handler sets Handled when the message needs no further processing.
using TMessageEvent = std::function<void(TMessage& Msg, bool& Handled)>;

// The handlers of windows, in registration order. Main thread only.
class TMessageEventHandler {
public:
    // Adds the handler for Window unless Window has one already.
    void RegisterMessageEvent(TWindowHandle Window, TMessageEvent Handler);
    // Removes the handler of Window, if any.
    void UnRegisterMessageEvent(TWindowHandle Window);
    // A WM_CLOSE goes only to the handler of its window; any other message to every handler in
    // registration order until one sets Handled. Handlers may register and unregister (also
    // themselves) and free their windows while they run.
    void AppMessage(TMessage& Msg, bool& Handled);

private:
    struct TMessageEventObject {
        TWindowHandle Window;
        TMessageEvent Handler;
    };
    std::vector<TMessageEventObject> entries_;
};

// The one dispatcher, alive while the core is loaded.
extern TMessageEventHandler* MessageEventHandler;

// A message posted to a window of this process; the window receives it in event().
class TWindowMessageEvent : public QEvent {
public:
    explicit TWindowMessageEvent(TMessage Message);
    static QEvent::Type EventType();

    TMessage Message;
};

// Posts the message to Window: it arrives from the event loop, after the poster returned.
// Nothing happens when Window is nullptr.
void PostLocalMessage(QObject* Window, TMessage Message);

} // namespace vexa
