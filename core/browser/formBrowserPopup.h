// The pop-up window in which a browser page's new windows open: a window of its own (with its
// own task-bar entry) holding one browser page. It may slide in beside the task bar once its
// page has loaded.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QTimer;

namespace vexa {

class TBrowserPopupFrame;

// The task bar of a screen whose whole area is Screen and whose area for windows is Available
// (both in screen coordinates), in coordinates from the screen's top-left corner: the strip
// that Available leaves out, or a strip of no height along the bottom edge when it leaves
// nothing out.
QRect TaskbarRectOf(const QRect& Screen, const QRect& Available);

// The side a pop-up slides in from: 0 beside a task bar at the left, 1 at the right, 2 at the
// top, 3 at the bottom.
struct TSlideIn {
    int Direction = 3;
    QPoint Position; // the start, off screen, from the screen's top-left corner
};
// Where a pop-up of Size starts on a screen of ScreenSize with the task bar Taskbar.
TSlideIn SlideInStart(const QSize& ScreenSize, const QRect& Taskbar, const QSize& Size);
// The position after one step of 2 pixels; nullopt once the pop-up is clear of the task bar.
std::optional<QPoint> SlideInStep(int Direction, const QPoint& Position, const QSize& Size,
                                  const QRect& Taskbar);
// One edge of a pop-up placed by a setting: a positive setting is the edge, a negative one
// puts it at ScreenExtent + Setting - Extent, 0 leaves it at Current.
int PopupEdge(int Setting, int ScreenExtent, int Extent, int Current);

class TPopupBrowserForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TPopupBrowserForm(QWidget* Owner = nullptr);
    // Deactivates the page first.
    ~TPopupBrowserForm() override;

    // Makes Frame the window's page; a page that closes itself closes the window.
    void SetBrowserPopupFrame(TBrowserPopupFrame* Frame);
    // Places the window off screen beside the task bar, ready to slide in.
    void FixPosition();
    // Puts the window at Position (screen coordinates); it keeps that place when shown.
    void PlaceAt(const QPoint& Position);
    // One step of sliding in. Waits while the page is loading, but no longer than
    // SlideInLoadWaitTicks steps: a page that never completes still slides in.
    void Timer1Timer();
    // Closing tells OnChildWindowClose, deactivates the page and frees a one-off window
    // (FreeOnClose); a shared one is only hidden.
    void done(int Result) override;

    static constexpr int SlideInLoadWaitTicks = 500;

    TBrowserPopupFrame* BrowserPopupFrame = nullptr;
    std::function<void(QObject* Sender)> OnChildWindowClose;
    bool FreeOnClose = false;
    QRect TaskbarRect;
    int SlideDirection = 3;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    QPoint ScreenOrigin() const;

    int waitedTicks_ = 0;
    bool placedByCaller_ = false;
};

} // namespace vexa
