/*
 * Finds processes by comparing the executable link under /proc with a program's resolved path, and
 * ends them with a signal and a bounded wait. EndProcessesOf starts from the ids that
 * FindProcessesOf collects, then opens a process descriptor for each, through which both the
 * signal and the wait go. A process leaves the waiting list when poll reports its descriptor.
 */
#include "platform/updatekit/ClientProcess.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace vexa::updatekit {
namespace {

namespace fs = std::filesystem;

// The kernel marks the executable link of a process whose file was replaced or removed.
constexpr std::string_view DeletedMark = " (deleted)";

// A process that ends between the two lookups makes one of them fail, which counts as not running
// the program. For a replaced file, "/opt/a/client (deleted)" loses its last 10 characters before
// the comparison.
bool RunsProgram(pid_t pid, const std::string& program) {
    const std::string folder = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    std::error_code error;
    std::string exe = fs::read_symlink(folder + "/exe", error).string();
    if (error)
        return false;
    if (exe.ends_with(DeletedMark))
        exe.resize(exe.size() - DeletedMark.size());
    return exe == program;
}

// The kernel's link holds a path without symbolic links, so the given path is resolved alike; the
// weak form also works when the file itself no longer exists.
std::string CanonicalProgram(const std::string& exePath) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(exePath, error);
    return error ? exePath : canonical.string();
}

// A descriptor that stays bound to the process, so no later process reusing its id is hit.
class TProcessHandle {
public:
    explicit TProcessHandle(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~TProcessHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TProcessHandle(TProcessHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    // Swapping hands the old descriptor to the moved-from object, whose destructor closes it. The
    // erase in EndProcessesOf moves handles this way.
    TProcessHandle& operator=(TProcessHandle&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    bool Terminate() const {
        return ::syscall(SYS_pidfd_send_signal, fd_, SIGTERM, nullptr, 0) == 0;
    }

private:
    int fd_;
};

} // namespace

std::vector<pid_t> FindProcessesOf(const std::string& exePath) {
    const std::string program = CanonicalProgram(exePath);
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (RunsProgram(pid, program))
            found.push_back(pid);
    }
    return found;
}

bool EndProcessesOf(const std::string& exePath, std::chrono::milliseconds timeout) {
    const std::string program = CanonicalProgram(exePath);
    std::vector<TProcessHandle> running;
    for (const pid_t pid : FindProcessesOf(exePath)) {
        TProcessHandle handle(pid);
        // Checked again through the handle's process: the id may have been reused since.
        if (handle.IsOpen() && RunsProgram(pid, program) && handle.Terminate())
            running.push_back(std::move(handle));
    }
    // One fixed deadline for the whole wait: early wake-ups and interrupted polls do not lengthen
    // it.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!running.empty()) {
        std::vector<pollfd> waits;
        // A process descriptor becomes readable when its process ends. The list is rebuilt each
        // round, so waits[i] belongs to running[i].
        for (const auto& handle : running)
            waits.push_back({handle.Descriptor(), POLLIN, 0});
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (::poll(waits.data(), waits.size(), static_cast<int>(left.count())) < 0 &&
            errno != EINTR)
            return false;
        // Backwards, so an erase does not shift entries still to be looked at: with 0 and 2 ended,
        // 2 goes first and 0 keeps its index.
        for (std::size_t i = waits.size(); i-- > 0;)
            if (waits[i].revents != 0)
                running.erase(running.begin() + static_cast<long>(i));
    }
    return true;
}

} // namespace vexa::updatekit
