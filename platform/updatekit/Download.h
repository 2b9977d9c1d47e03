// HTTP downloads for updates over libcurl: http and https only (redirects too), certificate
// checks on, caches bypassed, a connect timeout, a stall limit instead of a total limit (a
// large package on a slow line still arrives), a size cap, and a stop flag that ends a
// transfer at once. Only a complete 2xx answer counts.
#pragma once

#include "platform/system/CurlProxy.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace vexa::updatekit {

struct TDownloadOptions {
    long ConnectTimeoutSeconds = 30;         // to reach the server
    long StallSeconds = 60;                  // to wait for the next byte
    std::uint64_t MaxBytes = 1ull << 30;     // larger answers are refused
    const std::atomic<bool>* Stop = nullptr; // set: the transfer ends at once
    // The configured proxy; an empty Url goes direct (the environment's proxy is never used
    // behind the settings' back).
    sys::TCurlProxy Proxy;
};

// The outcome; Reason says in the update log's words why a download failed.
struct TDownloadResult {
    bool Ok = false;
    std::string Reason;
    explicit operator bool() const { return Ok; }
};

// Fetches url into the file at path. The bytes go to a temporary file beside it that replaces
// the file only when the answer is complete; on failure the file is as it was.
TDownloadResult DownloadToFile(const std::string& url, const std::string& path,
                               const TDownloadOptions& options);

// Fetches url into body (emptied first).
TDownloadResult DownloadToMemory(const std::string& url, std::string& body,
                                 const TDownloadOptions& options);

} // namespace vexa::updatekit
