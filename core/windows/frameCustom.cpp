/*
 * Gives module pages their default behaviour: activation leads to DoRefresh, and each show event
 * runs OnShow, which leads to DoOnShow unless it has been replaced.
 */
#include "core/windows/frameCustom.h"

#include "core/windows/unitVexaCommon.h"

#include <QVBoxLayout>

namespace vexa {

TVexaCustomFrame::TVexaCustomFrame(QWidget* Owner) : QWidget(Owner) {
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlClient, 1);
    resize(443, 277);
    OnShow = [this](QObject* Sender) { DoOnShow(Sender); };
}

void TVexaCustomFrame::SetActive(bool Value) {
    // The flag is stored before the refresh, so DoRefresh already sees Active() as true; a
    // repeated SetActive(true) does not refresh again.
    const bool wasActive = active_;
    active_ = Value;
    if (Value && !wasActive)
        DoRefresh();
}

void TVexaCustomFrame::SetModule(TVexaModule* Module) {
    module_ = Module;
}

void TVexaCustomFrame::DoRefresh() {}

void TVexaCustomFrame::DoOnShow(QObject*) {}

void TVexaCustomFrame::Close(QObject*, TModuleCloseAction& Action, bool) {
    Action = mcaFree;
}

QWidget* TVexaCustomFrame::GetMainForm() const {
    if (MainForm)
        return MainForm;
    return TVexaCustomForm::ApplicationMainForm();
}

void TVexaCustomFrame::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The guard turns standard exceptions into an error box, so they do not escape into Qt's event
    // delivery.
    if (OnShow)
        RunUIHandler([this] { OnShow(this); }, this);
}

} // namespace vexa
