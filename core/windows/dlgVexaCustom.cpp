/*
 * Builds a dialog of fixed layout and turns its buttons into modal results. A click runs
 * btnOKClick or btnCancelClick through RunUIHandler, and these end in done, where FormCloseQuery
 * may still keep the dialog open. Esc takes the same path by clicking Cancel, so an override of
 * btnCancelClick covers both.
 */
#include "core/windows/dlgVexaCustom.h"

#include "core/windows/unitVexaCommon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexa {

namespace {

QPushButton* DialogButton(const char* caption, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setMinimumSize(75, 25);
    return button;
}

} // namespace

TVexaCustomDialog::TVexaCustomDialog(QWidget* Owner) : TVexaCustomForm(Owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    UseDialogBorder();
    client_ = new QWidget(this);
    bvlButtons = new QFrame(this);
    bvlButtons->setObjectName(QStringLiteral("bvlButtons"));
    bvlButtons->setFrameShape(QFrame::StyledPanel);
    bvlButtons->setFrameShadow(QFrame::Sunken);
    bvlButtons->setFixedWidth(105);
    btnOK = DialogButton("确认", bvlButtons);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = DialogButton("取消", bvlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Without this, Cancel would become the default button on receiving focus, and Enter would
    // then cancel instead of confirming.
    btnCancel->setAutoDefault(false);

    auto* buttons = new QVBoxLayout(bvlButtons);
    buttons->setContentsMargins(15, 8, 15, 8);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the content area stretches; at the initial size it gets 521 - 105 = 416 of the width.
    layout->addWidget(client_, 1);
    layout->addWidget(bvlButtons);

    connect(btnOK, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnOKClick(); }, this); });
    connect(btnCancel, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnCancelClick(); }, this); });
    // Before the first show this is a plain resize, so a subclass constructor can still choose
    // another size; showEvent then fixes it.
    SetClientSize(521, 287);
}

void TVexaCustomDialog::btnOKClick() {
    done(mrOk);
}

void TVexaCustomDialog::btnCancelClick() {
    done(mrCancel);
}

void TVexaCustomDialog::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // isVisibleTo ignores that the dialog itself may be hidden and asks about the button
        // alone. When Cancel is unavailable, Esc is still consumed, because the base class would
        // close the dialog.
        if (btnCancel->isVisibleTo(this) && btnCancel->isEnabled())
            btnCancel->click();
        return;
    }
    TVexaCustomForm::keyPressEvent(Event);
}

} // namespace vexa
