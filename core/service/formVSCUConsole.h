// The service console: the small window in which the user follows the steps of an online
// request. Setting a status writes its line once, shows or hides the busy bar, and while a
// step is under way the console cannot be closed (close box, Esc and Close alike).
#pragma once

#include "core/service/unitVexaBaseService.h"
#include "core/windows/formVexaTool.h"

#include <string>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vexa {

// The line a status writes into the console.
const char* ServiceStatusLine(TVexaServiceStatus Status);
// True for the statuses of a step under way: sending, receiving, prechecking and checking the
// submission result.
bool IsBusyServiceStatus(TVexaServiceStatus Status);
// True for the statuses that show the busy bar: vsInit and the busy ones.
bool ShowsServiceProgress(TVexaServiceStatus Status);

// Caption "在线服务连接", client 277 × 260.
class TVSCUConsoleForm : public TVexaToolForm {
    Q_OBJECT
public:
    // Status vsInit (without a line), busy bar hidden, Close disabled.
    explicit TVSCUConsoleForm(QWidget* Owner = nullptr);

    // Appends Text as a line.
    void AddInfo(const std::string& Text);
    // Removes every line.
    void ClearInfo();
    void ShowProgress();
    void HideProgress();
    // A status other than the current one: stores it, shows the busy bar for vsInit and the
    // busy statuses, enables Close unless busy, and writes its line.
    void SetStatus(TVexaServiceStatus Status);
    TVexaServiceStatus Status() const { return status_; }
    // The lines written, joined by line breaks.
    std::string Info() const;

    // Closes with mrOk (unless busy).
    void btnCloseClick();

    QPlainTextEdit* memoInfo;
    QProgressBar* gifLoader;
    QPushButton* btnClose;

protected:
    // Refuses closing while the status is busy.
    bool FormCloseQuery() override;

private:
    TVexaServiceStatus status_ = vsInit;
};

} // namespace vexa
