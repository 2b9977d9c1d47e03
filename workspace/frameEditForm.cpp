/*
 * Keeps one edit window inside a shared page by reparenting it into the client panel's layout.
 * SetEditForm takes the window in and remembers its flags, SetActive shows or closes it, and Close
 * hands it back as a parentless window. An accepted close forgets the window before OnAfterClose
 * runs.
 */
#include "workspace/frameEditForm.h"

#include "workspace/formVexaEdit.h"

#include <QVBoxLayout>

namespace vexa {

TVexaEditFormFrame* VexaEditFormFrame = nullptr;

TVexaEditFormFrame* GetVexaEditFormFrame() {
    return &SharedApplicationWindow(VexaEditFormFrame);
}

TVexaEditFormFrame::TVexaEditFormFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    setObjectName(QStringLiteral("VexaEditFormFrame"));
    auto* layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TVexaEditFormFrame::SetEditForm(TVexaEditForm* Form) {
    if (!Form)
        return;
    editForm_ = Form;
    // Read before setParent, which replaces the window's flags with Qt::Widget.
    formFlags_ = Form->windowFlags();
    Form->setParent(pnlClient, Qt::Widget);
    Form->setWindowState(Qt::WindowMaximized);
    pnlClient->layout()->addWidget(Form);
}

void TVexaEditFormFrame::SetActive(bool Value) {
    if (editForm_) {
        if (Value)
            editForm_->ShowForm();
        else
            editForm_->close();
    }
    TVexaCustomFrame::SetActive(Value);
}

void TVexaEditFormFrame::Close(QObject* Sender, TModuleCloseAction& Action, bool Force) {
    TVexaCustomFrame::Close(Sender, Action, Force);
    // An mcaNone left by the base stops here, before the window is asked.
    if (Action == mcaNone || !editForm_)
        return;
    if (!editForm_->FormCloseQuery()) {
        Action = mcaNone;
        return;
    }
    editForm_->FormClose();
    editForm_->hide();
    pnlClient->layout()->removeWidget(editForm_);
    editForm_->setParent(nullptr, formFlags_);
    editForm_ = nullptr;
    Action = mcaClose;
    if (OnAfterClose)
        OnAfterClose();
}

} // namespace vexa
