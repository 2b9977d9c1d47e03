#include "testsupport/Screens.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace vexa::testsupport {

QString ScreensDir() {
    const QString dir = qEnvironmentVariable("VEXA_SCREENS_DIR", QStringLiteral("screens"));
    QDir().mkpath(dir);
    return dir;
}

namespace {

// The skin the live client draws its windows in (shell/skins/, UI.DEFAULTSKINNAME's default).
QString ClientSkin() {
    static const QString skin = [] {
        QFile file(qEnvironmentVariable("VEXA_SOURCE_DIR") +
                   QStringLiteral("/shell/skins/Office2007Blue.qss"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return skin;
}

} // namespace

QString SaveScreen(QWidget& widget, const QString& name) {
    if (!widget.isVisible()) {
        widget.show();
    }
    // Rendered as the user sees it: in the client's skin, unless a skin is in use already.
    const bool skinned =
        qApp->styleSheet().isEmpty() && widget.styleSheet().isEmpty() && !ClientSkin().isEmpty();
    if (skinned)
        widget.setStyleSheet(ClientSkin());
    widget.ensurePolished();
    QApplication::processEvents();
    const QPixmap pixmap = widget.grab();
    if (skinned)
        widget.setStyleSheet(QString());
    const QString path = ScreensDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_FALSE(pixmap.isNull()) << name.toStdString();
    EXPECT_TRUE(pixmap.save(path, "PNG")) << path.toStdString();
    return path;
}

} // namespace vexa::testsupport
