// The progress window of online requests: a small borderless note with a busy bar, shown
// modally while a worker thread talks to a service. One window serves every request; it stays
// hidden between them.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <QPointer>

class QFrame;
class QLabel;
class QProgressBar;

namespace vexa {

// No border, client 222 × 88.
class TShowProgressForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TShowProgressForm(QWidget* Owner = nullptr);

    QFrame* bvClient;          // raised bevel filling the window
    QLabel* lblInfo;           // "正在访问服务，请稍候..."
    QProgressBar* ProgressBar; // the busy bar
};

// The progress window, made with the application as owner by whoever shows it first.
extern QPointer<TShowProgressForm> ShowProgressForm;

// ShowProgressForm, made (hidden) when there is none.
TShowProgressForm* MakeShowProgressForm();

} // namespace vexa
