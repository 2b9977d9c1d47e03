// The validation detail window: the editor's validation list copied into a larger window, with
// the selected problem's explanation below it.
#pragma once

#include "core/windows/formVexaTool.h"

class QPlainTextEdit;
class QTreeWidget;

namespace vexa {

// "报表审核详细信息", client 655 × 408. One shared window; closing hides it.
class TValidateDataForm : public TVexaToolForm {
    Q_OBJECT
public:
    explicit TValidateDataForm(QWidget* Owner = nullptr);

    // Copies every row of the editor's list (the caption and the first three sub-items) and
    // selects the row selected there.
    void Init(const QTreeWidget& ListView);
    // The selected row's explanation, or its problem text when it has none, in the memo.
    void lvValidationsClick();

    QTreeWidget* lvValidations;
    QPlainTextEdit* mmContent;

protected:
    void showEvent(QShowEvent* Event) override;
};

// Keeps a validation list's columns ("！", "报表", "疑点", the explanations, then hidden ones)
// fitted to the list's width: "报表" and "疑点" keep their designed widths while the
// explanation column, which takes the rest, still shows its caption whole; a narrower list takes
// the difference from the two in proportion, never below their own captions.
void KeepValidationColumnsFitted(QTreeWidget& List, int SheetWidth, int ProblemWidth);

// The shared window, made by the editor on first use; null before.
extern TValidateDataForm* ValidateDataForm;

} // namespace vexa
