// The service console: the small window in which the user follows the steps of an online
// request. Setting a status writes its line once, shows or hides the busy bar, and while a
// step is under way the console cannot be closed (close box, Esc and Close alike) unless the
// step can be cancelled: then Close reads "取消" and every way of closing cancels the step.
#pragma once

#include "core/service/unitVexaBaseService.h"
#include "core/windows/formVexaTool.h"

#include <functional>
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
    // busy statuses, enables Close unless busy (or cancellable), and writes its line.
    void SetStatus(TVexaServiceStatus Status);
    TVexaServiceStatus Status() const { return status_; }
    // The lines written, joined by line breaks.
    std::string Info() const;
    // Makes the running step cancellable (an empty Cancel makes it not). Cancel runs on the
    // main thread when the user closes the busy console; it must end the step and set a final
    // status, after which the console closes with mrCancel.
    void SetOnCancel(std::function<void()> Cancel);

    // Closes with mrOk; while busy, cancels the step when it can be cancelled.
    void btnCloseClick();

    QPlainTextEdit* memoInfo;
    QProgressBar* gifLoader;
    QPushButton* btnClose;

protected:
    // Refuses closing while the status is busy; a cancellable step is cancelled first.
    bool FormCloseQuery() override;

private:
    // Close's caption and state for the status and the cancel handler.
    void UpdateCloseButton();

    TVexaServiceStatus status_ = vsInit;
    std::function<void()> onCancel_;
};

} // namespace vexa
