// Window messages between programs. A window that other programs must find by its class (the
// client's login window, the updater's window) listens on a local socket named after the
// class, in a folder private to this user and this installation:
//   $XDG_RUNTIME_DIR/vexa-<16 hexadecimal digits of the root directory's hash>/<class>
// so a program finds only its own installation's windows, never another user's. A message is
// one line "<message> <wParam> <lParam>" in decimal. The receiver also checks that the
// sender runs as the same user.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace vexa::winmsg {

// The classes the client's login window listens under (the product and its test version): how
// a second start of the client and the updater find a running client.
inline constexpr const char* ClientLoginWindowClass = "TVexaLoginForm_KORVANPLUS";
inline constexpr const char* ClientLoginWindowClassTest = "TVexaLoginForm_KORVANPLUS_TEST";
// The restore request: bring the window's program to the front.
inline constexpr int WM_RESTORE_REQUEST = 26264;

// The socket path of a window class for the installation whose root directory is given; ""
// when there is no private folder for this user (no usable runtime folder) or the path would
// be too long for a socket.
std::string WindowSocketPath(const std::string& rootDir, const std::string& windowClass);

// True when a window of the class is listening.
bool WindowExists(const std::string& rootDir, const std::string& windowClass);

// Sends one message to the window of the class; true when a listener took it.
bool PostWindowMessage(const std::string& rootDir, const std::string& windowClass, int message,
                       long long wParam, long long lParam);

// Held by a program while it looks for running windows and starts listening itself, so that
// two programs started at the same moment cannot both miss each other.
class TWindowStartLock {
public:
    explicit TWindowStartLock(const std::string& rootDir);
    ~TWindowStartLock();
    TWindowStartLock(const TWindowStartLock&) = delete;
    TWindowStartLock& operator=(const TWindowStartLock&) = delete;

private:
    int fd_ = -1;
};

// The receiving end of a window class. Messages arrive on the thread that owns the object
// (its event loop).
class TWindowMessageServer : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<void(int message, long long wParam, long long lParam)>;

    TWindowMessageServer(const std::string& rootDir, const std::string& windowClass,
                         THandler handler, QObject* parent = nullptr);
    // Stops listening; the socket file goes with it.
    ~TWindowMessageServer() override;

    // Starts listening, replacing a socket file that nobody listens on any more. False when
    // another window of the class listens or no socket can be made.
    bool Listen();

private:
    void Accept();

    std::string path_;
    THandler handler_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace vexa::winmsg
