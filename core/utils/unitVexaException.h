// The system's base exception and the exception sink that drops what is routed to it.
#pragma once

#include <exception>
#include <memory>
#include <string>

namespace vexa {

// Base of the system's own exceptions. `Shown` records that the message already reached the
// user, so that a catcher further up does not show it a second time.
class TVexaException : public std::exception {
public:
    // An exception with the message, reporting innerException when given.
    explicit TVexaException(std::string message, std::exception_ptr innerException = nullptr)
        : message_(std::move(message)), InnerException(std::move(innerException)) {}

    // The message text.
    const char* what() const noexcept override { return message_.c_str(); }
    // The message text.
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;

public:
    bool Shown = false;                // the message has already been shown to the user
    std::exception_ptr InnerException; // the exception this one reports, if any
};

// Handlers of the application-exception kind that swallow the exception silently.
class TCatchersMit {
public:
    // Drops the exception.
    void gotException(void* sender, const std::exception& e);
    // Drops the exception.
    void gotExceptionNoDlg(void* sender, const std::exception& e);
};

// The single sink, alive while the core is loaded.
extern TCatchersMit* CatchersMit;

// Drop the exception routed to them.
void GotException(void* sender, const std::exception& e);
void GotExceptionNoDlg(void* sender, const std::exception& e);

} // namespace vexa
