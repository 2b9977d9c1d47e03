// The form list of one module: the current account's declaration forms of the module's
// category and sub-category, newest first, with the commands new (through the new-form
// wizard), edit and delete.
#pragma once

#include "core/windows/frameCustomList.h"

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QTreeWidgetItem;

namespace vexa {

class TVexaWizrdForm;
class TWizardNewForm;

// After a wizard run whose form type is not the module's own.
using TFormTypeChangedEvent = std::function<void(int FormTypeID)>;

class TVexaListFrame : public TVexaCustomListFrame {
    Q_OBJECT
public:
    explicit TVexaListFrame(QWidget* Owner = nullptr);

    TFormTypeChangedEvent OnFormTypeChanged;
    // The wizard of the last add.
    QPointer<TWizardNewForm> Wizard;

    // The title, then the account's forms of the module's category and sub-category.
    void DoRefresh() override;
    void DoOnShow(QObject* Sender) override;
    // Runs the new-form wizard for the module; a completed run shows the new form.
    void DoAdd() override;
    // Deletes the focused form with its data file after the question.
    void DoDelete() override;

    // ---- virtual operations (the wizard's events come here) ----
    virtual bool DoBeforeCreateForm();
    virtual bool CheckWizardInput(TVexaWizrdForm* Wizard);
    virtual bool CheckWizardInputOnEdit(TVexaWizrdForm* Wizard, QTreeWidgetItem* Row);
    virtual bool DoAfterInitBizPeriod(TVexaWizrdForm* Wizard);
    // A new wizard owned by the application, in place of the last one (WizardNewForm).
    virtual TWizardNewForm* GetWizardForm();
    virtual bool DoEnterPage(int PageIndex);
    virtual bool DoAfterLoadBizProperties(TVexaWizrdForm* Wizard);

    // The wizard's pages in use from the module's ExtProps (item 1, one digit a page); empty
    // without ExtProps. A character other than a digit raises TVexaException.
    std::vector<int> GetWizardTabSheetShow() const;
    // The ID of the focused form; -1 when the list has none.
    int FocusedFormID() const;
};

} // namespace vexa
