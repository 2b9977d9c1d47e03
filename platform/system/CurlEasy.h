// What every libcurl transfer of the client shares: the library's one-time set-up and owners
// that free its handles.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vexa::sys {

// Sets libcurl up once per process, before the first handle is made.
inline void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct THeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// An easy handle, cleaned up with its scope.
using TCurlHandle = std::unique_ptr<CURL, TCurlDeleter>;
// A list of request headers, freed with its scope.
using THeaderList = std::unique_ptr<curl_slist, THeaderListDeleter>;

} // namespace vexa::sys
