// The updater program. When a client or another updater of this installation already runs
// for this user, it asks that one to come to the front and ends at once, touching nothing.
// Otherwise its hidden window does the run (install pending, start the client, download).
#include "platform/qtui/QtDispatcher.h"
#include "platform/winmsg/WindowMessage.h"
#include "update/updater/unitUpdateEx.h"

#include <QApplication>
#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    using namespace vexa;
    const std::string root = GetRootDir();
    // Held until this updater listens itself, so that of two updaters started together one
    // finds the other.
    std::optional<winmsg::TWindowStartLock> starting(root);
    for (const char* windowClass : {LoginWindowClassTest, LoginWindowClass, UpdaterWindowClass})
        if (winmsg::PostWindowMessage(root, windowClass, WM_RESTORE_REQUEST, 0, 0))
            return 0;

    QApplication application(argc, argv);
    QApplication::setApplicationName(UpdaterTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    qtui::TQtMainThreadDispatcher dispatcher(&application);
    std::optional<TformUpdateEx> form;
    try {
        form.emplace(LoadUpdaterSettings(root));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexa_updater: %s\n", e.what());
        return 1;
    }
    starting.reset();
    QObject::connect(&*form, &TformUpdateEx::Finished, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    return application.exec();
}
