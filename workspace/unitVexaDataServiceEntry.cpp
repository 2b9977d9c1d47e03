/*
 * Turns each operation of the data service into one remote call on the bound RIO object. The four
 * operations share a pattern: they hand Call the interface description from Info(), the
 * operation's name and the named arguments, and return its typed result as a unique_ptr.
 * GetVexaDataServiceEntry builds the object they run on.
 */
#include "workspace/unitVexaDataServiceEntry.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaBaseService.h"

namespace vexa {

using soap::Arg;

const soap::TInterfaceInfo& VexaDataServiceEntry::Info() {
    // Built on the first call and kept afterwards, so the returned reference stays valid between
    // calls.
    static const soap::TInterfaceInfo info{"VexaDataServiceEntry", "urn:VexaDataServiceEntry"};
    return info;
}

std::unique_ptr<FormData> VexaDataServiceEntry::queryFormData(const Principal* principal,
                                                              const FormData* crit) {
    // Operation and argument names are plain strings, so the compiler catches no misspelling in
    // them.
    return RIO().Call<std::unique_ptr<FormData>>(Info(), "queryFormData",
                                                 {Arg("principal", principal), Arg("crit", crit)});
}

std::unique_ptr<FormDataResponse> VexaDataServiceEntry::submitFormData(const Principal* principal,
                                                                       const FormData* data) {
    return RIO().Call<std::unique_ptr<FormDataResponse>>(
        Info(), "submitFormData", {Arg("principal", principal), Arg("data", data)});
}

std::unique_ptr<FormData> VexaDataServiceEntry::saveFormData(const Principal* principal,
                                                             const FormData* data) {
    return RIO().Call<std::unique_ptr<FormData>>(Info(), "saveFormData",
                                                 {Arg("principal", principal), Arg("data", data)});
}

std::unique_ptr<FormDataResponse>
VexaDataServiceEntry::queryFormDataResponse(const Principal* principal, const FormData* crit) {
    return RIO().Call<std::unique_ptr<FormDataResponse>>(
        Info(), "queryFormDataResponse", {Arg("principal", principal), Arg("crit", crit)});
}

std::shared_ptr<VexaDataServiceEntry>
GetVexaDataServiceEntry(bool UseWSDL, const std::string& Addr,
                        std::shared_ptr<soap::THTTPRIO> HTTPRIO) {
    // The configured URL is read even when Addr is given, so VexaSystemConfig must be set before
    // this call.
    return std::make_shared<VexaDataServiceEntry>(
        BindServicePort("VexaDataServiceEntry", VexaSystemConfig->VexaServiceURLData(), UseWSDL,
                        Addr, std::move(HTTPRIO)));
}

} // namespace vexa
