#include "shell/unitShellUI.h"

#include "core/globals/unitConsts.h"
#include "core/windows/unitVexaCommon.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QTimer>

namespace vexa {

int ApplicationMessageBox(const std::string& Text, const std::string& Caption, std::uint16_t Flags,
                          QWidget* Owner) {
    return MessageBoxPresenter().Show(TMessageBoxRequest{Caption, Text, Flags, Owner});
}

namespace {
std::function<void()> terminator;
}

void TerminateApplication() {
    if (terminator) {
        terminator();
        return;
    }
    // Not quit(): it would first try to close every window, and the main window's close box
    // is itself a way into the exit (a question, or hiding into the tray). Deferred, so that a
    // call before the event loop runs (a second start) still ends it.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

std::function<void()> SetApplicationTerminator(std::function<void()> Terminator) {
    std::swap(terminator, Terminator);
    return Terminator;
}

void ProcessMessages() {
    QCoreApplication::processEvents();
}

bool TrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::string CustomImagesDir() {
    return VexaGlobals->RootPath + "images/custom/";
}

std::string CustomImageFile(const std::string& FileName) {
    if (FileName.empty() || FileName == "." || FileName == ".." ||
        FileName.find_first_of("/\\") != std::string::npos ||
        FileName.find('\0') != std::string::npos)
        return "";
    return CustomImagesDir() + FileName;
}

} // namespace vexa
