// The validation result window: lists the problems a validation found and, when the user
// clicks one, shows its message and moves the form editor to the offending sheet and cell.
#pragma once

#include "core/utils/unitVexaClasses.h"
#include "core/windows/formVexaTool.h"

#include <string>

class QLabel;
class QListWidget;

namespace vexa {

class TTemplateBook;
class TVTCellValidationRule;

// What the window needs of the form editor frame, which implements it.
class TToolValidateEditFrame {
public:
    virtual ~TToolValidateEditFrame() = default;
    // The editor's workbook component.
    virtual TTemplateBook& EditBook() = 0;
    // Makes a cell of the active sheet the editor's active cell.
    virtual void SetEditActiveCell(int Col, int Row) = 0;
    // Gives the editor's workbook control the focus.
    virtual void FocusEditBook() = 0;
};

// The title the window shows for a number of results.
std::string ValidateTitle(int ResultCount);
// Moves the editor to the result's sheet and cell while its updates are held; a result on a
// hidden or missing sheet moves nothing. True when the editor moved.
bool GotoValidateResult(TToolValidateEditFrame& EditFrame, const TVTCellValidationRule& Result);

class TToolValidateForm : public TVexaToolForm {
    Q_OBJECT
public:
    explicit TToolValidateForm(QWidget* Owner = nullptr);

    // Shows a new set of results: each line's text with its validation result (a failed
    // TVTCellValidationRule). Null leaves the window as it is.
    void Init(const TStringList* Results);
    // A click on the list: shows the selected result's message and moves the editor to it.
    void lstResultClick();

    // The form editor a click moves; not owned.
    TToolValidateEditFrame* EditFrame = nullptr;

    QLabel* lblTitle;
    QListWidget* lstResult;
    QLabel* lblDetail;

private:
    int resultCount_ = 0;
    // The results of the lines, kept alive while they can be clicked.
    std::vector<TObjectPtr> results_;
};

// The one validation window, created on first use by the form editor; null before.
extern TToolValidateForm* ToolValidateForm;

} // namespace vexa
