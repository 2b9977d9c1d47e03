// The directory archive's writer and reader. Packing compresses the files on several threads
// into a spool file and then writes header, list and spool into a temporary archive that is
// renamed over the target; unpacking checks the whole list against the file before it writes
// anything and inflates each entry into a temporary file beside its final name.
#include "workspace/unitFormDataBackupAndRestore.h"

#include "core/utils/unitVexaException.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace vexa {

namespace {

constexpr char Magic[] = {3, 'z', 's', 'f'};
constexpr std::uint8_t ArchiveFormatVersion = 1;
constexpr std::size_t HeaderSize = 9; // magic, version and T
// The piece size in which file bytes are fed to the compressor and read back from it.
constexpr std::size_t PieceSize = 16534;
constexpr int CompressionLevel = 9;

[[noreturn]] void FailIO(const std::string& what, const std::string& path, int error = errno) {
    throw rtl::EInOutError(what + " " + path + ": " + std::strerror(error));
}

// A file descriptor that closes itself.
class TFd {
public:
    explicit TFd(int fd = -1) : fd_(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    TFd& operator=(TFd&& other) noexcept {
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

void WriteAll(int fd, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            FailIO("Cannot write", path);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Reads up to size bytes at offset; fewer only at the end of the file.
std::size_t ReadAt(int fd, char* data, std::size_t size, std::uint64_t offset,
                   const std::string& path) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            FailIO("Cannot read", path);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// A file made beside its final name that becomes that name only through Commit; otherwise it
// is removed again.
class TTempFile {
public:
    explicit TTempFile(const std::string& finalPath) {
        fs::path target(finalPath);
        path_ = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
        fd_ = TFd(mkstemp(path_.data()));
        if (!fd_.Valid())
            FailIO("Cannot create a temporary file for", finalPath);
    }
    ~TTempFile() {
        if (!committed_)
            unlink(path_.c_str());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    int Fd() const { return fd_.Get(); }
    const std::string& Path() const { return path_; }
    // Identity of the file, so that a walk of its folder can leave it out.
    std::pair<dev_t, ino_t> Identity() const {
        struct stat st {};
        fstat(fd_.Get(), &st);
        return {st.st_dev, st.st_ino};
    }
    // Makes the file finalPath, replacing what is there (a link is replaced, not followed).
    void Commit(const std::string& finalPath) {
        if (close(fd_.Release()) != 0)
            FailIO("Cannot write", finalPath);
        if (rename(path_.c_str(), finalPath.c_str()) != 0)
            FailIO("Cannot replace", finalPath);
        committed_ = true;
    }

private:
    std::string path_;
    TFd fd_;
    bool committed_ = false;
};

// ---- compression -------------------------------------------------------------------------

// The zlib stream of a file's bytes, fed to the compressor in pieces of PieceSize bytes;
// nothing when the file is gone.
std::optional<std::string> CompressFile(const std::string& path) {
    TFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.Valid()) {
        if (errno == ENOENT || errno == ELOOP)
            return std::nullopt; // gone, or replaced by a link, since the walk saw it
        FailIO("Cannot open", path);
    }
    z_stream zs{};
    if (deflateInit(&zs, CompressionLevel) != Z_OK)
        throw TVexaException("zlib: cannot start compression");
    std::string out;
    std::vector<char> piece(PieceSize);
    std::vector<char> chunk(64 * 1024);
    int flush = Z_NO_FLUSH;
    std::uint64_t offset = 0;
    try {
        do {
            std::size_t got = ReadAt(fd.Get(), piece.data(), piece.size(), offset, path);
            offset += got;
            flush = got < piece.size() ? Z_FINISH : Z_NO_FLUSH;
            zs.next_in = reinterpret_cast<Bytef*>(piece.data());
            zs.avail_in = static_cast<uInt>(got);
            do {
                zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
                zs.avail_out = static_cast<uInt>(chunk.size());
                deflate(&zs, flush);
                out.append(chunk.data(), chunk.size() - zs.avail_out);
            } while (zs.avail_out == 0);
        } while (flush != Z_FINISH);
    } catch (...) {
        deflateEnd(&zs);
        throw;
    }
    deflateEnd(&zs);
    return out;
}

// Inflates zlib data handed in by next (which returns "" at the end of its input) into the
// file fd, within limit bytes. False for a damaged or incomplete stream, one with bytes after
// its end, or one that inflates beyond the limit; written receives the bytes written.
template <typename NextInput>
bool InflateInto(NextInput next, int fd, const std::string& path, std::uint64_t limit,
                 std::uint64_t& written) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw TVexaException("zlib: cannot start decompression");
    std::vector<char> out(PieceSize);
    written = 0;
    int code = Z_OK;
    bool good = true;
    try {
        while (good && code != Z_STREAM_END) {
            std::string_view input = next();
            if (input.empty())
                break;
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
            zs.avail_in = static_cast<uInt>(input.size());
            while (zs.avail_in > 0 && code != Z_STREAM_END) {
                zs.next_out = reinterpret_cast<Bytef*>(out.data());
                zs.avail_out = static_cast<uInt>(out.size());
                code = inflate(&zs, Z_NO_FLUSH);
                if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
                    good = false;
                    break;
                }
                std::size_t produced = out.size() - zs.avail_out;
                if (written + produced > limit) {
                    good = false;
                    break;
                }
                WriteAll(fd, out.data(), produced, path);
                written += produced;
            }
            // Bytes after the stream's end inside the entry mean the list and data disagree.
            if (code == Z_STREAM_END && (zs.avail_in > 0 || !next().empty()))
                good = false;
        }
    } catch (...) {
        inflateEnd(&zs);
        throw;
    }
    inflateEnd(&zs);
    return good && code == Z_STREAM_END;
}

// ---- entry names -------------------------------------------------------------------------

// True when a GBK list can carry the name: GBK holds every character, and no character would
// be read as a separator.
bool ListableName(const std::string& name) {
    if (name.find_first_of("|\\\r\n") != std::string::npos || !rtl::IsValidUtf8(name))
        return false;
    return rtl::GbkToUtf8(rtl::Utf8ToGbk(name)) == name;
}

// The steps of an entry path with "/" and "\" both separators and empty steps dropped;
// nothing when the path would leave the target: absolute, a drive, a "." or ".." step, or a
// NUL character.
std::optional<std::vector<std::string>> SafeSteps(std::string_view path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\' ||
        path.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (path.size() >= 2 && path[1] == ':')
        return std::nullopt;
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view step = path.substr(start, end - start);
        if (step == "." || step == "..")
            return std::nullopt;
        if (!step.empty())
            steps.emplace_back(step);
        start = end + 1;
    }
    if (steps.empty())
        return std::nullopt;
    return steps;
}

struct TListEntry {
    std::string Path;         // as listed, UTF-8
    std::uint64_t Size = 0;   // compressed size
    std::uint64_t Offset = 0; // where its stream starts in the archive
};

// The entries of a list (GBK text of CR LF lines); nothing when the list is damaged.
std::optional<std::vector<TListEntry>> ParseList(std::string_view gbk) {
    // Decoding comes first: a GBK trail byte may equal "|" or "\".
    std::string text = rtl::GbkToUtf8(gbk);
    if (text.find("\xEF\xBF\xBD") != std::string::npos)
        return std::nullopt;
    std::vector<TListEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            return std::nullopt;
        std::string_view line(text.data() + start, end - start);
        std::size_t bar = line.find('|');
        if (bar == std::string_view::npos)
            return std::nullopt;
        std::string_view size = line.substr(bar + 1);
        TListEntry entry{std::string(line.substr(0, bar)), 0, 0};
        auto [rest, error] = std::from_chars(size.data(), size.data() + size.size(), entry.Size);
        if (size.empty() || size[0] == '+' || error != std::errc() ||
            rest != size.data() + size.size() || entry.Size == 0)
            return std::nullopt;
        entries.push_back(std::move(entry));
        start = end + 2;
    }
    return entries;
}

// ---- the tree walk -----------------------------------------------------------------------

struct TPackFile {
    std::string FullPath;
    std::string ListPath; // below the packed directory, "\" between steps
};

using TIdentity = std::pair<dev_t, ino_t>;

// Adds the regular files below dir in listing order, depth first, leaving out links, special
// files and the files in skip.
void Walk(const std::string& dir, const std::string& prefix, const std::set<TIdentity>& skip,
          std::vector<TPackFile>& files) {
    std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
    if (!handle)
        FailIO("Cannot read the directory", dir);
    while (dirent* entry = readdir(handle.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string full = dir + "/" + name;
        struct stat st {};
        if (lstat(full.c_str(), &st) != 0) {
            if (errno == ENOENT)
                continue;
            FailIO("Cannot read", full);
        }
        const bool isDir = S_ISDIR(st.st_mode);
        if ((!isDir && !S_ISREG(st.st_mode)) || skip.count({st.st_dev, st.st_ino}))
            continue; // links, special files and the archive being written
        if (!ListableName(name))
            throw TVexaException("文件名无法写入备份文件：" +
                                 (rtl::IsValidUtf8(full) ? full : dir + "/?"));
        if (isDir)
            Walk(full, prefix + name + "\\", skip, files);
        else
            files.push_back({full, prefix + name});
    }
}

// ---- parallel compression ----------------------------------------------------------------

unsigned WorkerCount() {
    unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, 8u);
}

// Compresses the files on worker threads and hands each result to sink in list order (an
// empty optional for a file that vanished). At most a few results wait in memory at once.
template <typename Sink> void CompressInOrder(const std::vector<TPackFile>& files, Sink sink) {
    const unsigned workers =
        std::min<std::size_t>(WorkerCount(), std::max<std::size_t>(files.size(), 1));
    const std::size_t window = 4 * workers;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<std::optional<std::string>>> results(files.size());
    std::size_t nextTask = 0, consumed = 0;
    std::exception_ptr failure;

    auto work = [&] {
        for (;;) {
            std::size_t task;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] {
                    return failure || nextTask >= files.size() || nextTask < consumed + window;
                });
                if (failure || nextTask >= files.size())
                    return;
                task = nextTask++;
            }
            try {
                std::optional<std::string> stream = CompressFile(files[task].FullPath);
                std::lock_guard lock(mutex);
                results[task] = std::move(stream);
            } catch (...) {
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i)
        threads.emplace_back(work);
    try {
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::optional<std::string> stream;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return failure || results[i].has_value(); });
                if (failure)
                    break;
                stream = std::move(*results[i]);
                results[i].reset();
                ++consumed;
            }
            changed.notify_all();
            sink(i, stream);
        }
    } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure)
            failure = std::current_exception();
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Appends the whole content of the spool file to the archive.
void AppendSpool(int spool, int archive, std::uint64_t size, const std::string& path) {
    off_t in = 0;
    std::uint64_t left = size;
    while (left > 0) {
        ssize_t copied = copy_file_range(spool, &in, archive, nullptr, left, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0)
            break;
        left -= static_cast<std::uint64_t>(copied);
    }
    // Some file systems refuse to copy in the kernel; the rest goes through a buffer.
    std::vector<char> buffer(1 << 20);
    while (left > 0) {
        std::size_t got = ReadAt(spool, buffer.data(), std::min<std::uint64_t>(left, buffer.size()),
                                 static_cast<std::uint64_t>(in), path);
        if (got == 0)
            FailIO("Cannot read the spool of", path, EIO);
        WriteAll(archive, buffer.data(), got, path);
        in += static_cast<off_t>(got);
        left -= got;
    }
}

std::string WithoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    return dir;
}

// ---- unpacking -----------------------------------------------------------------------------

// Where each entry goes below target: its path, or nothing for an entry that would leave the
// target (read past, never written). Raises before anything is written when an entry's path
// cannot be made: a step that exists as a file or a link, or is another entry's file, or a
// file's place held by a folder.
std::vector<std::optional<std::string>> PlanEntries(const std::string& target,
                                                    const std::vector<TListEntry>& entries) {
    std::vector<std::optional<std::vector<std::string>>> steps;
    std::set<std::string> files, folders;
    for (const TListEntry& entry : entries) {
        steps.push_back(SafeSteps(entry.Path));
        if (!steps.back())
            continue;
        std::string path;
        for (std::size_t i = 0; i + 1 < steps.back()->size(); ++i) {
            path += "/" + (*steps.back())[i];
            folders.insert(path);
        }
        files.insert(path + "/" + steps.back()->back());
    }
    std::vector<std::optional<std::string>> planned;
    std::set<std::string> checked;
    for (const auto& entrySteps : steps) {
        if (!entrySteps) {
            planned.emplace_back();
            continue;
        }
        std::string path;
        for (std::size_t i = 0; i < entrySteps->size(); ++i) {
            path += "/" + (*entrySteps)[i];
            const bool folder = i + 1 < entrySteps->size();
            if (folder && files.count(path))
                FailIO("Cannot create the directory", target + path, ENOTDIR);
            if (!folder && folders.count(path))
                FailIO("Cannot replace", target + path, EISDIR);
            if (!checked.insert(path).second)
                continue;
            struct stat st {};
            if (lstat((target + path).c_str(), &st) != 0)
                continue; // made when its entry is written
            if (folder && !S_ISDIR(st.st_mode))
                FailIO("Cannot create the directory", target + path, ENOTDIR);
            if (!folder && S_ISDIR(st.st_mode))
                FailIO("Cannot replace", target + path, EISDIR);
        }
        planned.push_back(target + path);
    }
    return planned;
}

// Creates the folders on the way to an entry's file; each step must be a real directory, as
// PlanEntries found it (a link in the target must never redirect a write).
void PrepareFolders(const std::string& target, const std::string& finalPath,
                    std::set<std::string>& made) {
    for (std::size_t slash = finalPath.find('/', target.size() + 1); slash != std::string::npos;
         slash = finalPath.find('/', slash + 1)) {
        const std::string dir = finalPath.substr(0, slash);
        if (made.count(dir))
            continue;
        struct stat st {};
        if (lstat(dir.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                FailIO("Cannot create the directory", dir, ENOTDIR);
        } else if (errno != ENOENT || (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)) {
            FailIO("Cannot create the directory", dir);
        }
        made.insert(dir);
    }
}

// Inflates one entry's stream from the archive into finalPath. False when the stream is
// damaged or too large; finalPath then stays as it was.
bool UnpackEntry(int archive, const std::string& archivePath, const TListEntry& entry,
                 const std::string& finalPath, std::uint64_t limit, std::uint64_t& inflated) {
    TTempFile temp(finalPath);
    std::vector<char> buffer(PieceSize);
    std::uint64_t offset = entry.Offset, left = entry.Size;
    auto next = [&]() -> std::string_view {
        if (left == 0)
            return {};
        std::size_t got = ReadAt(archive, buffer.data(),
                                 std::min<std::uint64_t>(left, buffer.size()), offset, archivePath);
        if (got == 0)
            return {};
        offset += got;
        left -= got;
        return {buffer.data(), got};
    };
    if (!InflateInto(next, temp.Fd(), finalPath, limit, inflated))
        return false;
    temp.Commit(finalPath);
    return true;
}

} // namespace

int DirectoryCompression(const std::string& SourceDir, const std::string& ArchiveFile) {
    const std::string source = WithoutTrailingSlash(SourceDir);
    struct stat sourceStat {};
    if (source.empty() || stat(source.c_str(), &sourceStat) != 0 || !S_ISDIR(sourceStat.st_mode))
        return 0;

    TTempFile archive(ArchiveFile);
    // The spool holds the compressed streams until the list's length is known.
    TTempFile spool(ArchiveFile + ".data");
    std::set<TIdentity> skip{archive.Identity(), spool.Identity()};
    struct stat existing {};
    if (stat(ArchiveFile.c_str(), &existing) == 0)
        skip.insert({existing.st_dev, existing.st_ino});

    std::vector<TPackFile> files;
    Walk(source, "", skip, files);

    std::string list;
    std::uint64_t spooled = 0;
    int packed = 0;
    CompressInOrder(files, [&](std::size_t index, const std::optional<std::string>& stream) {
        if (!stream)
            return; // vanished while the tree was read
        WriteAll(spool.Fd(), stream->data(), stream->size(), ArchiveFile);
        spooled += stream->size();
        list +=
            rtl::Utf8ToGbk(files[index].ListPath) + "|" + std::to_string(stream->size()) + "\r\n";
        ++packed;
    });
    if (list.size() > UINT32_MAX)
        throw TVexaException("备份文件的文件列表过长：" + ArchiveFile);

    std::string header(Magic, sizeof Magic);
    header += static_cast<char>(ArchiveFormatVersion);
    const auto length = static_cast<std::uint32_t>(list.size());
    for (int shift = 0; shift < 32; shift += 8)
        header += static_cast<char>((length >> shift) & 0xFF);
    WriteAll(archive.Fd(), header.data(), header.size(), ArchiveFile);
    WriteAll(archive.Fd(), list.data(), list.size(), ArchiveFile);
    AppendSpool(spool.Fd(), archive.Fd(), spooled, ArchiveFile);
    if (fsync(archive.Fd()) != 0)
        FailIO("Cannot write", ArchiveFile);
    archive.Commit(ArchiveFile);
    return packed;
}

int DirectoryDecompression(const std::string& TargetDir, const std::string& ArchiveFile,
                           const TArchiveLimits& Limits) {
    TFd archive(open(ArchiveFile.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!archive.Valid() || fstat(archive.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size <= 4)
        return 0;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);

    char header[HeaderSize] = {};
    std::size_t got = ReadAt(archive.Get(), header, HeaderSize, 0, ArchiveFile);
    if (header[4] != static_cast<char>(ArchiveFormatVersion))
        return -2;
    if (std::memcmp(header, Magic, sizeof Magic) != 0)
        return -1;
    if (got < HeaderSize)
        return ArchiveDamaged;
    std::uint64_t listLength = 0;
    for (int i = 3; i >= 0; --i)
        listLength = (listLength << 8) | static_cast<unsigned char>(header[5 + i]);
    if (listLength > fileSize - HeaderSize || listLength > Limits.MaxListBytes)
        return ArchiveDamaged;

    std::string list(listLength, '\0');
    if (ReadAt(archive.Get(), list.data(), list.size(), HeaderSize, ArchiveFile) != list.size())
        return ArchiveDamaged;
    std::optional<std::vector<TListEntry>> entries = ParseList(list);
    if (!entries)
        return ArchiveDamaged;
    // Every stream must lie inside the file before anything is written.
    std::uint64_t offset = HeaderSize + listLength;
    for (TListEntry& entry : *entries) {
        if (entry.Size > fileSize - offset)
            return ArchiveDamaged;
        entry.Offset = offset;
        offset += entry.Size;
    }

    const std::string target = WithoutTrailingSlash(TargetDir);
    const std::vector<std::optional<std::string>> planned = PlanEntries(target, *entries);
    std::error_code error;
    fs::create_directories(target, error);
    if (error)
        FailIO("Cannot create the directory", target, error.value());
    std::set<std::string> made;
    const std::uint64_t allowed =
        std::min(Limits.MaxArchiveBytes, Limits.RatioFloor + Limits.MaxRatio * fileSize);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        if (!planned[i])
            continue; // never written outside the target
        PrepareFolders(target, *planned[i], made);
        std::uint64_t limit = std::min(Limits.MaxEntryBytes, allowed - total);
        std::uint64_t inflated = 0;
        if (!UnpackEntry(archive.Get(), ArchiveFile, (*entries)[i], *planned[i], limit, inflated))
            return ArchiveDamaged;
        total += inflated;
    }
    return static_cast<int>(entries->size());
}

std::int64_t FileCompression(const std::string& FileName, std::string* Stream) {
    if (!Stream)
        return -1;
    std::optional<std::string> compressed = CompressFile(FileName);
    if (!compressed)
        return -1;
    Stream->append(*compressed);
    return static_cast<std::int64_t>(compressed->size());
}

std::int64_t FileDecompression(const std::string& FileName, const std::string_view* Stream) {
    if (!Stream)
        return -1;
    fs::path parent = fs::path(FileName).parent_path();
    if (!parent.empty()) {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error)
            FailIO("Cannot create the directory", parent.string(), error.value());
    }
    TTempFile temp(FileName);
    std::string_view data = *Stream;
    auto next = [&data]() -> std::string_view {
        std::string_view piece = data.substr(0, PieceSize);
        data.remove_prefix(piece.size());
        return piece;
    };
    std::uint64_t written = 0;
    if (!InflateInto(next, temp.Fd(), FileName, TArchiveLimits{}.MaxEntryBytes, written))
        throw TVexaException("压缩数据已损坏：" + FileName);
    temp.Commit(FileName);
    return static_cast<std::int64_t>(written);
}

std::string StrLeft(std::string_view Text, std::string_view Separator) {
    return std::string(Text.substr(0, Text.find(Separator)));
}

std::string StrRight(std::string_view Text, std::string_view Separator) {
    std::size_t at = Text.find(Separator);
    return at == std::string_view::npos ? std::string()
                                        : std::string(Text.substr(at + Separator.size()));
}

bool DelDirectory(const std::string& Dir) {
    std::error_code error;
    fs::remove_all(WithoutTrailingSlash(Dir), error);
    return !error && !fs::exists(fs::symlink_status(WithoutTrailingSlash(Dir)));
}

} // namespace vexa
