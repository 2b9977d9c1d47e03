// What the system pages need of the application shell, which hosts them. Both are packages of
// their own that only share the core, so the shell fills these in when it loads and tests fill
// them with fakes. A missing hook means the shell offers nothing there: no other module page,
// no online user service, nothing to log out of.
#pragma once

#include "core/service/unitVexaCommonXmlBean.h"
#include "core/service/unitVexaServiceType.h"

#include <functional>
#include <memory>
#include <string>

namespace vexa {

struct TSystemFramesHost {
    // How many module pages the main window shows.
    std::function<int()> ModulePageCount;
    // The login window's LogOut: the user is logged out.
    std::function<void()> LogOut;
    // Closes the main window with its pages and brings back the login screen (system reset);
    // runs the main window's exit command (restore).
    std::function<void()> CloseMainWindow;
    std::function<void()> ExitApplication;
    // Puts the remembered password into the login window's password box.
    std::function<void(const std::string& Password)> SetLoginPasswordBox;
    // The security service's user operations; nullptr when the service did not answer.
    std::function<std::unique_ptr<TVexaCommonXmlBean>(const VexaUser& User)> ModifyUser;
    std::function<std::unique_ptr<TVexaCommonXmlBean>(const std::string& LoginName,
                                                      const std::string& EncryptedOld,
                                                      const std::string& EncryptedNew)>
        ModifyPassword;
};

// The hooks in use.
TSystemFramesHost& SystemFramesHost();

// What a reply holds: its code is exactly "0".
bool ReplySucceeded(const TVexaCommonXmlBean* Reply);
// The reply's message; Fallback without a reply.
std::string ReplyMessage(const TVexaCommonXmlBean* Reply, const std::string& Fallback);

} // namespace vexa
