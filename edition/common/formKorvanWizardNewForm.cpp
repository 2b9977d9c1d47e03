/*
 * Extends the new-report wizard with a type combo, a period kind, a filing mode, a memo and a page
 * of check rows. Picking a type runs ComboBoxTypePropertiesChange, which settles BizDateType,
 * mode, memo, dates and the rows of vgProps. Next passes two regional checks before the base moves
 * on, and CheckBizPeriod judges the period. CompleteWizard creates the ticked companion reports
 * first and the chosen type last, with SelectFormType overwriting the same type fields each time.
 * settingDates_ marks dates written by code, so their signals are not taken for edits.
 */
#include "edition/common/formKorvanWizardNewForm.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/windows/unitVexaCommon.h"
#include "edition/common/dmKV.h"
#include "edition/common/unitEditionVariant.h"
#include "platform/qtui/PropertyGrid.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/SysUtils.h"
#include "shell/unitShellUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vexa {

TKorvanWizardNewForm* KorvanWizardNewForm = nullptr;

// The index is the mode number that is stored: "2" is "全辖申报". The combo offers 1 to 3; entry 0
// serves the memo test and the duplicate message.
const std::array<const char*, 4> HZSBMS_NAMES = {"非汇总申报", "本级申报", "全辖申报", "就地申报"};

namespace {

constexpr const char* RecordFilingReport = "TAX_SPBAB";
constexpr const char* AnnualReturn = "TAX_QYSDSND_JMA";
constexpr const char* CreateTogetherCaption = "选择同时创建的报表";
constexpr const char* FilingItemsCaption = "选择项目设置";
constexpr const char* PlainSettingsCaption = "设置";
constexpr const char* PeriodOrderError = "所属时期错误：截止日期应大于起始日期";
constexpr const char* CheckRowPrefix = "vgRow";

// A code belongs to a list when it occurs anywhere in the list's text.
bool InList(const std::string& Code, const char* List) {
    // The match is by substring: a list text holding TAX_KJBB2013 also contains TAX_KJBB. The
    // empty code is ruled out first because find would report it at position 0 of any text.
    return !Code.empty() && std::string(List).find(Code) != std::string::npos;
}

bool EndsWith(const std::string& Text, const char* Tail) {
    const std::string tail(Tail);
    // The length test comes first, since the unsigned difference below would wrap round for a text
    // shorter than its tail.
    return Text.size() >= tail.size() &&
           Text.compare(Text.size() - tail.size(), tail.size(), tail) == 0;
}

rtl::TDateTime FirstDayOfMonth(rtl::TDateTime Day) {
    const rtl::TDateTimeParts day = rtl::DecodeDateTime(Day);
    return rtl::EncodeDate(day.Year, day.Month, 1);
}

// The month's length depends on the year: 10 February 2016 gives 29 February 2016. A time of day
// is dropped, as in FirstDayOfMonth.
rtl::TDateTime LastDayOfMonth(rtl::TDateTime Day) {
    const rtl::TDateTimeParts day = rtl::DecodeDateTime(Day);
    return rtl::EncodeDate(day.Year, day.Month, rtl::DaysInAMonth(day.Year, day.Month));
}

// Headings are named Cat1 and Cat2 and check rows vgRow plus a number, so "Cat" in the name tells
// them apart.
bool IsHeadingRow(const QTreeWidgetItem* Row) {
    return qtui::TPropertyGrid::RowName(Row).contains(QStringLiteral("Cat"));
}

QLabel* NamedLabel(const char* Name, const QString& Text, QWidget* Parent) {
    auto* label = new QLabel(Text, Parent);
    label->setObjectName(QString::fromLatin1(Name));
    return label;
}

QRadioButton* NamedRadio(const char* Name, const QString& Text, QWidget* Parent) {
    auto* button = new QRadioButton(Text, Parent);
    button->setObjectName(QString::fromLatin1(Name));
    return button;
}

const char* const NoteLines[] = {
    "根据总局的填报说明，只有发生业务往来的纳税人需要报送关联表，本次",
    "未勾选或未确定的企业可以在填报年报后再次新建报表选择关联业务往来",
    "报告表（2016版）或会计报表（2016版）添加。",
    "情况一、2016年与关联方没有业务往来，但符合42号公告第五条规定需要",
    "报送国别报告的，只填报《报告企业信息表》和国别报告的6张表。",
    "情况二、2016年没有与关联方发生业务往来，也不符合42号公告第五条规定",
    "需要报送国别报告的，需要和主管税务机关确认下是否需要",
    "报送关联表。"};

} // namespace

// The underscore belongs to each ending, so a code in _FJMA does not also end in _JMA. With NSRLB
// "1" and ZSFS "1" the endings _FJMA, _FJMB and _JMB drop out and TAX_QYSDSND_JMA stays. Values
// other than "1" and "2" filter nothing.
bool KorvanOffersFormType(const std::string& Code, const std::string& NSRLB,
                          const std::string& ZSFS, bool LeaveOut2008) {
    if (NSRLB == "1" && (EndsWith(Code, "_FJMA") || EndsWith(Code, "_FJMB")))
        return false;
    if (NSRLB == "2" && (EndsWith(Code, "_JMA") || EndsWith(Code, "_JMB")))
        return false;
    if (ZSFS == "1" && (EndsWith(Code, "_JMB") || EndsWith(Code, "_FJMB")))
        return false;
    if (ZSFS == "2" && (EndsWith(Code, "_JMA") || EndsWith(Code, "_FJMA")))
        return false;
    return !(LeaveOut2008 && (Code == "TAX_QYSDSND08_MONTH" || Code == "TAX_QYSDSND08_QUARTER"));
}

bool KorvanAsksAccountingStandard(const std::string& Code, rtl::TDateTime Begin,
                                  const std::string& SYKJZD) {
    // floor drops the time of day, so the comparison is between whole days; a period starting on 1
    // January 2013 already counts.
    return std::floor(Begin) >= rtl::EncodeDate(2013, 1, 1) &&
           (Code == "TAX_KJBB2013" || Code == AnnualReturn) && SYKJZD == "1";
}

bool KorvanNeeds2015Version(const std::string& SubCategory, const std::string& Version,
                            rtl::TDateTime End) {
    // floor makes the last day count in full: an End at any hour of 31 May 2018 still gives true,
    // and 1 June gives false.
    return (SubCategory == "QYSDSJD" || SubCategory == "QYSDSYD") && Version == "2018" &&
           std::floor(End) <= rtl::EncodeDate(2018, 5, 31);
}

// Only the begin date decides; the user's end date is not looked at. Without a begin date the
// default period around Today is used, and without a period kind there is nothing to snap to,
// which the caller must handle.
std::optional<TBizPeriod> KorvanSnappedPeriod(TBizDateType DateType, rtl::TDateTime Begin,
                                              rtl::TDateTime Today) {
    if (DateType == bdNone)
        return std::nullopt;
    if (Begin == NullDate)
        return DefaultBizPeriod(DateType, Today);
    const rtl::TDateTimeParts begin = rtl::DecodeDateTime(Begin);
    switch (DateType) {
    case bdMonth:
        return TBizPeriod{
            rtl::EncodeDate(begin.Year, begin.Month, 1),
            rtl::EncodeDate(begin.Year, begin.Month, rtl::DaysInAMonth(begin.Year, begin.Month))};
    case bdQuarter: {
        // Integer division finds the first month of the quarter: for August (8 - 1) / 3 * 3 + 1 =
        // 7, so the period runs from 1 July to 30 September.
        const int first = (begin.Month - 1) / 3 * 3 + 1;
        return TBizPeriod{
            rtl::EncodeDate(begin.Year, first, 1),
            rtl::EncodeDate(begin.Year, first + 2, rtl::DaysInAMonth(begin.Year, first + 2))};
    }
    // Kinds other than month and quarter take the calendar year of the begin date.
    default:
        return TBizPeriod{rtl::EncodeDate(begin.Year, 1, 1), rtl::EncodeDate(begin.Year, 12, 31)};
    }
}

TKorvanWizardNewForm::TKorvanWizardNewForm(QWidget* Owner) : TWizardNewForm(Owner) {
    CreateRegionalControls();
}

void TKorvanWizardNewForm::CreateRegionalControls() {
    // The period page: the type combo, the period kind, the dates, the mode and the memo.
    lblBizPeriodTitle->setText(QStringLiteral("创建新报表"));
    lblRepprtType = NamedLabel("lblRepprtType", QStringLiteral("报表类型"), sheetBizPeriod);
    ComboBoxType = new QComboBox(sheetBizPeriod);
    ComboBoxType->setObjectName(QStringLiteral("ComboBoxType"));
    ComboBoxType->setMinimumWidth(340);
    lblZsq = NamedLabel("lblZsq", QStringLiteral("征收期"), sheetBizPeriod);
    rbZsqYd = NamedRadio("rbZsqYd", QStringLiteral("按月申报"), sheetBizPeriod);
    rbZsqJd = NamedRadio("rbZsqJd", QStringLiteral("按季申报"), sheetBizPeriod);
    rbZsqNd = NamedRadio("rbZsqNd", QStringLiteral("按年申报"), sheetBizPeriod);
    rbZsqNd->setChecked(true);
    lblBizDateBegin->setText(QStringLiteral("所属时期起止"));
    auto* to = NamedLabel("cxLabel2", QStringLiteral("至"), sheetBizPeriod);
    edtBizDateEnd->setEnabled(true);
    if (Edition().DateBoxWidth > 0)
        for (QWidget* box : {edtBizDateBegin, edtBizDateEnd})
            box->setFixedWidth(Edition().DateBoxWidth);
    lblBizDateEnd->setVisible(false);
    lblHzsbms = NamedLabel("lblHzsbms", QStringLiteral("汇总申报模式"), sheetBizPeriod);
    cbbHzsbms = new QComboBox(sheetBizPeriod);
    cbbHzsbms->setObjectName(QStringLiteral("cbbHzsbms"));
    // The mode number travels as item data, because the combo's index is one less than the number:
    // index 0 is mode "1".
    for (int mode = 1; mode <= 3; ++mode)
        cbbHzsbms->addItem(qtui::QText(HZSBMS_NAMES[mode]), QString::number(mode));
    lblMemo = NamedLabel("lblMemo", QStringLiteral("备注"), sheetBizPeriod);
    mmMemo = new QPlainTextEdit(sheetBizPeriod);
    mmMemo->setObjectName(QStringLiteral("mmMemo"));
    mmMemo->setFixedHeight(60);

    // The cast is unchecked, so the base page has to keep a QVBoxLayout with its two leading
    // items, which stay in place.
    auto* periodLayout = static_cast<QVBoxLayout*>(sheetBizPeriod->layout());
    // The base's period controls are laid out again in the regional order.
    while (periodLayout->count() > 2) {
        QLayoutItem* item = periodLayout->takeAt(2);
        // A nested layout is detached from its parent before it is deleted. Deleting the items
        // frees the layouts but not the widgets, which remain children of the page and are placed
        // in the new grid below.
        if (item->layout() != nullptr)
            item->layout()->setParent(nullptr);
        delete item;
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->addWidget(lblRepprtType, 0, 0);
    grid->addWidget(ComboBoxType, 0, 1, 1, 4);
    grid->addWidget(lblZsq, 1, 0);
    auto* kinds = new QHBoxLayout;
    for (QRadioButton* button : {rbZsqYd, rbZsqJd, rbZsqNd})
        kinds->addWidget(button);
    kinds->addStretch();
    grid->addLayout(kinds, 1, 1, 1, 4);
    grid->addWidget(lblBizDateBegin, 2, 0);
    grid->addWidget(edtBizDateBegin, 2, 1);
    grid->addWidget(to, 2, 2);
    grid->addWidget(edtBizDateEnd, 2, 3);
    grid->addWidget(lblHzsbms, 3, 0);
    grid->addWidget(cbbHzsbms, 3, 1);
    grid->addWidget(lblMemo, 4, 0, Qt::AlignTop);
    grid->addWidget(mmMemo, 4, 1, 1, 4);
    grid->setColumnStretch(4, 1);
    periodLayout->addSpacing(4);
    periodLayout->addLayout(grid);
    periodLayout->addStretch();
    // These base controls no longer belong to a layout; left visible, they would sit over the new
    // grid.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{lblWZSSND, cxSpinEditWZSSND, rbMonth, rbQuarter, rbYear})
        hidden->setVisible(false);

    // The settings page.
    sheetBizSet = new QWidget;
    sheetBizSet->setObjectName(QStringLiteral("sheetBizSet"));
    sheetBizSet->setWindowTitle(QStringLiteral("选择报表类别"));
    gbProps = new QGroupBox(qtui::QText(PlainSettingsCaption), sheetBizSet);
    gbProps->setObjectName(QStringLiteral("gbProps"));
    vgProps = new qtui::TPropertyGrid(gbProps);
    vgProps->setObjectName(QStringLiteral("vgProps"));
    vgProps->SetRowHeaderWidth(280);
    vgProps->setColumnWidth(1, 200);
    cxCheckBox = new QCheckBox(QStringLiteral("全选"), gbProps);
    cxCheckBox->setObjectName(QStringLiteral("cxCheckBox"));
    auto* groupLayout = new QVBoxLayout(gbProps);
    auto* top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(cxCheckBox);
    groupLayout->addLayout(top);
    groupLayout->addWidget(vgProps, 1);
    Panel1 = new QWidget(sheetBizSet);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    QStringList lines;
    for (const char* line : NoteLines)
        lines << qtui::QText(line);
    auto* note = new QLabel(lines.join(QLatin1Char('\n')), Panel1);
    note->setStyleSheet(QStringLiteral("color: #8b0000;"));
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(note);
    auto* setLayout = new QVBoxLayout(sheetBizSet);
    setLayout->setContentsMargins(12, 12, 12, 8);
    setLayout->addWidget(gbProps, 1);
    setLayout->addWidget(Panel1);
    AddPage(sheetBizSet);

    connect(ComboBoxType, &QComboBox::currentIndexChanged, this,
            [this] { RunUIHandler([this] { ComboBoxTypePropertiesChange(); }, this); });
    connect(cbbHzsbms, &QComboBox::currentIndexChanged, this,
            [this] { RunUIHandler([this] { cbbHzsbmsPropertiesChange(); }, this); });
    // clicked fires for the user and not for setChecked, so the buttons that
    // ComboBoxTypePropertiesChange sets do not reset the dates a second time.
    connect(rbZsqYd, &QRadioButton::clicked, this, [this] { ZsqClicked(bdMonth); });
    connect(rbZsqJd, &QRadioButton::clicked, this, [this] { ZsqClicked(bdQuarter); });
    connect(rbZsqNd, &QRadioButton::clicked, this, [this] { ZsqClicked(bdYear); });
    // dateChanged fires for dates set by code too; without the flag, correcting the period would
    // start the handler again from inside itself.
    connect(edtBizDateEnd, &QDateEdit::dateChanged, this, [this] {
        if (!settingDates_)
            RunUIHandler([this] { edtBizDateEndPropertiesEditValueChanged(); }, this);
    });
    connect(cxCheckBox, &QCheckBox::clicked, this, [this] { cxCheckBoxClick(); });
    // Next and Back run the regional checks around the base's moves.
    disconnect(btnNext, &QPushButton::clicked, this, nullptr);
    // Both disconnects have to come before the connects below: they drop all connections from the
    // signal to this window, the new ones included. A base handler left connected would move the
    // page a second time per click.
    disconnect(btnPrev, &QPushButton::clicked, this, nullptr);
    connect(btnNext, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnNextClickRegional(); }, this); });
    connect(btnPrev, &QPushButton::clicked, this,
            [this] { RunUIHandler([this] { btnPrevClickRegional(); }, this); });
}

void TKorvanWizardNewForm::showEvent(QShowEvent* Event) {
    TWizardNewForm::showEvent(Event);
    FormShow();
}

void TKorvanWizardNewForm::FormShow() {
    lblBizDateEnd->setVisible(false);
    IniFormTypeList(false);
    // The list is filled with the combo's signals blocked, so the handler has to be called by hand
    // for the first type.
    ComboBoxTypePropertiesChange();
}

// Reads a setting of the current account under the fixed group "QYSDSND", whichever report type is
// selected.
std::string TKorvanWizardNewForm::AccountProp(const std::string& Name) const {
    return VexaAccountHelper->QueryPropValueByACSN(VexaGlobals->CurrentAccountID, Category,
                                                   "QYSDSND", Name);
}

void TKorvanWizardNewForm::IniFormTypeList(bool LeaveOut2008) {
    const std::string nsrlb = AccountProp("NSRLB");
    const std::string zsfs = AccountProp("ZSFS");
    SubCategories.clear();
    // Clearing, adding and selecting would each fire the change handler on a half filled combo;
    // the blocker holds until the function returns.
    const QSignalBlocker quiet(ComboBoxType);
    ComboBoxType->clear();
    auto offer = [&](const TVexaFormType& type) {
        if (KorvanOffersFormType(type.Name, nsrlb, zsfs, LeaveOut2008))
            ComboBoxType->addItem(qtui::QText(type.Description), type.ID);
    };
    if (Edition().TypesInSortOrder) {
        for (const auto& type : VexaFormHelper->QueryFormTypeList(Category, ""))
            offer(*type);
        // The popup opens tall enough for all types; max keeps the count at 1 or more for an empty
        // list.
        ComboBoxType->setMaxVisibleItems(std::max(1, ComboBoxType->count()));
    } else {
        for (const auto& [id, type] : GetFormTypes())
            offer(*type);
        ComboBoxType->setMaxVisibleItems(10);
    }
    // An empty list leaves the index at -1, which ComboBoxTypePropertiesChange and SelectedCode
    // both test for.
    if (ComboBoxType->count() > 0)
        ComboBoxType->setCurrentIndex(0);
}

// Taken from the combo and not from FormTypeName, since the two differ while CompleteWizard works
// through the companion reports.
std::string TKorvanWizardNewForm::SelectedCode() const {
    if (ComboBoxType->currentIndex() < 0)
        return {};
    return VexaFormHelper->QueryFormType(ComboBoxType->currentData().toInt())->Name;
}

// Overwrites the fields that describe the report to be created. Whoever selects another type for a
// while has to select the combo's type again afterwards.
void TKorvanWizardNewForm::SelectFormType(int ID) {
    const std::unique_ptr<TVexaFormType> type = VexaFormHelper->QueryFormType(ID);
    FormTypeID = type->ID;
    FormTypeName = type->Name;
    PzzlDm = type->PzzlDm;
    Version = type->Version;
    Build = type->Build;
}

TBizDateType TKorvanWizardNewForm::SelectedKind() const {
    if (rbZsqYd->isChecked())
        return bdMonth;
    if (rbZsqJd->isChecked())
        return bdQuarter;
    // Year is also the answer when no button is checked, as after a type without a period kind.
    return bdYear;
}

void TKorvanWizardNewForm::SetModeVisible(bool Visible) {
    lblHzsbms->setVisible(Visible);
    cbbHzsbms->setVisible(Visible);
}

void TKorvanWizardNewForm::ComboBoxTypePropertiesChange() {
    if (Edition().TypeComboHint)
        ComboBoxType->setToolTip(ComboBoxType->currentText());
    if (ComboBoxType->currentIndex() < 0)
        return;
    const std::unique_ptr<TVexaFormType> type =
        VexaFormHelper->QueryFormType(ComboBoxType->currentData().toInt());
    // An ID of 0 marks a type that was not found; the page then keeps the state of the previous
    // type.
    if (type->ID == 0)
        return;
    const std::string& code = type->Name;
    Panel1->setVisible(Edition().RelatedPartyNote &&
                       (code == "TAX_QYSDSND_2014_JMA" || code == "TAX_QYSDSND_2017_JMA" ||
                        code == "TAX_QYSDSND_2018_JMA"));
    SelectFormType(type->ID);
    const std::string kind = type->BizDateType;
    if (kind == "1" || kind == "2" || kind == "3")
        BizDateType = BizDateTypeOf(kind);
    // Kinds "1" to "3" come from the type and lock the buttons. With "0" the user chooses, and a
    // button checked earlier stays in force.
    const bool fixedKind = kind != "0";
    for (QRadioButton* button : {rbZsqYd, rbZsqJd, rbZsqNd})
        button->setEnabled(!fixedKind);
    if (fixedKind) {
        (BizDateType == bdMonth     ? rbZsqYd
         : BizDateType == bdQuarter ? rbZsqJd
                                    : rbZsqNd)
            ->setChecked(true);
    } else {
        // All three buttons may be unchecked after one of the types below, so a choice is made for
        // the user.
        if (!rbZsqYd->isChecked() && !rbZsqJd->isChecked())
            rbZsqNd->setChecked(true);
        BizDateType = SelectedKind();
    }
    if (code == "TAX_KJQYSDSBGB" || code == RecordFilingReport) {
        for (QRadioButton* button : {rbZsqYd, rbZsqJd, rbZsqNd}) {
            button->setEnabled(false);
            // Qt does not let the checked button of an exclusive group be unchecked, so
            // exclusiveness is lifted for the moment and restored at once.
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
        edtBizDateEnd->setEnabled(true);
        BizDateType = bdNone;
    }
    const std::string taxMark = AccountProp("QYSDSBS");
    // The mode is asked for the annual return alone. In an edition limited to a single region,
    // QYSDSBS must be "1" and KDQSSZYQY "0"; otherwise any QYSDSBS but "0" will do, an empty one
    // included.
    const bool mode =
        code == AnnualReturn &&
        (Edition().ModeOnlyForSingleRegion ? taxMark == "1" && AccountProp("KDQSSZYQY") == "0"
                                           : taxMark != "0");
    SetModeVisible(mode);
    if (mode)
        cbbHzsbms->setCurrentIndex(0);
    FixMemoText();
    if (code == RecordFilingReport)
        SetModeVisible(false);
    JudgeBizPeriodEx();
    AddCheckItem(code);
}

// Starts over from today's date, so picking a type or a period kind replaces dates typed before. A
// type without a kind gets the default period of a year.
void TKorvanWizardNewForm::JudgeBizPeriodEx() {
    SetDatesQuietly(DefaultBizPeriod(BizDateType == bdNone ? bdYear : BizDateType, rtl::Date()));
}

// Works from the begin date. In a snapping edition with the quarter kind, a begin date of 15
// August becomes the period from 1 July to 30 September.
void TKorvanWizardNewForm::JudgeBizPeriod() {
    const rtl::TDateTime begin = BeginDate();
    if (!Edition().DateEditsSnapPeriod) {
        // The edited begin date only moves to the first day of its month.
        if (begin != NullDate && begin > 0)
            SetDatesQuietly({FirstDayOfMonth(begin), EndDate()});
        return;
    }
    std::optional<TBizPeriod> period = KorvanSnappedPeriod(BizDateType, begin, rtl::Date());
    if (!period) {
        // No period kind: the begin date only moves to the first day of its month.
        if (begin == NullDate)
            return;
        period = TBizPeriod{FirstDayOfMonth(begin), EndDate()};
        // Without an end date the period is closed on its own first day, so that SetPeriod gets
        // two real dates.
        if (period->End == NullDate)
            period->End = period->Begin;
    }
    SetDatesQuietly(*period);
}

void TKorvanWizardNewForm::edtBizDateBeginPropertiesEditValueChanged() {
    JudgeBizPeriod();
}

// In a snapping edition the edited end date picks the period through its month. With the quarter
// kind, 20 August 2018 first gives 1 to 31 August, and JudgeBizPeriod then reads 1 August and
// widens it to 1 July to 30 September.
void TKorvanWizardNewForm::edtBizDateEndPropertiesEditValueChanged() {
    const rtl::TDateTime end = EndDate();
    if (end == NullDate || end <= 0)
        return;
    if (!Edition().DateEditsSnapPeriod) {
        // The edited end date only moves to the last day of its month.
        SetDatesQuietly({BeginDate(), LastDayOfMonth(end)});
        return;
    }
    // The flag covers both steps, so the intermediate month does not set off the handlers.
    const bool wasSetting = settingDates_;
    settingDates_ = true;
    SetPeriod({FirstDayOfMonth(end), LastDayOfMonth(end)});
    JudgeBizPeriod();
    settingDates_ = wasSetting;
}

void TKorvanWizardNewForm::SetDatesQuietly(const TBizPeriod& Period) {
    // The earlier value is put back instead of false, because the end date handler calls this with
    // the flag already raised and needs it to stay so.
    const bool wasSetting = settingDates_;
    settingDates_ = true;
    SetPeriod(Period);
    settingDates_ = wasSetting;
}

void TKorvanWizardNewForm::ZsqClicked(TBizDateType DateType) {
    BizDateType = DateType;
    JudgeBizPeriodEx();
}

// Fills the settings page for one of three cases: companion reports for an annual return, filing
// items for the record filing report, nothing for the rest. The title of gbProps doubles as the
// record of which rows are loaded, so changing a caption affects the tests here and in
// CheckBizPeriod.
void TKorvanWizardNewForm::AddCheckItem(const std::string& Code) {
    btnNext->setText(QStringLiteral("下一步"));
    const bool annual = InList(Code, Edition().AnnualReturns);
    const bool filing = Code == RecordFilingReport;
    // The vector may be too short for the settings page, so it is grown before the entry is
    // written.
    if (PageStates.size() <= PageBizSet)
        PageStates.resize(PageBizSet + 1, 0);
    PageStates[PageBizSet] = annual || filing ? 1 : 0;
    if (annual) {
        // The rows are already there: moving from one annual return to another keeps the user's
        // ticks.
        if (gbProps->title() == qtui::QText(CreateTogetherCaption))
            return;
        gbProps->setTitle(qtui::QText(CreateTogetherCaption));
        vgProps->clear();
        // Companions are drawn from the combo's own entries, so a type filtered out for this
        // account is not offered here either. The row's tag is the type ID that CompleteWizard
        // later selects.
        for (int item = 0; item < ComboBoxType->count(); ++item) {
            const int id = ComboBoxType->itemData(item).toInt();
            if (!InList(VexaFormHelper->QueryFormType(id)->Name, Edition().ReportsCreatedTogether))
                continue;
            QTreeWidgetItem* row = vgProps->AddEditorRow(nullptr, QStringLiteral("vgRow%1").arg(id),
                                                         ComboBoxType->itemText(item),
                                                         qtui::TPropertyEditor::Check, id);
            vgProps->SetValue(row, false);
        }
        return;
    }
    if (filing) {
        if (gbProps->title() == qtui::QText(FilingItemsCaption))
            return;
        gbProps->setTitle(qtui::QText(FilingItemsCaption));
        vgProps->clear();
        // The page then stays without rows, and btnNextfunc lets an empty grid pass.
        if (!Edition().RecordFilingItems)
            return;
        const std::pair<const char*, const char*> groups[] = {
            {"一、报送备案类", "TAX.QYSDSND.BBBA"}, {"二、报送确认类", "TAX.QYSDSND.BBBB"}};
        int group = 0;
        for (const auto& [caption, prefix] : groups) {
            vgProps->AddCategory(nullptr, QStringLiteral("Cat%1").arg(++group),
                                 qtui::QText(caption));
            for (const TFilingItem& item :
                 KVDM->QueryFilingItems(prefix, VexaGlobals->CurrentAccountID)) {
                QTreeWidgetItem* row = vgProps->AddEditorRow(
                    nullptr, QStringLiteral("vgRow%1").arg(item.RecordID),
                    qtui::QText(item.Description), qtui::TPropertyEditor::Check, item.RecordID);
                // A stored value that is empty or "0" means unticked; anything else ticks the row.
                vgProps->SetValue(row, !item.Value.empty() && item.Value != "0");
            }
        }
        return;
    }
    vgProps->clear();
    gbProps->setTitle(qtui::QText(PlainSettingsCaption));
    btnNext->setText(QStringLiteral("完成"));
}

// A memo equal to one of the four mode names is taken as filled in by the wizard and may be
// replaced or cleared; other text is the user's and stays.
bool TKorvanWizardNewForm::IsHzsbmsMemo() const {
    const std::string memo = rtl::Trim(mmMemo->toPlainText().toStdString());
    return std::any_of(HZSBMS_NAMES.begin(), HZSBMS_NAMES.end(),
                       [&](const char* name) { return memo == name; });
}

void TKorvanWizardNewForm::FixMemoText() {
    // isVisibleTo can be true before the window itself is on the screen, where isVisible would
    // still be false.
    if (cbbHzsbms->isVisibleTo(this)) {
        if (rtl::Trim(mmMemo->toPlainText().toStdString()).empty() || IsHzsbmsMemo())
            mmMemo->setPlainText(cbbHzsbms->currentText());
    } else if (IsHzsbmsMemo()) {
        mmMemo->clear();
    }
}

void TKorvanWizardNewForm::cbbHzsbmsPropertiesChange() {
    FixMemoText();
}

// An annual return without the mode combo counts as mode "0"; other types have no mode, which the
// empty text says.
std::string TKorvanWizardNewForm::ModeText() const {
    if (cbbHzsbms->isVisibleTo(this))
        return cbbHzsbms->currentData().toString().toStdString();
    return FormTypeName == AnnualReturn ? "0" : "";
}

std::vector<QTreeWidgetItem*> TKorvanWizardNewForm::CheckRows() const {
    std::vector<QTreeWidgetItem*> rows;
    for (QTreeWidgetItem* row : vgProps->AllRows())
        if (!IsHeadingRow(row))
            rows.push_back(row);
    return rows;
}

// Holds the user back in one case: the record filing report on the settings page, with rows
// present and none ticked. In all other cases the step is allowed.
bool TKorvanWizardNewForm::btnNextfunc() {
    if (vgProps->topLevelItemCount() == 0 || SelectedCode() != RecordFilingReport ||
        ActivePageIndex() != PageBizSet)
        return true;
    for (QTreeWidgetItem* row : CheckRows())
        if (qtui::TPropertyGrid::Value(row).toBool())
            return true;
    ApplicationMessageBox("请选择报表项目。", "创建报表", MB_OK | MB_ICONINFORMATION, this);
    return false;
}

// Asks on leaving the period page, for an annual return whose QYSDSBS is "2". Any answer but yes
// stops the step and points to the branch return; yes goes on after a reminder of the papers to
// hand in.
bool TKorvanWizardNewForm::btnNextfunc2() {
    if (!Edition().IndependentFilingQuestion || ActivePageIndex() != PageBizPeriod ||
        SelectedCode() != AnnualReturn || AccountProp("QYSDSBS") != "2")
        return true;
    if (ApplicationMessageBox("企业是否为独立申报企业", "提示", MB_YESNO | MB_ICONQUESTION, this) !=
        IDYES) {
        ApplicationMessageBox("汇总纳税分支机构应选择2013分支机构企业所得税年度纳税申报表。",
                              "提示", MB_OK | MB_ICONINFORMATION, this);
        return false;
    }
    ApplicationMessageBox(
        "请提供相关佐证资料，并打印《独立申报说明书》，连同申报表、佐证资料一起报送税务机关。",
        "提示", MB_OK | MB_ICONINFORMATION, this);
    return true;
}

void TKorvanWizardNewForm::btnNextClickRegional() {
    // The question of btnNextfunc2 comes up only when the first check passed, and the base moves
    // on only when both did.
    if (btnNextfunc() && btnNextfunc2())
        btnNextClick();
}

void TKorvanWizardNewForm::btnPrevClickRegional() {
    btnPrevClick();
    // Hidden again after the base's move, since the "至" label already stands between the two
    // dates.
    lblBizDateEnd->setVisible(false);
}

void TKorvanWizardNewForm::cxCheckBoxClick() {
    const bool all = cxCheckBox->isChecked();
    // Rows are chosen by name prefix, so the group headings get no check value.
    for (QTreeWidgetItem* row : vgProps->AllRows())
        if (qtui::TPropertyGrid::RowName(row).startsWith(QLatin1String(CheckRowPrefix)))
            vgProps->SetValue(row, all);
    // The caption names what the next click will do.
    cxCheckBox->setText(all ? QStringLiteral("全不选") : QStringLiteral("全选"));
}

// The period page goes past TWizardNewForm straight to TVexaWizrdForm, so the parent's own
// handling of that page does not run here.
bool TKorvanWizardNewForm::EnterPage(int PageIndex) {
    if (PageIndex == PageBizPeriod)
        return TVexaWizrdForm::EnterPage(PageIndex);
    return TWizardNewForm::EnterPage(PageIndex);
}

bool TKorvanWizardNewForm::LeavePage(int PageIndex) {
    if (!TWizardNewForm::LeavePage(PageIndex))
        return false;
    // The pages the user never sees (the start of a run) need no period yet.
    if (!PageInUse(PageIndex) || EndDate() > BeginDate())
        return true;
    ApplicationMessageBox(PeriodOrderError, "提示", MB_OK | MB_ICONWARNING, this);
    // A hidden or disabled box cannot usefully take the focus.
    if (edtBizDateBegin->isVisible() && edtBizDateBegin->isEnabled())
        edtBizDateBegin->setFocus();
    return false;
}

// Counts by both ends of the period; the overload without End asks for reports that cover the
// begin date.
int TKorvanWizardNewForm::checkForm(int AccountID, int FormTypeID, rtl::TDateTime Begin,
                                    rtl::TDateTime End, const std::string& Mode) {
    return KVDM->CountFormsOfPeriod(AccountID, FormTypeID, Begin, End, Mode);
}

int TKorvanWizardNewForm::checkForm(int AccountID, int FormTypeID, rtl::TDateTime Begin,
                                    const std::string& Mode) {
    return KVDM->CountFormsCovering(AccountID, FormTypeID, Begin, Mode);
}

// Gives -1 when the report must not be created, after a message or the user's refusal, 0 for the
// three types that are not looked up for duplicates, and 1 when no report of the period was found.
// FormTypeID and FormTypeName must already describe the type to be checked, which may be a
// companion and not the combo's choice.
int TKorvanWizardNewForm::CheckBizPeriod(rtl::TDateTime Begin, rtl::TDateTime End, TBizDateType) {
    if (!(End > Begin)) {
        ApplicationMessageBox(PeriodOrderError, "表单填写向导", MB_OK | MB_ICONWARNING, this);
        return -1;
    }
    const std::unique_ptr<TVexaFormType> type = VexaFormHelper->QueryFormType(FormTypeName);
    if (Edition().Version2018Rule &&
        KorvanNeeds2015Version(type->SubCategory, type->Version, End)) {
        ShowInfo(KorvanVersion2018Message, this);
        return -1;
    }
    if (FormTypeName == "TAX_KJQYSDSBGB" || FormTypeName == RecordFilingReport ||
        FormTypeName == "TAX_TZ")
        return 0;
    // The conditions run from left to right, so the question appears only when edition, type,
    // begin date and SYKJZD all call for it.
    if (Edition().AccountingStandardQuestion &&
        KorvanAsksAccountingStandard(FormTypeName, Begin, AccountProp("SYKJZD")) &&
        ApplicationMessageBox(KorvanAccountingStandardQuestion, "表单填写向导",
                              MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return -1;
    const std::string mode = ModeText();
    const int account = VexaGlobals->CurrentAccountID;
    // These three types collide only with a report of the same begin and end; the others collide
    // with one that covers the begin date.
    const bool exactPeriod = FormTypeName == "TAX_HZNSFZJGFPB" || FormTypeName == "TAX_KJBB" ||
                             FormTypeName == "TAX_KJBB2013";
    const int found = exactPeriod ? checkForm(account, FormTypeID, Begin, End, mode)
                                  : checkForm(account, FormTypeID, Begin, mode);
    if (found == 0)
        return 1;
    std::string description;
    const int item = ComboBoxType->findData(FormTypeID);
    // findData gives -1 for a type that is not in the combo, and the message then goes without a
    // description.
    if (item >= 0)
        description = ComboBoxType->itemText(item).toStdString();
    int modeNumber = -1;
    // The number is checked against the table before it is used as an index: "2" adds "(全辖申报)",
    // while an empty or unreadable mode adds nothing.
    if (!mode.empty() && rtl::TryDecimalToInt(mode, modeNumber) && modeNumber >= 0 &&
        modeNumber < static_cast<int>(HZSBMS_NAMES.size()))
        description += std::string("(") + HZSBMS_NAMES[static_cast<std::size_t>(modeNumber)] + ")";
    // For a type without check rows the user is taken back to the period page, where the dates can
    // be changed.
    if (gbProps->title() == qtui::QText(PlainSettingsCaption)) {
        if (ActivePageIndex() != PageBizPeriod && PageInUse(PageBizPeriod))
            SetActivePageIndex(PageBizPeriod);
        btnNext->setText(QStringLiteral("完成"));
    }
    ApplicationMessageBox("对于“" + description + "”，已经存在同一所属时期的报表，不能重复创建。",
                          "报表向导", MB_OK | MB_ICONWARNING, this);
    return -1;
}

// The combo's type and code are noted first because the loop overwrites the type fields.
// Companions come before the main report, so the fields and FormID describe the main report at the
// end.
bool TKorvanWizardNewForm::CompleteWizard() {
    const int mainType = ComboBoxType->currentData().toInt();
    const std::string mainCode = SelectedCode();
    if (InList(mainCode, Edition().AnnualReturns)) {
        for (QTreeWidgetItem* row : CheckRows()) {
            if (!qtui::TPropertyGrid::Value(row).toBool())
                continue;
            SelectFormType(qtui::TPropertyGrid::RowTag(row));
            try {
                // Each companion passes the check for itself, so one that is refused is skipped
                // and the loop goes on.
                if (CheckCompleteStep(ActivePageIndex()) && TWizardNewForm::CompleteWizard())
                    CompleteWizardFunc();
            } catch (const std::exception& e) {
                // A report created together that fails does not stop the others.
                ShowError(e.what(), this);
            }
        }
    }
    // Puts the main type back after the loop; without this the last ticked companion would be
    // created again in its place.
    SelectFormType(mainType);
    if (!TWizardNewForm::CompleteWizard())
        return false;
    CompleteWizardFunc();
    CompleteWizardFunc2(mainCode);
    return true;
}

// Adds mode and memo to the report just created. It works on FormID, so it may run only after the
// base's CompleteWizard succeeded.
void TKorvanWizardNewForm::CompleteWizardFunc() {
    const bool modeShown = cbbHzsbms->isVisibleTo(this);
    const std::string mode = modeShown ? cbbHzsbms->currentData().toString().toStdString() : "0";
    // A shown combo decides the mode, an annual return without it gets "0", and other types keep
    // their SBBH as it is.
    if (modeShown)
        VexaFormHelper->UpdateFormSBBH(FormID, mode);
    else if (FormTypeName == AnnualReturn)
        VexaFormHelper->UpdateFormSBBH(FormID, "0");
    VexaFormHelper->UpdateFormMemo(FormID, rtl::Trim(mmMemo->toPlainText().toStdString()));
    VexaAccountHelper->SaveAccountProp(VexaGlobals->CurrentAccountID, "TAX", "QYSDSND", "SBLB",
                                       mode);
}

// Writes the ticks of the filing items back as account settings. The rows carry only the record
// ID, so the names are looked up again and matched through it.
void TKorvanWizardNewForm::CompleteWizardFunc2(const std::string& Code) {
    if (Code != RecordFilingReport)
        return;
    std::map<int, std::string> names;
    for (const char* prefix : {"TAX.QYSDSND.BBBA", "TAX.QYSDSND.BBBB", "TAX.QYSDSND.BBBC"})
        for (const TFilingItem& item :
             KVDM->QueryFilingItems(prefix, VexaGlobals->CurrentAccountID))
            names[item.RecordID] = item.Name;
    for (QTreeWidgetItem* row : CheckRows()) {
        const auto found = names.find(qtui::TPropertyGrid::RowTag(row));
        if (found == names.end())
            continue;
        const QStringList parts = qtui::QText(rtl::Trim(found->second)).split(QLatin1Char('.'));
        // Category, group and name are all needed, so a shorter name cannot be stored.
        if (parts.size() < 3)
            continue;
        // The parts after the second dot are joined again: "TAX.QYSDSND.BBBA.01" is saved under
        // "TAX", "QYSDSND" and "BBBA.01". Unticked rows are written as "0", which clears a tick
        // saved earlier.
        VexaAccountHelper->SaveAccountProp(VexaGlobals->CurrentAccountID, parts[0].toStdString(),
                                           parts[1].toStdString(),
                                           parts.mid(2).join(QLatin1Char('.')).toStdString(),
                                           qtui::TPropertyGrid::Value(row).toBool() ? "1" : "0");
    }
}

} // namespace vexa
