// The submission confirmation dialog: the information about to be submitted, for the user to
// confirm.
#pragma once

#include "core/windows/dlgVexaCustom.h"

class QPlainTextEdit;

namespace vexa {

// "提交表单".
class TFormSubmitDialog : public TVexaCustomDialog {
    Q_OBJECT
public:
    explicit TFormSubmitDialog(QWidget* Owner = nullptr);

    // Writes the information into the memo when the dialog shows: the request to confirm and an
    // empty line; subclasses add their own lines after calling it.
    virtual void PrepareInfoStrings();

    QPlainTextEdit* memoInfo;

protected:
    void showEvent(QShowEvent* Event) override;
};

} // namespace vexa
