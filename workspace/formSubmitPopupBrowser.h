// The online filing window: the bureau's page in a window of its own, shown modally while the
// user files. Closing it checks with the service whether the form was filed.
#pragma once

#include "core/browser/formBrowserPopup.h"

#include <QPointer>

namespace vexa {

class TSubmitBrowserPopupFrame;
class TVexaEditFrame;

// "联网申报", 811 × 509 at (170, 169).
class TSubmitPopupBrowserForm : public TPopupBrowserForm {
    Q_OBJECT
public:
    explicit TSubmitPopupBrowserForm(QWidget* Owner = nullptr);

    // Closing (FormClose): the base window's closing (the page is left, its text shown), then
    // the page goes blank, the window hides and the editor checks the submission's result.
    void done(int Result) override;

    TSubmitBrowserPopupFrame* SubmitFrame; // the page, filling the window
    QPointer<TVexaEditFrame> EditFrame;    // the editor that files
};

// The filing window of the process, made (hidden, owned by the application) on first use.
TSubmitPopupBrowserForm* SubmitPopupBrowserForm();

} // namespace vexa
