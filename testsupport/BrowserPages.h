// For the tests that show real pages in the browser library.
#pragma once

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace vexa::testsupport {

// The first page also starts the browser, which takes its time on a loaded machine.
inline constexpr int PageWaitMs = 20000;

// Chromium in one process starts fastest on the test machines; its files stay in the private
// runtime folder of the test run. Call before the browser starts (a namespace-scope constant
// of the test program does).
inline bool PrepareBrowserEnvironment() {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process --disable-gpu");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath());
    qputenv("XDG_DATA_HOME", (runtime + "/browser-data").toUtf8());
    qputenv("XDG_CACHE_HOME", (runtime + "/browser-cache").toUtf8());
    return true;
}

// Runs the event loop until Done holds or Ms have passed. QTest::qWaitFor sleeps between its
// rounds of events, which starves the browser's own scheduling (a page then takes seconds to
// load); a running loop does not.
inline bool WaitUntil(const std::function<bool()>& Done, int Ms = PageWaitMs) {
    if (Done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (Done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
    return Done();
}

} // namespace vexa::testsupport
