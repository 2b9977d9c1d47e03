/*
 * Shows one small notice window at a time that slides in past the desktop panel, stays for an
 * interval and then closes. ShowMessageWindow creates the toast or reuses the live one and calls
 * Present, which lays out the text, works out the panel from the screen geometry and picks the
 * edge to slide from. Timer1 then drives the slide, and once the toast has cleared the panel
 * Timer2 measures the display time. A click ends both timers, closes the toast and runs the stored
 * action or brings the owner window forward.
 */
#include "shell/formMessage.h"

#include "core/globals/unitConsts.h"
#include "shell/formMain.h"
#include "shell/unitShellOpen.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace vexa {

// The toast that further notices reuse. As a QPointer it turns null when the form is destroyed,
// and null is what makes ShowMessageWindow create a new one.
QPointer<TMessageForm> singleToast;

namespace {

// Pixels per tick of Timer1; at 10 ms a tick the toast travels about 200 pixels a second.
constexpr int Step = 2;

// The first x beyond the rectangle. QRect::right() would give one less for historical reasons:
// 1919 instead of 1920 for a width of 1920 at x 0.
int Right(const QRect& Rect) {
    return Rect.x() + Rect.width();
}

int Bottom(const QRect& Rect) {
    return Rect.y() + Rect.height();
}

} // namespace

// Derives the panel from the strip the available area leaves free, testing bottom, top, left and
// right in that order, so the first match wins when several sides are reserved. A 1920x1080 screen
// with 1920x1040 available from the top gives a panel at y 1040, 40 high.
QRect DesktopPanelRect(const QRect& Screen, const QRect& Available) {
    if (Bottom(Available) < Bottom(Screen))
        return QRect(Screen.x(), Bottom(Available), Screen.width(),
                     Bottom(Screen) - Bottom(Available));
    if (Available.y() > Screen.y())
        return QRect(Screen.x(), Screen.y(), Screen.width(), Available.y() - Screen.y());
    if (Available.x() > Screen.x())
        return QRect(Screen.x(), Screen.y(), Available.x() - Screen.x(), Screen.height());
    if (Right(Available) < Right(Screen))
        return QRect(Right(Available), Screen.y(), Right(Screen) - Right(Available),
                     Screen.height());
    // Nothing is reserved: a panel of height 0 on the lower edge makes the toast rise from the
    // bottom and rest there.
    return QRect(Screen.x(), Bottom(Screen), Screen.width(), 0);
}

// Chooses the edge by the screen half the panel lies in and starts the toast just outside the
// screen. Edge is 0 for left, 1 for right, 2 for top and 3 for bottom, the numbers ToastSlideStep
// switches on. With the panel at y 1040 of a 1920x1080 screen, a 200x120 toast gets edge 3 and
// starts at (1718, 1080).
TToastPlacement ToastStartPlacement(const QRect& Screen, const QRect& TaskBar, const QSize& Size) {
    const int halfWidth = Screen.width() / 2;
    const int halfHeight = Screen.height() / 2;
    TToastPlacement placement;
    const int bottomTop = Screen.height() - Size.height() - 2;
    // A top panel also begins in the upper left quarter; only the test of its right end tells a
    // left panel from one that spans the width.
    if (TaskBar.x() < halfWidth && TaskBar.y() < halfHeight && Right(TaskBar) < halfWidth) {
        placement.Edge = 0;
        placement.Start = QPoint(-Size.width() - 2, bottomTop);
    } else if (TaskBar.x() > halfWidth && TaskBar.y() < halfHeight) {
        placement.Edge = 1;
        placement.Start = QPoint(Screen.width() + Size.width() + 2, bottomTop);
    } else if (TaskBar.y() < halfHeight) {
        placement.Edge = 2;
        placement.Start = QPoint(Screen.width() - Size.width() - 2, -Size.height() - 2);
    } else {
        placement.Edge = 3;
        placement.Start = QPoint(Screen.width() - Size.width() - 2, Screen.height());
    }
    return placement;
}

// Moves Position one step inwards and returns true once the toast has passed the panel.
bool ToastSlideStep(int Edge, QPoint& Position, const QRect& TaskBar, const QSize& Size) {
    switch (Edge) {
    case 0:
        Position.rx() += Step;
        return Position.x() > Right(TaskBar);
    case 1:
        Position.rx() -= Step;
        return Position.x() + Size.width() < TaskBar.x();
    case 2:
        Position.ry() += Step;
        return Position.y() > Bottom(TaskBar);
    default:
        Position.ry() -= Step;
        // The 2 pixels let the toast end flush with the panel: for a panel at y 1040 and a height
        // of 120 it stops at y 920, since 920 + 118 is below 1040 while 922 + 118 is not.
        return Position.y() + Size.height() - 2 < TaskBar.y();
    }
}

TMessageForm::TMessageForm(int Interval) : interval_(Interval) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("TMessageForm"));
    // The labels do not exist yet, but Qt holds back the resize event of a hidden widget until it
    // is shown, so resizeEvent finds them created.
    resize(200, 120);
    imgBG = new QLabel(this);
    imgBG->setObjectName(QStringLiteral("imgBG"));
    imgBG->setStyleSheet(QStringLiteral(
        "QLabel#imgBG { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #eaf2fd, "
        "stop:1 #c7dbf5); border: 3px solid rgb(49, 106, 197); }"));
    imgLogo = new QLabel(this);
    imgLogo->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(14, 14));
    imgLogo->setGeometry(6, 5, 14, 14);
    lblCaption = new QLabel(QStringLiteral("维克萨系统信息"), this);
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    lblCaption->setGeometry(24, 3, 150, 18);
    imgIcon = new QLabel(this);
    imgIcon->setGeometry(5, 30, 21, 34);
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(21, 21));
    imgIcon->setVisible(false);
    lblMessage = new QLabel(this);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    lblMessage->setCursor(Qt::PointingHandCursor);
    imgCloseNormal = new QLabel(QStringLiteral("×"), this);
    imgCloseNormal->setToolTip(QStringLiteral("关闭窗口"));
    imgCloseNormal->setAlignment(Qt::AlignCenter);
    imgCloseHover = new QLabel(QStringLiteral("×"), this);
    imgCloseHover->setToolTip(QStringLiteral("关闭窗口"));
    imgCloseHover->setAlignment(Qt::AlignCenter);
    imgCloseHover->setStyleSheet(QStringLiteral("background: #d9534f; color: white;"));
    imgCloseHover->setVisible(false);
    // Mouse events go to the label under the pointer first, so the form watches these labels
    // through eventFilter.
    for (QLabel* label : {imgBG, imgIcon, lblMessage, imgCloseNormal, imgCloseHover})
        label->installEventFilter(this);
    imgCloseNormal->setAttribute(Qt::WA_Hover);
    imgCloseHover->setAttribute(Qt::WA_Hover);
    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    Timer2 = new QTimer(this);
    Timer2->setInterval(Interval);
    connect(Timer1, &QTimer::timeout, this, &TMessageForm::SlideTimeout);
    connect(Timer2, &QTimer::timeout, this, &TMessageForm::DisplayTimeout);
    imgBG->lower();
}

// Compares first so that only the registered toast clears the shared pointer.
TMessageForm::~TMessageForm() {
    if (singleToast == this)
        singleToast = nullptr;
}

void TMessageForm::resizeEvent(QResizeEvent* Event) {
    TVexaCustomForm::resizeEvent(Event);
    imgBG->setGeometry(rect());
    imgCloseNormal->setGeometry(width() - 21, 4, 16, 16);
    imgCloseHover->setGeometry(width() - 21, 4, 16, 16);
}

// Fills the toast and restarts its slide from outside the screen, also when it is already showing.
// Only the sign of IconIndex matters here: a negative one hides the icon and gives the text its
// room, so at width 200 the label is 190 wide instead of 167.
void TMessageForm::Present(QWidget* Form, const std::string& Text, int IconIndex,
                           const std::string& ActionType, const std::string& ActionParam) {
    actionType_ = ActionType;
    actionParam_ = ActionParam;
    owner_ = Form;
    imgIcon->setVisible(IconIndex >= 0);
    const int left = IconIndex < 0 ? 5 : imgIcon->x() + imgIcon->width() + 2;
    const int labelWidth = width() - left - 5;
    lblMessage->setText(QString::fromStdString(Text));
    const int labelHeight = std::max(lblMessage->heightForWidth(labelWidth), 20);
    lblMessage->setGeometry(left, 25, labelWidth, labelHeight);
    if (labelHeight > height() + 15)
        resize(width(), labelHeight + 15);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect available = screen != nullptr ? screen->availableGeometry() : screenRect;
    taskBar_ = DesktopPanelRect(screenRect, available);
    // Needs the final size, so it must follow the resize above.
    const TToastPlacement placement = ToastStartPlacement(screenRect, taskBar_, size());
    edge_ = placement.Edge;
    move(placement.Start);
    // The display time of a previous notice must not run out during the new slide; SlideTimeout
    // starts this timer again at the end.
    Timer2->stop();
    show();
    Timer1->start();
}

void TMessageForm::SlideTimeout() {
    QPoint position = pos();
    const bool done = ToastSlideStep(edge_, position, taskBar_, size());
    move(position);
    if (done) {
        Timer1->stop();
        Timer2->start();
    }
}

void TMessageForm::DisplayTimeout() {
    // While the pointer rests on the toast it stays open for another full interval, then the
    // position is checked again.
    if (!frameGeometry().contains(QCursor::pos())) {
        Timer2->stop();
        close();
        deleteLater();
        return;
    }
    Timer2->start();
}

// Closes the toast before acting. deleteLater leaves the object alive until control returns to the
// event loop, so the action and owner fields can still be read below. A non-empty parameter rules
// out raising the owner, even when its action type is unknown or the module cannot be opened.
void TMessageForm::NoticeClick() {
    Timer1->stop();
    Timer2->stop();
    close();
    deleteLater();
    if (!actionParam_.empty()) {
        if (actionType_ == "MODULE") {
            if (VexaGlobals->LoggedIn && VexaMainForm) {
                // This call is only queued, so the module is activated before the window handles
                // the tray click.
                VexaMainForm->PostTrayNotify(WM_LBUTTONDOWN);
                VexaMainForm->ActiveModule(actionParam_);
            }
        } else if (actionType_ == "URL") {
            // A notice comes from a server: only web links are handed to the desktop.
            if (IsWebLink(actionParam_))
                ShellOpen(actionParam_);
        }
        return;
    }
    if (!owner_)
        return;
    // A hidden main form is shown as it is; showNormal is kept for a minimized window because it
    // would also undo a maximized state.
    if (owner_ == TVexaCustomForm::ApplicationMainForm() && !owner_->isVisible())
        owner_->show();
    else if (owner_->isMinimized())
        owner_->showNormal();
    owner_->raise();
    owner_->activateWindow();
    owner_->show();
}

bool TMessageForm::eventFilter(QObject* Watched, QEvent* Event) {
    // The two close labels share one position, so swapping their visibility on enter and leave
    // gives the hover effect.
    if (Watched == imgCloseNormal && Event->type() == QEvent::Enter) {
        imgCloseNormal->setVisible(false);
        imgCloseHover->setVisible(true);
        return false;
    }
    if (Watched == imgCloseHover && Event->type() == QEvent::Leave) {
        imgCloseHover->setVisible(false);
        imgCloseNormal->setVisible(true);
        return false;
    }
    if (Event->type() == QEvent::MouseButtonRelease) {
        if (Watched == imgCloseHover || Watched == imgCloseNormal) {
            imgCloseHover->setVisible(false);
            imgCloseNormal->setVisible(true);
            Timer1->stop();
            Timer2->stop();
            close();
            deleteLater();
        } else {
            NoticeClick();
        }
        // Consumes the release; passed on, it could reach the form's mouseReleaseEvent and run the
        // click a second time.
        return true;
    }
    return TVexaCustomForm::eventFilter(Watched, Event);
}

// Receives releases on the form itself and on the logo and caption, which have no event filter.
void TMessageForm::mouseReleaseEvent(QMouseEvent* Event) {
    TVexaCustomForm::mouseReleaseEvent(Event);
    NoticeClick();
}

// Interval takes effect only when a toast is created; a reused one keeps the interval it was made
// with.
void ShowMessageWindow(QWidget* Form, const std::string& Text, int IconIndex,
                       const std::string& ActionType, const std::string& ActionParam,
                       int Interval) {
    TMessageForm* toast = singleToast.data();
    if (toast != nullptr && toast->Timer2->isActive()) {
        toast->Timer2->start();
    } else if (toast == nullptr) {
        toast = new TMessageForm(Interval);
        OwnByApplication(toast);
        singleToast = toast;
    }
    toast->Present(Form, Text, IconIndex, ActionType, ActionParam);
}

// Without an action parameter, a click on the notice brings Form forward.
void ShowMessageWindow(QWidget* Form, const std::string& Text, int IconIndex, int Interval) {
    ShowMessageWindow(Form, Text, IconIndex, {}, {}, Interval);
}

} // namespace vexa
