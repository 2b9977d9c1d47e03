/*
 * Sends the support service's operations over SOAP and keeps passwords off unprotected
 * connections. Each operation packs its parameters as named arguments and hands them, with the
 * interface description from Info(), to the transport's Call, which yields the typed result.
 * Operations that take a principal go through CallWith, which checks the transport before anything
 * is sent; ping and getPackageContent carry no principal and call the transport directly.
 * GetVexaSupportServiceEntry binds a transport and wraps it in a new entry.
 */
#include "update/package/unitVexaSupportServiceEntry.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaBaseService.h"
#include "core/utils/unitSystem_OS.h"
#include "platform/rtl/SysUtils.h"
#include "platform/soap/SoapErrors.h"

#include <arpa/inet.h>

namespace vexa {

using soap::Arg;

namespace {

// A numeric loopback address or the loopback name; a name that merely starts with "127."
// would go to DNS, so only addresses that parse as such count.
bool IsLoopbackHost(std::string host) {
    // A URL writes an IPv6 address in brackets, but inet_pton wants it bare: "[::1]" becomes
    // "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (rtl::LowerCase(host) == "localhost")
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

} // namespace

bool IsCredentialSafeTransport(const soap::THTTPRIO& Transport) {
    // Only the WSDL location is known at this point, so there is no address to judge.
    if (Transport.URL.empty())
        return false;
    std::unique_ptr<TURL> url;
    // An address that cannot be parsed counts as unfit for a password; the parse error does not
    // reach the caller.
    try {
        url = ParseUrl(Transport.URL);
    } catch (const std::exception&) {
        return false;
    }
    const std::string scheme = rtl::LowerCase(url->UrlSchemeName);
    if (scheme == "https")
        return true;
    // With a proxy set, even a request for localhost would first travel to the proxy in plain
    // text, so the loopback exception holds only without one.
    return scheme == "http" && Transport.HTTPWebNode.Proxy.empty() && IsLoopbackHost(url->UrlHost);
}

// The description is built at the first call and lives until the program ends, so the reference
// may be kept.
const soap::TInterfaceInfo& VexaSupportServiceEntry::Info() {
    static const soap::TInterfaceInfo info{"VexaSupportServiceEntry",
                                           "urn:VexaSupportServiceEntry"};
    return info;
}

void VexaSupportServiceEntry::CheckPrincipalTransport(const Principal* principal) const {
    // Without a principal or with an empty password there is no password to protect, so any
    // address will do.
    if (principal == nullptr || principal->password.empty() || IsCredentialSafeTransport(RIO()))
        return;
    // For a WSDL-described port the URL is empty, so the message names the WSDL location instead.
    const std::string address = RIO().URL.empty() ? RIO().WSDLLocation : RIO().URL;
    throw soap::ESOAPHTTPException(
        soap::THttpFailure::Address,
        "the caller's password is sent only to an https address, not to " + address);
}

template <class R>
R VexaSupportServiceEntry::CallWith(const Principal* principal, const std::string& Operation,
                                    const std::vector<soap::TSoapArg>& Args) {
    // This must come before Call: its exception is what keeps the password from being sent.
    CheckPrincipalTransport(principal);
    return RIO().Call<R>(Info(), Operation, Args);
}

std::string VexaSupportServiceEntry::ping(const std::string& str) {
    return RIO().Call<std::string>(Info(), "ping", {Arg("str", str)});
}

ArrayOfVersion VexaSupportServiceEntry::checkAllUpdate(const Principal* principal) {
    return CallWith<ArrayOfVersion>(principal, "checkAllUpdate", {Arg("principal", principal)});
}

ArrayOfVersion
VexaSupportServiceEntry::checkRecentUpdate(const Principal* principal,
                                           const std::optional<soap::TXSDateTime>& lastUptDate) {
    return CallWith<ArrayOfVersion>(principal, "checkRecentUpdate",
                                    {Arg("principal", principal), Arg("lastUptDate", lastUptDate)});
}

std::unique_ptr<Version> VexaSupportServiceEntry::checkUpdate(const Principal* principal,
                                                              const std::string& moduleName) {
    return CallWith<std::unique_ptr<Version>>(
        principal, "checkUpdate", {Arg("principal", principal), Arg("moduleName", moduleName)});
}

std::unique_ptr<UpdatePackage> VexaSupportServiceEntry::getUpdate(const Principal* principal,
                                                                  const std::string& moduleName) {
    return CallWith<std::unique_ptr<UpdatePackage>>(
        principal, "getUpdate", {Arg("principal", principal), Arg("moduleName", moduleName)});
}

// Both overloads call the operation "getUpdate"; they differ only in the second argument, a 32-bit
// "moduleID" here and a text "moduleName" above.
std::unique_ptr<UpdatePackage> VexaSupportServiceEntry::getUpdate(const Principal* principal,
                                                                  std::int32_t moduleID) {
    return CallWith<std::unique_ptr<UpdatePackage>>(
        principal, "getUpdate", {Arg("principal", principal), Arg("moduleID", moduleID)});
}

std::unique_ptr<EventLog> VexaSupportServiceEntry::submitEventLog(const Principal* principal,
                                                                  const EventLog* event) {
    return CallWith<std::unique_ptr<EventLog>>(principal, "submitEventLog",
                                               {Arg("principal", principal), Arg("event", event)});
}

std::unique_ptr<UpdateEntity> VexaSupportServiceEntry::getRecentUpdate(
    const Principal* principal, const std::string& mainVersionName, std::int64_t currentVersion) {
    return CallWith<std::unique_ptr<UpdateEntity>>(principal, "getRecentUpdate",
                                                   {Arg("principal", principal),
                                                    Arg("mainVersionName", mainVersionName),
                                                    Arg("currentVersion", currentVersion)});
}

// No principal is sent, so this works over plain http as well.
std::unique_ptr<PackageContentEntity>
VexaSupportServiceEntry::getPackageContent(std::int64_t versionId) {
    return RIO().Call<std::unique_ptr<PackageContentEntity>>(Info(), "getPackageContent",
                                                             {Arg("versionId", versionId)});
}

std::shared_ptr<VexaSupportServiceEntry>
GetVexaSupportServiceEntry(bool UseWSDL, const std::string& Addr,
                           std::shared_ptr<soap::THTTPRIO> HTTPRIO) {
    // The configured service address is read on each call even when Addr is given, so
    // VexaSystemConfig must exist by then.
    return std::make_shared<VexaSupportServiceEntry>(
        BindServicePort("VexaSupportServiceEntry", VexaSystemConfig->VexaServiceURLSupport(),
                        UseWSDL, Addr, std::move(HTTPRIO)));
}

} // namespace vexa
