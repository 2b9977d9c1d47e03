// The message boxes of the template engine. The engine needs no window: it shows its messages
// and asks its questions through one presenter that the windows implement and tests script.
#pragma once

#include "core/windows/unitVexaCommon.h"

#include <exception>
#include <string>

namespace vexa {

// The buttons of a message box.
enum class TVTButtons { Ok, YesNo, OkCancel };

// The icon of a message box.
enum class TVTIcon { Information, Warning, Error, Question };

// Shows the engine's message boxes.
class TVTDialogs {
public:
    virtual ~TVTDialogs() = default;
    // Shows Text under Caption with the buttons and icon; returns the button pressed.
    virtual int MessageBox(const std::string& text, const std::string& caption, TVTButtons buttons,
                           TVTIcon icon) = 0;
};

// The presenter of templates that have none of their own; null until the windows set one.
TVTDialogs* TemplateDialogs();
// Sets the presenter of templates that have none of their own (null: none).
void SetTemplateDialogs(TVTDialogs* dialogs);

// Shows a box through the presenter, or, when there is none, writes the text to the event log
// and answers with the button that changes nothing: OK, No or Cancel.
int ShowTemplateMessage(TVTDialogs* dialogs, const std::string& text, const std::string& caption,
                        TVTButtons buttons, TVTIcon icon);

// Ends the running operation silently: its message was already shown.
class TVTAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace vexa
