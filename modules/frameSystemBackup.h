// The whole-data page: saves the data folder into one zip file and puts such a file's
// content in its place, restarting the client through the loader afterwards.
#pragma once

#include "core/windows/frameCustom.h"

#include <string>

class QProgressBar;
class QPushButton;

namespace vexa {

class TSystemBackupFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TSystemBackupFrame(QWidget* Owner = nullptr);

    void btnBackupClick();
    void btnRestoreClick();

    // The file chosen in the save dialog "备份数据" / the open dialog "从备份数据恢复"; empty
    // when the user cancels.
    virtual std::string ChooseBackupFile();
    virtual std::string ChooseRestoreFile();
    // Starts the loader bin/VexaLoader of the root directory, in that folder, not waited for.
    virtual bool StartLoader();

    QPushButton* btnBackup;
    QPushButton* btnRestore;
    QProgressBar* pbBackup;
    QProgressBar* pbRestore;
};

} // namespace vexa
