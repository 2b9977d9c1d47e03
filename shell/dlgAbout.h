// The about box: the product title, the version, the operating system and the physical memory,
// and the button that checks for updates.
#pragma once

#include "core/windows/dlgInfoCustom.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace vexa {

class TManualUpdateThread;

// "<available> MB / <total> MB", whole mebibytes, from byte counts of any size.
std::string AboutMemoryText(std::uint64_t AvailableBytes, std::uint64_t TotalBytes);
// "<system>(v<major>.<minor>.<build>)".
std::string AboutOSText(const std::string& System, unsigned Major, unsigned Minor, unsigned Build);

// Caption "关于维克萨", client 382 × 206.
class TVexaAboutDialog : public TVexaCustomInfoDialog {
    Q_OBJECT
public:
    explicit TVexaAboutDialog(QWidget* Owner = nullptr);
    // Stops a check that still runs.
    ~TVexaAboutDialog() override;

    // Fills the labels (run on every showing).
    void FormShow();
    // Runs the manual update check behind the progress window; its outcome reaches
    // OnUpdateCompleted.
    void btnCheckUpdateClick();
    // The completion of the check: Count packages downloaded, or UpdateCheckBusy /
    // UpdateCheckFailed.
    void OnUpdateCompleted(int Count);

    QLabel* imgLogo;
    QLabel* lblTitle;
    QLabel* lblPowerBy;
    QLabel* lblVersionTitle;
    QLabel* lblVersion;
    QLabel* lblOSTitle;
    QLabel* lblOS;
    QLabel* lblMemoryTitle;
    QLabel* lblMemory;
    QPushButton* btnCheckUpdate;
    QLabel* lblUpdateInfo;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ShowUpdateInfo(const QString& Text, const char* Colour);

    std::unique_ptr<TManualUpdateThread> manual_;
};

// The one about box, made by whichever window opens it first with that window as owner.
extern QPointer<TVexaAboutDialog> VexaAboutDialog;
// Shows the about box modally; with BringToFront, a box that is visible only comes to the
// front.
void ShowAboutDialog(QWidget* Owner, bool BringToFront);

} // namespace vexa
