#include "platform/rtl/FileIO.h"

#include "platform/rtl/SysUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::rtl {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw EInOutError(what + " " + path + ": " + std::strerror(error));
}

// Closes the descriptor and removes the temporary file unless the save completed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : path_(target + ".XXXXXX") {
        fd_ = mkstemp(path_.data());
        if (fd_ < 0)
            Fail("Cannot create a temporary file for", target, errno);
    }
    ~TemporaryFile() {
        if (fd_ >= 0)
            close(fd_);
        if (!committed_)
            unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }
    void CloseAndRename(const std::string& target) {
        int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0)
            Fail("Cannot write", target, errno);
        if (rename(path_.c_str(), target.c_str()) != 0)
            Fail("Cannot replace", target, errno);
        committed_ = true;
    }

private:
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace

std::string ReadFileBytes(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail("Cannot open", path, errno);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int error = errno;
            close(fd);
            Fail("Cannot read", path, error);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return bytes;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    TemporaryFile temp(path);
    struct stat existing {};
    mode_t mode = 0644;
    if (stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            Fail("Cannot write", path, EISDIR);
        mode = existing.st_mode & 07777;
    }
    fchmod(temp.Descriptor(), mode);
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = write(temp.Descriptor(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("Cannot write", path, errno);
        done += static_cast<std::size_t>(n);
    }
    if (fsync(temp.Descriptor()) != 0)
        Fail("Cannot write", path, errno);
    temp.CloseAndRename(path);
}

} // namespace vexa::rtl
