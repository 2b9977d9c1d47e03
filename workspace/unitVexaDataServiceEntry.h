// The data service of the online platform: a form's data queried, submitted and saved, and the
// receipts of submitted forms queried.
#pragma once

#include "platform/soap/HTTPRIO.h"
#include "workspace/unitVexaTaxServiceType.h"

#include <memory>
#include <string>

namespace vexa {

// Every result belongs to the caller.
class VexaDataServiceEntry : public soap::TInvokable {
public:
    using soap::TInvokable::TInvokable;
    // Namespace "urn:VexaDataServiceEntry", encoding "UTF-8", empty SOAP action.
    static const soap::TInterfaceInfo& Info();

    std::unique_ptr<FormData> queryFormData(const Principal* principal, const FormData* crit);
    std::unique_ptr<FormDataResponse> submitFormData(const Principal* principal,
                                                     const FormData* data);
    std::unique_ptr<FormData> saveFormData(const Principal* principal, const FormData* data);
    std::unique_ptr<FormDataResponse> queryFormDataResponse(const Principal* principal,
                                                            const FormData* crit);
};

// Binds the data service (port "VexaDataServiceEntry") at Addr, or when Addr is empty at
// SYSTEM.VEXASERVICEURLDATA + "/services/VexaDataServiceEntry" (+ "?wsdl" with UseWSDL, the
// service "VexaDataServiceEntryService").
std::shared_ptr<VexaDataServiceEntry>
GetVexaDataServiceEntry(bool UseWSDL = false, const std::string& Addr = {},
                        std::shared_ptr<soap::THTTPRIO> HTTPRIO = nullptr);

} // namespace vexa
