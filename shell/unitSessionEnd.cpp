/*
 * Turns SIGTERM and the session manager's request into one call of SessionEnding. The signal
 * handler only writes a byte to a socket pair; a notifier on the other end picks it up in the
 * event loop, where ordinary Qt code may run.
 */
#include "shell/unitSessionEnd.h"

#include "core/globals/unitConsts.h"
#include "shell/formMain.h"
#include "shell/unitShellUI.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vexa {
namespace {

// -1 marks the handlers as not installed; a valid descriptor makes a second installation return
// early.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    // write is async-signal-safe, unlike most Qt and library calls.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void SessionEnding() {
    if (VexaGlobals->LoggedIn && VexaMainForm) {
        VexaMainForm->EndSession();
        return;
    }
    TerminateApplication();
}

void InstallSessionEndHandlers() {
    if (signalPipe[0] >= 0 || QCoreApplication::instance() == nullptr)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        // Consumes the byte; left unread, it would keep the notifier firing.
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        SessionEnding();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Lets interrupted system calls resume where the system supports it, instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, gui,
                         [](QSessionManager&) { SessionEnding(); });
}

} // namespace vexa
