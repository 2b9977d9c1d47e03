// The proxy of a libcurl transfer, set the same way by every transfer of the client and the
// updater (service calls, address probes, downloads).
#pragma once

#include <optional>
#include <string>

// libcurl's handle type, as curl/curl.h declares it (the header itself stays out of the
// headers that include this one).
typedef void CURL;

namespace vexa::sys {

struct TCurlProxy {
    // "host:port" (an HTTP proxy) or with a scheme ("http://", "socks4://", "socks4a://",
    // "socks5://"); "" reaches the server directly, without the environment's proxy either.
    std::string Url;
    std::string NoProxy;  // hosts that bypass Url, as the no_proxy environment variable lists them
    std::string UserName; // proxy credentials; none are sent while the user name is empty
    std::string Password;
};

// Gives the transfer the proxy and its credentials. libcurl decodes %XX escapes in the proxy
// user name and password it is handed, so they go in escaped: the proxy receives exactly the
// texts the user typed.
void SetCurlProxy(CURL* handle, const TCurlProxy& proxy);

// The proxy settings as the client stores them (PROXY.PROXYTYPE, HOST, PORT, USERNAME,
// PASSWORD, NEEDPROXYAUTHENTICATION), as plain text. Types: "0" (or "") direct, no proxy at
// all, the environment's included; "1" SOCKS4, "2" SOCKS4a, "3" SOCKS5, "4" an HTTP proxy at
// Host and Port; "5" the system's proxy (http_proxy of the environment, with its no_proxy).
struct TProxySettings {
    std::string Type;
    std::string Host, Port;
    std::string UserName, Password;
    bool NeedAuthentication = false; // the credentials are sent
};

struct TProxyAddress {
    std::string Host, Port;
};

// The system's proxy: host and port of http_proxy, else all_proxy (scheme, credentials and
// path dropped; port "80" when none is given); nothing when neither names a host.
std::optional<TProxyAddress> EnvironmentProxy();
// The hosts that bypass the system's proxy: no_proxy, else NO_PROXY.
std::string EnvironmentNoProxy();

// Where the settings send transfers: nothing for a direct connection or a system without a
// proxy; the system's proxy for type "5"; the stored host and port otherwise.
std::optional<TProxyAddress> ProxyAddressOf(const TProxySettings& settings);
// The proxy of the settings' type at that address, with the system's no_proxy list for type
// "5" and the credentials only when the settings ask for proxy authentication.
TCurlProxy CurlProxyAt(const TProxySettings& settings, const TProxyAddress& address);
// The proxy every transfer goes through under the settings (an empty Url: direct).
TCurlProxy TransferProxyOf(const TProxySettings& settings);

// "host:port" (or "[v6]:port") split at its port's colon; Port "" without one.
void SplitHostPort(const std::string& text, std::string& host, std::string& port);

// Text with every byte outside the URL's unreserved characters written as %XX.
std::string PercentEncoded(const std::string& text);

} // namespace vexa::sys
