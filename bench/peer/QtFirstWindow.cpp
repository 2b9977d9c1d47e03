// The start-up benchmark's peer: a bare Qt program that shows one dialog with a Chinese label,
// reports when it is first shown (on the system-wide monotonic clock) and ends.
#include "testsupport/FirstShown.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>

namespace {

class TFirstWindow : public QDialog {
protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        vexa::testsupport::ReportFirstShownAndQuit();
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TFirstWindow window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("企业所得税申报"), &window));
    window.show();
    return app.exec();
}
