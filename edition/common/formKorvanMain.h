// The regional edition's main window: the second main window of the shell with the program's
// version in its status bar and the support panel shown while the category bar is collapsed.
#pragma once

#include "shell/formZorlaMain.h"

#include <QPointer>

#include <string>

namespace vexa {

// "V" + SYSTEM.CURRENTSOFTWAREVERSION + "." + SYSTEM.CURRENTUPDATEVERSION, both read from the
// settings table at the call; an empty software version is the program's own version (the
// earlier build shows the update version the settings object loaded).
std::string KorvanVersionText();

class TKorvanMainForm : public TZorlaMainForm {
    Q_OBJECT
public:
    explicit TKorvanMainForm(QWidget* Owner = nullptr);

    // Status panel 0 is shown exactly while the category bar is collapsed.
    void DoOnHideMainCategory(bool Hide) override;
    // Status panel 3 keeps the version beside the download indicator.
    void TimerUpdateTimer() override;
    // After the base's show: the version in status panel 3.
    void FormShow();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    std::string version_;
};

// The main window of the regional edition; nullptr before the host made it.
extern QPointer<TKorvanMainForm> KorvanMainForm;

} // namespace vexa
