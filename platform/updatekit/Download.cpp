/*
 * Runs one blocking libcurl transfer and hands the body, piece by piece, to a sink that writes to
 * a temporary file or appends to a string. During curl_easy_perform libcurl calls back into OnData
 * and OnProgress, which share one TTransfer and note there why they cut a transfer short. Perform
 * turns those flags, then curl's code, then the HTTP status into a result. DownloadToFile adds the
 * flush and rename that put a complete file in place.
 */
#include "platform/updatekit/Download.h"

#include "platform/system/CurlEasy.h"
#include "platform/updatekit/WriteAll.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::updatekit {
namespace {

using TSink = std::function<bool(const char* data, std::size_t size)>;

using TClock = std::chrono::steady_clock;

// Lives on Perform's stack for one transfer. The flags exist because curl's code alone is
// ambiguous: TooLarge and SinkFailed both end as a write error, Stalled and Stop both as an abort
// by callback.
struct TTransfer {
    const TDownloadOptions& Options;
    const TSink& Sink;
    TClock::time_point LastData = TClock::now(); // when the last bytes arrived
    std::uint64_t Received = 0;
    bool TooLarge = false;
    bool SinkFailed = false;
    bool Stalled = false;
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* context) {
    auto& transfer = *static_cast<TTransfer*>(context);
    const std::size_t bytes = size * count;
    transfer.LastData = TClock::now();
    transfer.Received += bytes;
    // Counted before the sink sees the data, so no more than MaxBytes get through: with a limit of
    // 100 and 60 received, a block of 50 makes 110 and is dropped whole. Returning 0 for it makes
    // curl abort.
    if (transfer.Received > transfer.Options.MaxBytes) {
        transfer.TooLarge = true;
        return 0;
    }
    if (!transfer.Sink(data, bytes)) {
        transfer.SinkFailed = true;
        return 0;
    }
    return bytes;
}

// Called often during a transfer and about once a second while nothing arrives. The stall
// is measured here rather than by libcurl's speed limit, whose average over several seconds
// keeps a stalled transfer alive long after a fast start.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<TTransfer*>(context);
    if (transfer.Options.Stop != nullptr && transfer.Options.Stop->load())
        return 1;
    transfer.Stalled =
        TClock::now() - transfer.LastData > std::chrono::seconds(transfer.Options.StallSeconds);
    return transfer.Stalled ? 1 : 0;
}

TDownloadResult Failure(std::string reason) {
    return {false, std::move(reason)};
}

TDownloadResult Perform(const std::string& url, const TDownloadOptions& options,
                        const TSink& sink) {
    sys::InitCurlOnce();
    const sys::TCurlHandle curl(curl_easy_init());
    if (!curl)
        return Failure("网络库无法初始化");
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    // curl keeps a pointer to the list and does not copy it, so the list has to live until the
    // transfer is over.
    const sys::THeaderList headerList(headers);
    TTransfer transfer{options, sink};
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, options.ConnectTimeoutSeconds);
    // This refuses an answer whose announced length is too large; OnData covers those that
    // announce none.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default; without this neither Stop nor the stall limit would work.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    sys::SetCurlProxy(handle, options.Proxy);

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (transfer.TooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return Failure("文件超过大小上限");
    if (transfer.SinkFailed)
        return Failure(std::string("无法写入文件: ") + std::strerror(errno));
    if (transfer.Stalled)
        return Failure("连接超时或传输停滞");
    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        return Failure("下载已停止");
    case CURLE_OPERATION_TIMEDOUT:
        return Failure("连接超时或传输停滞");
    case CURLE_PARTIAL_FILE:
        return Failure("传输中断, 文件不完整");
    default:
        return Failure(std::string("网络错误: ") + curl_easy_strerror(code));
    }
    // curl reports CURLE_OK for a 404 as well, with the error page already passed to the sink, so
    // the status decides.
    if (status < 200 || status > 299)
        return Failure("服务器答复 HTTP " + std::to_string(status));
    return {true, {}};
}

} // namespace

TDownloadResult DownloadToFile(const std::string& url, const std::string& path,
                               const TDownloadOptions& options) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Beside the target, since rename works within one file system. "/a/b.zip" gives
    // "/a/.b.zip.XXXXXX", and mkostemp overwrites the X characters in place.
    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Failure(std::string("无法创建临时文件: ") + std::strerror(errno));
    TDownloadResult result = Perform(url, options, [fd](const char* data, std::size_t size) {
        return WriteAll(fd, data, size);
    });
    // mkostemp creates the file for its owner alone, so the mode is widened. The data is flushed
    // before the rename, so that the final name does not stand for bytes not yet on disk.
    if (result && (::fchmod(fd, 0644) != 0 || ::fdatasync(fd) != 0))
        result = Failure(std::string("无法写入文件: ") + std::strerror(errno));
    ::close(fd);
    if (result && ::rename(temporary.c_str(), path.c_str()) != 0)
        result = Failure(std::string("无法保存文件: ") + std::strerror(errno));
    if (!result)
        ::unlink(temporary.c_str());
    return result;
}

TDownloadResult DownloadToMemory(const std::string& url, std::string& body,
                                 const TDownloadOptions& options) {
    body.clear();
    // The bytes are added as they come, so after a failure body can hold part of an answer or an
    // error page.
    return Perform(url, options, [&body](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
    });
}

} // namespace vexa::updatekit
