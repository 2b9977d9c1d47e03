#include "testsupport/Screens.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace vexa::testsupport {

QString ScreensDir() {
    const QString dir = qEnvironmentVariable("VEXA_SCREENS_DIR", QStringLiteral("screens"));
    QDir().mkpath(dir);
    return dir;
}

QString SaveScreen(QWidget& widget, const QString& name) {
    if (!widget.isVisible()) {
        widget.show();
    }
    widget.ensurePolished();
    QApplication::processEvents();
    const QPixmap pixmap = widget.grab();
    const QString path = ScreensDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_FALSE(pixmap.isNull()) << name.toStdString();
    EXPECT_TRUE(pixmap.save(path, "PNG")) << path.toStdString();
    return path;
}

} // namespace vexa::testsupport
