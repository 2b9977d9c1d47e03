/*
 * Counts nested requests for one shared wait window and blocks the other windows while the count
 * is above zero. ShowFormWait creates the window on demand and, on the step from 0 to 1, records
 * and disables the rest; HideFormWait undoes that on the step back to 0. TFormWaitScope ties the
 * pair to a scope. The count and the list are shared and unlocked, and widgets are touched, so
 * calls belong on the GUI thread.
 */
#include "core/windows/formWait.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <vector>

namespace vexa {

QPointer<TWaitForm> WaitForm;

namespace {

// The windows the outermost show disabled, and how deep the shows nest.
std::vector<QPointer<QWidget>> WindowList;
int waitDepth = 0;

void DisableOtherWindows() {
    WindowList.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Windows already disabled stay out of the list, so the final hide does not enable a
        // window that something else had disabled.
        if (window == WaitForm || !window->isVisible() || !window->isEnabled())
            continue;
        window->setEnabled(false);
        WindowList.emplace_back(window);
    }
}

void EnableDisabledWindows() {
    for (const QPointer<QWidget>& window : WindowList)
        if (window)
            window->setEnabled(true);
    WindowList.clear();
}

} // namespace

TWaitForm::TWaitForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("等待窗口"));
    QFont waitFont = font();
    waitFont.setPixelSize(12);
    setFont(waitFont);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Panel);
    Bevel1->setFrameShadow(QFrame::Raised);
    Bevel1->setLineWidth(2);
    LbText = new QLabel(QStringLiteral("系统正在处理中，请稍候..."), Bevel1);
    LbText->setObjectName(QStringLiteral("LbText"));
    LbText->setAlignment(Qt::AlignCenter);
    LbText->setWordWrap(true);
    aniWait = new QProgressBar(Bevel1);
    aniWait->setObjectName(QStringLiteral("aniWait"));
    // An empty range of 0 to 0 makes QProgressBar show a busy indicator instead of a percentage.
    aniWait->setRange(0, 0);
    aniWait->setTextVisible(false);
    aniWait->setFixedSize(184, 15);

    auto* inner = new QVBoxLayout(Bevel1);
    inner->setContentsMargins(17, 16, 17, 14);
    inner->setSpacing(14);
    inner->addWidget(LbText, 1);
    inner->addWidget(aniWait, 0, Qt::AlignHCenter);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Bevel1);
    setMinimumSize(221, 88);
    SetClientSize(221, 88);
}

void ShowFormWait(QWidget* Owner) {
    if (!WaitForm) {
        WaitForm = new TWaitForm(Owner);
        if (Owner == nullptr)
            OwnByApplication(WaitForm);
    }
    if (++waitDepth > 1)
        return;
    DisableOtherWindows();
    // Disabling an owner in Qt also disables its children, so a wait window that has an owner must
    // be enabled again here.
    WaitForm->setEnabled(true);
    WaitForm->show();
    WaitForm->raise();
    // Paints at once, because the caller's work may keep the event loop from running.
    WaitForm->repaint();
}

void InitFormWait(const std::string& Text) {
    if (!WaitForm)
        return;
    WaitForm->LbText->setText(QString::fromStdString(Text));
    WaitForm->adjustSize();
    WaitForm->repaint();
}

void HideFormWait() {
    if (!WaitForm || waitDepth == 0)
        return;
    if (--waitDepth > 0)
        return;
    // Comes before hide: with the others still disabled, the platform could activate another
    // application's window instead.
    EnableDisabledWindows();
    WaitForm->hide();
}

int FormWaitDepth() {
    return waitDepth;
}

TFormWaitScope::TFormWaitScope(QWidget* Owner, const std::string& Text) {
    ShowFormWait(Owner);
    if (!Text.empty())
        InitFormWait(Text);
}

TFormWaitScope::~TFormWaitScope() {
    HideFormWait();
}

} // namespace vexa
