/*
 * Slides a pop-up window in from off screen beside the task bar and tidies up when it closes.
 * FixPosition works out the task-bar strip, the side and the start; each tick of Timer1 then moves
 * the window by one SlideInStep until that returns nothing. The free functions count from the
 * screen's top-left corner, so the form adds or subtracts ScreenOrigin around them. The window
 * needs its final size before FixPosition, and whoever shows it starts Timer1.
 */
#include "core/browser/formBrowserPopup.h"

#include "core/browser/frameBrowserPopup.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vexa {

namespace {
constexpr int SlideStep = 2;
}

QRect TaskbarRectOf(const QRect& Screen, const QRect& Available) {
    const QRect local = Available.translated(-Screen.topLeft());
    const int width = Screen.width();
    const int height = Screen.height();
    if (local.top() > 0)
        return QRect(0, 0, width, local.top());
    // y() + height() is the edge just past the area, where QRect::bottom() would be one less. On a
    // 1920x1080 screen with the upper 1040 rows available this gives the strip (0, 1040, 1920,
    // 40).
    if (local.y() + local.height() < height)
        return QRect(0, local.y() + local.height(), width, height - local.y() - local.height());
    if (local.left() > 0)
        return QRect(0, 0, local.left(), height);
    if (local.x() + local.width() < width)
        return QRect(local.x() + local.width(), 0, width - local.x() - local.width(), height);
    return QRect(0, height, width, 0);
}

TSlideIn SlideInStart(const QSize& ScreenSize, const QRect& Taskbar, const QSize& Size) {
    const int halfWidth = ScreenSize.width() / 2;
    const int halfHeight = ScreenSize.height() / 2;
    const int taskbarRight = Taskbar.x() + Taskbar.width();
    const int lowLeft = ScreenSize.height() - Size.height() - 2; // above the bottom edge
    const int rightAligned = ScreenSize.width() - Size.width() - 2;
    // A bar down the left or right side also starts at the top, so both are tested before the top
    // case. For a bottom bar on 1920x1080 and a 630x530 pop-up the last line gives direction 3 at
    // (1288, 1080).
    if (Taskbar.left() < halfWidth && taskbarRight < halfWidth && Taskbar.top() < halfHeight)
        return {0, QPoint(-(Size.width() + 2), lowLeft)};
    if (Taskbar.left() > halfWidth && Taskbar.top() < halfHeight)
        return {1, QPoint(ScreenSize.width() + Size.width() + 2, lowLeft)};
    if (Taskbar.top() < halfHeight)
        return {2, QPoint(rightAligned, -(Size.height() + 2))};
    return {3, QPoint(rightAligned, ScreenSize.height())};
}

std::optional<QPoint> SlideInStep(int Direction, const QPoint& Position, const QSize& Size,
                                  const QRect& Taskbar) {
    switch (Direction) {
    case 0:
        if (Position.x() > Taskbar.x() + Taskbar.width())
            return std::nullopt;
        return Position + QPoint(SlideStep, 0);
    case 1:
        if (Position.x() + Size.width() < Taskbar.x())
            return std::nullopt;
        return Position - QPoint(SlideStep, 0);
    case 2:
        if (Position.y() > Taskbar.y() + Taskbar.height())
            return std::nullopt;
        return Position + QPoint(0, SlideStep);
    default:
        // From y = 1080 with height 530 and a bar at 1040, the last move is from 512 to 510, since
        // 512 + 528 is not below 1040; the pop-up then ends flush with the bar.
        if (Position.y() + Size.height() - 2 < Taskbar.y())
            return std::nullopt;
        return Position - QPoint(0, SlideStep);
    }
}

int PopupEdge(int Setting, int ScreenExtent, int Extent, int Current) {
    if (Setting > 0)
        return Setting;
    if (Setting < 0)
        return ScreenExtent + Setting - Extent;
    return Current;
}

TPopupBrowserForm::TPopupBrowserForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setWindowTitle(QStringLiteral("弹出浏览器窗口"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &TPopupBrowserForm::Timer1Timer);
}

TPopupBrowserForm::~TPopupBrowserForm() {
    // The page is a child widget that QWidget's destructor deletes after this body, so it is still
    // whole here.
    if (BrowserPopupFrame != nullptr)
        BrowserPopupFrame->SetActive(false);
}

void TPopupBrowserForm::SetBrowserPopupFrame(TBrowserPopupFrame* Frame) {
    BrowserPopupFrame = Frame;
    Frame->setParent(this);
    layout()->addWidget(Frame);
    Frame->SetParentForm(this);
    Frame->OnCloseNotify = [this](int) { close(); };
}

QPoint TPopupBrowserForm::ScreenOrigin() const {
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    return shown != nullptr ? shown->geometry().topLeft() : QPoint();
}

void TPopupBrowserForm::FixPosition() {
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (shown == nullptr)
        return;
    TaskbarRect = TaskbarRectOf(shown->geometry(), shown->availableGeometry());
    const TSlideIn start = SlideInStart(shown->geometry().size(), TaskbarRect, size());
    SlideDirection = start.Direction;
    waitedTicks_ = 0;
    PlaceAt(ScreenOrigin() + start.Position);
}

void TPopupBrowserForm::PlaceAt(const QPoint& Position) {
    // Nothing clears this flag, so a shared pop-up once placed is not centred by the base on later
    // showings.
    placedByCaller_ = true;
    move(Position);
}

void TPopupBrowserForm::showEvent(QShowEvent* Event) {
    // The base centres a window when it is first shown; a place chosen by the caller stays.
    if (placedByCaller_)
        QDialog::showEvent(Event);
    else
        TVexaCustomForm::showEvent(Event);
}

void TPopupBrowserForm::Timer1Timer() {
    const bool loaded = BrowserPopupFrame == nullptr || BrowserPopupFrame->Loaded();
    if (!loaded && waitedTicks_ < SlideInLoadWaitTicks) {
        ++waitedTicks_;
        return;
    }
    const QPoint origin = ScreenOrigin();
    const std::optional<QPoint> next =
        SlideInStep(SlideDirection, pos() - origin, size(), TaskbarRect);
    if (next)
        move(origin + *next);
    else
        Timer1->stop();
}

void TPopupBrowserForm::done(int Result) {
    const bool wasShown = isVisible();
    TVexaCustomForm::done(Result);
    // A window that was hidden before, or is still visible after the base has run, has not closed
    // now, so nothing is notified or freed.
    if (!wasShown || isVisible())
        return;
    Timer1->stop();
    if (OnChildWindowClose)
        OnChildWindowClose(this);
    if (BrowserPopupFrame != nullptr)
        BrowserPopupFrame->SetActive(false);
    // Deferred, because the call may come from the page's own OnCloseNotify, whose code is still
    // running inside this window.
    if (FreeOnClose)
        deleteLater();
}

} // namespace vexa
