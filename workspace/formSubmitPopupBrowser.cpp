/*
 * Keeps one lazily made filing window for the process and, on the change from shown to hidden,
 * blanks its page and has the attached editor check the submission.
 */
#include "workspace/formSubmitPopupBrowser.h"

#include "workspace/frameEdit.h"
#include "workspace/frameSubmitBrowserPopup.h"

namespace vexa {

namespace {

// Becomes null when the window is destroyed, so the next request makes a new one.
QPointer<TSubmitPopupBrowserForm> submitPopupBrowserForm;

} // namespace

TSubmitPopupBrowserForm::TSubmitPopupBrowserForm(QWidget* Owner) : TPopupBrowserForm(Owner) {
    setObjectName(QStringLiteral("SubmitPopupBrowserForm"));
    setWindowTitle(QStringLiteral("联网申报"));
    SubmitFrame = new TSubmitBrowserPopupFrame(this);
    SetBrowserPopupFrame(SubmitFrame);
    PlaceAt(QPoint(170, 169));
    resize(811, 509);
}

void TSubmitPopupBrowserForm::done(int Result) {
    // Taken before the base call, which may hide the window: closing one that was already hidden
    // must not start another check.
    const bool wasShown = isVisible();
    TPopupBrowserForm::done(Result);
    if (!wasShown || isVisible())
        return;
    SubmitFrame->wbMain->Navigate(QUrl(QStringLiteral("about:blank")), std::nullopt, {});
    hide();
    if (EditFrame)
        RunUIHandler([this] { EditFrame->CheckFormSubmit(); }, this);
}

TSubmitPopupBrowserForm* SubmitPopupBrowserForm() {
    if (!submitPopupBrowserForm) {
        submitPopupBrowserForm = new TSubmitPopupBrowserForm();
        OwnByApplication(submitPopupBrowserForm);
    }
    return submitPopupBrowserForm;
}

} // namespace vexa
