// The core XML-bean service: one operation that takes the text of a request bean and answers
// the text of the reply bean, plain or with a named encryption and compression.
#pragma once

#include "platform/soap/HTTPRIO.h"

#include <memory>
#include <string>

namespace vexa {

class CoreService : public soap::TInvokable {
public:
    using soap::TInvokable::TInvokable;
    // Namespace "urn:CoreService", encoding "UTF-8", empty SOAP action.
    static const soap::TInterfaceInfo& Info();

    std::string invoke(const std::string& xml, const std::string& encryptType,
                       const std::string& compressType);
    std::string invoke(const std::string& xml);
};

// Binds the core service (port "CoreService") at Addr; the service has no address of its own,
// so an empty Addr gives "/services/CoreService", which reaches nothing.
std::shared_ptr<CoreService> GetCoreService(bool UseWSDL = false, const std::string& Addr = {},
                                            std::shared_ptr<soap::THTTPRIO> HTTPRIO = nullptr);

} // namespace vexa
