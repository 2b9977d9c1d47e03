#include "modules/unitDataFolderArchive.h"

#include "core/domain/unitVexaUser.h"
#include "core/utils/unitSystem_Files.h"
#include "platform/zip/Zip.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace vexa {

namespace {

std::string WithoutSlash(std::string Dir) {
    while (Dir.size() > 1 && Dir.back() == '/')
        Dir.pop_back();
    return Dir;
}

[[noreturn]] void Fail(const std::string& What, const std::string& Path) {
    throw EDataArchiveError(What + " " + Path + ": " + std::strerror(errno));
}

// Sets the process's file-creation mask for as long as it lives.
class TUmaskScope {
public:
    explicit TUmaskScope(mode_t Mask) : previous_(umask(Mask)) {}
    ~TUmaskScope() { umask(previous_); }
    TUmaskScope(const TUmaskScope&) = delete;
    TUmaskScope& operator=(const TUmaskScope&) = delete;

private:
    mode_t previous_;
};

// A private folder (0700) beside the data folder; removed with its content unless released.
class TSiblingDir {
public:
    TSiblingDir(const std::string& DataDir, const char* Kind) {
        std::string pattern = DataDir + Kind + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            Fail("Cannot create a folder beside", DataDir);
        path_ = pattern;
    }
    ~TSiblingDir() {
        if (path_.empty())
            return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TSiblingDir(const TSiblingDir&) = delete;
    TSiblingDir& operator=(const TSiblingDir&) = delete;
    const std::string& Path() const { return path_; }
    void Release() { path_.clear(); }

private:
    std::string path_;
};

// The limits of one extraction, less the compression ratio: the database deletes with zeros,
// so a database whose rows were mostly deleted deflates far beyond any ratio that would tell
// a crafted archive from a real one. The size limits still bound what an archive may unpack.
zip::TExtractLimits DataFolderLimits() {
    zip::TExtractLimits limits;
    limits.MaxRatio = std::numeric_limits<std::uint64_t>::max();
    return limits;
}

// Reads every entry of the archive into Staging under its stored path, within the limits of
// one extraction.
void StageArchive(const std::string& ZipFile, const std::string& Staging,
                  const TDataArchiveProgress& Progress) {
    try {
        zip::TExtractBudget budget(DataFolderLimits());
        UnZipTree(ZipFile, Staging, budget, Progress);
    } catch (const zip::EZipError& error) {
        throw EDataArchiveError(error.what());
    }
}

} // namespace

void BackupDataFolder(const std::string& DataDir, const std::string& ZipFile,
                      const TDataArchiveProgress& Progress) {
    const fs::path base = WithoutSlash(DataDir);
    std::error_code error;
    const fs::path archive = fs::weakly_canonical(ZipFile, error);
    std::vector<std::pair<std::string, fs::path>> files;
    std::vector<std::string> emptyDirs;
    for (auto it = fs::recursive_directory_iterator(base, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::file_status status = it->symlink_status();
        const std::string relative = it->path().lexically_relative(base).generic_string();
        if (fs::is_regular_file(status) && fs::weakly_canonical(it->path()) != archive)
            files.emplace_back(relative, it->path());
        else if (fs::is_directory(status) && fs::is_empty(it->path()))
            emptyDirs.push_back(relative + "/");
    }
    if (error)
        throw EDataArchiveError("Cannot read " + base.string() + ": " + error.message());
    std::sort(files.begin(), files.end());
    try {
        zip::TZipWriter writer(ZipFile);
        for (const auto& [name, path] : files)
            writer.AddFile(name, path.string());
        for (const std::string& dir : emptyDirs)
            writer.AddBytes(dir, {});
        if (Progress)
            Progress(0, files.size());
        {
            // The archive is made readable by its owner before its first byte is written.
            TUmaskScope privateFiles(077);
            writer.Commit();
        }
        if (chmod(ZipFile.c_str(), 0600) != 0)
            Fail("Cannot protect", ZipFile);
        if (Progress)
            Progress(files.size(), files.size());
    } catch (const zip::EZipError& zipError) {
        throw EDataArchiveError(zipError.what());
    }
}

void RestoreDataFolder(const std::string& ZipFile, const std::string& DataDir,
                       const TDataArchiveProgress& Progress) {
    const std::string data = WithoutSlash(DataDir);
    if (!fs::is_regular_file(ZipFile))
        throw EDataArchiveError("The archive " + ZipFile + " does not exist");
    TSiblingDir staging(data, ".restore");
    StageArchive(ZipFile, staging.Path(), Progress);

    struct stat old {};
    const bool hadData = lstat(data.c_str(), &old) == 0 && S_ISDIR(old.st_mode);
    if (hadData)
        chmod(staging.Path().c_str(), old.st_mode & 07777);
    if (!hadData) {
        if (rename(staging.Path().c_str(), data.c_str()) != 0)
            Fail("Cannot replace", data);
        staging.Release();
        return;
    }
    // The old tree moves aside first and comes back if the new one cannot take its place.
    TSiblingDir previous(data, ".previous");
    if (rename(data.c_str(), previous.Path().c_str()) != 0)
        Fail("Cannot replace", data);
    if (rename(staging.Path().c_str(), data.c_str()) != 0) {
        const int reason = errno;
        rename(previous.Path().c_str(), data.c_str());
        errno = reason;
        Fail("Cannot replace", data);
    }
    staging.Release();
}

bool MayReplaceAllData(const TVexaUserProfile* User) {
    return User != nullptr && (User->userName == "sa" || User->Supervisor);
}

} // namespace vexa
