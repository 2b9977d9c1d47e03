// The dialog base: a content area on the left and, in a strip on the right, the buttons OK
// ("确认", the default button) and Cancel ("取消", the button Esc presses) at the bottom.
#pragma once

#include "core/windows/formVexaCustom.h"

class QFrame;
class QPushButton;

namespace vexa {

// Client 521 × 287. Subclasses lay their controls out in DialogClient().
class TVexaCustomDialog : public TVexaCustomForm {
    Q_OBJECT
public:
    explicit TVexaCustomDialog(QWidget* Owner = nullptr);

    // Closes the dialog with mrOk.
    virtual void btnOKClick();
    // Closes the dialog with mrCancel.
    virtual void btnCancelClick();

    QFrame* bvlButtons;     // the button strip, 105 wide
    QPushButton* btnOK;     // "确认"
    QPushButton* btnCancel; // "取消"

protected:
    // The area left of the button strip, for the subclass's controls.
    QWidget* DialogClient() const { return client_; }
    // Esc presses Cancel while it is visible and enabled.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    QWidget* client_;
};

} // namespace vexa
