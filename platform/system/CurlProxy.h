// The proxy of a libcurl transfer, set the same way by every transfer of the client and the
// updater (service calls, address probes, downloads).
#pragma once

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

// Text with every byte outside the URL's unreserved characters written as %XX.
std::string PercentEncoded(const std::string& text);

} // namespace vexa::sys
