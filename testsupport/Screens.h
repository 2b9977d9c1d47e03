// Rendering windows offscreen into PNG files for review: build/screens/<name>.png.
#pragma once

#include <QString>

class QWidget;

namespace vexa::testsupport {

// The folder the GUI tests write their screens into (VEXA_SCREENS_DIR, else ./screens).
QString ScreensDir();

// Lays the widget out, renders it offscreen and writes <ScreensDir>/<name>.png. Returns the
// written path; an empty widget or a failed write raises a test failure.
QString SaveScreen(QWidget& widget, const QString& name);

} // namespace vexa::testsupport
