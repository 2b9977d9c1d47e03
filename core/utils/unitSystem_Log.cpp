// Log files are opened for appending and every line goes out in one write under a process
// lock, so lines of concurrent writers never mix and the file never has to be rewritten.
#include "core/utils/unitSystem_Log.h"

#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Codec.h"
#include "platform/dispatch/MainThread.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/system/Paths.h"
#include "platform/system/RemoteLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa {

namespace {

constexpr const char* EventLogName = "VexaLog.txt";
constexpr const char* ErrorLogName = "ErrorLog.txt";
constexpr const char* RemoteLogSetting = "SYSTEM.EMAILNOTENABLE";
constexpr const char* LogTimePattern = "yyyy-mm-dd hh:nn:ss";

std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

[[noreturn]] void ThrowFileError(int error, const std::string& filePath) {
    throw rtl::EInOutError("Cannot write " + filePath + ": " + std::strerror(error));
}

// Closes the descriptor with the scope.
struct TFileHandle {
    int Fd;
    ~TFileHandle() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

// Writes all of Bytes at the end of the file. A failed write leaves the file as it is: cutting
// it back could destroy a line that another process appended meanwhile.
void AppendWhole(int fd, const std::string& bytes, const std::string& filePath) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ThrowFileError(n < 0 ? errno : EIO, filePath);
        written += static_cast<std::size_t>(n);
    }
}

// True when the file's last byte is not a line end, so a new line must start on its own.
bool EndsInsideALine(int fd, off_t size) {
    char last = '\n';
    return size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

} // namespace

std::string FormatLogLine(const std::string& text, bool encode) {
    const std::string line =
        rtl::Utf8ToGbk("【" + rtl::FormatDateTime(LogTimePattern, rtl::Now()) + "】" + text);
    return encode ? OSDesEncode(CoreDesKey(), line) : line;
}

void AppendLogLine(const std::string& filePath, const std::string& text, bool encode) {
    const std::string line = FormatLogLine(text, encode) + "\r\n";
    std::lock_guard lock(LogMutex());
    TFileHandle file{::open(filePath.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644)};
    if (file.Fd < 0)
        ThrowFileError(errno, filePath);
    // Another process may append too: one write with O_APPEND keeps each line whole.
    struct stat status {};
    if (::fstat(file.Fd, &status) != 0)
        ThrowFileError(errno, filePath);
    const bool needsLineEnd = EndsInsideALine(file.Fd, status.st_size);
    AppendWhole(file.Fd, needsLineEnd ? "\r\n" + line : line, filePath);
}

void LogInfo(const std::string& text, bool encode) {
    try {
        AppendLogLine(sys::ExecutableDir() + EventLogName, text, encode);
    } catch (...) {
        // An event that cannot be logged must never disturb the work that logs it.
    }
}

void SaveExceptionToErrorLogFile(const std::string& text, bool encode) {
    AppendLogLine(sys::ExecutableDir() + ErrorLogName, text, encode);
}

std::string RemoteLogLine(const std::string& text) {
    return sys::RemoteLogLine(text);
}

void doRecUserInfo(const std::string& text) {
    try {
        // The line carries the time of the call; the setting is read on the main thread,
        // whose database connection is not shared with workers.
        std::string line = RemoteLogLine(text);
        dispatch::TMainThreadDispatcher& mainThread = dispatch::MainThreadDispatcher();
        auto send = [line = std::move(line)] {
            try {
                if (VexaSystemConfig->GetGlobalValue(RemoteLogSetting) != "0")
                    LoadZentracEx(line);
            } catch (...) {
                // The remote line is a courtesy to the reporting library; failing it changes
                // nothing.
            }
        };
        if (mainThread.InMainThread())
            send();
        else
            mainThread.Post(std::move(send));
    } catch (...) {
        // Composing or queueing the line failed: the line is lost, the caller goes on.
    }
}

void LoadZentracEx(const std::string& line) {
    sys::SendRemoteLogLine(line);
}

} // namespace vexa
