/*
 * Gives the tax workspace one place from which to call the bureau's data and tax services. Each
 * operation fetches a service entry, hands it the caller's stop flag and forwards its arguments
 * unchanged. The form data operations share DataService for this, while GetAccount prepares the
 * tax service itself. Nothing is caught here, so an exception from a service call reaches the
 * caller.
 */
#include "workspace/unitVexaTaxService.h"

#include "core/globals/unitVexaSystem.h"
#include "platform/rtl/SysUtils.h"

namespace vexa {

namespace {

TVexaTaxServiceProxy taxServiceProxyInstance;

} // namespace

TVexaTaxServiceProxy* VexaTaxServiceProxy = &taxServiceProxyInstance;

std::shared_ptr<VexaDataServiceEntry> TVexaTaxServiceProxy::GetDataService() {
    return GetVexaDataServiceEntry();
}

std::shared_ptr<VexaTaxServiceEntry> TVexaTaxServiceProxy::GetTaxService() {
    // Takes scVSURLTax out of the set of changed settings before the entry is fetched.
    // GetDataService leaves that set alone.
    VexaSystemConfig->ChangedSCs.Exclude(scVSURLTax);
    return GetVexaTaxServiceEntry();
}

std::shared_ptr<VexaDataServiceEntry>
TVexaTaxServiceProxy::DataService(const std::atomic<bool>* Stop) {
    std::shared_ptr<VexaDataServiceEntry> service = GetDataService();
    // Set on every call, null included, so that a flag from an earlier call cannot linger on a
    // reused entry. Only the pointer is stored, so the flag must outlive the request.
    service->RIO().Stop = Stop;
    return service;
}

std::unique_ptr<FormData> TVexaTaxServiceProxy::QueryFormData(const Principal* Principal,
                                                              const FormData* Data,
                                                              const std::atomic<bool>* Stop) {
    // The temporary shared pointer lasts to the end of the full expression, which keeps the entry
    // alive throughout the request.
    return DataService(Stop)->queryFormData(Principal, Data);
}

std::unique_ptr<FormDataResponse>
TVexaTaxServiceProxy::SubmitFormData(const Principal* Principal, const FormData* Data,
                                     const std::atomic<bool>* Stop) {
    return DataService(Stop)->submitFormData(Principal, Data);
}

std::unique_ptr<FormData> TVexaTaxServiceProxy::SaveFormData(const Principal* Principal,
                                                             const FormData* Data,
                                                             const std::atomic<bool>* Stop) {
    return DataService(Stop)->saveFormData(Principal, Data);
}

std::unique_ptr<FormDataResponse>
TVexaTaxServiceProxy::QueryFormDataResponse(const Principal* Principal, const FormData* Data,
                                            const std::atomic<bool>* Stop) {
    return DataService(Stop)->queryFormDataResponse(Principal, Data);
}

std::unique_ptr<Account> TVexaTaxServiceProxy::GetAccount(const TaxPrincipal* Principal,
                                                          const std::atomic<bool>* Stop) {
    std::shared_ptr<VexaTaxServiceEntry> service = GetTaxService();
    service->RIO().Stop = Stop;
    return service->getAccount(Principal);
}

std::string TVexaTaxServiceProxy::FormatResponseInfo(const TVexaFormResponseInfo& Info) {
    // Code "0" with the message "成功" gives "返回信息代码：0；详细信息：成功。".
    return rtl::Format("返回信息代码：%s；详细信息：%s。", {Info.Code, Info.Message});
}

} // namespace vexa
