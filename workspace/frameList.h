// The form list of one module: the current account's declaration forms of the module's
// category and sub-category, newest first, with the commands new (through the new-form
// wizard), edit and delete. New and edit open the form in the edit window, shown in the main
// window's one editor page: one form is open at a time in the whole main window.
#pragma once

#include "core/windows/frameCustomList.h"

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QTreeWidgetItem;

namespace vexa {

class TVexaEditForm;
class TVexaEditFrame;
class TVexaMainForm;
class TVexaWizrdForm;
class TWizardNewForm;

// After a wizard run whose form type is not the module's own.
using TFormTypeChangedEvent = std::function<void(int FormTypeID)>;

class TVexaListFrame : public TVexaCustomListFrame {
    Q_OBJECT
public:
    explicit TVexaListFrame(QWidget* Owner = nullptr);
    ~TVexaListFrame() override;

    TFormTypeChangedEvent OnFormTypeChanged;
    // The edit window the forms open in; made on first use.
    QPointer<TVexaEditForm> EditForm;
    // The wizard of the last add.
    QPointer<TWizardNewForm> Wizard;

    // The title, then the account's forms of the module's category and sub-category.
    void DoRefresh() override;
    void DoOnShow(QObject* Sender) override;
    // Runs the new-form wizard for the module; a completed run opens the new form.
    void DoAdd() override;
    // Opens the focused form (after the open one is closed).
    void DoEdit() override;
    // Deletes the focused form with its data file after the question; an open form is kept.
    void DoDelete() override;

    // ---- virtual operations (the wizard's events come here) ----
    virtual bool DoBeforeCreateForm();
    virtual bool CheckWizardInput(TVexaWizrdForm* Wizard);
    virtual bool CheckWizardInputOnEdit(TVexaWizrdForm* Wizard, QTreeWidgetItem* Row);
    virtual bool DoAfterInitBizPeriod(TVexaWizrdForm* Wizard);
    // A new wizard owned by the application, in place of the last one (WizardNewForm).
    virtual TWizardNewForm* GetWizardForm();
    // The frame a form opens in: the class ExtProps item 2 names, else the tax main window's
    // frame for the module, else a plain edit frame; the caller owns it.
    virtual TVexaEditFrame* GetEditFrame();
    // The window forms open in: a new one of the class ExtProps item 3 names, owned by this
    // list, else the shared edit window.
    virtual TVexaEditForm* GetEditForm();
    virtual bool DoEnterPage(int PageIndex);
    virtual bool DoAfterLoadBizProperties(TVexaWizrdForm* Wizard);

    // True when no form is open in the editor page, or when the user agreed to close the open
    // one and it closed.
    bool CanOpenEditForm();
    // The edit window's full-screen button: hides or shows the main window's side panel.
    void dxBarButtonFullScreenClick(QAction* Button);

    // The wizard's pages in use from the module's ExtProps (item 1, one digit a page); empty
    // without ExtProps. A character other than a digit raises TVexaException.
    std::vector<int> GetWizardTabSheetShow() const;
    // The ID of the focused form; -1 when the list has none.
    int FocusedFormID() const;

private:
    // Opens the form in the edit window in the main window's editor page.
    void OpenEditForm(int FormID, bool IsNew);
    // The main window the editor page belongs to; nullptr when there is none.
    TVexaMainForm* EditorMainForm() const;

    // The edit window of the class ExtProps names, which this list made.
    QPointer<TVexaEditForm> ownEditForm_;
};

} // namespace vexa
