// libcurl honours http_proxy, https_proxy and no_proxy of the environment on its own, which is
// what "the system's proxy settings" are on this platform.
#include "platform/system/HttpProbe.h"

#include "platform/system/CurlEasy.h"
#include "platform/system/CurlProxy.h"

namespace vexa::sys {

namespace {

constexpr long ConnectTimeoutSeconds = 30;
constexpr long TotalTimeoutSeconds = 60;

// The status line and headers are all that matter: stop at the first body bytes.
size_t StopAtBody(char*, size_t, size_t, void*) {
    return 0;
}

} // namespace

long HttpProbeStatus(const THttpProbeRequest& request) {
    InitCurlOnce();
    TCurlHandle curl(curl_easy_init());
    if (!curl)
        return 0;
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Accept: */*");
    THeaderList headerList(headers);

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.UserAgent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, TotalTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, StopAtBody);
    if (request.Proxy)
        SetCurlProxy(h, {*request.Proxy, {}, request.ProxyUserName, request.ProxyPassword});
    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK && result != CURLE_WRITE_ERROR)
        return 0;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

} // namespace vexa::sys
