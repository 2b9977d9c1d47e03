// The support service: echo, version checks, module updates, event logs, and the update
// service's newest updates and package contents, over SOAP.
//
// A caller's password never goes to the network in the clear: an operation that carries a
// principal with a password is sent only to an https address (or to this machine), and to a
// WSDL-described port not at all, because the address is only known once the WSDL answered.
#pragma once

#include "core/service/unitVexaServiceType.h"
#include "platform/soap/HTTPRIO.h"
#include "update/package/unitVexaUpdateServiceType.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vexa {

// Every result belongs to the caller.
class VexaSupportServiceEntry : public soap::TInvokable {
public:
    using soap::TInvokable::TInvokable;
    // Namespace "urn:VexaSupportServiceEntry", encoding "UTF-8", empty SOAP action.
    static const soap::TInterfaceInfo& Info();

    std::string ping(const std::string& str);
    ArrayOfVersion checkAllUpdate(const Principal* principal);
    ArrayOfVersion checkRecentUpdate(const Principal* principal,
                                     const std::optional<soap::TXSDateTime>& lastUptDate);
    std::unique_ptr<Version> checkUpdate(const Principal* principal, const std::string& moduleName);
    std::unique_ptr<UpdatePackage> getUpdate(const Principal* principal,
                                             const std::string& moduleName);
    std::unique_ptr<UpdatePackage> getUpdate(const Principal* principal, std::int32_t moduleID);
    std::unique_ptr<EventLog> submitEventLog(const Principal* principal, const EventLog* event);
    std::unique_ptr<UpdateEntity> getRecentUpdate(const Principal* principal,
                                                  const std::string& mainVersionName,
                                                  std::int64_t currentVersion);
    std::unique_ptr<PackageContentEntity> getPackageContent(std::int64_t versionId);

private:
    // Refuses (ESOAPHTTPException, THttpFailure::Address) to send the principal's password to
    // an address that would carry it in the clear.
    void CheckPrincipalTransport(const Principal* principal) const;
    // The operation's result, after CheckPrincipalTransport.
    template <class R>
    R CallWith(const Principal* principal, const std::string& Operation,
               const std::vector<soap::TSoapArg>& Args);
};

// True when a password may go through Transport: its address (URL) is https, or http on
// this machine (127.0.0.0/8, ::1, localhost) reached without a proxy, where nothing crosses
// a network. A WSDL-described port is not safe: its address comes from the WSDL's reply.
bool IsCredentialSafeTransport(const soap::THTTPRIO& Transport);

// Binds the support service (port "VexaSupportServiceEntry") at Addr, or at
// SYSTEM.VEXASERVICEURLSUPPORT + "/services/VexaSupportServiceEntry" ("?wsdl" with UseWSDL)
// when Addr is empty; the transport gets the service limits and the proxy settings in use.
std::shared_ptr<VexaSupportServiceEntry>
GetVexaSupportServiceEntry(bool UseWSDL = false, const std::string& Addr = {},
                           std::shared_ptr<soap::THTTPRIO> HTTPRIO = nullptr);

} // namespace vexa
