// The updater program's only window. It stays hidden for the whole run: it installs what the
// previous run left pending, starts the client through the loader, downloads new packages on
// a worker thread, and then installs them at once, restarts the client for them or leaves them
// for the next start. Other programs find it by its window class ("TformUpdateEx").
//
// Files, under the root directory (the parent of the program's folder):
//   update/update2.txt   the update list as the server serves it
//   update/update2.ini   this run's working copy of it, which receives the marks
//   update/update20.txt  the state list carried from run to run
//   update/update20.ini  the working copy of the state list
//   update/<FILENAME>, update/<FILENAME>.sig   a package and its signature
//   bin/logs/update<yyyy-mm-dd>.log           the day's log
// Every package must carry a signature by the update key (bin/deployment.ini may replace the
// built-in one): it is checked when the package arrives and again before it is installed.
#pragma once

#include "platform/updatekit/Download.h"
#include "platform/updatekit/Ed25519.h"
#include "platform/winmsg/WindowMessage.h"
#include "update/updater/unitThreadExecute.h"

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;

namespace vexa::rtl {
class TIniFile;
}

namespace vexa {

// Brings a running client or updater to the front (wParam and lParam 0).
constexpr int WM_RESTORE_REQUEST = 26264;

// The window classes by which the updater finds a running client (its login window, in the
// test build and the release) or another updater.
inline constexpr const char* LoginWindowClassTest = "TVexaLoginForm_KORVANPLUS_TEST";
inline constexpr const char* LoginWindowClass = "TVexaLoginForm_KORVANPLUS";
inline constexpr const char* UpdaterWindowClass = "TformUpdateEx";

// The updater's title, also its window caption.
inline constexpr const char* UpdaterTitle = "岚州省禾岭汇通";

// The answer of a question box: the button pressed (6 for Yes).
constexpr int mrYes = 6;
using TQuestionPresenter = std::function<int(const std::string& text)>;

// How one installation's updater works. bin/deployment.ini may set, in section [Update],
// ServerUrl (the update server's base address) and StallSeconds (how long a download may
// receive nothing before it is given up); [Keys] UpdatePublicKey replaces the update key. The
// downloads go through the proxy the client's settings configure (LoadClientProxy).
struct TUpdaterSettings {
    std::string RootDir;                                   // with its trailing "/"
    std::string BaseUrl;                                   // ends with "/"
    updatekit::TDownloadOptions Download;                  // packages and lists
    std::optional<updatekit::TEd25519PublicKey> PublicKey; // none: the key setting is broken
    std::string KeyError;                                  // why there is no key
    std::chrono::milliseconds ClientExitTimeout{15000};    // for a client asked to close
};
TUpdaterSettings LoadUpdaterSettings(const std::string& rootDir);

// The proxy of the client's settings (PROXY.*, the global rows of the settings table in
// data/VexaDB.db under the root), read without writing to the database: every download of the
// updater goes where the client's requests go. Without a readable database, or with a password
// that cannot be opened, the settings read as the client's defaults (direct, no password).
sys::TCurlProxy LoadClientProxy(const std::string& rootDir);

// The parent of the folder that holds the running program, with a trailing "/".
std::string GetRootDir();

// Fetches Url into FileName (replaced only by a complete answer).
updatekit::TDownloadResult DownloadFile(const std::string& url, const std::string& fileName,
                                        const updatekit::TDownloadOptions& options);

class TformUpdateEx : public QWidget {
    Q_OBJECT
public:
    // Listens as the window of its class, installs what the previous run left pending, starts
    // the download on the worker and starts the loader. The questions go to question (a
    // message box unless given).
    explicit TformUpdateEx(TUpdaterSettings settings, QWidget* owner = nullptr,
                           TQuestionPresenter question = {});
    // Stops the download and waits for the worker.
    ~TformUpdateEx() override;

    const std::string& GetRootDir() const { return settings_.RootDir; }

    // Worker step: fetches the update list and every package not yet installed; sets the
    // packages-ready flag.
    void DownloadUpdates(TThreadExecute& thread);
    // Main-thread step after the download: install now, restart the client for the packages
    // or leave them for the next start; then the window closes (Finished).
    void FinishUpdate();
    // Installs the packages of one list file that are downloaded and not yet installed, in
    // list order, and marks each installed one.
    void ApplyUpdates(const std::string& listFile);
    // Installs one package file into BaseDir and deletes it with its signature.
    void UnpackPackage(const std::string& packageFile, const std::string& baseDir,
                       const std::string& compressMode);
    // Starts bin/VexaLoader of the installation; a missing loader is logged.
    void StartLoader();

    // A line in the day's log / a line for the reporting library (never raises).
    void WriteLocalLog(const std::string& text);
    void RemoteLog(const std::string& text);

    // The status text the worker last handed over.
    QString StatusText() const;

signals:
    // The run is over: the program ends.
    void Finished();

private:
    void RestoreRequest();
    void InstallPendingFromStateList();
    void DownloadPackage(const std::string& section, rtl::TIniFile& work,
                         const rtl::TIniFile* state, const std::atomic<bool>& stop);
    void MarkReady(rtl::TIniFile& work, const std::string& section);
    // Checks a package file in update/ against a signature text / its signature file there;
    // raises EPackageError with the reason.
    void VerifyPackageFile(const std::string& fileName, const std::string& signature) const;
    void VerifyLocalPackage(const std::string& fileName) const;
    std::string PackagePath(const std::string& fileName) const;
    bool LoginWindowExists() const;
    std::string ClientProgram() const;
    // Logs locally and remotely (the remote line carries the time in front of Text).
    void LogFailure(const std::string& text);

    TUpdaterSettings settings_;
    TQuestionPresenter question_;
    std::string updateDir_;
    std::string listFile_;         // update2.txt
    std::string workingList_;      // update2.ini
    std::string stateList_;        // update20.txt
    std::string workingStateList_; // update20.ini
    bool packagesReady_ = false;
    QLabel* status_ = nullptr;
    winmsg::TWindowMessageServer messages_;
    std::unique_ptr<TThreadExecute> worker_; // last: it goes first
};

} // namespace vexa
