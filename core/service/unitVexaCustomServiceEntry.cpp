/*
 * Sends the custom service's single operation over a bound SOAP transport and hands back the
 * decoded entity. GetVexaCustomServiceEntry must supply the transport first, as callService
 * reaches it through RIO().
 */
#include "core/service/unitVexaCustomServiceEntry.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaBaseService.h"

namespace vexa {

const soap::TInterfaceInfo& VexaCustomServiceEntry::Info() {
    // Built once on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const soap::TInterfaceInfo info{"VexaCustomServiceEntry", "urn:VexaCustomServiceEntry"};
    return info;
}

std::unique_ptr<CustomEntity> VexaCustomServiceEntry::callService(const Principal* prcp,
                                                                  const std::string& sid,
                                                                  const CustomEntity* param) {
    // The strings are the argument names given to the request; renaming a C++ parameter leaves
    // them as they are.
    return RIO().Call<std::unique_ptr<CustomEntity>>(
        Info(), "callService",
        {soap::Arg("prcp", prcp), soap::Arg("sid", sid), soap::Arg("param", param)});
}

std::shared_ptr<VexaCustomServiceEntry>
GetVexaCustomServiceEntry(bool UseWSDL, const std::string& Addr,
                          std::shared_ptr<soap::THTTPRIO> HTTPRIO) {
    return std::make_shared<VexaCustomServiceEntry>(
        BindServicePort("VexaCustomServiceEntry", VexaSystemConfig->VexaServiceURLData(), UseWSDL,
                        Addr, std::move(HTTPRIO)));
}

} // namespace vexa
