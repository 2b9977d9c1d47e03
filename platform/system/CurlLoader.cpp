// libcurl, opened when the first transfer starts (see LazyLibrary.h): with its TLS, Kerberos,
// LDAP and SSH libraries it costs a start almost as much as the window toolkit does, and the
// first window needs none of it. When the library cannot be opened, every call fails as
// libcurl reports a failed initialisation.
#define CURL_DISABLE_TYPECHECK // the option setter is defined here, not called through its checks
#include "platform/system/LazyLibrary.h"

#include <curl/curl.h>

#include <cstdarg>

namespace {

void* CurlLibrary() {
    static void* const library = vexa::sys::OpenLazyLibrary("libcurl.so.4");
    return library;
}

#define VEXA_CURL_ENTRY(name) VEXA_LAZY_ENTRY(CurlLibrary, name)

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    VEXA_CURL_ENTRY(curl_global_init);
    return real != nullptr ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    VEXA_CURL_ENTRY(curl_easy_init);
    return real != nullptr ? real() : nullptr;
}

void curl_easy_cleanup(CURL* curl) {
    VEXA_CURL_ENTRY(curl_easy_cleanup);
    if (real != nullptr)
        real(curl);
}

CURLcode curl_easy_perform(CURL* curl) {
    VEXA_CURL_ENTRY(curl_easy_perform);
    return real != nullptr ? real(curl) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
    VEXA_CURL_ENTRY(curl_easy_strerror);
    return real != nullptr ? real(code) : "libcurl cannot be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    VEXA_CURL_ENTRY(curl_slist_append);
    return real != nullptr ? real(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    VEXA_CURL_ENTRY(curl_slist_free_all);
    if (real != nullptr)
        real(list);
}

// The one argument after the option has the type that the option's number range gives, as
// libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    VEXA_CURL_ENTRY(curl_easy_setopt);
    if (real == nullptr)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = real(curl, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = real(curl, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = real(curl, option, va_arg(args, curl_off_t));
    else
        result = real(curl, option, va_arg(args, void*));
    va_end(args);
    return result;
}

// Every information item is written through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    VEXA_CURL_ENTRY(curl_easy_getinfo);
    if (real == nullptr)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode result = real(curl, info, va_arg(args, void*));
    va_end(args);
    return result;
}

} // extern "C"
