#include "platform/system/CurlProxy.h"

#include <curl/curl.h>

namespace vexa::sys {

std::string PercentEncoded(const std::string& text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 0x0F];
        }
    }
    return encoded;
}

void SetCurlProxy(CURL* handle, const TCurlProxy& proxy) {
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.Url.c_str());
    if (proxy.Url.empty())
        return;
    if (!proxy.NoProxy.empty())
        curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy.NoProxy.c_str());
    if (proxy.UserName.empty())
        return;
    // libcurl 7.88 decodes them twice on their way to the proxy ("x%2541" arrives as "xA"), so
    // they go in escaped twice; the tests check the round trip against the installed libcurl.
    const std::string user = PercentEncoded(PercentEncoded(proxy.UserName));
    const std::string password = PercentEncoded(PercentEncoded(proxy.Password));
    // libcurl copies option texts, so the escaped forms need not outlive this call.
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, user.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, password.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
}

} // namespace vexa::sys
