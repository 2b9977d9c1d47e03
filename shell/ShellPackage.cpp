// The shell as a run-time package: loading it registers its window classes by name, so that
// the host can make the main and login windows that the settings name, and prepares what the
// host hands to the shell (the application title, the login window's class), what a fresh
// installation needs before its first login and what the system pages need of the shell.
#include "core/globals/unitVexaSystem.h"
#include "platform/classreg/Package.h"
#include "shell/dlgAbout.h"
#include "shell/formLogin.h"
#include "shell/formMain.h"
#include "shell/formSystemConfig.h"
#include "shell/formZorlaMain.h"
#include "shell/unitSessionEnd.h"
#include "shell/unitShellDefaults.h"
#include "shell/unitShellServices.h"

#include <QApplication>

namespace {

void Initialize() {
    using namespace vexa;
    RegisterWindowClass<TVexaMainForm>();
    RegisterWindowClass<TZorlaMainForm>();
    RegisterWindowClass<TVexaLoginForm>();
    RegisterWindowClass<TVexaAboutDialog>();
    RegisterWindowClass<TVexaSystemConfigForm>();
    if (ApplicationTitle.empty())
        ApplicationTitle = VexaSystemConfig->UIMainTitle();
    if (VexaLoginWinClassName.empty())
        VexaLoginWinClassName = LoginWindowClassFor(VexaSystemConfig->MainVersionName());
    EnsureBuiltInLocalUser();
    // Every way out is explicit (the exit command, a closed login window without a tray):
    // hiding windows into the tray must not end the client.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallSessionEndHandlers();
    InstallSystemFramesHost();
}

} // namespace

VEXA_PACKAGE(Initialize, nullptr);
