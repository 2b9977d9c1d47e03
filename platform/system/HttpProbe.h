// One GET request whose only outcome of interest is the status code, over libcurl.
#pragma once

#include <optional>
#include <string>

namespace vexa::sys {

// What to ask and how.
struct THttpProbeRequest {
    std::string Url;                  // the full address, scheme included
    std::string UserAgent;            // the User-Agent text
    std::optional<std::string> Proxy; // "host:port"; nothing: the proxy of the environment
    std::string ProxyUserName;        // for proxy authentication; "" sends none
    std::string ProxyPassword;        // for proxy authentication
};

// Sends one GET that bypasses caches and follows no redirect; returns the status code of the
// response, or 0 when no response came (bad address, refused, timed out). The body is not
// read beyond its first bytes.
long HttpProbeStatus(const THttpProbeRequest& request);

} // namespace vexa::sys
