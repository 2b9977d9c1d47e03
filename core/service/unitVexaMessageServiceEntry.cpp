/*
 * Fetches message arrays from the message service over a bound SOAP transport. Both getMessages
 * overloads call one operation and differ in whether a type is sent. The binder falls back on the
 * security-service address, so this service follows any change made to it.
 */
#include "core/service/unitVexaMessageServiceEntry.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaBaseService.h"

namespace vexa {

const soap::TInterfaceInfo& VexaMessageServiceEntry::Info() {
    static const soap::TInterfaceInfo info{"VexaMessageServiceEntry",
                                           "urn:VexaMessageServiceEntry"};
    return info;
}

ArrayOfMessageEntity VexaMessageServiceEntry::getMessages(const Principal* principal,
                                                          const std::string& messageType) {
    return RIO().Call<ArrayOfMessageEntity>(
        Info(), "getMessages",
        {soap::Arg("principal", principal), soap::Arg("messageType", messageType)});
}

ArrayOfMessageEntity VexaMessageServiceEntry::getMessages(const Principal* principal) {
    // No messageType argument is put in the list at all, which is a different request from sending
    // an empty one.
    return RIO().Call<ArrayOfMessageEntity>(Info(), "getMessages",
                                            {soap::Arg("principal", principal)});
}

std::shared_ptr<VexaMessageServiceEntry>
GetVexaMessageServiceEntry(bool UseWSDL, const std::string& Addr,
                           std::shared_ptr<soap::THTTPRIO> HTTPRIO) {
    // HTTPRIO is moved on, so the binder keeps no share of the caller's transport.
    return std::make_shared<VexaMessageServiceEntry>(
        BindServicePort("VexaMessageServiceEntry", VexaSystemConfig->VexaServiceURLSecurity(),
                        UseWSDL, Addr, std::move(HTTPRIO)));
}

} // namespace vexa
