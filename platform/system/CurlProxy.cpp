/*
 * Turns stored proxy settings into options of a libcurl handle. TransferProxyOf gets the address
 * from ProxyAddressOf, which consults the environment for type "5", and passes it to CurlProxyAt,
 * which adds scheme, bypass list and credentials. SetCurlProxy then writes the result to the
 * handle. A direct connection travels through these steps as an empty Url. Nothing is cached, so
 * the environment is read anew on each call.
 */
#include "platform/system/CurlProxy.h"

#include "platform/rtl/SysUtils.h"

#include <cstdlib>
#include <curl/curl.h>
#include <initializer_list>

namespace vexa::sys {

namespace {

const char* FirstSetVariable(std::initializer_list<const char*> names) {
    // The order of the names is their precedence. A variable set to "" counts as unset, so the
    // next name gets its turn.
    for (const char* name : names)
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            return value;
    return nullptr;
}

// The proxy URL scheme of a proxy type.
const char* ProxyScheme(const std::string& type) {
    if (type == "1")
        return "socks4://";
    if (type == "2")
        return "socks4a://";
    if (type == "3")
        return "socks5://";
    // Types "4" and "5" end here, and so does any type not listed above.
    return "http://";
}

} // namespace

void SplitHostPort(const std::string& text, std::string& host, std::string& port) {
    std::size_t separator = std::string::npos;
    // Colons inside the brackets belong to the address: "[::1]:8080" gives host "[::1]" and port
    // "8080", and "[::1]" alone gives no port.
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == ':')
            separator = close + 1;
    } else {
        separator = text.find(':');
    }
    // The host is written before the port is cut from the text, so the caller must not pass the
    // same string as text and host.
    host = separator == std::string::npos ? text : text.substr(0, separator);
    port = separator == std::string::npos ? std::string() : text.substr(separator + 1);
}

std::optional<TProxyAddress> EnvironmentProxy() {
    const char* value = FirstSetVariable({"http_proxy", "all_proxy"});
    if (value == nullptr)
        return std::nullopt;
    std::string server(rtl::TrimSet(value));
    const auto scheme = server.find("://");
    if (scheme != std::string::npos)
        server.erase(0, scheme + 3);
    // The last "@" ends the credentials, since a password may hold one itself:
    // "user:p@ss@proxy:3128" leaves "proxy:3128".
    const auto at = server.rfind('@');
    if (at != std::string::npos)
        server.erase(0, at + 1);
    // The scheme has to be gone by now, or its "//" would be taken for the start of the path.
    server = server.substr(0, server.find('/'));
    TProxyAddress address;
    SplitHostPort(server, address.Host, address.Port);
    address.Host = std::string(rtl::TrimSet(address.Host));
    address.Port = std::string(rtl::TrimSet(address.Port));
    if (address.Host.empty())
        return std::nullopt;
    if (address.Port.empty())
        address.Port = "80";
    return address;
}

std::string EnvironmentNoProxy() {
    const char* value = FirstSetVariable({"no_proxy", "NO_PROXY"});
    return value != nullptr ? value : "";
}

std::optional<TProxyAddress> ProxyAddressOf(const TProxySettings& settings) {
    if (settings.Type.empty() || settings.Type == "0")
        return std::nullopt;
    if (settings.Type == "5")
        return EnvironmentProxy();
    return TProxyAddress{settings.Host, settings.Port};
}

TCurlProxy CurlProxyAt(const TProxySettings& settings, const TProxyAddress& address) {
    TCurlProxy proxy;
    proxy.Url = ProxyScheme(settings.Type) + address.Host + ":" + address.Port;
    proxy.NoProxy = settings.Type == "5" ? EnvironmentNoProxy() : std::string();
    // Credentials leave the machine only when the settings ask for proxy authentication.
    if (settings.NeedAuthentication) {
        proxy.UserName = settings.UserName;
        proxy.Password = settings.Password;
    }
    return proxy;
}

TCurlProxy TransferProxyOf(const TProxySettings& settings) {
    const std::optional<TProxyAddress> address = ProxyAddressOf(settings);
    return address ? CurlProxyAt(settings, *address) : TCurlProxy{};
}

std::string PercentEncoded(const std::string& text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string encoded;
    // Three characters per byte is the worst case, so the string never has to grow.
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        // Plain char may be signed; without this conversion a UTF-8 byte would give a negative
        // index into Hex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            // High half first: 0xE5 gives 14 and 5, written as "%E5".
            encoded += Hex[byte >> 4];
            encoded += Hex[byte & 0x0F];
        }
    }
    return encoded;
}

void SetCurlProxy(CURL* handle, const TCurlProxy& proxy) {
    // This is set even when empty: an empty string tells libcurl to use no proxy, while an unset
    // option would let it fall back to the environment's.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.Url.c_str());
    if (proxy.Url.empty())
        return;
    if (!proxy.NoProxy.empty())
        curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy.NoProxy.c_str());
    // CurlProxyAt leaves the user name empty unless authentication is asked for, so such transfers
    // stop here.
    if (proxy.UserName.empty())
        return;
    // libcurl 7.88 decodes them twice on their way to the proxy ("x%2541" arrives as "xA"), so
    // they go in escaped twice; the tests check the round trip against the installed libcurl.
    const std::string user = PercentEncoded(PercentEncoded(proxy.UserName));
    // For example, "p@ss" becomes "p%40ss" and then "p%2540ss"; two decodings bring back "p@ss".
    const std::string password = PercentEncoded(PercentEncoded(proxy.Password));
    // libcurl copies option texts, so the escaped forms need not outlive this call.
    curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, user.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, password.c_str());
    // Lets libcurl choose among the authentication methods that the proxy offers.
    curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
}

} // namespace vexa::sys
