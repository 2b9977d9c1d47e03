// The editor frame's validation of the whole form against the template's rules.
#include "workspace/frameEdit.h"

#include "core/windows/formVexaCustom.h"
#include "platform/sheetview/SheetView.h"

namespace vexa {

// The old result is dropped first, so without a template the list stays null; the view is
// repainted in either case.
void TVexaEditFrame::ValidateTemplate() {
    ClearValidations();
    if (Template)
        Validations = Template->ValidateData(-1);
    ssMain->viewport()->update();
}

void TVexaEditFrame::ClearValidations() {
    Validations.reset();
}

bool TVexaEditFrame::FormValidate() {
    ValidateTemplate();
    // A null list, as left when there is no template, passes just like an empty one.
    return !Validations || Validations->Count() == 0;
}

bool TVexaEditFrame::DoValidate(const TStringList* List) {
    if (!List)
        return false;
    SharedApplicationWindow(ToolValidateForm);
    ToolValidateForm->EditFrame = this;
    ToolValidateForm->Init(List);
    ToolValidateForm->show();
    ToolValidateForm->raise();
    return true;
}

} // namespace vexa
