/*
 * Passes small numeric messages between processes of one user over Unix sockets. Sender and
 * listener find each other without any registry, since both derive the socket path from the
 * installation's root folder and the window class. A sender connects, writes one text line and
 * closes; the server checks who connected, parses each line and calls the handler. An empty path
 * means that no private folder or usable name was found, and both sides then give up.
 */
#include "platform/winmsg/WindowMessage.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vexa::winmsg {
namespace {

// A message line is short; a sender that writes more than this is not one of ours.
constexpr qint64 MaxLineLength = 128;

// lstat does not follow links, so a symbolic link is refused even when it points to a good folder.
// The mask refuses any right for group or others: 0700 passes, while 0750 leaves 050 and fails.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Makes the folder private to this user when it is missing; "" when it is not private.
std::string PrivateFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    // The result of mkdir is not needed: it fails normally when the folder exists, and this check
    // decides for new and old folders alike.
    return IsPrivateFolder(path) ? path : std::string();
}

// The user's runtime folder, or a private folder of the user's own in /tmp without one.
std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, relative or non-private value falls through to the folder in /tmp.
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime))
        return runtime;
    return PrivateFolder("/tmp/vexa-runtime-" + std::to_string(::getuid()));
}

// FNV-1a: the same on every build, so that the client and the updater agree.
std::string RootHash(const std::string& rootDir) {
    std::uint64_t hash = 14695981039346656037ull;
    // The bytes have to be unsigned, since a negative char would flip the upper bits of the hash
    // as well. The path is hashed as written, so "/opt/a" and "/opt/a/" lead to different folders.
    for (const unsigned char c : rootDir) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Creates the folder as a side effect, even when the caller only asks whether a window exists.
std::string InstallationFolder(const std::string& rootDir) {
    const std::string runtime = RuntimeFolder();
    return runtime.empty() ? std::string() : PrivateFolder(runtime + "/vexa-" + RootHash(rootDir));
}

// A connected socket to the window's listener; -1 when nobody listens.
int Connect(const std::string& path) {
    if (path.empty())
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy adds no terminator; the zeroed structure and the byte left free supply it.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The kernel records these credentials when the connection is made, so they don't depend on
// anything the peer writes.
bool SameUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                        &length) == 0 &&
           credentials.uid == ::getuid();
}

// Reads "<message> <wParam> <lParam>"; false when the line is anything else.
bool ParseLine(const QByteArray& line, int& message, long long& wParam, long long& lParam) {
    const char* at = line.constData();
    const char* end = at + line.size();
    // Reads one number and what must follow it: a single space, or the end of the line after the
    // last one. "5 -1 7" is accepted; "5  1 7" fails because from_chars skips no spaces, and "5 1
    // 7 " fails at the end check. A number too large for its type is refused too. Values read
    // before a failure stay written.
    const auto next = [&](auto& value, bool last) {
        const auto parsed = std::from_chars(at, end, value);
        if (parsed.ec != std::errc())
            return false;
        at = parsed.ptr;
        if (last)
            return at == end;
        return at != end && *at++ == ' ';
    };
    return next(message, false) && next(wParam, false) && next(lParam, true);
}

} // namespace

std::string WindowSocketPath(const std::string& rootDir, const std::string& windowClass) {
    const std::string folder = InstallationFolder(rootDir);
    const std::string path = folder + "/" + windowClass;
    // A path exactly as long as sun_path is refused as well, because the terminator needs a byte.
    return folder.empty() || path.size() >= sizeof(sockaddr_un::sun_path) ? std::string() : path;
}

// Makes a real connection and closes it unused, so the listener sees a client that sends nothing.
bool WindowExists(const std::string& rootDir, const std::string& windowClass) {
    const int fd = Connect(WindowSocketPath(rootDir, windowClass));
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// True means that the whole line was handed to the socket, not that the handler has run.
// MSG_NOSIGNAL turns a listener that has just gone into an error return, where SIGPIPE would end
// the process.
bool PostWindowMessage(const std::string& rootDir, const std::string& windowClass, int message,
                       long long wParam, long long lParam) {
    const int fd = Connect(WindowSocketPath(rootDir, windowClass));
    if (fd < 0)
        return false;
    const std::string line = std::to_string(message) + " " + std::to_string(wParam) + " " +
                             std::to_string(lParam) + "\n";
    const bool sent =
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return sent;
}

// Waits until no other process holds the lock for this installation, then keeps it until
// destruction. Without a private folder no lock is taken.
TWindowStartLock::TWindowStartLock(const std::string& rootDir) {
    const std::string folder = InstallationFolder(rootDir);
    if (folder.empty())
        return;
    // Closed on exec, because a started program that inherited the descriptor would keep the lock
    // held.
    fd_ = ::open((folder + "/start.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A signal may interrupt the wait, and only then is it tried again.
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

TWindowStartLock::~TWindowStartLock() {
    // Closing the descriptor releases the lock; the file stays for the next user.
    if (fd_ >= 0)
        ::close(fd_);
}

TWindowMessageServer::TWindowMessageServer(const std::string& rootDir,
                                           const std::string& windowClass, THandler handler,
                                           QObject* parent)
    : QObject(parent), path_(WindowSocketPath(rootDir, windowClass)), handler_(std::move(handler)),
      server_(std::make_unique<QLocalServer>()) {
    // Has to be set before listen, which creates the socket with these rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &TWindowMessageServer::Accept);
}

TWindowMessageServer::~TWindowMessageServer() {
    server_->close();
}

// Returns false when another process already answers on the path. If nobody does, a socket file
// may remain from a process that ended without cleaning up, and listening would fail until it is
// removed. Probing and listening are separate steps; holding TWindowStartLock over both keeps two
// starting processes from interleaving.
bool TWindowMessageServer::Listen() {
    if (path_.empty())
        return false;
    const int listening = Connect(path_);
    if (listening >= 0) {
        ::close(listening);
        return false;
    }
    const QString path = QString::fromStdString(path_);
    QLocalServer::removeServer(path);
    return server_->listen(path);
}

void TWindowMessageServer::Accept() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!SameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const auto read = [this, socket] {
            // A line that has arrived only in part stays buffered until a later readyRead
            // completes it.
            while (socket->canReadLine()) {
                QByteArray line = socket->readLine(MaxLineLength);
                // Drops the line break, since ParseLine wants the text to end right after the
                // third number.
                line.chop(1);
                int message = 0;
                long long wParam = 0;
                long long lParam = 0;
                if (ParseLine(line, message, wParam, lParam) && handler_)
                    handler_(message, wParam, lParam);
            }
            // What is left here has no line break yet. Cutting it off above 128 bytes keeps a
            // sender that never ends its line from filling memory.
            if (socket->bytesAvailable() > MaxLineLength) {
                socket->abort();
                socket->deleteLater();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        // Data may have arrived before readyRead was connected, and no further signal would
        // announce it.
        read();
    }
}

} // namespace vexa::winmsg
