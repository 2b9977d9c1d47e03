// The message service: the notices for a caller, all or of one type.
#pragma once

#include "core/service/unitVexaServiceType.h"
#include "platform/soap/HTTPRIO.h"

#include <memory>
#include <string>

namespace vexa {

class VexaMessageServiceEntry : public soap::TInvokable {
public:
    using soap::TInvokable::TInvokable;
    // Namespace "urn:VexaMessageServiceEntry", encoding "UTF-8", empty SOAP action.
    static const soap::TInterfaceInfo& Info();

    ArrayOfMessageEntity getMessages(const Principal* principal, const std::string& messageType);
    ArrayOfMessageEntity getMessages(const Principal* principal);
};

// Binds the message service (port "VexaMessageServiceEntry") at Addr, or at the
// security-service address SYSTEM.VEXASERVICEURLSECURITY when Addr is empty.
std::shared_ptr<VexaMessageServiceEntry>
GetVexaMessageServiceEntry(bool UseWSDL = false, const std::string& Addr = {},
                           std::shared_ptr<soap::THTTPRIO> HTTPRIO = nullptr);

} // namespace vexa
