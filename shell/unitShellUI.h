// Small routines the shell's windows share: message boxes with a caption of the caller's
// choosing (the login and main windows title theirs "系统登录", "确认信息", ...), and the
// pumping of pending events where a window must repaint before it goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

namespace vexa {

// Shows Text in a box titled Caption through the message-box presenter; returns the button.
int ApplicationMessageBox(const std::string& Text, const std::string& Caption, std::uint16_t Flags,
                          QWidget* Owner = nullptr);

// Ends the application once the current event is handled (the one way the shell terminates).
void TerminateApplication();
// Replaces what TerminateApplication does (tests count instead of quitting); returns the one
// it replaces. Empty: quit the application.
std::function<void()> SetApplicationTerminator(std::function<void()> Terminator);

// Runs the events that are waiting (Application.ProcessMessages).
void ProcessMessages();

// True when the desktop shows tray icons: windows that would hide into the tray close
// instead where there is none, so that no client runs on unseen.
bool TrayAvailable();

// The root-relative folder of the user's logo pictures: <root>images/custom/.
std::string CustomImagesDir();
// The path of a file inside images/custom/ whose name came from the settings: only a bare
// file name counts; "" for anything else (empty, a path, "." or "..").
std::string CustomImageFile(const std::string& FileName);

} // namespace vexa
