// The system-update page: the versions of the main program and of the installed form
// templates, and a button that checks for updates at once.
#pragma once

#include "core/windows/frameCustom.h"

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace vexa {

class TManualUpdateThread;

// Runs a manual check while the shared progress window is shown modally. When the check is
// over the progress window goes, Completed runs on the main thread with the count (unless
// Context is gone by then) and the thread is freed; Thread holds it meanwhile, and freeing it
// stops the check.
void StartManualUpdateCheck(std::unique_ptr<TManualUpdateThread>& Thread, QObject* Context,
                            std::function<void(int Count)> Completed);
// What a finished manual check tells the user.
std::string UpdateCheckMessage(int Count);

class TSystemUpdateFrame : public TVexaCustomFrame {
    Q_OBJECT
public:
    explicit TSystemUpdateFrame(QWidget* Owner = nullptr);
    ~TSystemUpdateFrame() override;

    // Reads the version records (once), then as the base.
    void SetActive(bool Value) override;
    // As the base, then the versions into the grid.
    void DoRefresh() override;
    // Fills the grid: "系统版本信息" with "主程序" (file, version, release time) and
    // "表单模板" with one row per form type under the label of the category "TAX".
    void DisplayVersionInfo(QTreeWidget* Grid);
    // Starts a manual check and shows the progress window until it is over.
    void btnCheckUpdateClick();
    // On the main thread when the check is over: a message says what came of it.
    void OnUpdateCompleted(int Count);

    QTreeWidget* cxvgVersionInfo;
    QLabel* lblHint;
    QPushButton* btnCheckUpdate;

private:
    std::unique_ptr<TManualUpdateThread> manual_;
};

} // namespace vexa
