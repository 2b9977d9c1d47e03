// The single wait window: a borderless, always-on-top note with a busy bar that long work
// shows while every other window of the application is disabled. Shows nest: only the last
// hide of a nesting puts the windows back, and TFormWaitScope hides on every way out.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <QPointer>

#include <string>

class QFrame;
class QLabel;
class QProgressBar;

namespace vexa {

// Caption "等待窗口", client 221 × 88 (growing with a longer text).
class TWaitForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TWaitForm(QWidget* Owner = nullptr);

    QFrame* Bevel1;        // raised bevel filling the window
    QProgressBar* aniWait; // the busy animation
    QLabel* LbText;        // "系统正在处理中，请稍候..."
};

// The wait window, made by the first ShowFormWait; null before.
extern QPointer<TWaitForm> WaitForm;

// Makes the wait window with Owner on first use; on the outermost show disables every other
// window of the application (remembering which), starts the animation and shows the window at
// once. Each call must be matched by one HideFormWait.
void ShowFormWait(QWidget* Owner);
// Sets the text of a made wait window and repaints it at once.
void InitFormWait(const std::string& Text);
// Ends one ShowFormWait; the outermost stops the animation, enables the windows it disabled
// (those still alive) and hides the window. Without an unmatched show it does nothing.
void HideFormWait();
// The number of unmatched ShowFormWait calls.
int FormWaitDepth();

// Shows the wait window for a scope and hides it on every way out, exceptions included.
class TFormWaitScope {
public:
    explicit TFormWaitScope(QWidget* Owner, const std::string& Text = std::string());
    ~TFormWaitScope();
    TFormWaitScope(const TFormWaitScope&) = delete;
    TFormWaitScope& operator=(const TFormWaitScope&) = delete;
};

} // namespace vexa
