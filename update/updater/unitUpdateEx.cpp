/*
 * Runs one updater session for an installation. The constructor installs what the state list left
 * pending, then resumes the worker and starts the loader. The worker fetches the list and, section
 * by section, each package with its signature, noting progress as marks in a working copy of the
 * list. FinishUpdate then decides on the main thread whether to install, restart the client or
 * defer, and saves the working list as the new state list. Those marks and packagesReady_ link the
 * two threads, so FinishUpdate must run after DownloadUpdates has returned.
 */
#include "update/updater/unitUpdateEx.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/system/Paths.h"
#include "platform/system/Process.h"
#include "platform/system/RemoteLog.h"
#include "platform/updatekit/ArchiveInstall.h"
#include "platform/updatekit/ClientProcess.h"
#include "platform/updatekit/PackageError.h"
#include "platform/updatekit/PackageSignature.h"
#include "platform/updatekit/SafePath.h"
#include "platform/updatekit/UpdateKey.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace vexa {
namespace {

namespace fs = std::filesystem;
using updatekit::EPackageError;

// Where updates come from unless bin/deployment.ini names another server.
constexpr const char* DefaultServerUrl = "https://update.vexa.example/client/";
constexpr const char* ListName = "update2.txt";
// Tries follow one another without a pause; the first complete answer or a stop request ends them.
constexpr int ListTries = 6;
// 1 << 20 is 1048576 bytes (1 MiB) for the list, and 64 << 10 below is 65536 bytes (64 KiB) for a
// signature.
constexpr std::uint64_t MaxListBytes = 1 << 20;
constexpr std::uint64_t MaxSignatureBytes = 64 << 10;
constexpr long DefaultStallSeconds = 60;

// Keys of one list section, which describes one package. FILEUPDATED is "1" once the package is
// installed; ApplyUpdates goes by that mark and by the package file being there.
constexpr const char* FileNameKey = "FILENAME";
constexpr const char* UpdatedKey = "FILEUPDATED";
constexpr const char* RedownloadKey = "REDOWNLOAD";
constexpr const char* DownloadedKey = "FILEDOWNLOADED";

// The texts below break lines with CR, which is turned into LF before a Qt widget shows them.
constexpr const char* UpgradingText =
    "系统正在升级, 根据网络情况也可能需要\r较长时间, 请耐心等候。。。。。";
constexpr const char* RestartQuestion =
    "在线升级已经下载完成, 您可以立即重启客户端升级, 或稍后手动重启客户端升级, "
    "\r点击【是】立即升级, 【否】稍后手动重启客户端升级。\r\r"
    "请注意：点击【是】之前务必确认已经保存了当前工作。";
constexpr const char* ConfirmQuestion =
    "再次确认, 您选择了立即重启客户端升级, \r\r"
    "请注意：务必确认已经保存了当前工作, 否则重启升级后当前未保存工作将丢失。\r是否立即重启升级";

// Only the exact text "1" (blanks around it aside) sets a mark.
bool IsSet(const rtl::TIniFile& list, const std::string& section, const char* key) {
    return rtl::Trim(list.ReadString(section, key, "")) == "1";
}

std::string TimeText() {
    // Minutes are written nn because mm already stands for the month.
    return rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss", rtl::Now());
}

// A file name as one path segment of a URL.
std::string UrlEscaped(const std::string& name) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : name) {
        // Where char is signed, a byte such as 0xE5 would be negative: not a valid argument for
        // isalnum and an index before the start of Hex.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            escaped += c;
        } else {
            // The high half of the byte gives the first digit and the low half the second: a blank
            // is 0x20, so 2 and 0, and "a b.zip" becomes "a%20b.zip". A "/" is escaped too, which
            // keeps the name in one segment.
            escaped += '%';
            escaped += Hex[byte >> 4];
            escaped += Hex[byte & 15];
        }
    }
    return escaped;
}

// Copies a list into its working copy, which lives for one run only.
void CopyToWorkingList(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// Replaces the state list, which the next runs depend on, so that it is whole or as it was.
void SaveStateList(const std::string& from, const std::string& stateList) {
    rtl::WriteFileAtomically(stateList, rtl::ReadFileBytes(from));
}

// The error_code overload raises nothing, so a missing file and a failed deletion both pass
// silently. Callers cannot rely on the file being gone.
void RemoveIfPresent(const std::string& path) {
    std::error_code error;
    fs::remove(path, error);
}

int AskWithMessageBox(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace('\r', '\n');
    QMessageBox box(QMessageBox::Information, "询问信息", shown,
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // FinishUpdate compares with mrYes alone, so any other value, also from a box closed without a
    // choice, counts as a refusal.
    return box.exec() == QMessageBox::Yes ? mrYes : 7;
}

} // namespace

std::string GetRootDir() {
    std::string dir = sys::ExecutableDir();
    if (dir.empty())
        return dir;
    // Drops the trailing "/" so that rfind finds the one before the last folder: "/opt/app/bin/"
    // becomes "/opt/app/bin" and then "/opt/app/".
    dir.pop_back();
    return dir.substr(0, dir.rfind('/') + 1);
}

TUpdaterSettings LoadUpdaterSettings(const std::string& rootDir) {
    const rtl::TIniFile ini(rootDir + "bin/deployment.ini");
    TUpdaterSettings settings;
    settings.RootDir = rootDir;
    settings.BaseUrl = ini.ReadString("Update", "ServerUrl", DefaultServerUrl);
    if (!settings.BaseUrl.ends_with('/'))
        settings.BaseUrl += '/';
    // A setting of 0 or below is raised to 1 second.
    settings.Download.StallSeconds =
        std::max(1, ini.ReadInteger("Update", "StallSeconds", DefaultStallSeconds));
    settings.Download.Proxy = LoadClientProxy(rootDir);
    // A broken key does not stop the start. The reason is kept, and VerifyPackageFile raises it
    // for each package, so the client still starts but nothing gets installed.
    try {
        settings.PublicKey = updatekit::LoadUpdatePublicKey(rootDir);
    } catch (const EPackageError& e) {
        settings.KeyError = e.what();
    }
    return settings;
}

updatekit::TDownloadResult DownloadFile(const std::string& url, const std::string& fileName,
                                        const updatekit::TDownloadOptions& options) {
    return updatekit::DownloadToFile(url, fileName, options);
}

// The paths are built from settings_.RootDir, so settings_ has to stay declared before them in the
// class; members are initialised in declaration order, not in the order written here.
TformUpdateEx::TformUpdateEx(TUpdaterSettings settings, QWidget* owner, TQuestionPresenter question)
    : QWidget(owner), settings_(std::move(settings)),
      question_(question ? std::move(question) : TQuestionPresenter(AskWithMessageBox)),
      updateDir_(settings_.RootDir + "update/"), listFile_(updateDir_ + ListName),
      workingList_(updateDir_ + "update2.ini"), stateList_(updateDir_ + "update20.txt"),
      workingStateList_(updateDir_ + "update20.ini"),
      messages_(settings_.RootDir, UpdaterWindowClass, [this](int message, long long, long long) {
          if (message == WM_RESTORE_REQUEST)
              RestoreRequest();
      }) {
    setWindowTitle(UpdaterTitle);
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    auto* waiting = new QProgressBar(this);
    // An empty range makes Qt show a busy bar without a percentage.
    waiting->setRange(0, 0);
    waiting->setTextVisible(false);
    layout->addWidget(status_);
    layout->addWidget(waiting);
    resize(420, 120);
    messages_.Listen();

    // Working copies of an interrupted run are dropped; update20.txt is what carries over. Pending
    // packages are installed before the worker exists, because both use the same working state
    // list, and before the loader starts, so that the client comes up with the new files.
    RemoveIfPresent(workingList_);
    RemoveIfPresent(workingStateList_);
    InstallPendingFromStateList();

    // Both handlers are set before Resume lets the thread run; DownloadUpdates could otherwise
    // start or end without them.
    worker_ = std::make_unique<TThreadExecute>(true);
    worker_->OnExecute = [this](TThreadExecute& thread) { DownloadUpdates(thread); };
    worker_->OnDone = [this](TThreadExecute&) { FinishUpdate(); };
    worker_->Resume();
    StartLoader();
}

TformUpdateEx::~TformUpdateEx() {
    // The worker's handlers use this object, so the thread has to end while the other members
    // still exist.
    worker_.reset();
}

QString TformUpdateEx::StatusText() const {
    // Undoes the CR to LF change made for the label, so callers get the text with its original
    // line breaks.
    return status_->text().replace('\n', '\r');
}

void TformUpdateEx::RestoreRequest() {
    // The window stays hidden: this brings the application forward only.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    else
        raise();
}

// Marks are made in a copy, which replaces the state list at the end. ApplyUpdates handles its own
// failures, so the marks of packages installed before a failure are still saved.
void TformUpdateEx::InstallPendingFromStateList() {
    if (!fs::exists(stateList_))
        return;
    try {
        CopyToWorkingList(stateList_, workingStateList_);
        ApplyUpdates(workingStateList_);
        SaveStateList(workingStateList_, stateList_);
    } catch (const std::exception& e) {
        LogFailure(std::string("更新本地文件过程出错: ") + e.what());
    }
    RemoveIfPresent(workingStateList_);
}

std::string TformUpdateEx::PackagePath(const std::string& fileName) const {
    return updateDir_ + fileName;
}

std::string TformUpdateEx::ClientProgram() const {
    return settings_.RootDir + "bin/Vexa";
}

bool TformUpdateEx::LoginWindowExists() const {
    return winmsg::WindowExists(settings_.RootDir, LoginWindowClassTest) ||
           winmsg::WindowExists(settings_.RootDir, LoginWindowClass);
}

void TformUpdateEx::VerifyPackageFile(const std::string& fileName,
                                      const std::string& signature) const {
    // Without a key every package is refused; there is no unsigned path.
    if (!settings_.PublicKey)
        throw EPackageError(settings_.KeyError);
    updatekit::VerifyPackage(PackagePath(fileName), fileName, signature, *settings_.PublicKey);
}

void TformUpdateEx::VerifyLocalPackage(const std::string& fileName) const {
    const std::string signatureFile = updatekit::SignatureFileName(PackagePath(fileName));
    if (!fs::exists(signatureFile))
        throw EPackageError("缺少签名文件");
    VerifyPackageFile(fileName, rtl::ReadFileBytes(signatureFile));
}

// Called only for a package whose signature has been checked. FILEUPDATED "0" leaves it open for
// ApplyUpdates, and packagesReady_ tells FinishUpdate that there is something to install.
void TformUpdateEx::MarkReady(rtl::TIniFile& work, const std::string& section) {
    packagesReady_ = true;
    work.WriteString(section, UpdatedKey, "0");
    work.WriteString(section, DownloadedKey, "1");
}

void TformUpdateEx::DownloadUpdates(TThreadExecute& thread) {
    packagesReady_ = false;
    const std::atomic<bool>& stop = thread.TerminatedFlag();
    try {
        // The state stays empty on a first run, when no state list exists; DownloadPackage then
        // gets a null pointer.
        std::optional<rtl::TIniFile> state;
        if (fs::exists(stateList_)) {
            CopyToWorkingList(stateList_, workingStateList_);
            state.emplace(workingStateList_);
        }
        fs::create_directories(updateDir_);
        RemoveIfPresent(listFile_);
        const std::string listUrl = settings_.BaseUrl + ListName;
        updatekit::TDownloadOptions options = settings_.Download;
        options.MaxBytes = MaxListBytes;
        options.Stop = &stop;
        updatekit::TDownloadResult fetched;
        for (int attempt = 0; attempt < ListTries && !fetched && !stop; ++attempt)
            fetched = DownloadFile(listUrl, listFile_, options);
        // No working list exists at this point, so FinishUpdate finds nothing to install or save
        // and the state list stays as it was.
        if (!fetched) {
            WriteLocalLog("下载" + listUrl + "失败, " + fetched.Reason);
            RemoteLog(TimeText() + ": 下载" + listUrl + "失败");
            return;
        }
        WriteLocalLog("下载" + listUrl + "成功");
        // Widgets belong to the main thread, so the worker queues the text instead of setting it.
        thread.Queue([this] {
            // The text breaks its line with CR, as the classic labels did.
            status_->setText(QString::fromUtf8(UpgradingText).replace('\r', '\n'));
        });
        CopyToWorkingList(listFile_, workingList_);
        // The marks reach the disk once, at the end: an interrupted run's working list is
        // discarded at the next start anyway, so a disk write per mark would buy nothing.
        rtl::TIniFile work(workingList_, false);
        try {
            for (const auto& section : work.ReadSections()) {
                if (stop)
                    break;
                DownloadPackage(section, work, state ? &*state : nullptr, stop);
            }
        } catch (...) {
            // Packages finished before the failure keep their marks, so FinishUpdate can still
            // install them. The outer handler logs the error.
            work.UpdateFile();
            throw;
        }
        work.UpdateFile();
    } catch (const std::exception& e) {
        WriteLocalLog(std::string("下载文件过程出错: ") + e.what());
        RemoteLog(TimeText() + ": 下载文件过程出错: " + e.what());
    }
}

// Brings one package to the ready state or leaves its section unmarked. Failures handled here end
// this package only; other exceptions leave through DownloadUpdates and end the whole loop.
void TformUpdateEx::DownloadPackage(const std::string& section, rtl::TIniFile& work,
                                    const rtl::TIniFile* state, const std::atomic<bool>& stop) {
    if (IsSet(work, section, UpdatedKey))
        return;
    // Carries the installed mark into the new list, which later replaces the state list; without
    // it the package would be fetched again. The match is by section name, not by FILENAME, so a
    // new package needs a section of its own.
    if (state != nullptr && IsSet(*state, section, UpdatedKey)) {
        work.WriteString(section, UpdatedKey, "1");
        return;
    }
    const std::string name = work.ReadString(section, FileNameKey, "");
    if (name.empty())
        return;
    // The name becomes part of a local path, so it is checked before PackagePath uses it.
    if (!updatekit::IsPlainFileName(name)) {
        LogFailure("升级包文件名无效: " + name);
        return;
    }
    const std::string local = PackagePath(name);
    const std::string signatureFile = updatekit::SignatureFileName(local);
    if (fs::exists(local)) {
        // A package left by an earlier run is used again if its signature still holds. REDOWNLOAD
        // "1" skips that check and fetches it anew.
        if (!IsSet(work, section, RedownloadKey)) {
            try {
                VerifyLocalPackage(name);
                MarkReady(work, section);
                return;
            } catch (const EPackageError& e) {
                LogFailure("升级包未通过校验, 重新下载: " + name + ", " + e.what());
            }
        }
        RemoveIfPresent(local);
        RemoveIfPresent(signatureFile);
    }

    const std::string url = settings_.BaseUrl + UrlEscaped(name);
    updatekit::TDownloadOptions options = settings_.Download;
    options.Stop = &stop;
    updatekit::TDownloadResult result = DownloadFile(url, local, options);
    std::string signature;
    // The signature is requested only after the package has arrived. It stays in memory until it
    // has been checked, and its own size limit replaces the one used for the package.
    if (result) {
        options.MaxBytes = MaxSignatureBytes;
        result = updatekit::DownloadToMemory(url + ".sig", signature, options);
        if (!result)
            result.Reason = "签名文件" + result.Reason;
    }
    // Reached when either download failed; a package without its signature is removed as well.
    if (!result) {
        RemoveIfPresent(local);
        WriteLocalLog("下载" + settings_.BaseUrl + local + "失败, " + result.Reason);
        RemoteLog(TimeText() + ": 下载" + settings_.BaseUrl + local + "失败");
        return;
    }
    try {
        VerifyPackageFile(name, signature);
    } catch (const EPackageError& e) {
        RemoveIfPresent(local);
        LogFailure("升级包未通过校验, 已删除: " + name + ", " + e.what());
        return;
    }
    // Saved after the check because ApplyUpdates, possibly in a later run, reads the signature
    // from this file.
    rtl::WriteFileAtomically(signatureFile, signature);
    MarkReady(work, section);
    WriteLocalLog("下载" + settings_.BaseUrl + local + "成功");
}

void TformUpdateEx::FinishUpdate() {
    enum class TDecision { Nothing, InstallNow, Restart, Defer };
    try {
        TDecision decision = TDecision::Nothing;
        if (!packagesReady_) {
            // Nothing new arrived.
        } else if (!LoginWindowExists()) {
            // No login window is open, so the packages go in without a question.
            decision = TDecision::InstallNow;
        } else if (updatekit::FindProcessesOf(ClientProgram()).empty() ||
                   question_(RestartQuestion) != mrYes || question_(ConfirmQuestion) != mrYes) {
            // The client's process was not found or one answer was not Yes. The second question
            // appears only after a Yes to the first.
            decision = TDecision::Defer;
        } else if (!updatekit::EndProcessesOf(ClientProgram(), settings_.ClientExitTimeout)) {
            WriteLocalLog("客户端没有退出, 升级留到下次启动时安装");
            decision = TDecision::Defer;
        } else {
            decision = TDecision::Restart;
        }
        if (decision == TDecision::InstallNow || decision == TDecision::Restart)
            ApplyUpdates(workingList_);
        // Done for every decision. After Defer, a section with FILEUPDATED "0" reaches
        // update20.txt; the next start installs it and sets "1", and the following download step
        // skips it.
        if (fs::exists(workingList_)) {
            SaveStateList(workingList_, stateList_);
            RemoveIfPresent(workingList_);
        }
        RemoveIfPresent(workingStateList_);
        // Only here was a running client closed; otherwise the loader started by the constructor
        // is enough.
        if (decision == TDecision::Restart)
            StartLoader();
    } catch (const std::exception& e) {
        WriteLocalLog(std::string("解压更新过程出错: ") + e.what());
        RemoteLog(TimeText() + ": 解压更新过程出错: " + e.what());
    }
    // Outside the try block, so the run ends after a failure too. The program quits on Finished,
    // not on the closing window.
    close();
    emit Finished();
}

void TformUpdateEx::ApplyUpdates(const std::string& listFile) {
    if (!fs::exists(listFile))
        return;
    // Declared outside the try block so that the handler can name the package that failed.
    std::string name;
    try {
        rtl::TIniFile list(listFile);
        for (const auto& section : list.ReadSections()) {
            name = list.ReadString(section, FileNameKey, "");
            if (IsSet(list, section, UpdatedKey) || name.empty())
                continue;
            if (!updatekit::IsPlainFileName(name)) {
                LogFailure("升级包文件名无效: " + name);
                continue;
            }
            // A package that is not there is passed over unmarked.
            if (!fs::exists(PackagePath(name)))
                continue;
            try {
                // Checked again because the file may have lain on disk since an earlier run.
                VerifyLocalPackage(name);
            } catch (const EPackageError& e) {
                LogFailure("升级包未通过校验, 不予安装: " + name + ", " + e.what());
                continue;
            }
            // The mark follows the unpacking. If unpacking raises, the section stays open, the
            // package file is kept for another try, and the rest of the list is not processed in
            // this pass.
            UnpackPackage(PackagePath(name), settings_.RootDir, "ZIP");
            list.WriteString(section, UpdatedKey, "1");
            WriteLocalLog("更新本地文件过程成功: " + name);
        }
    } catch (const std::exception& e) {
        WriteLocalLog("更新本地文件过程出错: " + name + ", " + e.what());
        RemoteLog(TimeText() + ": 重启更新过程出错: " + name + ", " + e.what());
    }
}

void TformUpdateEx::UnpackPackage(const std::string& packageFile, const std::string& baseDir,
                                  const std::string& compressMode) {
    if (!fs::exists(packageFile))
        return;
    if (compressMode != "ZIP")
        throw EPackageError("不支持的压缩方式: " + compressMode);
    updatekit::InstallZipPackage(packageFile, settings_.RootDir, baseDir);
    // Deleted only once the installation has returned without raising.
    RemoveIfPresent(packageFile);
    RemoveIfPresent(updatekit::SignatureFileName(packageFile));
}

void TformUpdateEx::StartLoader() {
    const std::string loader = settings_.RootDir + "bin/VexaLoader";
    if (!sys::StartProcess("", {loader}))
        WriteLocalLog("无法启动" + loader);
}

void TformUpdateEx::WriteLocalLog(const std::string& text) {
    try {
        const std::string folder = settings_.RootDir + "bin/logs/";
        fs::create_directories(folder);
        // The day is taken for each line, so a run that passes midnight goes on in the next day's
        // file.
        const std::string path =
            folder + "update" + rtl::FormatDateTime("yyyy-mm-dd", rtl::Now()) + ".log";
        const std::string line = rtl::Utf8ToGbk(TimeText() + ": " + text) + "\r\n";
        // Opened for each line, so the threads share no handle; O_CLOEXEC keeps the descriptor out
        // of programs started meanwhile.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        // One write per line: lines of the worker and the main thread never mix.
        [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        ::close(fd);
    } catch (...) {
        // A line that cannot be logged must not stop the update.
    }
}

void TformUpdateEx::RemoteLog(const std::string& text) {
    try {
        sys::SendRemoteLogLine(sys::RemoteLogLine(text));
    } catch (...) {
        // The remote line is a courtesy to the reporting library.
    }
}

void TformUpdateEx::LogFailure(const std::string& text) {
    WriteLocalLog(text);
    RemoteLog(TimeText() + ": " + text);
}

} // namespace vexa
