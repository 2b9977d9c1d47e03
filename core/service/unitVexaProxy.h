// The web-proxy settings that every SOAP binding of the system applies to its HTTP transport,
// and the limits every transport keeps to (connect time, total time, reply size), so that no
// window waits for a service for ever.
//
// Proxy types, as PROXY.PROXYTYPE stores them: "0" direct (no proxy at all, the environment's
// included), "1" SOCKS4, "2" SOCKS4a, "3" SOCKS5, "4" HTTP proxy, "5" the system's proxy (the
// http_proxy of the environment, with its no_proxy list).
#pragma once

#include "platform/soap/HTTPRIO.h"
#include "platform/system/CurlProxy.h"

#include <cstddef>
#include <mutex>
#include <string>

namespace vexa {

// The proxy as the settings give it.
struct TVexaProxySettings {
    bool ProxyEnabled = false; // the bindings apply the proxy
    std::string ProxyType;     // "0" to "5"
    std::string ProxyHost, ProxyPort;
    std::string ProxyUserName, ProxyPassword;
    bool NeedProxyAuthentication = false; // the credentials are sent
};

// The limits of every service exchange.
struct TVexaTransportLimits {
    long ConnectTimeoutMs = 15000;
    long TimeoutMs = 120000;
    std::size_t MaxReplyBytes = std::size_t{64} << 20;
};

// The settings keys of the limits: seconds, seconds and megabytes.
inline constexpr const char* ServiceConnectTimeoutKey = "SYSTEM.SERVICECONNECTTIMEOUT";
inline constexpr const char* ServiceTimeoutKey = "SYSTEM.SERVICETIMEOUT";
inline constexpr const char* ServiceMaxReplySizeKey = "SYSTEM.SERVICEMAXREPLYSIZE";

// Read by the bindings on any thread, written on the main thread: every access takes the
// object's lock.
class TVexaProxy {
public:
    // The proxy settings in use (ProxyEnabled false until they are read).
    TVexaProxySettings Settings() const;
    void SetSettings(const TVexaProxySettings& Value);
    bool ProxyEnabled() const { return Settings().ProxyEnabled; }
    void SetProxyType(const std::string& Value);

    // True until SetWebServiceProxy has prepared a transport; the login windows also set it.
    bool PrepareTransport() const;
    void SetPrepareTransport(bool Value);

    TVexaTransportLimits TransportLimits() const;
    void SetTransportLimits(const TVexaTransportLimits& Value);

    // Reads the proxy settings from VexaSystemConfig (type "5": the system's proxy; "0":
    // disabled; other types: enabled with the stored host and port) and, when the database is
    // open, the transport limits (a missing or non-positive value keeps its default). Main
    // thread only.
    void GetProxySetting();
    // GetProxySetting when no settings were read yet (or since they changed) and the caller is
    // the main thread; the first online request of a session so uses the stored proxy.
    void EnsureProxySetting();
    // Has the next EnsureProxySetting on the main thread read the settings again.
    void ForgetProxySetting();

    // Gives the transport the proxy ("scheme://host:port" by type), the system's no_proxy list
    // for type "5", and the credentials only when NeedProxyAuthentication is set. While
    // PrepareTransport is set, the transport's address becomes the tax-service address and
    // PrepareTransport is cleared; the bindings set their own address afterwards.
    void SetWebServiceProxy(soap::THTTPRIO& HTTPRIO);
    // The proxy every other transfer of the client goes through (downloads, address probes):
    // the one SetWebServiceProxy gives the bindings while the settings enable a proxy, else
    // none (not even the environment's).
    sys::TCurlProxy TransferProxy() const;
    // Gives the transport the limits.
    void ApplyTransportLimits(soap::THTTPRIO& HTTPRIO) const;

private:
    mutable std::mutex mutex_;
    TVexaProxySettings settings_;
    TVexaTransportLimits limits_;
    bool prepareTransport_ = true;
    bool settingsRead_ = false;
};

// The proxy settings of the process.
extern TVexaProxy* VexaProxy;

} // namespace vexa
