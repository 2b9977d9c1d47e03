/*
 * Creates the first local user when the highest user id is not above 0, and otherwise leaves the
 * existing users alone.
 */
#include "shell/unitShellDefaults.h"

#include "core/domain/unitVexaUser.h"
#include "core/globals/unitVexaSystem.h"

namespace vexa {

bool EnsureBuiltInLocalUser() {
    if (VexaUserHelper->QueryMaxUserID() > 0)
        return false;
    VexaUserHelper->CreateUser(
        "sa", VexaSystemConfig->GetGlobalValue("SYSTEM.DEFAULTLOCALPASSWORD"), "系统管理员", "");
    return true;
}

} // namespace vexa
