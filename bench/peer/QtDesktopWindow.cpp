// The desktop start-up benchmark's peer: a bare Qt program that shows one dialog with a
// Chinese title and label on the display and stays until it is ended.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QDialog window;
    window.setWindowTitle(QStringLiteral("企业所得税申报"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("企业所得税申报"), &window));
    window.show();
    return app.exec();
}
