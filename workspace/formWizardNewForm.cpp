/*
 * Leads the user from a form type through its period to the account properties, then creates the
 * form's data file and its record. The chosen type decides which kinds of period are offered, and
 * the period functions compute, correct and check the dates without touching the window. Entering
 * a page prepares it from what the page before left in the shared members, so FormTypeID,
 * BizDateType and SubCategories have to be set in that order. On completion the checks fill
 * BizDateBegin and BizDateEnd first; the file is written next and the record is inserted last, and
 * a failed insert removes the file again.
 */
#include "workspace/formWizardNewForm.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaFormData.h"
#include "core/domain/unitVexaMisc.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitDeploymentKeys.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitVexaException.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/qtui/PropertyGrid.h"
#include "platform/qtui/QtText.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "shell/unitShellUI.h"
#include "workspace/frameAccountProp.h"
#include "workspace/unitFormFiles.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace vexa {

// A QPointer turns null by itself once the window is destroyed, so it can be tested before use.
QPointer<TWizardNewForm> WizardNewForm;

namespace {

constexpr const char* WizardCaption = "表单填写向导";
// The one type name for which the period page asks for a year instead of two dates;
// IsYearOfTaxForm compares against it.
constexpr const char* TaxYearFormType = "TAX_WZQYSDSND";

// Day zero of a TDateTime, whose whole part counts days: 2.0 is 1900-01-01.
const QDate DelphiEpoch(1899, 12, 30);
// Stands for NullDate in the date editors, which have no empty value of their own. It has to stay
// their minimum date, because Qt shows the special value text at the minimum.
const QDate EmptyDate(1753, 1, 1);

rtl::TDateTime FirstOfMonth(int Year, int Month) {
    return rtl::EncodeDate(Year, Month, 1);
}

rtl::TDateTime LastOfMonth(int Year, int Month) {
    // The month's length depends on the year: February 2024 ends on the 29th, February 2023 on the
    // 28th.
    return rtl::EncodeDate(Year, Month, rtl::DaysInAMonth(Year, Month));
}

// The month Months after (or before) Year/Month, as first day.
rtl::TDateTime AddMonths(int Year, int Month, int Months) {
    // Counting months from year 0 makes the step across a year plain arithmetic. January 2024 with
    // -1 gives 24288 + 0 - 1 = 24287, which is year 2023, remainder 11, so December 2023.
    const int index = Year * 12 + (Month - 1) + Months;
    return FirstOfMonth(index / 12, index % 12 + 1);
}

int QuarterFirstMonth(int Month) {
    // Integer division drops the place within the quarter: month 8 gives 7 / 3 = 2, then 2 * 3 + 1
    // = 7.
    return (Month - 1) / 3 * 3 + 1;
}

TBizPeriod MonthOf(rtl::TDateTime Day) {
    const rtl::TDateTimeParts d = rtl::DecodeDateTime(Day);
    return {FirstOfMonth(d.Year, d.Month), LastOfMonth(d.Year, d.Month)};
}

// The whole quarter around a day: 2024-08-20 gives 2024-07-01 to 2024-09-30.
TBizPeriod QuarterOf(rtl::TDateTime Day) {
    const rtl::TDateTimeParts d = rtl::DecodeDateTime(Day);
    const int first = QuarterFirstMonth(d.Month);
    return {FirstOfMonth(d.Year, first), LastOfMonth(d.Year, first + 2)};
}

TBizPeriod YearOf(int Year) {
    return {rtl::EncodeDate(Year, 1, 1), rtl::EncodeDate(Year, 12, 31)};
}

rtl::TDateTime DayOf(rtl::TDateTime Value) {
    // The fraction of a TDateTime is the time of day, so rounding down leaves midnight of the same
    // day.
    return std::floor(Value);
}

QDate QDateOf(rtl::TDateTime Value) {
    return Value == NullDate ? EmptyDate
                             : DelphiEpoch.addDays(static_cast<qint64>(std::floor(Value)));
}

rtl::TDateTime DateTimeOf(const QDate& Date) {
    // The reverse of QDateOf: the placeholder date becomes NullDate again, and other dates become
    // whole days without a time.
    return Date == EmptyDate ? NullDate : static_cast<rtl::TDateTime>(DelphiEpoch.daysTo(Date));
}

QDateEdit* DateEditor(const char* Name, QWidget* Parent) {
    auto* editor = new QDateEdit(Parent);
    editor->setObjectName(QString::fromLatin1(Name));
    editor->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    editor->setCalendarPopup(true);
    editor->setMinimumDate(EmptyDate);
    // Shown instead of the date while the editor stands at its minimum, so an unset date looks
    // blank. The text is a space because Qt treats an empty one as no special text.
    editor->setSpecialValueText(QStringLiteral(" "));
    editor->setMinimumWidth(120);
    return editor;
}

QLabel* Label(const char* Name, const QString& Text, QWidget* Parent) {
    auto* label = new QLabel(Text, Parent);
    label->setObjectName(QString::fromLatin1(Name));
    return label;
}

// A page of the wizard: a bold title and a note above the page's own controls.
QWidget* WizardPage(const char* Name, const QString& Caption, QLabel*& Title, QLabel*& Note,
                    const char* TitleName, const char* NoteName, const QString& TitleText,
                    const QString& NoteText) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(Name));
    page->setWindowTitle(Caption);
    Title = Label(TitleName, TitleText, page);
    QFont font = Title->font();
    font.setPixelSize(16);
    font.setBold(true);
    Title->setFont(font);
    Note = Label(NoteName, NoteText, page);
    Note->setWordWrap(true);
    // CreatePages casts each page's layout back to QVBoxLayout to add its controls, so the layout
    // type here must not change alone.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 8);
    layout->setSpacing(10);
    layout->addWidget(Title);
    layout->addWidget(Note);
    return page;
}

// The template file Name of a type for a period's year: the type's year set first, then
// template/. "" when neither has it.
std::string TemplateFile(const std::string& TypeName, int Year, const std::string& Name) {
    // A name that fails this check is never joined to a folder; the empty result makes CreateVFD
    // report the template as missing.
    if (!IsBareFileName(Name))
        return {};
    std::vector<std::string> folders;
    // The year folder is searched only when TemplateYear yields a positive year. It comes first in
    // the list, so its file wins over one of the same name in the general folder.
    if (const int year = TemplateYear(TypeName, Year); year > 0)
        folders.push_back(VexaTemplateDir() + "ndmb/" + TypeName + "/" + std::to_string(year) +
                          "/");
    folders.push_back(VexaTemplateDir());
    std::error_code error;
    // The error code overload keeps a missing or unreadable folder from throwing; it just counts
    // as not found and the next one is tried.
    for (const std::string& folder : folders)
        if (fs::is_regular_file(folder + Name, error))
            return folder + Name;
    return {};
}

// The configured title, then the category's label; an installation without a title shows the
// label alone, not a caption that begins with the separator.
std::string WizardTitle(const std::string& Title, const std::string& CategoryLabel) {
    if (Title.empty() || CategoryLabel.empty())
        return Title + CategoryLabel;
    return Title + " - " + CategoryLabel;
}

void WizardWarning(const std::string& Text, QWidget* Owner) {
    ApplicationMessageBox(Text, WizardCaption, MB_OK | MB_ICONWARNING, Owner);
}

} // namespace

// ---- periods ------------------------------------------------------------------------------------

std::string BizDateTypeToStr(TBizDateType DateType) {
    // This text is stored with the form's record and is the reverse of BizDateTypeOf; a change to
    // one needs the same change in the other.
    switch (DateType) {
    case bdMonth:
        return "1";
    case bdQuarter:
        return "2";
    case bdYear:
        return "3";
    default:
        return "0";
    }
}

TBizDateType BizDateTypeOf(const std::string& Entry) {
    // The comparison is exact, so "01" or "4" gives bdNone just like "0" does.
    if (Entry == "1")
        return bdMonth;
    if (Entry == "2")
        return bdQuarter;
    if (Entry == "3")
        return bdYear;
    return bdNone;
}

std::vector<std::string> BizDateTypeEntries(const std::string& List) {
    std::vector<std::string> entries;
    // Splits at commas and drops blank parts: " 1, ,2" gives "1" and "2", and an empty list gives
    // no entries.
    for (const QString& part : qtui::QText(List).split(QLatin1Char(','))) {
        const std::string entry = rtl::Trim(part.toStdString());
        if (!entry.empty())
            entries.push_back(entry);
    }
    return entries;
}

bool HasBizDateType(const std::string& List) {
    const std::vector<std::string> entries = BizDateTypeEntries(List);
    int number = 0;
    // The test for entries comes first because all_of is true for an empty range. "1,2" passes,
    // while "" and "1,x" do not.
    return !entries.empty() &&
           std::all_of(entries.begin(), entries.end(), [&](const std::string& entry) {
               return rtl::TryDecimalToInt(entry, number);
           });
}

TBizPeriod DefaultBizPeriod(TBizDateType DateType, rtl::TDateTime Today) {
    // Proposes the last finished period before Today. On 2024-02-10 that is January 2024 for a
    // month, October to December 2023 for a quarter and all of 2023 for a year; without a kind it
    // is just that day.
    const rtl::TDateTimeParts today = rtl::DecodeDateTime(Today);
    switch (DateType) {
    case bdMonth:
        return MonthOf(AddMonths(today.Year, today.Month, -1));
    case bdQuarter:
        return QuarterOf(AddMonths(today.Year, QuarterFirstMonth(today.Month), -3));
    case bdYear:
        return YearOf(today.Year - 1);
    default:
        return {DayOf(Today), DayOf(Today)};
    }
}

TBizPeriod JudgedBizPeriod(TBizDateType DateType, rtl::TDateTime Begin, rtl::TDateTime Today) {
    // Rounds the date the user picked to the whole period around it, or falls back to the default
    // period when the date is unset or too late.
    const bool set = Begin != NullDate;
    const rtl::TDateTimeParts today = rtl::DecodeDateTime(Today);
    const rtl::TDateTimeParts begin = rtl::DecodeDateTime(set ? Begin : Today);
    switch (DateType) {
    case bdMonth:
        // The current month is still accepted. On 2024-05-10, a begin of 2024-03-15 becomes March
        // 1 to 31, while one in June 2024 falls back to April.
        if (set &&
            (begin.Year < today.Year || (begin.Year == today.Year && begin.Month <= today.Month)))
            return MonthOf(Begin);
        break;
    case bdQuarter:
        // Comparing the first days of both quarters lets the current quarter pass and turns down
        // later ones.
        if (set && QuarterOf(Begin).Begin <= QuarterOf(Today).Begin)
            return QuarterOf(Begin);
        break;
    case bdYear:
        // Unlike month and quarter, the current year is not accepted: in 2024 a begin in 2024
        // gives 2023.
        if (set && begin.Year < today.Year)
            return YearOf(begin.Year);
        break;
    default:
        break;
    }
    return DefaultBizPeriod(DateType, Today);
}

std::string BizPeriodError(rtl::TDateTime Begin, rtl::TDateTime End, TBizDateType DateType,
                           rtl::TDateTime Now) {
    // Returns the first rule the period breaks as text for the user, or an empty string when it
    // passes. The order matters, because the later tests build on a period that runs forward and
    // covers whole months.
    const rtl::TDateTimeParts begin = rtl::DecodeDateTime(Begin);
    const rtl::TDateTimeParts end = rtl::DecodeDateTime(End);
    // Equal dates are refused too, so a period of a single day without times does not pass.
    if (!(Begin < End))
        return "所属时期错误：截止日期应大于起始日期";
    if (!(Begin < Now))
        return "所属时期错误：截止日期应小于当前日期";
    if (begin.Day != 1)
        return "所属时期错误：所属时期起应为当前月的第一天。";
    if (end.Day != rtl::DaysInAMonth(end.Year, end.Month))
        return "所属时期错误：所属时期止应为当前月的最后一天。";
    if (DateType == bdMonth && begin.Month != end.Month)
        return "所属时期错误：月报时间不可跨月。";
    if (DateType == bdQuarter) {
        // Quarters begin in months 1, 4, 7 and 10, which all leave remainder 1 when divided by 3.
        if (begin.Month % 3 != 1)
            return "所属时期错误：起始时间必须为季度的第一天。";
        // With the begin in the first month of a quarter, the end has to lie two months on: 4 to 6
        // passes, and 4 to 7 does not.
        if (end.Month - begin.Month != 2)
            return "所属时期错误：季报时间不可跨季度。";
    }
    if (DateType == bdYear) {
        if (begin.Year != end.Year)
            return "所属时期错误：起止时间不可跨年。";
        if (end.Month != 12)
            return "所属时期止错误：年报结束时间应为最后一个月。";
        if (begin.Month != 1)
            return "所属时期起错误：年报起始时间应为第一个月";
    }
    return {};
}

// ---- the window ---------------------------------------------------------------------------------

TWizardNewForm::TWizardNewForm(QWidget* Owner) : TVexaWizrdForm(Owner) {
    // The pages have to exist before other methods run, since those use the controls without null
    // checks. The title has no category yet; SetCategory adds its label.
    CreatePages();
    setWindowTitle(qtui::QText(VexaSystemConfig->UIWizardNewFormTitle()));
}

TWizardNewForm::~TWizardNewForm() = default;

void TWizardNewForm::CreatePages() {
    sheetFormType = WizardPage("sheetFormType", QStringLiteral("选择报表类别"), lblFormTypeTitle,
                               lblFormTypeNote, "lblFormTypeTitle", "lblFormTypeNote",
                               QStringLiteral("选择报表类别"),
                               QStringLiteral("从下面的列表中选择要创建报表的类别。"));
    lstType = new QTreeWidget(sheetFormType);
    lstType->setObjectName(QStringLiteral("lstType"));
    lstType->setColumnCount(3);
    lstType->setHeaderLabels(
        {QStringLiteral("报表代码"), QStringLiteral("报表名称"), QStringLiteral("版本")});
    lstType->setRootIsDecorated(false);
    lstType->setSelectionMode(QAbstractItemView::SingleSelection);
    lstType->setColumnWidth(0, 140);
    lstType->setColumnWidth(1, 200);
    lstType->setColumnWidth(2, 60);
    lblNoFormType =
        Label("lblNoFormType", QStringLiteral("您没有可申报的报表类型，如有疑问请与税务机关联系!"),
              sheetFormType);
    lblNoFormType->setStyleSheet(QStringLiteral("color: red;"));
    lblNoFormType->setWordWrap(true);
    lblNoFormType->setVisible(false);
    auto* typeLayout = static_cast<QVBoxLayout*>(sheetFormType->layout());
    typeLayout->addWidget(lstType, 1);
    typeLayout->addWidget(lblNoFormType);
    AddPage(sheetFormType);

    sheetBizPeriod = WizardPage(
        "sheetBizPeriod", QStringLiteral("业务所属时期"), lblBizPeriodTitle, lblBizPeriodNote,
        "lblBizPeriodTitle", "lblBizPeriodNote", QStringLiteral("设置业务所属时期"),
        QStringLiteral(
            "创建新的报表需要指定对应的业务所属时期（起止）。一般来说系统的缺省建议值都是"
            "合适的，如果需要可以在下面修改。"));
    lblBizDateBegin = Label("lblBizDateBegin", QStringLiteral("所属时期起"), sheetBizPeriod);
    edtBizDateBegin = DateEditor("edtBizDateBegin", sheetBizPeriod);
    lblBizDateEnd = Label("lblBizDateEnd", QStringLiteral("所属时期止"), sheetBizPeriod);
    edtBizDateEnd = DateEditor("edtBizDateEnd", sheetBizPeriod);
    // The user edits the begin only; JudgeBizPeriod works out the matching end from it.
    edtBizDateEnd->setEnabled(false);
    rbMonth = new QRadioButton(QStringLiteral("月报"), sheetBizPeriod);
    rbMonth->setObjectName(QStringLiteral("rbMonth"));
    // The button is checked from the start although it is hidden, so its checked state means
    // something only while it is visible; EnterPage tests both.
    rbMonth->setChecked(true);
    rbQuarter = new QRadioButton(QStringLiteral("季报"), sheetBizPeriod);
    rbQuarter->setObjectName(QStringLiteral("rbQuarter"));
    rbYear = new QRadioButton(QStringLiteral("年报"), sheetBizPeriod);
    rbYear->setObjectName(QStringLiteral("rbYear"));
    for (QRadioButton* button : {rbMonth, rbQuarter, rbYear})
        button->setVisible(false);
    lblWZSSND = Label("lblWZSSND", QStringLiteral("税款所属年度"), sheetBizPeriod);
    cxSpinEditWZSSND = new QSpinBox(sheetBizPeriod);
    cxSpinEditWZSSND->setObjectName(QStringLiteral("cxSpinEditWZSSND"));
    cxSpinEditWZSSND->setRange(1970, 2100);
    cxSpinEditWZSSND->setMinimumWidth(120);
    // The year is chosen with the arrows only.
    cxSpinEditWZSSND->findChild<QLineEdit*>()->setReadOnly(true);
    lblWZSSND->setVisible(false);
    cxSpinEditWZSSND->setVisible(false);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->addWidget(lblBizDateBegin, 0, 0);
    grid->addWidget(edtBizDateBegin, 0, 1);
    grid->addWidget(lblBizDateEnd, 1, 0);
    grid->addWidget(edtBizDateEnd, 1, 1);
    grid->addWidget(lblWZSSND, 2, 0);
    grid->addWidget(cxSpinEditWZSSND, 2, 1);
    auto* kinds = new QHBoxLayout;
    for (QRadioButton* button : {rbMonth, rbQuarter, rbYear})
        kinds->addWidget(button);
    kinds->addStretch();
    grid->addLayout(kinds, 3, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    auto* periodLayout = static_cast<QVBoxLayout*>(sheetBizPeriod->layout());
    periodLayout->addSpacing(8);
    periodLayout->addLayout(grid);
    periodLayout->addStretch();
    AddPage(sheetBizPeriod);

    sheetBizProperties = WizardPage(
        "sheetBizProperties", QStringLiteral("业务属性初始化"), lblBizPropertiesTitle,
        lblBizPropertiesNote, "lblBizPropertiesTitle", "lblBizPropertiesNote",
        QStringLiteral("设置业务属性初始值"),
        QStringLiteral(
            "创建新的报表需要为一些业务属性提供一个初始值，下面显示了纳税人的基本信息、当"
            "前业务报表相关的一些业务属性初始值。请你确认纳税人的基本信息是否正确，并设置"
            "好各项业务属性（有部分业务属性可能是不允许修改的，具体参见操作手册的说明）。"));
    pnlAccountProp = new QWidget(sheetBizProperties);
    pnlAccountProp->setObjectName(QStringLiteral("pnlAccountProp"));
    auto* propLayout = new QVBoxLayout(pnlAccountProp);
    propLayout->setContentsMargins(0, 0, 0, 0);
    static_cast<QVBoxLayout*>(sheetBizProperties->layout())->addWidget(pnlAccountProp, 1);
    AddPage(sheetBizProperties);

    // clicked comes from the user alone and not from setChecked, so preselecting a button in
    // SetUpPeriodPage does not reset the period.
    connect(rbMonth, &QRadioButton::clicked, this,
            [this] { RunUIHandler([this] { RadioClicked(bdMonth); }, this); });
    connect(rbQuarter, &QRadioButton::clicked, this,
            [this] { RunUIHandler([this] { RadioClicked(bdQuarter); }, this); });
    connect(rbYear, &QRadioButton::clicked, this,
            [this] { RunUIHandler([this] { RadioClicked(bdYear); }, this); });
    // SetPeriod changes this editor itself; without the flag its setDate would start another
    // judgement from inside the first.
    connect(edtBizDateBegin, &QDateEdit::dateChanged, this, [this] {
        if (!judging_)
            RunUIHandler([this] { JudgeBizPeriod(); }, this);
    });
}

void TWizardNewForm::SetCategory(const std::string& Value) {
    // An unchanged category does nothing at all, so the property frame is first created when a
    // category other than the initial one is set.
    if (Value == Category)
        return;
    Category = Value;
    setWindowTitle(qtui::QText(WizardTitle(VexaSystemConfig->UIWizardNewFormTitle(),
                                           VexaMiscHelper->QueryCodeLabel(Category))));
    // The frame is made once and then serves later categories as well; only the title changes with
    // them.
    if (AccountPropFrame != nullptr)
        return;
    AccountPropFrame = TVexaCustomFrame::CreateRegisterInstance<TAccountPropFrame>(
        pnlAccountProp, "TAccountPropFrame");
    // The wizard also works without the frame: the methods that use it test for null and then
    // load, save and return nothing.
    if (AccountPropFrame == nullptr)
        return;
    pnlAccountProp->layout()->addWidget(AccountPropFrame);
    AccountPropFrame->OnPropertyEdit = [this](QTreeWidgetItem* Row) {
        return AccountPropEdit(Row);
    };
}

rtl::TDateTime TWizardNewForm::BeginDate() const {
    return DateTimeOf(edtBizDateBegin->date());
}

rtl::TDateTime TWizardNewForm::EndDate() const {
    return DateTimeOf(edtBizDateEnd->date());
}

void TWizardNewForm::SetPeriod(const TBizPeriod& Period) {
    // The old flag is put back rather than cleared, so a call made while a judgement is running
    // does not end the outer one's protection.
    const bool wasJudging = judging_;
    judging_ = true;
    edtBizDateBegin->setDate(QDateOf(Period.Begin));
    edtBizDateEnd->setDate(QDateOf(DayOf(Period.End)));
    judging_ = wasJudging;
}

bool TWizardNewForm::InitWizard() {
    // Resets the results and the remembered period type, so that a window used a second time does
    // not keep the period of its last run.
    FormID = -1;
    FormTypeID = -1;
    periodTypeID_ = -1;
    btnNext->setEnabled(true);
    // The list comes first because it can set BizDateType, from which InitBizPeriod computes the
    // dates.
    InitFormTypeList();
    InitBizPeriod();
    LoadBizProperties();
    return true;
}

std::map<int, std::unique_ptr<TVexaFormType>> TWizardNewForm::GetFormTypes() {
    return VexaFormHelper->QueryFormTypes(Category, SubCategories);
}

void TWizardNewForm::InitFormTypeList() {
    lstType->clear();
    listTypes_.clear();
    auto types = GetFormTypes();
    lblNoFormType->setVisible(types.empty());
    // The map is walked by rising ID and its types are moved out one per line, so line n of the
    // list belongs to listTypes_[n]. Sorting the list on its own would break SelectedFormType.
    for (auto& [id, type] : types) {
        auto* line = new QTreeWidgetItem(lstType);
        line->setText(0, qtui::QText(type->Name));
        line->setText(1, qtui::QText(type->Description));
        line->setText(2, qtui::QText(type->Version + "." + type->Build));
        line->setToolTip(1, qtui::QText(type->Description));
        listTypes_.push_back(std::move(type));
    }
    if (listTypes_.empty())
        return;
    // The first type is preselected and its values taken over, so FormTypeID is set even if the
    // user never touches the list.
    lstType->setCurrentItem(lstType->topLevelItem(0));
    const TVexaFormType& first = *listTypes_.front();
    FormTypeID = first.ID;
    FormTypeName = first.Name;
    PzzlDm = first.PzzlDm;
    const std::vector<std::string> kinds = BizDateTypeEntries(first.BizDateType);
    // A type with several kinds leaves BizDateType alone, since the choice is made on the period
    // page.
    if (kinds.size() <= 1)
        BizDateType = kinds.empty() ? bdNone : BizDateTypeOf(kinds.front());
}

const TVexaFormType* TWizardNewForm::SelectedFormType() const {
    // indexOfTopLevelItem gives -1 when no line is current, and the result is then null.
    const int line = lstType->indexOfTopLevelItem(lstType->currentItem());
    if (line < 0 || line >= static_cast<int>(listTypes_.size()))
        return nullptr;
    return listTypes_[static_cast<std::size_t>(line)].get();
}

void TWizardNewForm::TakeFormType(const TVexaFormType& Type) {
    FormTypeID = Type.ID;
    FormTypeName = Type.Name;
    PzzlDm = Type.PzzlDm;
}

bool TWizardNewForm::IsYearOfTaxForm() const {
    return FormTypeName == TaxYearFormType;
}

bool TWizardNewForm::LeavePage(int PageIndex) {
    // The type is remembered only when the page may really be left; SetUpPeriodPage compares
    // against it to keep the user's dates on a return.
    if (!TVexaWizrdForm::LeavePage(PageIndex))
        return false;
    if (PageIndex == PageBizPeriod)
        periodTypeID_ = FormTypeID;
    return true;
}

bool TWizardNewForm::EnterPage(int PageIndex) {
    // Prepares a page before the base class enters it. Returning false refuses the page, and
    // exceptions are shown here and turned into that same answer.
    try {
        if (OnEnterPage)
            OnEnterPage(PageIndex);
        if (PageIndex == PageFormType && lstType->topLevelItemCount() == 0)
            btnNext->setEnabled(false);
        if (PageIndex == PageBizPeriod) {
            // The type of the list when the user chose on it; else the one the caller or a
            // subclass chose.
            std::unique_ptr<TVexaFormType> chosen;
            const TVexaFormType* type = PageInUse(PageFormType) ? SelectedFormType() : nullptr;
            // chosen owns the queried type and has to live as long as type is used, so it is
            // declared outside this block.
            if (type == nullptr) {
                chosen = VexaFormHelper->QueryFormType(FormTypeID);
                type = chosen.get();
            }
            // A type without a usable kind of period is stopped here, before the page is set up.
            // CheckCompleteStep tests again for a run that does not pass this page.
            if (!HasBizDateType(type->BizDateType)) {
                WizardWarning("所选报表类型“" + type->Description +
                                  "”没有设置所属时期类型（月报、季报或年报），不能创建该报表。",
                              this);
                return false;
            }
            SetUpPeriodPage(*type);
        }
        if (PageIndex == PageBizProperties) {
            // Only a button that is both visible and checked counts. With a single kind the
            // buttons stay hidden, and BizDateType keeps what SetUpPeriodPage gave it.
            if (rbMonth->isVisible() && rbMonth->isChecked())
                BizDateType = bdMonth;
            else if (rbQuarter->isVisible() && rbQuarter->isChecked())
                BizDateType = bdQuarter;
            else if (rbYear->isVisible() && rbYear->isChecked())
                BizDateType = bdYear;
            // Loaded again on each entry, because the chosen type may have changed SubCategories
            // since the last time.
            LoadBizProperties();
        }
        return TVexaWizrdForm::EnterPage(PageIndex);
    } catch (TVexaException& e) {
        // Shown marks an error the user has already seen, so it is not reported twice.
        if (!e.Shown)
            ShowError(e.Message(), this);
        return false;
    } catch (const std::exception& e) {
        ShowError(e.what(), this);
        return false;
    }
}

void TWizardNewForm::SetUpPeriodPage(const TVexaFormType& Type) {
    // FormTypeID still holds the earlier type when the user picked another line, so the ID, name
    // and PzzlDm are taken over before IsYearOfTaxForm looks at the name.
    if (Type.ID != FormTypeID)
        TakeFormType(Type);
    const bool taxYear = IsYearOfTaxForm();
    for (QWidget* date :
         {static_cast<QWidget*>(lblBizDateBegin), static_cast<QWidget*>(edtBizDateBegin),
          static_cast<QWidget*>(lblBizDateEnd), static_cast<QWidget*>(edtBizDateEnd)})
        date->setVisible(!taxYear);
    lblWZSSND->setVisible(taxYear);
    cxSpinEditWZSSND->setVisible(taxYear);
    // The default subcategory goes first and the type's own after it: "A" and "B" give "A,B".
    // DoAfterLoadProperties relies on this order when it takes the second part.
    SubCategories = VexaAccountHelper->GetDefaultSubCategory(Category) + "," + Type.SubCategory;
    Version = Type.Version;
    Build = Type.Build;
    // Coming back to the page for the type it was left with keeps the period the user set.
    if (Type.ID == periodTypeID_)
        return;
    if (taxYear)
        intWZSSNDSpinEdit();
    for (QRadioButton* button : {rbMonth, rbQuarter, rbYear})
        button->setVisible(false);
    const std::vector<std::string> kinds = BizDateTypeEntries(Type.BizDateType);
    // A choice is offered only for more than one kind. Each known kind shows and checks its
    // button, so the last one wins: "1,2" shows month and quarter with quarter selected.
    if (kinds.size() > 1) {
        for (const std::string& kind : kinds) {
            const TBizDateType dateType = BizDateTypeOf(kind);
            QRadioButton* button = dateType == bdMonth     ? rbMonth
                                   : dateType == bdQuarter ? rbQuarter
                                   : dateType == bdYear    ? rbYear
                                                           : nullptr;
            BizDateType = dateType;
            // An entry without a button hides those shown so far, and BizDateType becomes bdNone
            // unless a later entry sets it again.
            if (button == nullptr) {
                for (QRadioButton* hidden : {rbMonth, rbQuarter, rbYear})
                    hidden->setVisible(false);
                continue;
            }
            button->setVisible(true);
            button->setChecked(true);
        }
    } else {
        BizDateType = kinds.empty() ? bdNone : BizDateTypeOf(kinds.front());
    }
    // The dates are computed once the kind is settled; the callback after it can then still
    // replace them.
    InitBizPeriod();
    if (OnAfterInitBizPeriod)
        OnAfterInitBizPeriod(this);
}

void TWizardNewForm::RadioClicked(TBizDateType DateType) {
    // The kind has to be set before the dates are computed from it. Dates the user had entered are
    // replaced by the new kind's default period.
    BizDateType = DateType;
    InitBizPeriod();
}

void TWizardNewForm::InitBizPeriod() {
    SetPeriod(DefaultBizPeriod(BizDateType, rtl::Date()));
}

void TWizardNewForm::intWZSSNDSpinEdit() {
    // Proposes last year, as the default period of a yearly form does.
    cxSpinEditWZSSND->setValue(rtl::DecodeDateTime(rtl::Date()).Year - 1);
}

void TWizardNewForm::JudgeBizPeriod() {
    // Writes the corrected period back to both editors: picking 2024-03-15 for a monthly form in
    // May 2024 shows 2024-03-01 and 2024-03-31.
    SetPeriod(JudgedBizPeriod(BizDateType, BeginDate(), rtl::Date()));
}

void TWizardNewForm::LoadBizProperties() {
    // Before a category and its subcategories are known there is nothing to load, and the callback
    // is not called either.
    if (Category.empty() || SubCategories.empty() || AccountPropFrame == nullptr)
        return;
    AccountPropFrame->LoadAccountProps(VexaGlobals->CurrentAccountID, Category, SubCategories,
                                       nullptr, true, true);
    // The rows exist only after loading, so expanding them and telling the caller have to follow
    // it.
    DoAfterLoadProperties();
    if (OnAfterLoadBizProperties)
        OnAfterLoadBizProperties(this);
}

void TWizardNewForm::DoAfterLoadProperties() {
    if (AccountPropFrame == nullptr)
        return;
    // Expands the group of the form's own subcategory and folds the others. With category "T" and
    // "A,B" the open row is "T_B"; with only "A" it is "T_A". The row named like the category
    // itself keeps its state.
    const QStringList parts = qtui::QText(SubCategories).split(QLatin1Char(','));
    const QString sub = parts.size() < 2 ? qtui::QText(SubCategories) : parts[1];
    const QString open = qtui::QText(Category) + QLatin1Char('_') + sub;
    for (QTreeWidgetItem* row : AccountPropFrame->vgProps->AllRows()) {
        const QString name = qtui::TPropertyGrid::RowName(row);
        if (qtui::TPropertyGrid::IsCategory(row) && name != qtui::QText(Category))
            row->setExpanded(name == open);
    }
}

void TWizardNewForm::SaveBizProperties() {
    if (AccountPropFrame != nullptr)
        AccountPropFrame->SaveAccountProps(VexaGlobals->CurrentAccountID, nullptr);
}

std::string TWizardNewForm::GetAccountProp(const std::string& Name) const {
    // A row can come back only when the frame exists, so the frame needs no test of its own here.
    // An unknown name gives an empty string.
    QTreeWidgetItem* row = GetAccountPropRow(Name);
    return row != nullptr ? AccountPropFrame->RowText(row) : std::string();
}

QTreeWidgetItem* TWizardNewForm::GetAccountPropRow(const std::string& Name) const {
    return AccountPropFrame != nullptr ? AccountPropFrame->GetEditorRow(Name) : nullptr;
}

QTreeWidgetItem* TWizardNewForm::GetAccountCategoryRow(const std::string& Name) const {
    return AccountPropFrame != nullptr ? AccountPropFrame->GetCategoryRow(Name) : nullptr;
}

bool TWizardNewForm::AccountPropEdit(QTreeWidgetItem* Row) {
    // Without a handler the answer is true.
    return OnPropertyEdit ? OnPropertyEdit(this, Row) : true;
}

bool TWizardNewForm::CheckCompleteStep(int PageIndex) {
    // Runs the checks before the wizard finishes and leaves the final period in BizDateBegin and
    // BizDateEnd, which CompleteWizard then reads.
    if (!TVexaWizrdForm::CheckCompleteStep(PageIndex))
        return false;
    const std::unique_ptr<TVexaFormType> type = VexaFormHelper->QueryFormType(FormTypeID);
    if (!HasBizDateType(type->BizDateType)) {
        WizardWarning("所选报表类型没有设置所属时期类型（月报、季报或年报），不能创建该报表。",
                      this);
        return false;
    }
    if (IsYearOfTaxForm()) {
        const int year = cxSpinEditWZSSND->value();
        // The yearly type takes its period from the spin box, not from the hidden editors. Its end
        // includes the last millisecond of December 31, whereas the editors give midnight of the
        // end day.
        BizDateBegin = rtl::EncodeDate(year, 1, 1);
        BizDateEnd = rtl::EncodeDate(year, 12, 31) + rtl::EncodeTime(23, 59, 59, 999);
    } else {
        BizDateBegin = BeginDate();
        BizDateEnd = EndDate();
    }
    // The dates are checked only if the period page has state 1; the size test keeps the index
    // within PageStates.
    if (PageStates.size() >= 3 && PageStates[PageBizPeriod] == 1 &&
        CheckBizPeriod(BizDateBegin, BizDateEnd, BizDateType) < 0)
        return false;
    return true;
}

int TWizardNewForm::CheckBizPeriod(rtl::TDateTime Begin, rtl::TDateTime End,
                                   TBizDateType DateType) {
    // Shows the broken rule to the user and answers -1, or 1 when the period passes; the caller
    // tests for a negative value.
    const std::string error = BizPeriodError(Begin, End, DateType, rtl::Now());
    if (error.empty())
        return 1;
    WizardWarning(error, this);
    return -1;
}

bool TWizardNewForm::CompleteWizard() {
    btnNext->setEnabled(false);
    // The destructor enables the button again on every way out, including an exception from
    // CreateVFD. Until then a second click cannot start another form.
    struct TEnableNext {
        QPushButton* Button;
        ~TEnableNext() { Button->setEnabled(true); }
    } enableNext{btnNext};
    // The properties are saved before the callback is asked, so they stay saved even when it stops
    // the creation.
    SaveBizProperties();
    if (OnBeforeComplete && !OnBeforeComplete(this))
        return false;
    // This stands outside the try block: if no file can be made, the exception leaves the method
    // before a record is inserted.
    const std::string fileName = CreateVFD(FormTypeName, BizDateBegin, BizDateEnd);
    const rtl::TDateTime now = rtl::Now();
    try {
        FormID = VexaFormHelper->InsertForm(
            VexaGlobals->CurrentAccountID, FormTypeID, Version, Build, VexaGlobals->CurrentUserID,
            now, now, fileName, BizDateBegin, BizDateEnd, BizDateTypeToStr(BizDateType));
    } catch (const std::exception& e) {
        FormID = -1;
        ShowError(std::string("报表记录保存失败：") + e.what(), this);
    }
    // An insert that threw and one that returned an ID below 1 are handled alike, as a failure.
    if (FormID >= 1)
        return true;
    // The file belongs to no form now.
    std::error_code ignored;
    fs::remove(VexaFormDataDir() + fileName, ignored);
    return false;
}

std::string TWizardNewForm::CreateVFD(const std::string& TypeName, rtl::TDateTime Begin,
                                      rtl::TDateTime End) {
    // An empty folder means that no account is chosen; it is tested first, since the target path
    // is built from it.
    const std::string dir = VexaFormDataDir();
    if (dir.empty())
        throw TVexaException("没有选择企业帐号，不能创建报表。");
    const std::string fileName = VexaFormDataFileName(TypeName, Begin, End);
    // Only the template is exchanged for these two types when the account's property is "2". The
    // file name and the stored type still follow TypeName.
    std::string templateType = TypeName;
    if ((TypeName == "TAX_QYSDSND_2014_JMA" || TypeName == "TAX_QYSDSND_2017_JMA") &&
        VexaAccountHelper->QueryPropValueByACSN(VexaGlobals->CurrentAccountID, "TAX", "QYSDSND",
                                                "QYSDSBS") == "2")
        templateType = "2012_TAX_QYSDSJD_JMA";
    const std::string templateURL = VexaFormHelper->QueryFormTypeTemplateURLByName(templateType);
    const std::string source =
        TemplateFile(templateType, rtl::DecodeDateTime(Begin).Year, templateURL);
    if (source.empty())
        throw TVexaException("报表模板文件不存在：" + templateURL);
    const std::string target = dir + fileName;
    try {
        fs::create_directories(dir);
        std::string bytes = rtl::ReadFileBytes(source);
        // A template kept as a plain workbook becomes a data file in the form-data form that
        // the editor opens; a template kept in that form is copied as it is.
        if (VexaFileType(source) != VexaFileType(target))
            bytes = TVFDGenerator(target, FormDataPassphrase()).Encrypt(bytes);
        rtl::WriteFileAtomically(target, bytes);
    } catch (const std::exception& e) {
        // The target is removed before the error is reported, so a failed copy leaves no data file
        // behind. The message names the template and the cause.
        std::error_code ignored;
        fs::remove(target, ignored);
        throw TVexaException("报表模板文件复制失败：" + templateURL + "（" + e.what() + "）");
    }
    return fileName;
}

bool TWizardNewForm::GotoComplete() {
    // The check runs first because it fills the period that CompleteWizard uses. If either step
    // fails, the window stays open without a result.
    if (!CheckCompleteStep(ActivePageIndex() + 1) || !CompleteWizard())
        return false;
    SetModalResult(mrOk);
    return true;
}

void TWizardNewForm::done(int Result) {
    TVexaWizrdForm::done(Result);
    // The list is emptied only when the base class has really closed the window. Lines and types
    // go together, because SelectedFormType pairs them by position.
    if (!isVisible()) {
        lstType->clear();
        listTypes_.clear();
    }
}

} // namespace vexa
