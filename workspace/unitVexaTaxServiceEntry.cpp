/*
 * Client side of the tax service: binding yields a shared entry, and its one operation sends the
 * principal through that entry's transport and hands back the account.
 */
#include "workspace/unitVexaTaxServiceEntry.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaBaseService.h"

namespace vexa {

const soap::TInterfaceInfo& VexaTaxServiceEntry::Info() {
    static const soap::TInterfaceInfo info{"VexaTaxServiceEntry", "urn:VexaTaxServiceEntry"};
    return info;
}

std::unique_ptr<Account> VexaTaxServiceEntry::getAccount(const TaxPrincipal* principal) {
    return RIO().Call<std::unique_ptr<Account>>(Info(), "getAccount",
                                                {soap::Arg("principal", principal)});
}

std::shared_ptr<VexaTaxServiceEntry>
GetVexaTaxServiceEntry(bool UseWSDL, const std::string& Addr,
                       std::shared_ptr<soap::THTTPRIO> HTTPRIO) {
    // VexaSystemConfig is dereferenced even when Addr is given, so the settings must exist before
    // the first binding.
    return std::make_shared<VexaTaxServiceEntry>(
        BindServicePort("VexaTaxServiceEntry", VexaSystemConfig->VexaServiceURLTax(), UseWSDL, Addr,
                        std::move(HTTPRIO)));
}

} // namespace vexa
