#include "core/service/FormShowProgress.h"

#include "core/service/unitVexaThreadExecutor.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>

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
        if (ShowProgressForm)
            ShowProgressForm->done(mrOk);
    }
};

TProgressFormPresenter formPresenter;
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
    lblInfo = new QLabel(QStringLiteral("正在访问服务，请稍候..."), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setAttribute(Qt::WA_TranslucentBackground);
    lblInfo->setGeometry(0, 0, 222, 62);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setGeometry(19, 57, 184, 15);
    setFixedSize(222, 88);
}

TShowProgressForm* MakeShowProgressForm() {
    if (!ShowProgressForm) {
        ShowProgressForm = new TShowProgressForm();
        OwnByApplication(ShowProgressForm);
    }
    return ShowProgressForm;
}

} // namespace vexa
