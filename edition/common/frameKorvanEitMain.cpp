/*
 * Lends the shared workspace window to whichever page is active: SetActive creates it if needed,
 * moves it in and later takes it out again, and Close lets it veto.
 */
#include "edition/common/frameKorvanEitMain.h"

#include "edition/common/formTaxEitMain.h"

#include <QVBoxLayout>

namespace vexa {

TKorvanEitMainFrame::TKorvanEitMainFrame(QWidget* Owner) : TVexaCustomFrame(Owner) {
    setObjectName(QStringLiteral("KorvanEitMainFrame"));
    auto* layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TKorvanEitMainFrame::SetActive(bool Value) {
    TVexaCustomFrame::SetActive(Value);
    if (Value) {
        if (!TaxEitMainForm) {
            TaxEitMainForm = new TTaxEitMainForm;
            OwnByApplication(TaxEitMainForm);
        }
        // Qt hides a widget when its parent changes, so show() has to follow on each activation.
        TaxEitMainForm->setParent(pnlClient, Qt::Widget);
        pnlClient->layout()->addWidget(TaxEitMainForm);
        TaxEitMainForm->show();
        return;
    }
    // The window outlives the page: it leaves it and waits hidden for the next one.
    if (TaxEitMainForm && TaxEitMainForm->parentWidget() == pnlClient) {
        TaxEitMainForm->hide();
        pnlClient->layout()->removeWidget(TaxEitMainForm);
        // Without a parent the window is no longer a child of the page, so Qt does not delete it
        // along with the page.
        TaxEitMainForm->setParent(nullptr);
    }
}

void TKorvanEitMainFrame::Close(QObject* Sender, TModuleCloseAction& Action, bool Force) {
    TVexaCustomFrame::Close(Sender, Action, Force);
    if (Action != mcaNone && TaxEitMainForm && !TaxEitMainForm->FormCloseQuery())
        Action = mcaNone;
}

} // namespace vexa
