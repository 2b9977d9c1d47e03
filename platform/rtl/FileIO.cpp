/*
 * Reads whole files and replaces files by way of a temporary one. WriteFileAtomically drives a
 * TAtomicFile through a fixed order: the constructor finds the real target, clears leftovers and
 * creates the locked temporary file, Write runs the caller's producer against a TFileSink, and
 * Commit puts the result in place. An exception before the rename leaves the cleanup to the
 * destructor. The lock on the temporary file is what tells a save in progress from a leftover, in
 * this process and in others.
 */
#include "platform/rtl/FileIO.h"

#include "platform/rtl/SysUtils.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::rtl {
namespace {

constexpr std::size_t SinkBufferSize = 1 << 16;
constexpr std::size_t TemporarySuffixLength = 6; // what mkostemp fills in
constexpr int MaxLinkHops = 40;                  // as the kernel's own limit

// The error code is a parameter so that callers can save errno before a close that might change
// it.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw EInOutError(what + " " + path + ": " + std::strerror(error));
}

// A bare name gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path leads to: symbolic links followed (also one that leads nowhere yet, whose
// target the save then creates).
std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat info {};
        // Also taken when nothing exists at current, so a missing file or dangling link yields the
        // path to create.
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        char target[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0)
            Fail("Cannot follow the link", current, errno);
        // readlink writes no terminating NUL, so the length has to be passed on.
        const std::string next(target, static_cast<std::size_t>(length));
        // A relative link counts from the folder that holds it: /a/link pointing to ../b/f becomes
        // /a/../b/f.
        current = next.starts_with('/') ? next : FolderOf(current) + "/" + next;
    }
    Fail("Cannot follow the link", path, ELOOP);
}

// True when the open file is still the one the path names (nobody removed or replaced it).
bool StillNamed(int fd, const std::string& path) {
    struct stat byDescriptor {
    }, byName{};
    return fstat(fd, &byDescriptor) == 0 && lstat(path.c_str(), &byName) == 0 &&
           byDescriptor.st_dev == byName.st_dev && byDescriptor.st_ino == byName.st_ino;
}

// Removes the temporary files of earlier saves of the target that nobody holds any more: a
// save in progress keeps its file locked.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // The exact length keeps out files that merely begin with the prefix; for the target "a" a
        // match is ".a.~" plus six characters, ten in all.
        if (name.size() != prefix.size() + TemporarySuffixLength || !name.starts_with(prefix))
            continue;
        const std::string path = folder + "/" + name;
        // O_NOFOLLOW refuses links, and O_NONBLOCK keeps the open from hanging on a FIFO that
        // happens to have a matching name.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info {};
        // The lock attempt must not wait: failure means a save still owns the file. StillNamed
        // comes after the lock, because the name may have passed to another file since the open.
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            StillNamed(fd, path))
            unlink(path.c_str());
        close(fd);
    }
    closedir(listing);
}

} // namespace

unsigned DefaultFileMode() {
    std::ifstream status("/proc/self/status");
    // The value behind the six characters "Umask:" is octal: 0022 gives 0666 & ~0022 = 0644. That
    // is also the fallback when the line cannot be read.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:"))
            return 0666 & ~static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644;
}

// For "a.txt" the prefix is ".a.txt.~". The longest temporary name has 1 + 200 + 2 + 6 = 209
// bytes.
std::string TemporaryFilePrefix(std::string_view name) {
    // Short enough that prefix and suffix fit a file name of 255 bytes.
    return "." + std::string(name.substr(0, 200)) + ".~";
}

// One save: the locked temporary file, renamed over the target when complete.
class TAtomicFile {
public:
    // Links are resolved first, so the temporary file lands in the real target's folder; rename
    // cannot cross file systems. If stat fails, the target is treated as new.
    explicit TAtomicFile(const std::string& path)
        : target_(ResolveLinks(path)), folder_(FolderOf(target_)),
          prefix_(TemporaryFilePrefix(NameOf(target_))) {
        struct stat existing {};
        if (stat(target_.c_str(), &existing) == 0) {
            if (S_ISDIR(existing.st_mode))
                Fail("Cannot write", target_, EISDIR);
            existing_ = existing;
            replacing_ = true;
        }
        RemoveStaleTemporaries(folder_, prefix_);
        Create();
    }
    ~TAtomicFile() {
        // An open descriptor here means the save was not committed. The name is removed while the
        // lock is still held, so no cleaner competes for it.
        if (fd_ >= 0) {
            unlink(temporary_.c_str());
            close(fd_);
        }
    }
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    void Write(const std::function<void(TFileSink&)>& produce) {
        TFileSink sink(fd_, target_);
        produce(sink);
        // The sink does not flush on destruction; without this call the last buffered bytes would
        // be missing from the file.
        sink.Flush();
    }

    // The order matters: mode and content are settled and synced before the rename, so that after
    // a crash the target's name does not lead to data that had not reached the disk.
    void Commit() {
        ApplyOwnerAndMode();
        if (fsync(fd_) != 0)
            Fail("Cannot write", target_, errno);
        if (rename(temporary_.c_str(), target_.c_str()) != 0)
            Fail("Cannot replace", target_, errno);
        const int fd = fd_;
        // After the rename the temporary name is gone and the descriptor is about to be closed, so
        // the destructor must do neither step again.
        fd_ = -1;
        if (close(fd) != 0)
            Fail("Cannot write", target_, errno);
        SyncFolder();
    }

private:
    // Makes the temporary file and takes its lock. A cleaner of another save may lock and
    // remove a file between its creation and its lock; then it is made again.
    void Create() {
        for (;;) {
            std::string name = folder_ + "/" + prefix_ + std::string(TemporarySuffixLength, 'X');
            // mkostemp replaces the six X characters in name itself and creates the file with mode
            // 0600.
            fd_ = mkostemp(name.data(), O_CLOEXEC);
            if (fd_ < 0)
                Fail("Cannot create a temporary file for", target_, errno);
            temporary_ = std::move(name);
            // This lock waits, since a cleaner may hold the file briefly. Once it is granted,
            // StillNamed shows whether that cleaner removed the file; if so, the loop makes
            // another.
            if (flock(fd_, LOCK_EX) == 0 && StillNamed(fd_, temporary_))
                return;
            close(fd_);
            fd_ = -1;
        }
    }

    void ApplyOwnerAndMode() {
        // Only a new file needs the umask, which costs a read of /proc; a replaced one keeps its
        // own bits.
        mode_t mode = replacing_ ? existing_.st_mode & 07777 : DefaultFileMode();
        if (replacing_) {
            const bool sameOwner = existing_.st_uid == geteuid() && existing_.st_gid == getegid();
            if (!sameOwner && fchown(fd_, existing_.st_uid, existing_.st_gid) != 0) {
                struct stat now {};
                fstat(fd_, &now);
                // fchown can be refused to an ordinary user, so the group the file really has is
                // read back. If it differs, mode 0664 becomes 0604.
                if (now.st_gid != existing_.st_gid)
                    mode &= ~static_cast<mode_t>(S_IRWXG); // those rights were the old group's
            }
        }
        // Comes after fchown, which may clear the set-user-ID and set-group-ID bits.
        if (fchmod(fd_, mode) != 0)
            Fail("Cannot set the permissions of", target_, errno);
    }

    // The rename is a change to the folder, so syncing the file alone would not make the new name
    // durable.
    void SyncFolder() const {
        const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            Fail("Cannot sync the folder of", target_, errno);
        const int result = fsync(fd);
        const int error = errno;
        close(fd);
        if (result != 0)
            Fail("Cannot sync the folder of", target_, error);
    }

    // target_ has to be declared before folder_ and prefix_, because both are initialised from it
    // and members are built in declaration order.
    std::string target_, folder_, prefix_, temporary_;
    struct stat existing_ {};
    bool replacing_ = false;
    int fd_ = -1;
};

void TFileSink::Write(std::string_view bytes) {
    // Flushing first keeps the bytes in order and the buffer within 65536: with 60000 bytes
    // waiting, a piece of 10000 forces a flush and is then buffered. A piece that goes straight
    // through therefore finds the buffer empty.
    if (buffer_.size() + bytes.size() > SinkBufferSize)
        Flush();
    if (bytes.size() >= SinkBufferSize)
        WriteAll(bytes); // large pieces go straight through, never copied
    else
        buffer_.append(bytes);
}

void TFileSink::Flush() {
    WriteAll(buffer_);
    buffer_.clear();
}

void TFileSink::WriteAll(std::string_view bytes) {
    // write may accept fewer bytes than offered, so done advances by the count it reports; an
    // interrupted call is simply repeated.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("Cannot write", target_, errno);
        done += static_cast<std::size_t>(n);
    }
}

std::string ReadFileBytes(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail("Cannot open", path, errno);
    std::string bytes;
    char buffer[65536];
    // Reads until read returns 0 instead of asking for the size first, so files that report no
    // size, such as those in /proc, are read in full.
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

void WriteFileAtomically(const std::string& path, const std::function<void(TFileSink&)>& produce) {
    TAtomicFile file(path);
    file.Write(produce);
    file.Commit();
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    // The lambda holds only a view, which is enough because it runs before this call returns.
    WriteFileAtomically(path, [bytes](TFileSink& sink) { sink.Write(bytes); });
}

void CopyFileAtomically(const std::string& source, const std::string& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in)
        throw EInOutError("cannot read " + source);
    WriteFileAtomically(target, [&](TFileSink& sink) {
        std::string block(1 << 16, '\0');
        // A short last block makes read report failure although it delivered bytes, hence the
        // gcount test: 100000 bytes arrive as 65536 and then 34464.
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
            sink.Write(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
        // Tells a read error from the normal end of file. Throwing inside the producer abandons
        // the save before the rename.
        if (in.bad())
            throw EInOutError("cannot read " + source);
    });
}

} // namespace vexa::rtl
