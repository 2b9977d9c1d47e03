// The service console of the process: one console window reused for every online request, and
// the prompt for the online-service password. Main thread only; worker threads reach it
// through their completion calls on the main thread.
#pragma once

#include "core/service/dlgVSCUGetPassword.h"
#include "core/service/formVSCUConsole.h"

#include <QPointer>

#include <functional>
#include <string>

namespace vexa {

class TVexaServiceCommonUI {
public:
    // The console; null until CreateConsole (and again once its owner freed it).
    QPointer<TVSCUConsoleForm> Console;

    // Makes the console with Owner (nullptr: the application) when there is none; otherwise,
    // with Clear, removes its lines.
    void CreateConsole(QWidget* Owner, bool Clear);
    // Shows the console modally and returns when it closes; nothing without a console.
    void ShowConsole();
    // Hides the console, then closes it; this ends a modal showing even while busy.
    void HideConsole();
    // The console operations of the same names; nothing without a console.
    void ConsoleAddInfo(const std::string& Text);
    void ConsoleClearInfo();
    void ConsoleShowProgress();
    void ConsoleHideProgress();
    // The console's status; vsInit without a console.
    TVexaServiceStatus GetStatus() const;
    // The console's SetStatus; nothing without a console.
    void SetStatus(TVexaServiceStatus Status);
    // The console's SetOnCancel; nothing without a console.
    void SetCancelHandler(std::function<void()> Cancel);
    // Makes the password dialog with Owner on first use and shows it modally with an empty
    // input; the password typed when it closed with OK, else "".
    std::string PromptForPassword(QWidget* Owner);
};

// The service console of the process.
extern TVexaServiceCommonUI* VSCU;
// The password dialog, made on the first prompt.
extern QPointer<TVSCUGetPasswordDialog> VSCUGetPasswordDialog;

} // namespace vexa
