// The progress window of online requests: a small borderless note with a busy bar, shown
// modally while a worker thread talks to a service. One window serves every request; it stays
// hidden between them. A request that can be cancelled shows a cancel button (Esc and the close
// box do the same), and the window closes once the worker has stopped.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <QPointer>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vexa {

// No border, client 222 × 88.
class TShowProgressForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TShowProgressForm(QWidget* Owner = nullptr);

    // Shows the cancel button running Cancel (or, for an empty Cancel, hides it).
    void SetOnCancel(std::function<void()> Cancel);
    // The cancel button: runs the handler once and says that the request is being cancelled.
    void btnCancelClick();
    // Esc and the close box: cancel when that is offered (the window stays until the worker
    // ends); otherwise close as every window does.
    void reject() override;

    QFrame* bvClient;          // raised bevel filling the window
    QLabel* lblInfo;           // "正在访问服务，请稍候..."
    QProgressBar* ProgressBar; // the busy bar
    QPushButton* btnCancel;    // "取消", shown while a request can be cancelled

private:
    std::function<void()> onCancel_;
};

// The progress window, made with the application as owner by whoever shows it first.
extern QPointer<TShowProgressForm> ShowProgressForm;

// ShowProgressForm, made (hidden) when there is none.
TShowProgressForm* MakeShowProgressForm();

} // namespace vexa
