// The client's update engine: asks the update service for news, lets the update handlers apply
// the categories and modules of the answer, records the announced package versions, downloads
// their files into <root>update/ and installs them.
//
// Every package file needs its signature by the update key (bin/deployment.ini may replace the
// built-in one), kept beside it as "<file>.sig". The signature binds the file's bytes and the
// version's package name, version, file name, install folder, compression mode, SQL and
// commands: a file or a row that differs from what was signed is neither kept, marked, nor
// installed. Installation is staged and rolled back as a whole when any step fails.
//
// Checks run on worker threads; the database is only touched on the main thread (the worker
// hands those steps over and waits), so a check never races the windows over a data set.
#pragma once

#include "update/package/unitVexaUpdateServiceType.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexa {

// Progress of a download pass: Done package files of Total handled.
using TUpdateChange = std::function<void(int Done, int Total)>;

// What CheckUpdateAndGetAllPackages answers while another check runs.
inline constexpr int UpdateCheckBusy = -1;
// What a check answers when the service gave no answer or refused it: nobody can say whether
// this installation is current.
inline constexpr int UpdateCheckFailed = -2;
// What a check answers when no update service address (SYSTEM.VEXASERVICEURLSUPPORT) is set:
// there is nobody to ask.
inline constexpr int UpdateCheckNoServer = -3;

// What a worker's step raises when it was asked to stop while it waited for the main thread.
class EUpdateStopped : public std::exception {
public:
    const char* what() const noexcept override { return "update stopped"; }
};

// Runs Call on the main thread and waits for it (at once when called there); raises
// EUpdateStopped when Stop is set before the main thread took the call, since the thread that
// stops a worker may be the main thread itself, waiting for the worker to end. Exceptions of
// Call pass to the caller.
void RunOnMainThread(const std::function<void()>& Call, const std::atomic<bool>* Stop);

// A package file as fetched: its bytes and the text of its signature file.
struct TPackageContent {
    std::string Bytes;
    std::string Signature;
};

class TVexaUpdateEngine {
public:
    // Checks, lets the answer be applied and downloads every version not yet downloaded;
    // the number of package versions recorded, or UpdateCheckFailed. UpdateCheckBusy at once
    // while another check runs. OnUpdateChange (optional) hears the download progress of this call
    // only; Stop (optional) ends the pass early.
    int CheckUpdateAndGetAllPackages(const TUpdateChange& OnUpdateChange = {},
                                     const std::atomic<bool>* Stop = nullptr);
    // True while a check runs.
    bool Busy() const { return busy_.load(); }

    // CheckUpdate and HandlerUpdateInfo of its answer, without the busy flag and without
    // downloads; the number of versions recorded, UpdateCheckFailed without an answer (no
    // reply, or a reply code other than "0").
    int CheckAndRecord(const std::atomic<bool>* Stop = nullptr);
    // The service's answer for this installation; nullptr on any failure (or when Stop was
    // set while the settings were being read).
    std::unique_ptr<UpdateEntity> CheckUpdate(const std::atomic<bool>* Stop = nullptr);
    // Applies an answer newer than SYSTEM.CURRENTUPDATEVERSION; the number of versions
    // recorded (0 for no answer, an error code or an answer that is not newer).
    int HandlerUpdateInfo(std::unique_ptr<UpdateEntity> Answer);
    // Records the announced versions; the number added or refreshed.
    int SavePackageVersions(const ArrayOfPackageVersion& Versions);
    // Downloads every version not yet downloaded, reporting (i, n) before each and (n, n) at
    // the end; always 0.
    int GetAllPackages(const TUpdateChange& OnUpdateChange = {},
                       const std::atomic<bool>* Stop = nullptr);
    // Makes sure the verified package file and its signature lie in update/.
    bool GetAndSavePackageFile(const PackageVersion& Version,
                               const std::atomic<bool>* Stop = nullptr);
    // The package file and its signature by the version's download mode; nothing for other
    // modes or no answer. Raises TVexaException "下载升级包文件出错" when fetching fails.
    std::optional<TPackageContent> GetPackageContent(const PackageVersion& Version,
                                                     const std::atomic<bool>* Stop = nullptr);
    std::optional<TPackageContent> GetPackageContentViaWS(const PackageVersion& Version);
    std::optional<TPackageContent>
    GetPackageContentViaHTTP(const PackageVersion& Version,
                             const std::atomic<bool>* Stop = nullptr);
    // An empty MD5 passes; else the file's / bytes' MD5 in 32 upper-case digits must equal it.
    static bool CheckPackageFile(const std::string& MD5, const std::string& FileName);
    static bool CheckPackageStream(const std::string& MD5, const std::string& Bytes);
    // Writes Bytes into FileName through a temporary file beside it.
    static void SavePackageFile(const std::string& Bytes, const std::string& FileName);

    // Installs every version not yet installed whose package file lies in update/ (the host
    // calls it at start); a version whose file or archive is refused stays not installed and
    // the log says why. Other failures (of the database) pass to the caller.
    void UpdateAllPackagesFromLocal();
    // Fetches and installs one version at once; false on any failure.
    bool UpdatePackage(const PackageVersion& Version);
    // Installs one package file: checked (MD5, signature against the version), installed into
    // the version's folder as one step, then dbupdate.sql when the package brought one, the
    // version's SQL and its commands. False when the file is refused (nothing changes); raises
    // when the installation fails (nothing of it stays).
    bool PatchUpdatePackage(const std::string& FileName, const PackageVersion& Version);
    bool DoPatchFile(const PackageVersion& Version, const std::string& PackageFile);

    // The folder a local path installs into: the root for "", else the path ("\" as "/") with
    // a trailing "/", the root in front unless absolute.
    static std::string GetRealPath(const std::string& Path);
    // <root>update/<version>_<packageName>_<fileName>.
    static std::string GetPackageFileLocalPath(const PackageVersion& Version);
    // TVexaMiscHelper::ExecuteDBScript.
    static int ExecuteDBScript(const std::vector<std::string>& Lines);
    // Runs and deletes a script file (<root>update/dbupdate.sql for ""); nothing in the client
    // calls it.
    static void ExecuteDBUpdateScript(const std::string& FileName);
    // Starts each comma-separated command line without a shell and without waiting: an
    // absolute program in its own folder, any other from bin/ of the root.
    static void ExecuteShellCommands(const std::string& Commands);
    // The label of the version's package type; "" for an unknown type.
    static std::string GetVPackTypeStr(const PackageVersion& Version);
    // The number of versions not yet installed.
    static int CountLocalPackages();

private:
    // Reads the package file's signature and checks it against the file and the version;
    // raises updatekit::EPackageError with the reason.
    static void VerifyPackageFile(const std::string& PackageFile, const PackageVersion& Version);

    std::atomic<bool> busy_{false};
};

// The SYSTEM.CURRENTUPDATEVERSION stored, with all 64 bits.
std::int64_t StoredUpdateVersion();

// The engine, created when the update package loads.
extern TVexaUpdateEngine* VexaUpdateEngine;

} // namespace vexa
