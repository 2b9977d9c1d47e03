/*
 * Takes an update from the service's answer to installed files. A check reads the settings, asks
 * the service, lets the handlers and the package records take in the answer, then downloads
 * pending files into update/ and marks them once they verify. Installing is a separate pass:
 * UpdateAllPackagesFromLocal feeds those files to DoPatchFile, while UpdatePackage fetches and
 * installs one version in a single call. The passes share the package records and the stored
 * update version. The check hands its record and settings steps to the main thread, but the
 * installing methods touch the records directly and so belong on that thread.
 */
#include "update/package/unitVexaUpdate.h"

#include "core/domain/unitVexaMisc.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaProxy.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitSystem_Log.h"
#include "core/utils/unitSystem_OS.h"
#include "core/utils/unitSystem_Text.h"
#include "core/utils/unitVexaException.h"
#include "platform/dispatch/MainThread.h"
#include "platform/rtl/DelimitedText.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "platform/updatekit/ArchiveInstall.h"
#include "platform/updatekit/Download.h"
#include "platform/updatekit/PackageError.h"
#include "platform/updatekit/PackageSignature.h"
#include "platform/updatekit/SafePath.h"
#include "platform/updatekit/UpdateKey.h"
#include "update/package/unitVexaPackageVersion.h"
#include "update/package/unitVexaUpdateCoreService.h"
#include "update/package/unitVexaUpdateHandlerManager.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace vexa {

namespace fs = std::filesystem;

namespace {

TVexaUpdateEngine engineInstance;

constexpr const char* DownloadError = "下载升级包文件出错";
constexpr const char* DBUpdateScript = "dbupdate.sql";
// 64 << 10 is 65536 bytes, the most a downloaded signature file may hold.
constexpr std::uint64_t MaxSignatureBytes = 64 << 10;

} // namespace

void RunOnMainThread(const std::function<void()>& Call, const std::atomic<bool>* Stop) {
    // Giving up is raised as an exception so that a worker unwinds at once and does not go on with
    // results the call never filled in.
    if (!dispatch::Synchronize(Call, Stop))
        throw EUpdateStopped();
}

namespace {

bool Stopped(const std::atomic<bool>* Stop) {
    // A null Stop means the pass cannot be stopped.
    return Stop != nullptr && Stop->load();
}

void RemoveQuietly(const std::string& FileName) {
    std::error_code ignored;
    // The error_code overload keeps a missing or locked file from raising; cleanup must not hide
    // the result of the step before it.
    fs::remove(FileName, ignored);
}

// The names a package file's local name is made of must not leave update/.
bool HasPlainNames(const PackageVersion& Version) {
    return updatekit::IsPlainFileName(Version.packageName) &&
           updatekit::IsPlainFileName(Version.fileName);
}

void LogRefused(const PackageVersion& Version, const std::string& Reason) {
    LogInfo("升级包 " + Version.packageName + " 未被采用: " + Reason);
}

// What the engine needs of the settings and the user for one check, read on the main thread.
struct TCheckInputs {
    // Stays null when there is no profile or it is not registered with the service; the request
    // then goes out without a caller.
    std::unique_ptr<Principal> Caller;
    std::string MainVersionName;
    std::int64_t CurrentVersion = 0;
};

TCheckInputs ReadCheckInputs() {
    TCheckInputs inputs;
    // Holds the default profile until its fields are copied; the current user's profile is only
    // borrowed.
    std::unique_ptr<TVexaUserProfile> ownProfile;
    const TVexaUserProfile* profile = nullptr;
    if (VexaGlobals->CurrentUserID >= 1) {
        profile = VexaUserHelper->GetCurrentUserProfile();
    } else {
        ownProfile = VexaUserHelper->GetDefaultUserProfile();
        profile = ownProfile.get();
    }
    if (profile != nullptr && profile->RegInServ) {
        // The name and password are copied because the worker uses them after the main thread has
        // moved on and may have changed the profile.
        inputs.Caller = std::make_unique<Principal>();
        inputs.Caller->loginName = profile->userName;
        inputs.Caller->password = profile->password;
    }
    inputs.MainVersionName = VexaSystemConfig->GetGlobalValue("SYSTEM.VEXAMAINVERSIONNAME");
    inputs.CurrentVersion = StoredUpdateVersion();
    return inputs;
}

} // namespace

TVexaUpdateEngine* VexaUpdateEngine = &engineInstance;

// The whole text must be one number: "42" gives 42, while "", " 42", "42x" or a value beyond 64
// bits gives 0. With 0, any answer with a positive version counts as newer.
std::int64_t StoredUpdateVersion() {
    const std::string text = VexaSystemConfig->GetGlobalValue("SYSTEM.CURRENTUPDATEVERSION");
    std::int64_t value = 0;
    const char* last = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), last, value);
    return parsed.ec == std::errc() && parsed.ptr == last ? value : 0;
}

int TVexaUpdateEngine::CheckUpdateAndGetAllPackages(const TUpdateChange& OnUpdateChange,
                                                    const std::atomic<bool>* Stop) {
    // exchange sets the flag and returns its old value in one step, so two threads cannot both
    // enter. The one turned away must not clear the flag, which belongs to the running check.
    if (busy_.exchange(true))
        return UpdateCheckBusy;
    // Keeps the check's result when a later download raises; if the check itself raises, the
    // answer is 0.
    int count = 0;
    try {
        count = CheckAndRecord(Stop);
        // Downloads are tried even after UpdateCheckFailed, since files recorded by an earlier
        // check may still be pending.
        if (!Stopped(Stop) && count != UpdateCheckNoServer)
            GetAllPackages(OnUpdateChange, Stop);
    } catch (...) {
        // A failed check or download waits for the next pass.
    }
    // Nothing escapes the handler above, so the flag is cleared however the pass ended; otherwise
    // every later check would report busy.
    busy_.store(false);
    return count;
}

int TVexaUpdateEngine::CheckAndRecord(const std::atomic<bool>* Stop) {
    bool configured = true;
    // An address of blanks only counts as not set.
    RunOnMainThread(
        [&] { configured = !rtl::Trim(VexaSystemConfig->VexaServiceURLSupport()).empty(); }, Stop);
    if (!configured)
        return UpdateCheckNoServer;
    // The network call stays on the calling thread; only the settings before it and the records
    // after it occupy the main thread.
    std::unique_ptr<UpdateEntity> answer = CheckUpdate(Stop);
    if (answer == nullptr)
        return UpdateCheckFailed;
    int recorded = 0;
    RunOnMainThread([&] { recorded = HandlerUpdateInfo(std::move(answer)); }, Stop);
    return recorded;
}

std::unique_ptr<UpdateEntity> TVexaUpdateEngine::CheckUpdate(const std::atomic<bool>* Stop) {
    try {
        TCheckInputs inputs;
        RunOnMainThread([&] { inputs = ReadCheckInputs(); }, Stop);
        // The service gets a borrowed pointer to the caller, which inputs keeps alive until the
        // call returns.
        return VexaUpdateCoreServiceProxy->getRecentUpdate(
            inputs.Caller.get(), inputs.MainVersionName, inputs.CurrentVersion);
    } catch (...) {
        return nullptr;
    }
}

int TVexaUpdateEngine::HandlerUpdateInfo(std::unique_ptr<UpdateEntity> Answer) {
    if (Answer == nullptr || Answer->errCode != "0")
        return 0;
    // An equal version stops here too: with 7 stored, an answer of 7 is ignored and 8 is applied.
    if (StoredUpdateVersion() >= Answer->currentVersion)
        return 0;
    VexaUpdateHandlerManager->DoUpdtae(*Answer);
    const int count =
        Answer->packageVersions.empty() ? 0 : SavePackageVersions(Answer->packageVersions);
    // Stored last on purpose: if a handler or a record fails, the old number stays and the next
    // check asks for the same changes again. Package versions recorded before the failure are then
    // refreshed, not added twice.
    VexaSystemConfig->SetCurrentUpadteVersion(Answer->currentVersion);
    return count;
}

// Of four entries, one deleted, one already recorded, one unknown with updateOnly and one unknown
// without it, the result is 2: the refreshed one and the added one.
int TVexaUpdateEngine::SavePackageVersions(const ArrayOfPackageVersion& Versions) {
    int count = 0;
    for (const auto& version : Versions) {
        // Checked first, so a deleted entry is neither refreshed nor added, whatever its other
        // fields say.
        if (version->deleted) {
            VexaPackageVersionHelper->DeletePackageVersion(version->packageName);
            continue;
        }
        if (VexaPackageVersionHelper->GetPackageVersionByName(version->packageName) != nullptr) {
            VexaPackageVersionHelper->UpdatePackageVersion(*version);
            ++count;
            continue;
        }
        // The name is not recorded here, and such an entry is meant only for installations that
        // already have the package.
        if (version->updateOnly)
            continue;
        VexaPackageVersionHelper->AddPackageVersion(*version);
        ++count;
    }
    return count;
}

int TVexaUpdateEngine::GetAllPackages(const TUpdateChange& OnUpdateChange,
                                      const std::atomic<bool>* Stop) {
    ArrayOfPackageVersion versions;
    // The list is read once; the loop works on these copies while the main thread stays free
    // during downloads.
    RunOnMainThread([&] { versions = VexaPackageVersionHelper->GetUnDownloadedPackageVersions(); },
                    Stop);
    const int total = static_cast<int>(versions.size());
    if (total == 0)
        return 0;
    for (int i = 0; i < total; ++i) {
        if (Stopped(Stop))
            return 0;
        // Runs on the calling thread, not on the main one. Three packages give (0,3), (1,3), (2,3)
        // and (3,3); an empty list reports nothing, and a stopped pass never reports the end.
        if (OnUpdateChange)
            OnUpdateChange(i, total);
        // False leaves the version unmarked, so the next pass tries it again. An exception ends
        // this pass, and the versions after it wait as well.
        if (GetAndSavePackageFile(*versions[i], Stop)) {
            const std::string name = versions[i]->packageName;
            RunOnMainThread(
                [&] { VexaPackageVersionHelper->SetPackageVersionDownloaded(name, true); }, Stop);
        }
    }
    if (OnUpdateChange)
        OnUpdateChange(total, total);
    return 0;
}

bool TVexaUpdateEngine::GetAndSavePackageFile(const PackageVersion& Version,
                                              const std::atomic<bool>* Stop) {
    if (!HasPlainNames(Version)) {
        LogRefused(Version, "文件名无效");
        return false;
    }
    const std::string local = GetPackageFileLocalPath(Version);
    // A file left by an earlier pass spares the download, but only if both its MD5 and its
    // signature still hold for this record.
    if (fs::exists(local) && CheckPackageFile(Version.fileMD5, local)) {
        try {
            VerifyPackageFile(local, Version);
            return true;
        } catch (const updatekit::EPackageError&) {
            // fetched again below
        }
    }
    const std::optional<TPackageContent> content = GetPackageContent(Version, Stop);
    if (!content)
        return false;
    // Checked in memory, so bytes with a wrong MD5 never reach the disk.
    if (!CheckPackageStream(Version.fileMD5, content->Bytes)) {
        LogRefused(Version, "MD5校验失败");
        return false;
    }
    fs::create_directories(VexaGlobals->RootPath + "update");
    // The bytes are checked as a file beside the final one, which they replace only once
    // they and their signature hold.
    const std::string candidate = local + ".part";
    SavePackageFile(content->Bytes, candidate);
    // VerifyPackageFile looks for the signature beside the file it is given, so the signature
    // takes the candidate's name too.
    SavePackageFile(content->Signature, updatekit::SignatureFileName(candidate));
    try {
        VerifyPackageFile(candidate, Version);
    } catch (const updatekit::EPackageError& error) {
        LogRefused(Version, error.what());
        RemoveQuietly(candidate);
        RemoveQuietly(updatekit::SignatureFileName(candidate));
        return false;
    }
    // The signature moves first. If the program ends between the two renames, the new package file
    // is not yet in place, and an older one beside the new signature fails the check and is
    // fetched again.
    fs::rename(updatekit::SignatureFileName(candidate), updatekit::SignatureFileName(local));
    fs::rename(candidate, local);
    return fs::exists(local);
}

std::optional<TPackageContent> TVexaUpdateEngine::GetPackageContent(const PackageVersion& Version,
                                                                    const std::atomic<bool>* Stop) {
    try {
        // Mode 0 fetches through the service, mode 1 from the version's own URL.
        switch (Version.downloadMode) {
        case 0:
            return GetPackageContentViaWS(Version);
        case 1:
            return GetPackageContentViaHTTP(Version, Stop);
        default:
            return std::nullopt;
        }
    } catch (...) {
        // The original exception travels along inside the new one, so the cause is not lost.
        throw TVexaException(DownloadError, std::current_exception());
    }
}

std::optional<TPackageContent>
TVexaUpdateEngine::GetPackageContentViaWS(const PackageVersion& Version) {
    const auto entity = VexaUpdateCoreServiceProxy->getPackageContent(Version.versionId);
    if (entity == nullptr)
        return std::nullopt;
    return TPackageContent{
        std::string(entity->packageContent.begin(), entity->packageContent.end()),
        entity->packageSignature};
}

std::optional<TPackageContent>
TVexaUpdateEngine::GetPackageContentViaHTTP(const PackageVersion& Version,
                                            const std::atomic<bool>* Stop) {
    updatekit::TDownloadOptions options;
    options.Stop = Stop;
    // The files come the way the service calls go: through the configured proxy, if any.
    options.Proxy = VexaProxy->TransferProxy();
    TPackageContent content;
    const updatekit::TDownloadResult file =
        updatekit::DownloadToMemory(Version.fileUrl, content.Bytes, options);
    if (!file) {
        LogRefused(Version, file.Reason);
        return std::nullopt;
    }
    // Set only after the package file has arrived, because the small limit is meant for the
    // signature alone; Stop and the proxy stay as they were.
    options.MaxBytes = MaxSignatureBytes;
    // The signature is expected beside the file: for "a.zip" it is "a.zip.sig". Without it the
    // bytes already fetched are dropped.
    const updatekit::TDownloadResult signature =
        updatekit::DownloadToMemory(Version.fileUrl + ".sig", content.Signature, options);
    if (!signature) {
        LogRefused(Version, "签名文件: " + signature.Reason);
        return std::nullopt;
    }
    return content;
}

bool TVexaUpdateEngine::CheckPackageFile(const std::string& MD5, const std::string& FileName) {
    // Without a recorded MD5 the file is not even read here, and VerifyPackageFile has to decide.
    return MD5.empty() || EncryptFileWithMD5(FileName) == MD5;
}

bool TVexaUpdateEngine::CheckPackageStream(const std::string& MD5, const std::string& Bytes) {
    return MD5.empty() || EncryptStreamWithMD5(Bytes) == MD5;
}

void TVexaUpdateEngine::SavePackageFile(const std::string& Bytes, const std::string& FileName) {
    rtl::WriteFileAtomically(FileName, Bytes);
}

void TVexaUpdateEngine::VerifyPackageFile(const std::string& PackageFile,
                                          const PackageVersion& Version) {
    const std::string signatureFile = updatekit::SignatureFileName(PackageFile);
    if (!fs::exists(signatureFile))
        throw updatekit::EPackageError("缺少签名文件");
    // The record's file name is passed separately because the file on disk may be called something
    // else, such as a ".part" candidate or a name with the version in front.
    const updatekit::TPackageDescriptor signed_ =
        updatekit::VerifyPackage(PackageFile, Version.fileName, rtl::ReadFileBytes(signatureFile),
                                 updatekit::LoadUpdatePublicKey(VexaGlobals->RootPath));
    struct TBinding {
        const char* What;
        // Refers into signed_, which must outlive the table. Value is a copy because the version
        // number is turned into a temporary text.
        const std::string& SignedValue;
        std::string Value;
    };
    const TBinding bindings[] = {
        {"包名", signed_.Package, Version.packageName},
        {"版本", signed_.Version, std::to_string(Version.version)},
        {"安装目录", signed_.Folder, Version.localPath},
        {"压缩方式", signed_.Mode, Version.compressMode},
        {"SQL", signed_.Sql, Version.sqlCommand},
        {"命令", signed_.Commands, Version.shellCommand},
    };
    // Texts must match exactly: version 12 matches a signed "12" but not "012", and folder "bin"
    // does not match "bin/". The file name is missing from the table because VerifyPackage was
    // given it above.
    for (const TBinding& binding : bindings)
        if (binding.SignedValue != binding.Value)
            throw updatekit::EPackageError(std::string("签名不包含此") + binding.What);
}

void TVexaUpdateEngine::UpdateAllPackagesFromLocal() {
    for (const auto& version : VexaPackageVersionHelper->GetUnInstalledPackageVersions()) {
        if (!HasPlainNames(*version))
            continue;
        const std::string local = GetPackageFileLocalPath(*version);
        // Not downloaded yet, or already used up by an installation; the record stays as it is.
        if (!fs::exists(local))
            continue;
        try {
            // Marked only after DoPatchFile has finished, including the version's SQL and
            // commands.
            if (PatchUpdatePackage(local, *version))
                VexaPackageVersionHelper->SetPackageVersionInstalled(version->packageName, true);
        } catch (const updatekit::EPackageError& error) {
            // One refused archive must not keep the packages after it from installing.
            LogRefused(*version, error.what());
        }
    }
}

bool TVexaUpdateEngine::UpdatePackage(const PackageVersion& Version) {
    try {
        if (!HasPlainNames(Version))
            return false;
        const std::optional<TPackageContent> content = GetPackageContent(Version);
        if (!content)
            return false;
        // The file keeps its own name in a private temporary folder, since the signature
        // names it.
        const std::string folder = OSGetTempFileName("~VEXA");
        // Clears whatever holds the temporary name, so that a folder can be created there.
        RemoveQuietly(folder);
        fs::create_directories(folder);
        const std::string file = folder + "/" + Version.fileName;
        SavePackageFile(content->Bytes, file);
        SavePackageFile(content->Signature, updatekit::SignatureFileName(file));
        bool installed = false;
        try {
            installed = DoPatchFile(Version, file);
        } catch (...) {
            // The folder has to go on this path too, before the exception reaches the outer
            // handler and becomes false.
            fs::remove_all(folder);
            throw;
        }
        fs::remove_all(folder);
        if (!installed)
            return false;
        // The file never lay in update/, so without this mark the next check would download it
        // again.
        VexaPackageVersionHelper->SetPackageVersionDownloaded(Version.packageName, true);
        VexaPackageVersionHelper->SetPackageVersionInstalled(Version.packageName, true);
        return true;
    } catch (...) {
        return false;
    }
}

bool TVexaUpdateEngine::PatchUpdatePackage(const std::string& FileName,
                                           const PackageVersion& Version) {
    return DoPatchFile(Version, FileName);
}

bool TVexaUpdateEngine::DoPatchFile(const PackageVersion& Version, const std::string& PackageFile) {
    // Checked again even for files verified at download, since they may have lain in update/ for a
    // while and the record may have changed since.
    if (!CheckPackageFile(Version.fileMD5, PackageFile)) {
        LogRefused(Version, "MD5校验失败");
        return false;
    }
    try {
        VerifyPackageFile(PackageFile, Version);
    } catch (const updatekit::EPackageError& error) {
        LogRefused(Version, error.what());
        return false;
    }
    const std::string root = VexaGlobals->RootPath;
    // Ends with "/", which the script path below relies on.
    const std::string dir = GetRealPath(Version.localPath);
    std::vector<std::string> installed;
    // The comparison is exact; any other mode, even "zip" or "", installs the file as it is, under
    // the version's file name.
    if (Version.compressMode == "ZIP" || Version.compressMode == "RAR") {
        const auto format = Version.compressMode == "ZIP" ? updatekit::TArchiveFormat::Zip
                                                          : updatekit::TArchiveFormat::Rar;
        installed = updatekit::InstallArchivePackage(PackageFile, format, root, dir);
    } else {
        updatekit::InstallFilePackage(PackageFile, Version.fileName, root, dir);
        // Listed as well, so a package that is itself dbupdate.sql gets run below.
        installed.push_back(Version.fileName);
    }
    // Reached only after the files are in place; when installing raises, the package stays for
    // another try.
    RemoveQuietly(PackageFile);
    RemoveQuietly(updatekit::SignatureFileName(PackageFile));
    // Only a script that this signed package brought is run; one that lay there before is not.
    if (std::find(installed.begin(), installed.end(), DBUpdateScript) != installed.end()) {
        const std::string script = dir + DBUpdateScript;
        ExecuteDBScript(rtl::SplitTextLines(rtl::ReadFileBytes(script)));
        RemoveQuietly(script);
    }
    // Runs after the files and the package's own script, and the commands come last, so they find
    // the new files and the changed database.
    if (!Version.sqlCommand.empty())
        ExecuteDBScript(rtl::SplitTextLines(Version.sqlCommand));
    if (!Version.shellCommand.empty())
        ExecuteShellCommands(Version.shellCommand);
    return true;
}

// "" gives the root, "tools\x" gives "<root>tools/x/", and "/opt/x" gives "/opt/x/". The root is
// joined without a separator, so RootPath must end with "/".
std::string TVexaUpdateEngine::GetRealPath(const std::string& Path) {
    if (Path.empty())
        return VexaGlobals->RootPath;
    std::string path = Path;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.back() != '/')
        path += '/';
    return path.front() == '/' ? path : VexaGlobals->RootPath + path;
}

// Version 12 of "core" with file "core.zip" becomes "update/12_core_core.zip". The version in the
// name keeps a new release from being mistaken for an older file.
std::string TVexaUpdateEngine::GetPackageFileLocalPath(const PackageVersion& Version) {
    return VexaGlobals->RootPath + "update/" + std::to_string(Version.version) + "_" +
           Version.packageName + "_" + Version.fileName;
}

int TVexaUpdateEngine::ExecuteDBScript(const std::vector<std::string>& Lines) {
    return VexaMiscHelper->ExecuteDBScript(&Lines);
}

void TVexaUpdateEngine::ExecuteDBUpdateScript(const std::string& FileName) {
    const std::string file =
        FileName.empty() ? VexaGlobals->RootPath + "update/" + DBUpdateScript : FileName;
    if (!fs::exists(file))
        return;
    const std::string text = rtl::ReadFileBytes(file);
    // A script of blanks only is not run, but it is still deleted below.
    if (text.find_first_not_of(" \t\r\n") != std::string::npos)
        ExecuteDBScript(rtl::SplitTextLines(text));
    // Comes after the run, so a script that raises stays on disk.
    RemoveQuietly(file);
}

void TVexaUpdateEngine::ExecuteShellCommands(const std::string& Commands) {
    // Commas always separate commands, so a command line cannot contain one in its arguments.
    for (const std::string& command : SplitString(Commands, ',')) {
        if (command.empty())
            continue;
        if (OSPathIsAbsolute(command) || command.front() == '/') {
            // For "/opt/x/run -q" the program is "/opt/x/run" and the working folder "/opt/x";
            // without a space the whole text is the program.
            const std::string program = command.substr(0, command.find(' '));
            OSCreateProcess(fs::path(program).parent_path().string(), command);
        } else {
            const std::string bin = VexaGlobals->RootPath + "bin/";
            // "tool -q" starts as "<root>bin/tool -q" with bin/ as its working folder.
            OSCreateProcess(bin, bin + command);
        }
    }
}

std::string TVexaUpdateEngine::GetVPackTypeStr(const PackageVersion& Version) {
    static const std::pair<const char*, const char*> labels[] = {
        {"APPLICATION", "主程序"}, {"TEMPLATE", "表单模板"}, {"COMMON", "通用模块"},
        {"DLL", "链接库模块"},     {"BPL", "程序包模块"},    {"OTHER", "其他"}};
    // The type must match a label's key exactly, including case.
    for (const auto& [type, label] : labels)
        if (Version.packageType == type)
            return label;
    return {};
}

int TVexaUpdateEngine::CountLocalPackages() {
    // Loads the records just to count them, so it needs the main thread like any other database
    // access.
    return static_cast<int>(VexaPackageVersionHelper->GetUnInstalledPackageVersions().size());
}

} // namespace vexa
