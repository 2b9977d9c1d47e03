// The wizard base: a picture on the left, pages without tabs, and the buttons "上一步",
// "下一步"/"完成" and "取消". PageStates says which pages are in use; Next and Back skip the
// others, and Next on the last page in use completes the wizard.
#pragma once

#include "core/windows/formVexaCustom.h"

#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace vexa {

// Client 591 × 388; the first page sheetStartup "欢迎使用向导" welcomes the user.
class TVexaWizrdForm : public TVexaCustomForm {
    Q_OBJECT
public:
    // The welcome label takes the setting UI.WIZARDMEMO when it is not empty.
    explicit TVexaWizrdForm(QWidget* Owner = nullptr);

    // Runs the wizard and returns its modal result: InitWizard; with no PageStates, mrOk when
    // CompleteWizard succeeds, else mrNone, without showing the window. Otherwise opens on page
    // 0 (moving on at once when page 0 is not in use) and, unless that already completed the
    // wizard, shows the window modally. An exception of that first move gives mrNone.
    int ShowWizardForm();

    // Filled by subclasses in InitWizard: one entry per page, 1 = in use, anything else (or
    // no entry) = skipped.
    std::vector<int> PageStates;

    // The steps subclasses override; the base allows each.
    virtual bool InitWizard();
    virtual bool LeavePage(int PageIndex);
    virtual bool EnterPage(int PageIndex);
    virtual bool CompleteWizard();
    virtual bool CheckCompleteStep(int PageIndex);

    // On the last page in use: closes with mrOk when CheckCompleteStep and CompleteWizard both
    // succeed. Elsewhere: moves to the next page in use.
    void btnNextClick();
    // Moves back to the previous page in use (page 0 when there is none); nothing on page 0.
    void btnPrevClick();
    // Closes with mrCancel.
    void btnCancelClick();
    // True when LeavePage of the current page and then EnterPage of NewPage allow the change.
    bool pagesMainPageChanging(int NewPage);
    // Shows NewPage when pagesMainPageChanging allows it and sets the buttons for it.
    bool SetActivePageIndex(int NewPage);

    // True when the page exists and its PageStates entry is 1.
    bool PageInUse(int PageIndex) const;
    // True when no later page is in use; never for an index beyond the last page.
    bool IsCompleteStep(int PageIndex) const;
    // Next reads "完成" on the last step, else "下一步"; Back is enabled when an earlier page
    // is in use.
    void SetPageButtons(int PageIndex);
    // Adds a page after the others; returns its index.
    int AddPage(QWidget* Page);
    int PageCount() const;
    int ActivePageIndex() const;

    QLabel* imgWizard;
    QWidget* pnlClient;
    QStackedWidget* pagesMain;
    QFrame* bvlButtons;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnCancel;
    QWidget* sheetStartup;
    QLabel* lblStartupWelcome;
    QLabel* lblStartupNote;
    QCheckBox* chkSkipWelcome;

protected:
    // Esc presses Cancel.
    void keyPressEvent(QKeyEvent* Event) override;
};

} // namespace vexa
