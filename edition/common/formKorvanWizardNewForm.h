// The regional new-form wizard: the tax workspace's wizard with a type drop-down on the period
// page filtered by the account's tax-administration properties, the regional period rules
// (snapping to month, quarter or year, the 2018 version rule, no second form of a type, mode
// and period), the summary-filing mode of the annual return, a memo, and a settings page with
// the reports created together with the annual return or the items of the record-filing report.
#pragma once

#include "workspace/formWizardNewForm.h"

#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;

namespace vexa {

namespace qtui {
class TPropertyGrid;
}

// The names of the summary-filing modes, by the mode's number (the text in Form.SBBH).
extern const std::array<const char*, 4> HZSBMS_NAMES;

// True when the wizard offers a form type to an account with these properties (NSRLB the
// residence mark, ZSFS the collection method); LeaveOut2008 leaves the two 2008 prepayment
// types out as well.
bool KorvanOffersFormType(const std::string& Code, const std::string& NSRLB,
                          const std::string& ZSFS, bool LeaveOut2008);

// True when a prepayment form of the 2018 version (sub category QYSDSJD or QYSDSYD) ends on or
// before 2018-05-31: such periods are filed on the 2015 version.
bool KorvanNeeds2015Version(const std::string& SubCategory, const std::string& Version,
                            rtl::TDateTime End);
inline constexpr const char* KorvanVersion2018Message =
    "2018年6月或者第2季度之前的申报，请使用2015版本的申报表申报";

// True when a new form of the type from that begin date, for an account that keeps the
// enterprise accounting system (SYKJZD "1"), calls for the accounting-standard question.
bool KorvanAsksAccountingStandard(const std::string& Code, rtl::TDateTime Begin,
                                  const std::string& SYKJZD);
inline constexpr const char* KorvanAccountingStandardQuestion =
    "现在本企业适用会计制度是企业会计制度，根据岚州省财政厅文件，\r"
    "建议企业在2013年度以后的适用会计制度修改为小企业会计准则或者为企业会计准则, "
    "是否继续新建报表?";

// The period a begin date snaps to for a kind (its month, quarter or year; without a date the
// previous one before Today). A begin date in the future stays. bdNone gives nothing.
std::optional<TBizPeriod> KorvanSnappedPeriod(TBizDateType DateType, rtl::TDateTime Begin,
                                              rtl::TDateTime Today);

class TKorvanWizardNewForm : public TWizardNewForm {
    Q_OBJECT
public:
    static constexpr int PageBizSet = 4;

    explicit TKorvanWizardNewForm(QWidget* Owner = nullptr);

    // ---- overridden steps ----
    bool LeavePage(int PageIndex) override;
    // The period page keeps the type of the combo and its period (the base's type list is
    // never shown here).
    bool EnterPage(int PageIndex) override;
    bool CompleteWizard() override;
    void JudgeBizPeriod() override;
    int CheckBizPeriod(rtl::TDateTime Begin, rtl::TDateTime End, TBizDateType DateType) override;
    void SaveBizProperties() override {}

    // ---- operations ----
    void FormShow();
    // Fills the type combo with the types of Category the account is offered, in sort order.
    void IniFormTypeList(bool LeaveOut2008);
    // The type combo changed: the type, its period kind, the mode, the memo and the settings.
    void ComboBoxTypePropertiesChange();
    // Takes the form type of that id as the wizard's type.
    void SelectFormType(int FormTypeID);
    // The settings page's rows for the type.
    void AddCheckItem(const std::string& Code);
    // Proposes the default period of the kind from today.
    void JudgeBizPeriodEx();
    void FixMemoText();
    bool IsHzsbmsMemo() const;
    // The checks of Next: the record-filing report needs an item; the branch question.
    bool btnNextfunc();
    bool btnNextfunc2();
    void btnNextClickRegional();
    void btnPrevClickRegional();
    void cxCheckBoxClick();
    void cbbHzsbmsPropertiesChange();
    void edtBizDateBeginPropertiesEditValueChanged();
    void edtBizDateEndPropertiesEditValueChanged();
    // The mode, memo and filing-class writes for the form just created.
    void CompleteWizardFunc();
    // The record-filing items of the account, for the record-filing report.
    void CompleteWizardFunc2(const std::string& Code);
    // The number of the account's forms of the type and mode with exactly that period, or
    // whose period contains the begin date.
    int checkForm(int AccountID, int FormTypeID, rtl::TDateTime Begin, rtl::TDateTime End,
                  const std::string& Mode);
    int checkForm(int AccountID, int FormTypeID, rtl::TDateTime Begin, const std::string& Mode);

    // The selected type's code ("" when none) and the mode text of a new form.
    std::string SelectedCode() const;
    std::string ModeText() const;
    // The period kind the radio buttons and type give.
    TBizDateType SelectedKind() const;

    // ---- controls ----
    QLabel* lblRepprtType;
    QComboBox* ComboBoxType;
    QLabel* lblZsq;
    QRadioButton* rbZsqYd;
    QRadioButton* rbZsqJd;
    QRadioButton* rbZsqNd;
    QLabel* lblHzsbms;
    QComboBox* cbbHzsbms;
    QLabel* lblMemo;
    QPlainTextEdit* mmMemo;
    QWidget* sheetBizSet;
    QGroupBox* gbProps;
    qtui::TPropertyGrid* vgProps;
    QCheckBox* cxCheckBox;
    QWidget* Panel1;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void CreateRegionalControls();
    void ZsqClicked(TBizDateType DateType);
    std::string AccountProp(const std::string& Name) const;
    void SetModeVisible(bool Visible);
    // The check rows (heading rows left out).
    std::vector<QTreeWidgetItem*> CheckRows() const;
    void SetDatesQuietly(const TBizPeriod& Period);
    bool settingDates_ = false;
};

// The regional wizard of the workspace, made on first use.
extern TKorvanWizardNewForm* KorvanWizardNewForm;

} // namespace vexa
