// The new-form wizard: the user picks a form type, sets the business period, confirms the
// account's business properties, and the wizard creates the form's data file from the type's
// template and the Form row for the current account. The regional wizards derive from it and
// override its period rules; the rules here hold for every wizard of the system.
#pragma once

#include "core/windows/formVexaWizard.h"
#include "platform/rtl/DateTime.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace vexa {

class TAccountPropFrame;
class TVexaFormType;

// The kind of a business period.
enum TBizDateType { bdNone, bdMonth, bdQuarter, bdYear };

// "1" month, "2" quarter, "3" year, "0" anything else (the text of Form.BizDateType).
std::string BizDateTypeToStr(TBizDateType DateType);
// The kind of one entry of FormType.BizDateType: "1", "2", "3"; any other number bdNone.
TBizDateType BizDateTypeOf(const std::string& Entry);
// The entries of FormType.BizDateType (a comma list), trimmed, empty ones left out.
std::vector<std::string> BizDateTypeEntries(const std::string& List);
// True when every entry of the list is a number, so that a period kind follows from it; an
// empty list has none.
bool HasBizDateType(const std::string& List);

// The null date an empty date editor holds.
inline constexpr rtl::TDateTime NullDate = -700000;

struct TBizPeriod {
    rtl::TDateTime Begin = 0;
    rtl::TDateTime End = 0;
    bool operator==(const TBizPeriod&) const = default;
};

// The period proposed for a kind on the day Today: the month, quarter or year before the
// current one; today for bdNone. Dates at 00:00.
TBizPeriod DefaultBizPeriod(TBizDateType DateType, rtl::TDateTime Today);
// The period a begin date typed on the day Today snaps to: its month or quarter when not later
// than the current one, its year when before the current one, else the default period; today
// for bdNone. Begin is NullDate when the editor is empty.
TBizPeriod JudgedBizPeriod(TBizDateType DateType, rtl::TDateTime Begin, rtl::TDateTime Today);
// The message of the first period rule the period breaks at the moment Now; "" when it keeps
// them all.
std::string BizPeriodError(rtl::TDateTime Begin, rtl::TDateTime End, TBizDateType DateType,
                           rtl::TDateTime Now);

class TWizardNewForm;

// The wizard's events (all answer a Boolean).
using TEnterPageEvent = std::function<bool(int PageIndex)>;
using TBeforeCompleteEvent = std::function<bool(TVexaWizrdForm* Wizard)>;
using TAfterLoadBizProperties = std::function<bool(TVexaWizrdForm* Wizard)>;
using TAfterInitBizPeriodEvent = std::function<bool(TVexaWizrdForm* Wizard)>;
using TWizardPropertyEditEvent = std::function<bool(TVexaWizrdForm* Wizard, QTreeWidgetItem* Row)>;

class TWizardNewForm : public TVexaWizrdForm {
    Q_OBJECT
public:
    // The pages after the welcome page.
    static constexpr int PageFormType = 1;
    static constexpr int PageBizPeriod = 2;
    static constexpr int PageBizProperties = 3;

    explicit TWizardNewForm(QWidget* Owner = nullptr);
    ~TWizardNewForm() override;

    // ---- what the callers and subclasses read and write ----
    int FormID = -1;     // the Form row CompleteWizard made
    int FormTypeID = -1; // the chosen form type
    std::string FormTypeName;
    std::string Category;      // through SetCategory
    std::string SubCategories; // the caller's SubCategory filter; on the period page the
                               // property sub-categories "<default>,<the type's>"
    std::string PzzlDm;
    std::string Version, Build;
    rtl::TDateTime BizDateBegin = 0, BizDateEnd = 0;
    TBizDateType BizDateType = bdNone;
    TAccountPropFrame* AccountPropFrame = nullptr;

    TBeforeCompleteEvent OnBeforeComplete;
    TWizardPropertyEditEvent OnPropertyEdit;
    TAfterInitBizPeriodEvent OnAfterInitBizPeriod;
    TEnterPageEvent OnEnterPage;
    TAfterLoadBizProperties OnAfterLoadBizProperties;

    // A new Category: the caption "<UI.WIZARDNEWFORMTITLE> - <category label>", and on first
    // use the property frame made by the registered name "TAccountPropFrame".
    void SetCategory(const std::string& Value);

    // ---- the wizard base's steps ----
    bool InitWizard() override;
    bool LeavePage(int PageIndex) override;
    bool EnterPage(int PageIndex) override;
    bool CompleteWizard() override;
    bool CheckCompleteStep(int PageIndex) override;

    // ---- virtual operations ----
    // Snaps the period to the begin date (the begin editor's value change).
    virtual void JudgeBizPeriod();
    // FormType.ID → form type of Category and the caller's SubCategories.
    virtual std::map<int, std::unique_ptr<TVexaFormType>> GetFormTypes();
    // 1 when the period keeps the rules; -1 after the warning of the first it breaks.
    virtual int CheckBizPeriod(rtl::TDateTime Begin, rtl::TDateTime End, TBizDateType DateType);
    // Opens only the chosen type's property group.
    virtual void DoAfterLoadProperties();
    // Stores the property values for the current account.
    virtual void SaveBizProperties();

    // ---- operations ----
    // Creates the data file of a new form in the current account's folder from the type's
    // template (found through the search path by the period's year) and returns its bare
    // name. Raises TVexaException when the template is missing or cannot be copied; nothing is
    // left behind then.
    std::string CreateVFD(const std::string& TypeName, rtl::TDateTime Begin, rtl::TDateTime End);
    void InitFormTypeList();
    // The default period of BizDateType in the editors.
    void InitBizPeriod();
    void LoadBizProperties();
    // The tax-year spin: the current year - 1.
    void intWZSSNDSpinEdit();
    // The value of the property row Name as text; "" when missing or empty.
    std::string GetAccountProp(const std::string& Name) const;
    QTreeWidgetItem* GetAccountPropRow(const std::string& Name) const;
    QTreeWidgetItem* GetAccountCategoryRow(const std::string& Name) const;
    // The property frame's edit callback: OnPropertyEdit, or true without one.
    bool AccountPropEdit(QTreeWidgetItem* Row);
    // Completes from the current page; true (and the result OK) when it did.
    bool GotoComplete();

    // The period editors as dates (NullDate while empty).
    rtl::TDateTime BeginDate() const;
    rtl::TDateTime EndDate() const;
    void SetPeriod(const TBizPeriod& Period);

    // ---- controls ----
    QWidget* sheetFormType;
    QLabel* lblFormTypeTitle;
    QLabel* lblFormTypeNote;
    QTreeWidget* lstType;
    QLabel* lblNoFormType;
    QWidget* sheetBizPeriod;
    QLabel* lblBizPeriodTitle;
    QLabel* lblBizPeriodNote;
    QLabel* lblBizDateBegin;
    QDateEdit* edtBizDateBegin;
    QLabel* lblBizDateEnd;
    QDateEdit* edtBizDateEnd;
    QRadioButton* rbMonth;
    QRadioButton* rbQuarter;
    QRadioButton* rbYear;
    QLabel* lblWZSSND;
    QSpinBox* cxSpinEditWZSSND;
    QWidget* sheetBizProperties;
    QLabel* lblBizPropertiesTitle;
    QLabel* lblBizPropertiesNote;
    QWidget* pnlAccountProp;

protected:
    void done(int Result) override;

private:
    void CreatePages();
    // The form type of the selected line of the type list; nullptr when none.
    const TVexaFormType* SelectedFormType() const;
    void TakeFormType(const TVexaFormType& Type);
    void SetUpPeriodPage(const TVexaFormType& Type);
    void RadioClicked(TBizDateType DateType);
    bool IsYearOfTaxForm() const;

    std::vector<std::unique_ptr<TVexaFormType>> listTypes_;
    // The type the period page was left with: entering it again for the same type keeps the
    // period the user set.
    int periodTypeID_ = -1;
    bool judging_ = false;
};

// The wizard of the last add of a form list.
extern QPointer<TWizardNewForm> WizardNewForm;

} // namespace vexa
