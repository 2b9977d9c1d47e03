// A package that stands in for the shell in the host's tests and start-up benchmark: it
// registers a main window that reports when it is first shown (on the system-wide monotonic
// clock) and then ends the application.
#include "core/windows/formVexaCustom.h"
#include "platform/classreg/Package.h"
#include "testsupport/FirstShown.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>

namespace {

class THostTestMainForm : public vexa::TVexaCustomForm {
    Q_OBJECT
public:
    THostTestMainForm() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("企业所得税申报"), this));
    }

protected:
    void showEvent(QShowEvent* Event) override {
        TVexaCustomForm::showEvent(Event);
        if (reported_)
            return;
        reported_ = true;
        vexa::testsupport::ReportFirstShownAndQuit(
            ", application \"" + QApplication::applicationDisplayName().toStdString() + "\"");
    }

private:
    bool reported_ = false;
};

void Initialize() {
    vexa::RegisterWindowClass<THostTestMainForm>();
}

} // namespace

VEXA_PACKAGE(Initialize, nullptr);

#include "HostTestShell.moc"
