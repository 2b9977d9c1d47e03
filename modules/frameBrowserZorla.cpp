/*
 * Posts the current user's login with the module's page, provided MayPostCredentials accepts the
 * address, and leaves the loading to the base class.
 */
#include "modules/frameBrowserZorla.h"

#include "core/domain/unitVexaUser.h"
#include "core/globals/unitVexaSystem.h"

namespace vexa {

void TBrowserZorlaFrame::SetActive(bool Value) {
    if (Value) {
        // Runs first, so that a login added on an earlier activation is not posted to an address
        // that may not receive it.
        ClearParameters();
        const std::string url = Module() != nullptr ? Module()->URL : std::string();
        const TVexaUserProfile* user = VexaUserHelper->GetCurrentUserProfile();
        if (user != nullptr &&
            MayPostCredentials(url, VexaSystemConfig->VexaServiceURLSecurity())) {
            AddPostParameter("loginName", user->userName);
            AddPostParameter("loginPassword", user->password);
            AddPostParameter("loginname", user->userName);
            AddPostParameter("password", user->password);
        }
        SetURL(url);
    }
    TVexaBrowserFrame::SetActive(Value);
}

} // namespace vexa
