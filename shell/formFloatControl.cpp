/*
 * Lends a widget from its page to a small borderless tool window and puts it back afterwards.
 * ShowControl remembers the widget's parent, moves the widget into this window's layout and shows
 * it. Hiding, losing activation or destruction all end in GiveBack, which returns it to the
 * remembered parent. ShowControl and HideControl work on a single shared instance.
 */
#include "shell/formFloatControl.h"

#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>

namespace vexa {
namespace {

// Null before first use and again once the window is destroyed, so HideControl can come at any
// time.
QPointer<TVexaFloatControlForm> instance;

} // namespace

TVexaFloatControlForm::TVexaFloatControlForm(QWidget* Owner) : TVexaCustomForm(Owner) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("TVexaFloatControlForm"));
    setStyleSheet(QStringLiteral("#TVexaFloatControlForm { border: 1px solid #7f9db9; }"));
    auto* layout = new QVBoxLayout(this);
    // One pixel on each side leaves room for the border drawn by the style sheet.
    layout->setContentsMargins(1, 1, 1, 1);
    resize(261, 448);
}

TVexaFloatControlForm::~TVexaFloatControlForm() {
    // A borrowed widget is a child of this window and would be deleted with it, so it goes home
    // first.
    GiveBack();
}

TVexaFloatControlForm* TVexaFloatControlForm::Instance() {
    return instance.data();
}

void TVexaFloatControlForm::ShowControl(QWidget* Control, int X, int Y) {
    if (!instance) {
        instance = new TVexaFloatControlForm;
        OwnByApplication(instance);
    }
    instance->move(X, Y);
    // Must come before the parent is read. When the same control is shown twice, this puts it back
    // on its page, so the next line records the page and not this window.
    instance->GiveBack();
    if (Control != nullptr) {
        // Read before addWidget, which makes this window the new parent.
        instance->parent_ = Control->parentWidget();
        instance->control_ = Control;
        instance->layout()->addWidget(Control);
        Control->show();
    }
    instance->show();
    instance->raise();
}

void TVexaFloatControlForm::HideControl() {
    // Hiding triggers hideEvent, which returns the control, so no separate call is needed here.
    if (instance)
        instance->hide();
}

void TVexaFloatControlForm::GiveBack() {
    // Both pointers clear themselves when their widget is deleted. If the page is gone there is
    // nowhere to return the control to, and it stays a child of this window.
    if (control_ && parent_) {
        layout()->removeWidget(control_);
        control_->setParent(parent_);
        // The control goes to the end of the page's layout. A page without a layout only becomes
        // its parent again.
        if (parent_->layout() != nullptr)
            parent_->layout()->addWidget(control_);
        control_->show();
    }
    // Forgetting both makes a second call harmless, as when destruction follows a hide.
    control_ = nullptr;
    parent_ = nullptr;
}

void TVexaFloatControlForm::changeEvent(QEvent* Event) {
    TVexaCustomForm::changeEvent(Event);
    // Activation changes are reported in both directions; only losing it while visible closes the
    // window.
    if (Event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        hide();
}

void TVexaFloatControlForm::hideEvent(QHideEvent* Event) {
    TVexaCustomForm::hideEvent(Event);
    GiveBack();
}

} // namespace vexa
