/*
 * Binds one editor window to a module page and turns the page's activation and closing into calls
 * on that editor. SetEditForm comes first; until then activation and closing run only the page's
 * own part.
 */
#include "edition/common/frameEitFormEdit.h"

#include "edition/common/formEitFormEdit.h"

#include <QVBoxLayout>

namespace vexa {

TEitFormEditFrame::TEitFormEditFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    setObjectName(QStringLiteral("EitFormEditFrame"));
    auto* layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TEitFormEditFrame::SetEditForm(TEitFormEditForm* Form) {
    if (Form == nullptr)
        return;
    editForm_ = Form;
    Form->setParent(pnlClient, Qt::Widget);
    Form->setWindowState(Qt::WindowMaximized);
    pnlClient->layout()->addWidget(Form);
}

void TEitFormEditFrame::SetActive(bool Value) {
    if (editForm_ != nullptr) {
        if (Value)
            editForm_->ShowForm();
        else
            editForm_->CloseForm();
    }
    // The editor opens or closes its form before the base class handles the change.
    TVexaCustomFrame::SetActive(Value);
}

void TEitFormEditFrame::Close(QObject* Sender, TModuleCloseAction& Action, bool Force) {
    TVexaCustomFrame::Close(Sender, Action, Force);
    if (Action == mcaNone)
        return;
    // The editor is asked only after the base class agreed; its refusal turns the action back to
    // mcaNone, so OnAfterClose is not called.
    if (editForm_ != nullptr && !editForm_->CloseQuery()) {
        Action = mcaNone;
        return;
    }
    Action = mcaFree;
    // The main window frees a page of its own without deactivating it.
    if (Active())
        SetActive(false);
    if (OnAfterClose)
        OnAfterClose();
}

} // namespace vexa
