// A package for the shell benchmark: a login window of the shell's class that reports when it
// is first shown (on the system-wide monotonic clock) and then ends the application.
#include "platform/classreg/Package.h"
#include "shell/formLogin.h"
#include "testsupport/FirstShown.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

class TShellBenchLoginForm : public vexa::TVexaLoginForm {
    Q_OBJECT
protected:
    void showEvent(QShowEvent* Event) override {
        TVexaLoginForm::showEvent(Event);
        if (reported_)
            return;
        reported_ = true;
        vexa::testsupport::ReportFirstShownAndQuit();
    }

private:
    bool reported_ = false;
};

void Initialize() {
    vexa::RegisterWindowClass<TShellBenchLoginForm>();
}

} // namespace

VEXA_PACKAGE(Initialize, nullptr);

#include "ShellBenchProbe.moc"
