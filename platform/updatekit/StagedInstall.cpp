/*
 * Installs files in two phases that share a private staging folder. The constructor settles root
 * and target and makes that folder; AddDirectory and AddFile fill it and record entries_ in order;
 * Commit walks entries_, creates missing folders and renames each file into place. What Commit
 * changes goes into steps_, which Rollback undoes backwards after a failure. Entry paths are
 * relative to the target folder, so Join puts targetPath_ in front of them. The destructor deletes
 * the staging folder with its backups.
 */
#include "platform/updatekit/StagedInstall.h"

#include "platform/updatekit/PackageError.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::updatekit {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what, int error) {
    throw EPackageError(what + ": " + std::strerror(error));
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// The path in its plain form, without a trailing "/".
fs::path Normal(const std::string& path) {
    fs::path normal = fs::path(path).lexically_normal();
    // lexically_normal keeps a trailing slash as an empty last name, so "/opt/app/" becomes
    // "/opt/app" here, while "/" stays as it is.
    if (!normal.has_filename() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Makes the folder when it is missing; true when it was made.
bool MakeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    struct stat info {};
    if (errno == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return false;
    Fail("无法创建目录 " + path, errno);
}

} // namespace

TStagedInstall::TStagedInstall(const std::string& rootDir, const std::string& targetDir) {
    std::error_code error;
    root_ = fs::canonical(rootDir, error).string();
    if (error)
        throw EPackageError("根目录不存在: " + rootDir);
    const fs::path target = Normal(targetDir);
    // The comparison is by text, after "." and ".." are resolved: root /opt/app and target
    // /opt/app/bin/../../x give "../x", which is refused. The result is later applied to the
    // canonical root_, so a root given through a symbolic link still works.
    const fs::path relative = target.lexically_relative(Normal(rootDir));
    if (!target.is_absolute() || relative.empty() || *relative.begin() == "..")
        throw EPackageError("安装目录不在根目录内: " + targetDir);
    targetPath_ = relative == "." ? std::string() : relative.string();

    const std::string updateDir = root_ + "/update";
    MakeDirectory(updateDir);
    std::string pattern = updateDir + "/.staging-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        Fail("无法创建临时安装目录", errno);
    staging_ = pattern;
    MakeDirectory(staging_ + "/files");
    MakeDirectory(staging_ + "/backup");
}

TStagedInstall::~TStagedInstall() {
    std::error_code error;
    fs::remove_all(staging_, error);
}

std::string TStagedInstall::StagedPath(const TEntry& entry) const {
    return staging_ + "/files/" + entry.Path;
}

void TStagedInstall::MakeStagedParents(const std::string& relativePath) {
    std::string folder = staging_ + "/files";
    // For "a/b/c.txt" this makes "a" and then "a/b"; the last component is left to the caller. The
    // parents get no entries here, because Commit makes them through EnsureDirectories.
    std::size_t start = 0;
    for (std::size_t slash; (slash = relativePath.find('/', start)) != std::string::npos;
         start = slash + 1)
        MakeDirectory(folder + "/" + relativePath.substr(0, slash));
}

void TStagedInstall::AddDirectory(const std::string& relativePath) {
    if (relativePath.empty())
        return;
    MakeStagedParents(relativePath);
    if (MakeDirectory(staging_ + "/files/" + relativePath))
        entries_.push_back({relativePath, true, 0});
}

void TStagedInstall::AddFile(const std::string& relativePath, unsigned perm,
                             const TContentWriter& write) {
    MakeStagedParents(relativePath);
    const std::string staged = staging_ + "/files/" + relativePath;
    struct stat info {};
    // Asked before open creates the file: a repeated path gets its new content through O_TRUNC and
    // its new Perm below, but keeps its single entry and its place in the order.
    const bool seen = ::lstat(staged.c_str(), &info) == 0;
    const int fd =
        ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("无法写入临时文件 " + relativePath, errno);
    try {
        write(fd);
        // The file must be whole on disk before it replaces one that works.
        if (::fdatasync(fd) != 0)
            Fail("无法写入临时文件 " + relativePath, errno);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (!seen) {
        entries_.push_back({relativePath, false, perm});
        return;
    }
    for (auto& entry : entries_)
        if (entry.Path == relativePath)
            entry.Perm = perm;
}

void TStagedInstall::EnsureDirectories(const std::string& path) {
    std::string current = root_;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        current += "/" + path.substr(start, end - start);
        start = end + 1;
        struct stat info {};
        // Each component is checked with lstat, so a link is seen as a link; following it could
        // take the files out of root_.
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT)
                Fail("无法访问 " + current, errno);
            if (::mkdir(current.c_str(), 0755) != 0)
                Fail("无法创建目录 " + current, errno);
            steps_.push_back({TStep::CreatedDirectory, current, {}});
        } else if (S_ISLNK(info.st_mode)) {
            throw EPackageError("安装路径经过符号链接: " + current);
        } else if (!S_ISDIR(info.st_mode)) {
            throw EPackageError("安装路径被同名文件占用: " + current);
        }
    }
}

void TStagedInstall::MoveFileIntoPlace(const TEntry& entry) {
    const std::string relative = Join(targetPath_, entry.Path);
    const std::string target = root_ + "/" + relative;
    const std::string staged = StagedPath(entry);
    struct stat info {};
    const bool exists = ::lstat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT)
        Fail("无法访问 " + target, errno);
    if (exists && S_ISDIR(info.st_mode))
        throw EPackageError("无法用文件替换目录: " + target);
    // Execute bits of the package and of the replaced file are joined: 0644 over an existing 0755
    // gives 0111 here and 0755 in the chmod.
    const unsigned executable = (entry.Perm | (exists ? info.st_mode : 0u)) & 0111u;
    if (::chmod(staged.c_str(), 0644u | executable) != 0)
        Fail("无法设置文件权限 " + relative, errno);
    if (exists) {
        // The step count makes the backup name unique, as each backup adds a step of its own.
        const std::string backup = staging_ + "/backup/" + std::to_string(steps_.size());
        // A hard link keeps the previous file in place until the new one replaces it; where
        // links are not allowed, the previous file moves aside for that moment.
        if (::link(target.c_str(), backup.c_str()) != 0 &&
            ::rename(target.c_str(), backup.c_str()) != 0)
            Fail("无法备份文件 " + target, errno);
        // Recorded before the rename below: if that fails, the previous file may already have
        // moved to the backup, and Rollback must bring it back.
        steps_.push_back({TStep::ReplacedFile, target, backup});
    }
    if (::rename(staged.c_str(), target.c_str()) != 0)
        Fail("无法安装文件 " + target, errno);
    if (!exists)
        steps_.push_back({TStep::AddedFile, target, {}});
}

void TStagedInstall::Commit() {
    try {
        EnsureDirectories(targetPath_);
        for (const auto& entry : entries_) {
            const std::string relative = Join(targetPath_, entry.Path);
            if (entry.Directory) {
                EnsureDirectories(relative);
                continue;
            }
            EnsureDirectories(ParentOf(relative));
            MoveFileIntoPlace(entry);
        }
    } catch (...) {
        Rollback();
        throw;
    }
    steps_.clear();
}

void TStagedInstall::Rollback() {
    // Newest first, so that new files are gone before rmdir reaches their folders, which it
    // removes only when empty. Results are not checked, so one failed step does not stop the rest.
    // Where backup and target are still links to the same file, rename does nothing and the target
    // stays.
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) {
        switch (step->Kind) {
        case TStep::ReplacedFile:
            ::rename(step->Backup.c_str(), step->Target.c_str());
            break;
        case TStep::AddedFile:
            ::unlink(step->Target.c_str());
            break;
        case TStep::CreatedDirectory:
            ::rmdir(step->Target.c_str());
            break;
        }
    }
    steps_.clear();
}

} // namespace vexa::updatekit
