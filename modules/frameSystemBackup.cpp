/*
 * Builds the page for backing up and restoring the data folder and runs both jobs through
 * WithDatabaseClosed, which gets a progress bar, a failure text and the archive call. The file
 * choosers and StartLoader are virtual, so a subclass can replace the dialogs and the process
 * start. A restore passes its checks and the user's consent before it touches data, and ends with
 * logout, exit and the loader, in that order.
 */
#include "modules/frameSystemBackup.h"

#include "core/domain/unitVexaUser.h"
#include "core/globals/unitConsts.h"
#include "core/utils/unitSystem_OS.h"
#include "core/windows/unitSystemFramesHost.h"
#include "core/windows/unitVexaCommon.h"
#include "modules/unitDataFolderArchive.h"
#include "modules/unitSystemPageLayout.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <unistd.h>

namespace vexa {

namespace {
const char* const BackupCaption = "数据备份";
const char* const RestoreCaption = "数据恢复";
const char* const Filter = "Vexa 备份数据文件(*.zip)";

// The chosen path with the default extension "zip" when it has none.
std::string WithZipExtension(const QString& Path) {
    // An empty path means a cancelled dialog and stays empty, because the callers test for that.
    // "save" becomes "save.zip", while "save.v2" stays as it is, since "v2" already counts as a
    // suffix.
    if (Path.isEmpty() || !QFileInfo(Path).suffix().isEmpty())
        return Path.toStdString();
    return (Path + ".zip").toStdString();
}

} // namespace

TSystemBackupFrame::TSystemBackupFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    QGroupBox* group = AddTextGroup(
        pnlClient, "数据备份与恢复",
        "您可以在这里进行系统数据的备份和恢复。为了数据的安全，建议您将备份文件保存在文件服务器"
        "或者移动存储介质上，而不要保存在本机上。\n\n选择下面的按钮进行数据备份或者恢复。");
    auto* grid = new QGridLayout;
    btnBackup = new QPushButton("数据备份", group);
    btnRestore = new QPushButton("数据恢复", group);
    pbBackup = new QProgressBar(group);
    pbRestore = new QProgressBar(group);
    int line = 0;
    // Each job takes two grid rows: button and text on the first, the hidden meter under the text
    // on the second. Backup therefore uses rows 0 and 1, restore rows 2 and 3.
    for (auto [button, text, meter] :
         {std::tuple{btnBackup, "进行数据备份：将所有系统数据备份到指定位置。", pbBackup},
          std::tuple{btnRestore, "进行数据恢复：用之前备份文件中的数据替换当前系统数据。",
                     pbRestore}}) {
        button->setMinimumWidth(96);
        auto* label = new QLabel(text, group);
        label->setWordWrap(true);
        meter->setVisible(false);
        grid->addWidget(button, line, 0);
        grid->addWidget(label, line, 1);
        grid->addWidget(meter, line + 1, 1);
        line += 2;
    }
    grid->setColumnStretch(1, 1);
    GroupLayout(group)->addLayout(grid);
    static_cast<QVBoxLayout*>(pnlClient->layout())->addStretch(1);

    connect(btnBackup, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnBackupClick(); }, this); });
    connect(btnRestore, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnRestoreClick(); }, this); });
}

std::string TSystemBackupFrame::ChooseBackupFile() {
    return WithZipExtension(QFileDialog::getSaveFileName(this, "备份数据", {}, Filter));
}

std::string TSystemBackupFrame::ChooseRestoreFile() {
    QFileDialog dialog(this, "从备份数据恢复", {}, Filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("zip");
    // value(0) gives an empty string for an empty list, so the result stays within the rule that
    // empty means no file.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0).toStdString()
                                              : std::string();
}

bool TSystemBackupFrame::StartLoader() {
    // The loader starts the new client once this process has ended: started while this one
    // still runs, the new client would hand over to it and end.
    const std::string bin = VexaGlobals->RootPath + "bin/";
    // The loader gets this process's id after "--after", which tells it whose end to wait for.
    return OSCreateProcess(
        bin, std::vector<std::string>{bin + "VexaLoader", "--after", std::to_string(::getpid())});
}

void TSystemBackupFrame::btnBackupClick() {
    const std::string file = ChooseBackupFile();
    if (file.empty())
        return;
    // The lambda refers to the local file name, so it has to run before this method returns.
    WithDatabaseClosed(pbBackup,
                       "数据备份失败：无法写入备份文件“" + file +
                           "”，请检查该位置是否存在并且可以写入。",
                       [&](const TDataArchiveProgress& Progress) {
                           BackupDataFolder(VexaGlobals->RootPath + "data/", file, Progress);
                       });
    // No result is checked here: a failed backup has to leave WithDatabaseClosed as an exception,
    // or this success message would follow it.
    PageBox(BackupCaption, "备份完毕，请妥善保管备份文件：" + file, MB_OK | MB_ICONINFORMATION,
            this);
}

void TSystemBackupFrame::btnRestoreClick() {
    TSystemFramesHost& host = SystemFramesHost();
    // One open page is allowed, which leaves room for this page itself; from two on, the restore
    // is refused. Without the hook the check is skipped.
    if (host.ModulePageCount && host.ModulePageCount() >= 2) {
        PageBox(RestoreCaption,
                "在打开其他功能模块的情况下系统无法为您恢复数据，请先关闭其他功能模块。",
                MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    // Asked before the file dialog, so a user who may not replace the data does not choose a file
    // in vain.
    if (!MayReplaceAllData(VexaUserHelper->GetCurrentUserProfile())) {
        PageBox(RestoreCaption, ReplaceDataRefused, MB_OK | MB_ICONWARNING, this);
        return;
    }
    const std::string file = ChooseRestoreFile();
    // A cancelled dialog skips the question, and an answer other than Yes returns with the data
    // untouched.
    if (file.empty() ||
        PageBox(RestoreCaption,
                "为了避免丢失数据，系统建议您在恢复数据之前首先备份数据。确定要继续恢复数据吗？",
                MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return;
    WithDatabaseClosed(pbRestore,
                       "数据恢复失败：备份文件“" + file +
                           "”不存在、已损坏或不是本系统的备份数据文件。系统数据没有任何改变。",
                       [&](const TDataArchiveProgress& Progress) {
                           RestoreDataFolder(file, VexaGlobals->RootPath + "data/", Progress);
                       });
    PageBox(RestoreCaption, "数据已恢复，现在为您重新启动系统。", MB_OK | MB_ICONINFORMATION, this);
    // The session ends before the application does. StartLoader comes last, so ExitApplication has
    // to return here rather than end the process at once; the loader then waits for the process to
    // finish.
    if (host.LogOut)
        host.LogOut();
    if (host.ExitApplication)
        host.ExitApplication();
    StartLoader();
}

} // namespace vexa
