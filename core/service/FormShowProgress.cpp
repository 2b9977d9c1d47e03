/*
 * Shows one shared window while a request runs and offers to cancel it. A presenter installed
 * during static initialisation links it to the executor: SetCancelHandler prepares the window,
 * ShowModal shows it and Close ends it. Without a QApplication, showing and closing go to the
 * windowless presenter instead.
 */
#include "core/service/FormShowProgress.h"

#include "core/service/unitVexaThreadExecutor.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace vexa {

QPointer<TShowProgressForm> ShowProgressForm;

namespace {

// The executor's modal wait in the progress window; without an application (tools, tests of
// the logic) the windowless wait.
class TProgressFormPresenter : public TVexaProgressPresenter {
public:
    void ShowModal() override {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
            return WindowlessProgressPresenter().ShowModal();
        MakeShowProgressForm()->ShowModal();
    }
    void Close() override {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
            return WindowlessProgressPresenter().Close();
        // Closing does not create a window. done skips reject, so the cancel handler is not run by
        // a normal end.
        if (ShowProgressForm)
            ShowProgressForm->done(mrOk);
    }
    void SetCancelHandler(std::function<void()> Cancel) override {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
            MakeShowProgressForm()->SetOnCancel(std::move(Cancel));
    }
};

constexpr const char* WaitText = "正在访问服务，请稍候...";

TProgressFormPresenter formPresenter;
// The variable exists so that its initialiser installs the presenter; formPresenter has to be
// defined above it.
[[maybe_unused]] TVexaProgressPresenter* previousPresenter = SetProgressPresenter(&formPresenter);

} // namespace

TShowProgressForm::TShowProgressForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setObjectName(QStringLiteral("ShowProgressForm"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QFont infoFont = font();
    infoFont.setPixelSize(12);
    setFont(infoFont);

    bvClient = new QFrame(this);
    bvClient->setObjectName(QStringLiteral("bvClient"));
    bvClient->setFrameShape(QFrame::Panel);
    bvClient->setFrameShadow(QFrame::Raised);
    bvClient->setLineWidth(2);
    bvClient->setGeometry(0, 0, 222, 88);
    lblInfo = new QLabel(QString::fromUtf8(WaitText), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setAttribute(Qt::WA_TranslucentBackground);
    lblInfo->setGeometry(0, 0, 222, 62);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // An empty range puts a QProgressBar in its busy state, without a percentage.
    ProgressBar->setRange(0, 0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setGeometry(19, 57, 184, 15);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(150, 52, 58, 25);
    btnCancel->setVisible(false);
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    setFixedSize(222, 88);
}

void TShowProgressForm::SetOnCancel(std::function<void()> Cancel) {
    onCancel_ = std::move(Cancel);
    const bool offered = static_cast<bool>(onCancel_);
    lblInfo->setText(QString::fromUtf8(WaitText));
    // The window is reused, so the text and button changed by an earlier cancellation are reset
    // here.
    btnCancel->setEnabled(true);
    btnCancel->setVisible(offered);
    // With a button the bar ends at 14 + 128 = 142, 8 pixels before the button at 150; alone it is
    // centred, 19 + 184 + 19 = 222.
    ProgressBar->setGeometry(offered ? 14 : 19, 57, offered ? 128 : 184, 15);
}

void TShowProgressForm::btnCancelClick() {
    if (!onCancel_ || !btnCancel->isEnabled())
        return;
    // The disabled button also marks the request as cancelled, so Esc pressed afterwards does not
    // run the handler again.
    btnCancel->setEnabled(false);
    lblInfo->setText(QStringLiteral("正在取消，请稍候..."));
    // Run from a copy, because the handler may call SetOnCancel and replace onCancel_ while it
    // runs.
    const std::function<void()> cancel = onCancel_;
    cancel();
}

void TShowProgressForm::reject() {
    if (onCancel_)
        btnCancelClick();
    else
        TVexaCustomForm::reject();
}

TShowProgressForm* MakeShowProgressForm() {
    // The QPointer turns null when the window is destroyed, so the next caller gets a new one.
    if (!ShowProgressForm) {
        ShowProgressForm = new TShowProgressForm();
        OwnByApplication(ShowProgressForm);
    }
    return ShowProgressForm;
}

} // namespace vexa
