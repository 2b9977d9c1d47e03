// The tax service of the online platform: the taxpayer account of a caller.
#pragma once

#include "platform/soap/HTTPRIO.h"
#include "workspace/unitVexaTaxServiceType.h"

#include <memory>
#include <string>

namespace vexa {

class VexaTaxServiceEntry : public soap::TInvokable {
public:
    using soap::TInvokable::TInvokable;
    // Namespace "urn:VexaTaxServiceEntry", encoding "UTF-8", empty SOAP action.
    static const soap::TInterfaceInfo& Info();

    // The result belongs to the caller.
    std::unique_ptr<Account> getAccount(const TaxPrincipal* principal);
};

// Binds the tax service (port "VexaTaxServiceEntry") at Addr, or when Addr is empty at
// SYSTEM.VEXASERVICEURLTAX + "/services/VexaTaxServiceEntry" (+ "?wsdl" with UseWSDL, the
// service "VexaTaxServiceEntryService").
std::shared_ptr<VexaTaxServiceEntry>
GetVexaTaxServiceEntry(bool UseWSDL = false, const std::string& Addr = {},
                       std::shared_ptr<soap::THTTPRIO> HTTPRIO = nullptr);

} // namespace vexa
