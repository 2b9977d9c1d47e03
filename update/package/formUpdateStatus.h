// The auto-update status window: it appears when the auto-update thread starts downloading
// packages and again when they are all in, and only hides when closed.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vexa {

// Download progress: wParam package files handled, lParam files to handle.
inline constexpr int WM_UPDATESTS = 9912;

// "自动更新", fixed border, client 264 × 133, centred on the desktop.
class TUpdateStatusForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TUpdateStatusForm(QWidget* Owner = nullptr);

    // The WM_UPDATESTS handler: Done of Total files. 0 shows the window with the busy bar;
    // Done = Total says that the download is complete and shows the window again.
    void WMUPDATESTS(int Done, int Total);
    void btnHideClick();

    QLabel* lblStatusMsg1;
    QLabel* lblStatusMsg2;
    QProgressBar* ProgressBar;
    QPushButton* btnHide;

protected:
    // Closing only hides the window.
    void closeEvent(QCloseEvent* Event) override;
};

// The window, made by the auto-update thread's constructor with the application as owner.
extern QPointer<TUpdateStatusForm> UpdateStatusForm;

} // namespace vexa
