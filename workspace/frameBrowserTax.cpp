/*
 * Prepares a fresh request with the module's address before the base activation runs, so that the
 * page loads with its parameters and address already set.
 */
#include "workspace/frameBrowserTax.h"

#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"

namespace vexa {

void TBrowserTaxFrame::SetActive(bool Value) {
    const int account = VexaGlobals->CurrentAccountID;
    // A negative id means no current account; the return also skips the base activation, whatever
    // Value is.
    if (account < 0)
        return;
    if (Value) {
        ClearParameters();
        const std::string url = Module() != nullptr ? Module()->URL : std::string();
        if (MayPostCredentials(url, VexaSystemConfig->VexaServiceURLTax())) {
            AddPostParameter("username", VexaAccountHelper->QueryAccountTaxPayerLoginName(account));
            AddPostParameter("password", VexaAccountHelper->QueryAccountTaxPayerPWD(account));
        }
        SetURL(url);
    }
    TVexaBrowserFrame::SetActive(Value);
}

} // namespace vexa
