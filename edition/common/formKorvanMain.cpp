/*
 * Puts the program's version into status panel 3 and ties panel 0 to the collapsed category bar.
 * FormShow reads the version into version_ at each show, and the update timer puts that text back
 * in front of whatever the base wrote into the panel.
 */
#include "edition/common/formKorvanMain.h"

#include "core/globals/unitVexaSystem.h"
#include "edition/common/unitEditionVariant.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "update/package/unitVexaVersion.h"

#include <QLabel>

namespace vexa {

QPointer<TKorvanMainForm> KorvanMainForm;

// With software version "3.1" and update version 25 the text is "V3.1.25". Trimming makes a blank
// setting count as empty, so the program's own version steps in.
std::string KorvanVersionText() {
    // Both settings are read afresh (the earlier build shows the update version the settings
    // object loaded); without a software version the program's own version stands in, as in the
    // about box, never "V.0".
    const std::string software =
        rtl::Trim(VexaSystemConfig->GetValueByUCN(0, "SYSTEM", "CURRENTSOFTWAREVERSION"));
    const std::string update =
        Edition().FreshUpdateVersion
            ? VexaSystemConfig->GetValueByUCN(0, "SYSTEM", "CURRENTUPDATEVERSION")
            : std::to_string(VexaSystemConfig->CurrentUpadteVersion());
    return "V" + (software.empty() ? ProgramSoftwareVersion() : software) + "." + update;
}

TKorvanMainForm::TKorvanMainForm(QWidget* Owner) : TZorlaMainForm(Owner) {
    if (KorvanMainForm == nullptr)
        KorvanMainForm = this;
    StatusPanels[0]->setMinimumWidth(50);
    StatusPanels[0]->setMaximumWidth(130);
    StatusPanels[3]->setMinimumWidth(60);
}

void TKorvanMainForm::DoOnHideMainCategory(bool Hide) {
    TZorlaMainForm::DoOnHideMainCategory(Hide);
    // Hide means that the category bar is collapsed, which is when the panel appears.
    StatusPanels[0]->setVisible(Hide);
}

// The base runs first because its panel text is read here as the indicator. The code relies on the
// base rewriting the panel each time; otherwise the version would be put in front of itself.
void TKorvanMainForm::TimerUpdateTimer() {
    TZorlaMainForm::TimerUpdateTimer();
    const QString indicator = StatusPanels[3]->text();
    const QString version = qtui::QText(version_);
    StatusPanels[3]->setText(indicator.isEmpty() ? version : version + " " + indicator);
}

void TKorvanMainForm::FormShow() {
    // Kept in a member so that the timer does not query the settings table on each run.
    version_ = KorvanVersionText();
    StatusPanels[3]->setFixedWidth(100);
    StatusPanels[3]->setText(qtui::QText(version_));
}

void TKorvanMainForm::showEvent(QShowEvent* Event) {
    TZorlaMainForm::showEvent(Event);
    FormShow();
}

} // namespace vexa
