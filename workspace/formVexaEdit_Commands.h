// How the edit window's units make their commands: one helper for a command, one for a
// tool-bar sub-menu, and one binding of a command to its handler.
#pragma once

#include <QKeySequence>
#include <QStyle>

#include <functional>

class QAction;
class QToolBar;
class QWidget;

namespace vexa::editform {

// A command of Owner with its caption, hint (as tool tip and status tip; "" for none) and an
// optional shortcut that acts anywhere in the window.
QAction* Command(QWidget* Owner, const char* Name, const char* Caption, const char* Hint,
                 const QKeySequence& Shortcut = {});
// A tool-bar item that opens a menu of commands at once, before Before (null: at the end).
QAction* SubMenu(QToolBar* Bar, const char* Name, const char* Caption, QStyle::StandardPixmap Icon,
                 QAction* Before = nullptr);
// Runs Handler when the command fires, its exceptions shown as the window's errors.
void OnTriggered(QWidget* Owner, QAction* Action, std::function<void()> Handler);

} // namespace vexa::editform
