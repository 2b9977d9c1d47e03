// Notices: a small window that slides out from the screen edge where the desktop's panel lies,
// stays while the pointer rests on it and closes by itself; a click can open a module, a web
// address or the window the notice belongs to.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <QPointer>
#include <QRect>

#include <string>

class QLabel;
class QTimer;

namespace vexa {

// Where a notice starts and how it slides: the edge (0 left, 1 right, 2 top, 3 bottom) and the
// start position, from the screen and the desktop panel's rectangle.
struct TToastPlacement {
    int Edge = 3;
    QPoint Start;
};
TToastPlacement ToastStartPlacement(const QRect& Screen, const QRect& TaskBar, const QSize& Size);
// One step of the slide (2 pixels toward the screen); true once the window is fully in.
bool ToastSlideStep(int Edge, QPoint& Position, const QRect& TaskBar, const QSize& Size);
// The desktop panel's rectangle: the strip of the screen that the available area leaves out
// (a zero-high strip below the screen when there is none).
QRect DesktopPanelRect(const QRect& Screen, const QRect& Available);

// 200 × 120, no border, on top of other windows.
class TMessageForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TMessageForm(int Interval);
    ~TMessageForm() override;

    // Takes the text and action, places the window at its start and starts the slide.
    void Present(QWidget* Form, const std::string& Text, int IconIndex,
                 const std::string& ActionType, const std::string& ActionParam);
    // The click on the notice: it closes and acts.
    void NoticeClick();
    // The display timer: closes unless the pointer rests on the window.
    void DisplayTimeout();
    void SlideTimeout();

    int Edge() const { return edge_; }
    int Interval() const { return interval_; }
    const std::string& ActionType() const { return actionType_; }
    const std::string& ActionParam() const { return actionParam_; }

    QLabel* imgBG;
    QLabel* imgIcon;
    QLabel* lblMessage;
    QLabel* lblCaption;
    QLabel* imgLogo;
    QLabel* imgCloseNormal;
    QLabel* imgCloseHover;
    QTimer* Timer1;
    QTimer* Timer2;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QRect taskBar_;
    int edge_ = 3;
    QPointer<QWidget> owner_;
    std::string actionParam_;
    std::string actionType_;
    int interval_;
};

// The one notice window while it is shown.
extern QPointer<TMessageForm> singleToast;

// Shows a notice (IconIndex < 0: no icon; Interval: display time in ms).
void ShowMessageWindow(QWidget* Form, const std::string& Text, int IconIndex, int Interval);
// The same with an action: "MODULE" (a module name) or "URL" (a web address); another type or
// an empty parameter acts on the owner window.
void ShowMessageWindow(QWidget* Form, const std::string& Text, int IconIndex,
                       const std::string& ActionType, const std::string& ActionParam, int Interval);

} // namespace vexa
