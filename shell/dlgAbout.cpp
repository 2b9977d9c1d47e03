/*
 * Builds the about box once, keeps it in a shared pointer and shows it modally again on later
 * calls. The constructor lays out the widgets and their fixed captions; the texts that depend on
 * the machine or the settings come from FormShow, which showEvent runs at every showing, so a
 * reused box has current figures. The update button starts a check whose result returns through a
 * callback to OnUpdateCompleted, which writes a coloured line into the box and then opens a
 * message.
 */
#include "shell/dlgAbout.h"

#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_OS.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/QtText.h"
#include "shell/unitShellUI.h"
#include "update/package/frameSystemUpdate.h"
#include "update/package/threadManualUpdate.h"
#include "update/package/unitVexaUpdate.h"
#include "update/package/unitVexaVersion.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace vexa {

// Becomes null by itself when the dialog is destroyed, so ShowAboutDialog can test it and build a
// new one.
QPointer<TVexaAboutDialog> VexaAboutDialog;

namespace {

constexpr std::uint64_t Mebibyte = 1048576;

// The machine's memory in bytes: total from the page count, available from the kernel's own
// estimate (free memory when the kernel gives none).
void MachineMemory(std::uint64_t& Available, std::uint64_t& Total) {
    // sysconf returns -1 on failure; testing for positive values keeps that from turning into a
    // huge unsigned size.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    Total = pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * pageSize : 0;
    Available = 0;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    // Reads "key number unit" triples. Lines without a unit, such as the HugePages counts, put the
    // triples out of step and end the loop, which does not matter because the kernel lists
    // MemAvailable near the top.
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:") {
            Available = kib * 1024;
            return;
        }
    // Reached when the file cannot be read or has no such key. This counts free pages alone,
    // without the cache the kernel could reclaim.
    const long free = sysconf(_SC_AVPHYS_PAGES);
    Available = free > 0 && pageSize > 0 ? static_cast<std::uint64_t>(free) * pageSize : 0;
}

} // namespace

std::string AboutMemoryText(std::uint64_t AvailableBytes, std::uint64_t TotalBytes) {
    // Integer division drops the remainder: 1572864 bytes (1.5 MiB) gives "1 MB".
    return std::to_string(AvailableBytes / Mebibyte) + " MB / " +
           std::to_string(TotalBytes / Mebibyte) + " MB";
}

std::string AboutOSText(const std::string& System, unsigned Major, unsigned Minor, unsigned Build) {
    return System + "(v" + std::to_string(Major) + "." + std::to_string(Minor) + "." +
           std::to_string(Build) + ")";
}

TVexaAboutDialog::TVexaAboutDialog(QWidget* Owner) : TVexaCustomInfoDialog(Owner) {
    setWindowTitle(QStringLiteral("关于维克萨"));
    QWidget* client = DialogClient();
    auto* grid = new QGridLayout(client);
    grid->setContentsMargins(12, 12, 8, 8);
    imgLogo = new QLabel(client);
    imgLogo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    imgLogo->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    lblTitle = new QLabel(client);
    QFont title = lblTitle->font();
    title.setBold(true);
    title.setPointSize(title.pointSize() + 3);
    lblTitle->setFont(title);
    lblTitle->setWordWrap(true);
    lblPowerBy = new QLabel(QStringLiteral("维克萨软件 版权所有"), client);
    lblVersionTitle = new QLabel(QStringLiteral("Version"), client);
    lblVersion = new QLabel(client);
    lblOSTitle = new QLabel(QStringLiteral("操作系统："), client);
    lblOS = new QLabel(client);
    lblMemoryTitle = new QLabel(QStringLiteral("物理内存："), client);
    lblMemory = new QLabel(client);
    btnCheckUpdate = new QPushButton(QStringLiteral("检查更新"), client);
    btnCheckUpdate->setDefault(true);
    lblUpdateInfo = new QLabel(client);
    lblUpdateInfo->setVisible(false);
    lblUpdateInfo->setWordWrap(true);
    grid->addWidget(imgLogo, 0, 0, 3, 1);
    grid->addWidget(lblTitle, 0, 1, 1, 2);
    grid->addWidget(lblPowerBy, 1, 1, 1, 2);
    grid->addWidget(lblVersionTitle, 3, 1);
    grid->addWidget(lblVersion, 3, 2);
    grid->addWidget(lblOSTitle, 4, 1);
    grid->addWidget(lblOS, 4, 2);
    grid->addWidget(lblMemoryTitle, 5, 1);
    grid->addWidget(lblMemory, 5, 2);
    grid->addWidget(btnCheckUpdate, 6, 1);
    grid->addWidget(lblUpdateInfo, 6, 2);
    // The value column and the empty row 7 take up the spare space, so the rows above stay
    // together at the top.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(7, 1);
    connect(btnCheckUpdate, &QPushButton::clicked, this, &TVexaAboutDialog::btnCheckUpdateClick);
    SetClientSize(382 + 105, 206);
}

void TVexaAboutDialog::FormShow() {
    lblTitle->setText(qtui::QText(VexaSystemConfig->UIAboutTitle()));
    lblVersion->setText(qtui::QText("V" + SoftwareVersionText()));
    struct utsname names {};
    const std::string system = uname(&names) == 0 ? names.sysname : "Linux";
    // Without version numbers the label shows the bare system name.
    if (const auto version = OSGetOSVerinfo())
        lblOS->setText(qtui::QText(AboutOSText(system, version->MajorVersion, version->MinorVersion,
                                               version->BuildNumber)));
    else
        lblOS->setText(qtui::QText(system));
    std::uint64_t available = 0;
    std::uint64_t total = 0;
    MachineMemory(available, total);
    lblMemory->setText(qtui::QText(AboutMemoryText(available, total)));
    // The box is reused, so the outcome of an earlier check has to be hidden again.
    lblUpdateInfo->setVisible(false);
}

void TVexaAboutDialog::showEvent(QShowEvent* Event) {
    FormShow();
    TVexaCustomInfoDialog::showEvent(Event);
}

// Defined here because the header only declares TManualUpdateThread, and unique_ptr needs the
// complete type to delete it.
TVexaAboutDialog::~TVexaAboutDialog() = default;

// The callback captures this, so it must not run once the dialog is gone; manual_ ties the check
// to the dialog's lifetime.
void TVexaAboutDialog::btnCheckUpdateClick() {
    StartManualUpdateCheck(manual_, this, [this](int Count) { OnUpdateCompleted(Count); });
}

// Zero and positive counts are tested first, so the two named codes are reached only as negative
// values. Any other negative value leaves the label as it was, but the message box still appears.
void TVexaAboutDialog::OnUpdateCompleted(int Count) {
    const std::string version = SoftwareVersionText();
    // A running or failed check reports no version state: nobody knows it yet.
    if (Count == 0)
        ShowUpdateInfo(QStringLiteral("目前是最新版本(%1)").arg(qtui::QText(version)), "green");
    else if (Count > 0)
        ShowUpdateInfo(QStringLiteral("已下载最新版本(%1)").arg(qtui::QText(version)), "red");
    else if (Count == UpdateCheckFailed)
        ShowUpdateInfo(QStringLiteral("检查更新失败(%1)").arg(qtui::QText(version)), "red");
    else if (Count == UpdateCheckNoServer)
        ShowUpdateInfo(QStringLiteral("未设置更新服务地址(%1)").arg(qtui::QText(version)), "red");
    ApplicationMessageBox(UpdateCheckMessage(Count), "系统更新", MB_ICONINFORMATION, this);
}

// Colour goes into the style sheet as it stands: "green" gives "color: green;".
void TVexaAboutDialog::ShowUpdateInfo(const QString& Text, const char* Colour) {
    lblUpdateInfo->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(Colour)));
    lblUpdateInfo->setText(Text);
    lblUpdateInfo->setVisible(true);
}

void ShowAboutDialog(QWidget* Owner, bool BringToFront) {
    // Owner matters only when the box is made; later calls with another owner reuse the existing
    // one.
    if (!VexaAboutDialog) {
        VexaAboutDialog = new TVexaAboutDialog;
        GiveToOwner(VexaAboutDialog, Owner);
    }
    if (BringToFront && VexaAboutDialog->isVisible()) {
        VexaAboutDialog->raise();
        VexaAboutDialog->activateWindow();
        return;
    }
    VexaAboutDialog->ShowModal();
}

} // namespace vexa
