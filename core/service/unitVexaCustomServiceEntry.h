// The custom service: one operation that takes an entity of bytes for a service id and
// answers another.
#pragma once

#include "core/service/unitVexaServiceType.h"
#include "platform/soap/HTTPRIO.h"

#include <memory>
#include <string>

namespace vexa {

class VexaCustomServiceEntry : public soap::TInvokable {
public:
    using soap::TInvokable::TInvokable;
    // Namespace "urn:VexaCustomServiceEntry", encoding "UTF-8", empty SOAP action.
    static const soap::TInterfaceInfo& Info();

    // The result entity belongs to the caller.
    std::unique_ptr<CustomEntity> callService(const Principal* prcp, const std::string& sid,
                                              const CustomEntity* param);
};

// Binds the custom service (port "VexaCustomServiceEntry") at Addr, or at the data-service
// address SYSTEM.VEXASERVICEURLDATA when Addr is empty.
std::shared_ptr<VexaCustomServiceEntry>
GetVexaCustomServiceEntry(bool UseWSDL = false, const std::string& Addr = {},
                          std::shared_ptr<soap::THTTPRIO> HTTPRIO = nullptr);

} // namespace vexa
