// The float window: shows a collapsed category page's content beside the pointer. It borrows
// the control from its page and gives it back when it hides.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <QPointer>

namespace vexa {

// No border, client 261 × 448; one instance, made on first use and owned by the application.
class TVexaFloatControlForm : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TVexaFloatControlForm(QWidget* Owner = nullptr);
    ~TVexaFloatControlForm() override;

    // Moves the window to (X, Y), gives back a control borrowed earlier, borrows Control and
    // shows the window.
    static void ShowControl(QWidget* Control, int X, int Y);
    // Hides the window when it exists (and gives the borrowed control back).
    static void HideControl();
    // The single window; nullptr before its first use.
    static TVexaFloatControlForm* Instance();
    QWidget* BorrowedControl() const { return control_.data(); }

protected:
    void changeEvent(QEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void GiveBack();

    QPointer<QWidget> control_;
    QPointer<QWidget> parent_;
};

inline void FloatControlShow(QWidget* Control, int X, int Y) {
    TVexaFloatControlForm::ShowControl(Control, X, Y);
}
inline void FloatControlHide() {
    TVexaFloatControlForm::HideControl();
}

} // namespace vexa
