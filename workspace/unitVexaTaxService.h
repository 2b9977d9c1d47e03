// The facade of the tax workspace's data and tax services. It binds the service anew for every
// call, so that a changed address is used at once and no transport is shared between threads.
// SOAP Faults and transport errors reach the caller as the SOAP runtime's exceptions.
#pragma once

#include "core/domain/unitVexaForm.h"
#include "core/service/unitVexaService.h"
#include "workspace/unitVexaDataServiceEntry.h"
#include "workspace/unitVexaTaxServiceEntry.h"

#include <atomic>
#include <memory>
#include <string>

namespace vexa {

class TVexaTaxServiceProxy : public TVexaServiceProxy {
public:
    // A new binding at the default address; the tax service's binding also takes back the
    // settings' mark of a changed tax address. The data address's mark stays for the core's
    // custom service, whose cached binding follows the same address.
    std::shared_ptr<VexaDataServiceEntry> GetDataService();
    std::shared_ptr<VexaTaxServiceEntry> GetTaxService();

    // The service operations; every result belongs to the caller. Stop, when given, ends the
    // exchange at once when it is set.
    std::unique_ptr<FormData> QueryFormData(const Principal* Principal, const FormData* Data,
                                            const std::atomic<bool>* Stop = nullptr);
    std::unique_ptr<FormDataResponse> SubmitFormData(const Principal* Principal,
                                                     const FormData* Data,
                                                     const std::atomic<bool>* Stop = nullptr);
    std::unique_ptr<FormData> SaveFormData(const Principal* Principal, const FormData* Data,
                                           const std::atomic<bool>* Stop = nullptr);
    std::unique_ptr<FormDataResponse>
    QueryFormDataResponse(const Principal* Principal, const FormData* Data,
                          const std::atomic<bool>* Stop = nullptr);
    std::unique_ptr<Account> GetAccount(const TaxPrincipal* Principal,
                                        const std::atomic<bool>* Stop = nullptr);

    // "返回信息代码：<code>；详细信息：<message>。" of one receipt line.
    static std::string FormatResponseInfo(const TVexaFormResponseInfo& Info);

private:
    // A new data-service binding whose exchange Stop can end.
    std::shared_ptr<VexaDataServiceEntry> DataService(const std::atomic<bool>* Stop);
};

// The facade of the process.
extern TVexaTaxServiceProxy* VexaTaxServiceProxy;

} // namespace vexa
