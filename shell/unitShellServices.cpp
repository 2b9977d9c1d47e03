/*
 * Fills a table of callbacks through which other pages reach the login window, the main window and
 * the online user service. The callbacks capture nothing and look up their target on each call, so
 * installation can come before the windows exist.
 */
#include "shell/unitShellServices.h"

#include "core/windows/unitSystemFramesHost.h"
#include "shell/formLogin.h"
#include "shell/formMain.h"
#include "shell/unitVexaOnlineUser.h"

#include <QLineEdit>

namespace vexa {

void InstallSystemFramesHost() {
    TSystemFramesHost& host = SystemFramesHost();
    host.ModulePageCount = [] {
        // Without a main window the count is 0.
        return VexaMainForm ? VexaMainForm->CountPageMainVisibleTabs() : 0;
    };
    host.LogOut = [] {
        // Does nothing, and reports nothing, while there is no login window.
        if (VexaLoginForm)
            VexaLoginForm->LogOut();
    };
    host.CloseMainWindow = [] {
        if (VexaMainForm)
            VexaMainForm->CloseToLogin();
    };
    host.ExitApplication = [] {
        if (VexaMainForm)
            VexaMainForm->actSystemExitExecute();
    };
    host.SetLoginPasswordBox = [](const std::string& Password) {
        if (VexaLoginForm)
            VexaLoginForm->edtPassword->setText(QString::fromStdString(Password));
    };
    // Both user operations hand the helper's result back unchanged.
    host.ModifyUser = [](const VexaUser& User) { return VexaOnlineUserHelper->ModifyUser(User); };
    host.ModifyPassword = [](const std::string& LoginName, const std::string& EncryptedOld,
                             const std::string& EncryptedNew) {
        return VexaOnlineUserHelper->ModifyPassword(LoginName, EncryptedOld, EncryptedNew);
    };
}

} // namespace vexa
