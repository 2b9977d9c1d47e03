// For the windows that start-up figures time: prints "first window shown at <ns>" on the
// system-wide monotonic clock and ends the application once the event is handled.
#pragma once

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <string>

namespace vexa::testsupport {

// Suffix follows the time on the same line.
inline void ReportFirstShownAndQuit(const std::string& Suffix = {}) {
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    std::printf("first window shown at %lld ns%s\n", now, Suffix.c_str());
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

} // namespace vexa::testsupport
