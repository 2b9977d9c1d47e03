// The main of every GUI test program: one QApplication for the whole run, offscreen unless the
// environment says otherwise, with a fixed CJK font so that rendered Chinese text looks the
// same on every machine.
#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <gtest/gtest.h>

namespace {

void UseCjkFont() {
    const QStringList families = QFontDatabase::families();
    for (const char* wanted : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC"}) {
        if (families.contains(QString::fromUtf8(wanted))) {
            QFont font(QString::fromUtf8(wanted));
            font.setPointSize(9);
            QApplication::setFont(font);
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    UseCjkFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
