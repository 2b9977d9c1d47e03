// The new-form wizard: the default and snapped periods, the period rules, the form types
// without a period kind, the templates of a period's year, and the creation of the data file
// and the Form row (read back with sqlite3). Each page is rendered.
#include "WorkspaceFixture.h"

#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaFormData.h"
#include "core/globals/unitDeploymentKeys.h"
#include "testsupport/Screens.h"
#include "workspace/formWizardNewForm.h"
#include "workspace/frameAccountProp.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <regex>

using namespace vexa;
namespace fs = std::filesystem;

namespace {

rtl::TDateTime Day(int Year, int Month, int DayOfMonth) {
    return rtl::EncodeDate(Year, Month, DayOfMonth);
}

TBizPeriod Period(int Y1, int M1, int D1, int Y2, int M2, int D2) {
    return {Day(Y1, M1, D1), Day(Y2, M2, D2)};
}

// Each case gives a day and the last full period before it. January cases cross into the previous
// year: 17 January 2024 gives October to December 2023 for a quarter. 1 March 2024 gives a
// February that ends on the 29th. bdNone has no earlier period to propose, so it yields today
// twice, and the 0.6 in its case shows that the time of day is dropped.
TEST(BizPeriodTest, DefaultPeriodsAreTheMonthQuarterAndYearBeforeToday) {
    const struct {
        rtl::TDateTime Today;
        TBizDateType Kind;
        TBizPeriod Expected;
    } cases[] = {
        {Day(2024, 1, 1), bdMonth, Period(2023, 12, 1, 2023, 12, 31)},
        {Day(2024, 1, 31), bdMonth, Period(2023, 12, 1, 2023, 12, 31)},
        {Day(2024, 1, 17), bdQuarter, Period(2023, 10, 1, 2023, 12, 31)},
        {Day(2024, 1, 17), bdYear, Period(2023, 1, 1, 2023, 12, 31)},
        {Day(2024, 5, 15), bdQuarter, Period(2024, 1, 1, 2024, 3, 31)},
        {Day(2024, 5, 15), bdMonth, Period(2024, 4, 1, 2024, 4, 30)},
        {Day(2024, 3, 1), bdMonth, Period(2024, 2, 1, 2024, 2, 29)},
        {Day(2024, 12, 31), bdQuarter, Period(2024, 7, 1, 2024, 9, 30)},
        {Day(2024, 5, 15) + 0.6, bdNone, Period(2024, 5, 15, 2024, 5, 15)},
    };
    // The streamed date and kind identify the failing row, as EXPECT_EQ lets the loop run on after
    // a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(DefaultBizPeriod(c.Kind, c.Today), c.Expected)
            << rtl::DateToStr(c.Today) << " kind " << c.Kind;
}

// A begin inside a finished or current month or quarter widens to that whole period. A begin in a
// later one, or NullDate, falls back to the default: with today at 15 May 2024, 1 July 2024 gives
// January to March. Years are stricter, as the current year falls back too: 3 March 2024 gives
// 2023.
TEST(BizPeriodTest, ATypedBeginSnapsToItsPeriodUnlessItLiesAhead) {
    const rtl::TDateTime today = Day(2024, 5, 15);
    const struct {
        TBizDateType Kind;
        rtl::TDateTime Begin;
        TBizPeriod Expected;
    } cases[] = {
        {bdMonth, Day(2024, 5, 9), Period(2024, 5, 1, 2024, 5, 31)}, // the current month may be
        {bdMonth, Day(2023, 11, 20), Period(2023, 11, 1, 2023, 11, 30)},
        {bdMonth, Day(2024, 6, 1), Period(2024, 4, 1, 2024, 4, 30)}, // a future month snaps back
        {bdMonth, NullDate, Period(2024, 4, 1, 2024, 4, 30)},
        {bdQuarter, Day(2024, 4, 2), Period(2024, 4, 1, 2024, 6, 30)}, // the current quarter
        {bdQuarter, Day(2023, 8, 31), Period(2023, 7, 1, 2023, 9, 30)},
        {bdQuarter, Day(2024, 7, 1), Period(2024, 1, 1, 2024, 3, 31)},
        {bdYear, Day(2024, 3, 3), Period(2023, 1, 1, 2023, 12, 31)}, // not the current year
        {bdYear, Day(2021, 6, 6), Period(2021, 1, 1, 2021, 12, 31)},
        {bdNone, Day(2021, 6, 6), Period(2024, 5, 15, 2024, 5, 15)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JudgedBizPeriod(c.Kind, c.Begin, today), c.Expected)
            << rtl::DateToStr(c.Begin) << " kind " << c.Kind;
}

// Several rows break more than one rule, so the expected message pins the order of the checks.
// February to April as a quarter both starts off a quarter and crosses one, yet the begin is
// reported. Equal dates already fail the first rule, so the single day that DefaultBizPeriod gives
// for bdNone does not pass here.
TEST(BizPeriodTest, ThePeriodRulesInTheirOrder) {
    // The half day sets now to noon, so 15 May at midnight lies before it and 16 May after it.
    const rtl::TDateTime now = Day(2024, 5, 15) + 0.5;
    const struct {
        TBizPeriod Period;
        TBizDateType Kind;
        const char* Message;
    } cases[] = {
        {Period(2024, 3, 31, 2024, 1, 1), bdQuarter, "所属时期错误：截止日期应大于起始日期"},
        {Period(2024, 5, 15, 2024, 5, 15), bdNone, "所属时期错误：截止日期应大于起始日期"},
        {{Day(2024, 5, 16), Day(2024, 5, 31)}, bdMonth, "所属时期错误：截止日期应小于当前日期"},
        {Period(2024, 4, 2, 2024, 4, 30), bdMonth, "所属时期错误：所属时期起应为当前月的第一天。"},
        {Period(2024, 4, 1, 2024, 4, 29), bdMonth,
         "所属时期错误：所属时期止应为当前月的最后一天。"},
        {Period(2024, 3, 1, 2024, 4, 30), bdMonth, "所属时期错误：月报时间不可跨月。"},
        {Period(2024, 2, 1, 2024, 4, 30), bdQuarter, "所属时期错误：起始时间必须为季度的第一天。"},
        {Period(2024, 1, 1, 2024, 6, 30), bdQuarter, "所属时期错误：季报时间不可跨季度。"},
        {Period(2022, 1, 1, 2023, 12, 31), bdYear, "所属时期错误：起止时间不可跨年。"},
        {Period(2023, 1, 1, 2023, 11, 30), bdYear, "所属时期止错误：年报结束时间应为最后一个月。"},
        {Period(2023, 2, 1, 2023, 12, 31), bdYear, "所属时期起错误：年报起始时间应为第一个月"},
        // Passing: the current month (only the begin is compared with now), a quarter, a year.
        {Period(2024, 5, 1, 2024, 5, 31), bdMonth, ""},
        {Period(2024, 1, 1, 2024, 3, 31), bdQuarter, ""},
        {Period(2023, 1, 1, 2023, 12, 31), bdYear, ""},
        {Period(2023, 3, 1, 2023, 8, 31), bdNone, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BizPeriodError(c.Period.Begin, c.Period.End, c.Kind, now), c.Message)
            << rtl::DateToStr(c.Period.Begin) << ".." << rtl::DateToStr(c.Period.End);
}

TEST(BizPeriodTest, PeriodKindsOfTheFormTypeColumn) {
    EXPECT_EQ(BizDateTypeToStr(bdMonth), "1");
    EXPECT_EQ(BizDateTypeToStr(bdYear), "3");
    EXPECT_EQ(BizDateTypeToStr(bdNone), "0");
    EXPECT_EQ(BizDateTypeOf("2"), bdQuarter);
    // An unknown code and "0" both convert to bdNone, so BizDateTypeOf alone cannot tell a bad
    // column from a declared "0". HasBizDateType makes that distinction.
    EXPECT_EQ(BizDateTypeOf("7"), bdNone);
    // Blanks around an entry are trimmed and empty entries dropped, so the double comma adds
    // nothing.
    EXPECT_EQ(BizDateTypeEntries(" 1, 2,,3 "), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(HasBizDateType("1,2"));
    EXPECT_TRUE(HasBizDateType("0"));
    EXPECT_FALSE(HasBizDateType(""));
    EXPECT_FALSE(HasBizDateType("Q"));
    // One unknown entry spoils the whole list, even next to a valid "1".
    EXPECT_FALSE(HasBizDateType("1,Y"));
}

// Adds an account and two form types to the workspace installation: a quarterly one with a single
// period kind, and an annual one offering three. The helpers read results from the database and
// the data folder, not from the wizard, so the tests check what was really stored.
class WizardNewFormTest : public worktest::WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        account_ = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
        // Must follow the base SetUp, which resets CurrentAccountID to -1. The data files are
        // expected in the folder named after this account.
        VexaGlobals->CurrentAccountID = account_;
        quarterly_ = AddFormType("TAX_QYSDSJD_A", "企业所得税月（季）度预缴纳税申报表（A类）", "2");
        annual_ =
            AddFormType("TAX_QYSDSND_A", "企业所得税年度纳税申报表（A类）", "1,2,3", "QYSDSND");
    }
    // A wizard as a form list makes it, with the pages 0111.
    std::unique_ptr<TWizardNewForm> MakeWizard() {
        auto wizard = std::make_unique<TWizardNewForm>();
        wizard->SetCategory("TAX");
        wizard->SubCategories = "";
        wizard->PageStates = {0, 1, 1, 1};
        wizard->InitWizard();
        return wizard;
    }
    // Selects the row whose first column equals the type's Name in the database. When no row
    // matches, the selection stays as it was and nothing fails here.
    void Choose(TWizardNewForm& Wizard, int FormTypeID) {
        for (int line = 0; line < Wizard.lstType->topLevelItemCount(); ++line)
            if (Wizard.lstType->topLevelItem(line)->text(0).toStdString() ==
                Sqlite("SELECT Name FROM FormType WHERE ID = " + std::to_string(FormTypeID)))
                Wizard.lstType->setCurrentItem(Wizard.lstType->topLevelItem(line));
    }
    // The workbook bytes a data file of the account holds (its form-data form decrypted).
    std::string DataFile(const std::string& Name) {
        const fs::path path = root_ / "data" / std::to_string(account_) / Name;
        return TVFDGenerator(path.string(), FormDataPassphrase()).Decrypt(test::ReadFile(path));
    }
    std::string FormRows() {
        // The columns come back joined by "|", and no rows give an empty string. The dates are
        // stored as days since 1899-12-30, whose midnight is Julian day 2415018.5. Adding that
        // lets SQLite's date() read them: 45108 becomes 2023-07-01.
        return Sqlite("SELECT AccountID, FormType, Version, Build, CreateUser, URL, "
                      "date(BizDateBegin + 2415018.5), date(BizDateEnd + 2415018.5), BizDateType "
                      "FROM Form ORDER BY ID");
    }

    int account_ = -1, quarterly_ = -1, annual_ = -1;
};

TEST_F(WizardNewFormTest, TheListOffersTheCategorysTypesAndThePeriodPageFollowsTheChoice) {
    auto wizard = MakeWizard();
    ASSERT_EQ(wizard->lstType->topLevelItemCount(), 2);
    EXPECT_EQ(wizard->lstType->topLevelItem(0)->text(2), "2018.3");
    // The first type is already chosen when the wizard opens, without any click.
    EXPECT_EQ(wizard->FormTypeID, quarterly_);
    EXPECT_TRUE(wizard->SetActivePageIndex(TWizardNewForm::PageFormType));
    testsupport::SaveScreen(*wizard, "TWizardNewForm_types");

    // A quarterly type: no kind buttons, the previous quarter proposed.
    wizard->btnNextClick();
    EXPECT_EQ(wizard->ActivePageIndex(), TWizardNewForm::PageBizPeriod);
    EXPECT_EQ(wizard->BizDateType, bdQuarter);
    // isVisibleTo asks whether the button would show if the wizard did, so the check does not
    // depend on the window being on screen.
    EXPECT_FALSE(wizard->rbYear->isVisibleTo(wizard.get()));
    const TBizPeriod proposed = DefaultBizPeriod(bdQuarter, rtl::Date());
    EXPECT_EQ(wizard->BeginDate(), proposed.Begin);
    EXPECT_EQ(wizard->EndDate(), proposed.End);
    // MakeWizard left SubCategories empty; choosing the type filled it with INFO and the type's
    // own SubCategory.
    EXPECT_EQ(wizard->SubCategories, "INFO,QYSDSJD");
    testsupport::SaveScreen(*wizard, "TWizardNewForm_quarter");

    // Back, the annual type with three kinds: the last decides, 年报 selected.
    wizard->btnPrevClick();
    Choose(*wizard, annual_);
    wizard->btnNextClick();
    EXPECT_EQ(wizard->FormTypeID, annual_);
    EXPECT_TRUE(wizard->rbMonth->isVisibleTo(wizard.get()));
    EXPECT_TRUE(wizard->rbYear->isChecked());
    EXPECT_EQ(wizard->BizDateType, bdYear);
    EXPECT_EQ(wizard->BeginDate(), DefaultBizPeriod(bdYear, rtl::Date()).Begin);
    testsupport::SaveScreen(*wizard, "TWizardNewForm_year");

    // Another kind and a typed begin date snap the period; leaving and coming back keeps it.
    wizard->rbMonth->click();
    EXPECT_EQ(wizard->BizDateType, bdMonth);
    // A day in the middle of a month is typed on purpose: 17 June 2021 must become 1 to 30 June.
    wizard->edtBizDateBegin->setDate(QDate(2021, 6, 17));
    EXPECT_EQ(wizard->BeginDate(), Day(2021, 6, 1));
    EXPECT_EQ(wizard->EndDate(), Day(2021, 6, 30));
    wizard->btnNextClick();
    EXPECT_EQ(wizard->ActivePageIndex(), TWizardNewForm::PageBizProperties);
    EXPECT_EQ(wizard->BizDateType, bdMonth);
    wizard->btnPrevClick();
    EXPECT_EQ(wizard->BeginDate(), Day(2021, 6, 1));
}

TEST_F(WizardNewFormTest, TheCaptionNamesTheCategoryAfterTheConfiguredTitleWhenThereIsOne) {
    for (const auto& [title, caption] : std::vector<std::pair<std::string, std::string>>{
             {"新建报表", "新建报表 - 税务信息"}, {"", "税务信息"}}) { // ends as shipped
        // Set before MakeWizard, since the caption is read from a freshly made wizard. The second
        // half of the caption is the CAT.TAX description in the code table.
        VexaSystemConfig->SetUIWizardNewFormTitle(title);
        EXPECT_EQ(MakeWizard()->windowTitle().toStdString(), caption) << title;
    }
}

// The annual type belongs to QYSDSND, so that group is expanded while INFO stays collapsed.
// Properties are looked up by their short names, but the grid row itself carries category,
// subcategory and name, as in TAX_QYSDSND_QYLX.
TEST_F(WizardNewFormTest, ThePropertyPageOpensOnlyTheChosenTypesGroup) {
    auto wizard = MakeWizard();
    Choose(*wizard, annual_);
    wizard->SetActivePageIndex(TWizardNewForm::PageBizPeriod);
    wizard->btnNextClick();
    ASSERT_NE(wizard->AccountPropFrame, nullptr);
    EXPECT_EQ(wizard->GetAccountProp("NSRSBH"), "110101201801234");
    EXPECT_NE(wizard->GetAccountPropRow("ZSFS"), nullptr);
    // An unknown property reads as an empty string instead of raising an error.
    EXPECT_EQ(wizard->GetAccountProp("NOSUCH"), "");
    EXPECT_TRUE(wizard->GetAccountCategoryRow("TAX_QYSDSND")->isExpanded());
    EXPECT_FALSE(wizard->GetAccountCategoryRow("TAX_INFO")->isExpanded());
    std::vector<std::string> edited;
    wizard->OnPropertyEdit = [&](TVexaWizrdForm*, QTreeWidgetItem* Row) {
        edited.push_back(qtui::TPropertyGrid::RowName(Row).toStdString());
        return true;
    };
    // Making a row current is enough to raise OnPropertyEdit, and it must do so exactly once.
    wizard->AccountPropFrame->vgProps->setCurrentItem(wizard->GetAccountPropRow("QYLX"));
    EXPECT_EQ(edited, std::vector<std::string>{"TAX_QYSDSND_QYLX"});
    wizard->GetAccountCategoryRow("TAX_INFO")->setExpanded(true);
    wizard->resize(640, 520);
    testsupport::SaveScreen(*wizard, "TWizardNewForm_properties");
}

TEST_F(WizardNewFormTest, CompletingMakesTheDataFileFromTheTemplateAndTheFormRow) {
    auto wizard = MakeWizard();
    wizard->SetActivePageIndex(TWizardNewForm::PageBizPeriod);
    // 9 August 2023 snaps to the third quarter, which then appears in the file name and in both
    // date columns.
    wizard->edtBizDateBegin->setDate(QDate(2023, 8, 9));
    wizard->SetActivePageIndex(TWizardNewForm::PageBizProperties);
    wizard->GetAccountPropRow("SCJYDZ")->setText(1, QStringLiteral("北京市朝阳区建国路88号"));
    ASSERT_TRUE(wizard->GotoComplete());
    EXPECT_EQ(wizard->ModalResult(), mrOk);
    EXPECT_GT(wizard->FormID, 0);
    const std::string rows = FormRows();
    // A pattern is used because the file name ends in six digits that the test does not predict;
    // the other fields are fixed.
    EXPECT_TRUE(std::regex_match(
        rows, std::regex(
                  std::to_string(account_) + "\\|" + std::to_string(quarterly_) + "\\|2018\\|3\\|" +
                  std::to_string(user_) +
                  "\\|TAX_QYSDSJD_A_20230701_20230930_\\d{6}\\.vfd\\|2023-07-01\\|2023-09-30\\|2")))
        << rows;
    // URL holds just the file name, which DataFile resolves inside the account's folder.
    const std::string url = VexaFormHelper->QueryForm(wizard->FormID)->URL;
    EXPECT_EQ(DataFile(url), "template of TAX_QYSDSJD_A");
    // The properties of the last page were stored with it.
    EXPECT_EQ(Sqlite("SELECT Value FROM AccountProp WHERE Name = 'SCJYDZ'"),
              "北京市朝阳区建国路88号");
}

TEST_F(WizardNewFormTest, APeriodThatBreaksARuleKeepsTheWizardOpenAndCreatesNothing) {
    auto wizard = MakeWizard();
    wizard->SetActivePageIndex(TWizardNewForm::PageBizPeriod);
    // SetPeriod keeps the dates as given, whereas a typed begin would snap to 1 July and the
    // broken rule would never be reached.
    wizard->SetPeriod({Day(2023, 8, 1), Day(2023, 9, 30)});
    wizard->SetActivePageIndex(TWizardNewForm::PageBizProperties);
    // On the last page Next completes the wizard, so this is where the period is checked.
    wizard->btnNextClick();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"所属时期错误：起始时间必须为季度的第一天。"});
    EXPECT_EQ(boxes.Shown[0].Caption, "表单填写向导");
    EXPECT_EQ(wizard->ModalResult(), mrNone);
    EXPECT_EQ(FormRows(), "");
    // The missing folder shows that the check comes before any work on disk.
    EXPECT_FALSE(fs::exists(root_ / "data" / std::to_string(account_)));
}

TEST_F(WizardNewFormTest, ATypeWithoutAPeriodKindIsRefused) {
    const int sample = AddFormType("SAMPLE_Q", "季度申报（旧格式）", "Q");
    auto wizard = MakeWizard();
    Choose(*wizard, sample);
    wizard->SetActivePageIndex(TWizardNewForm::PageFormType);
    wizard->btnNextClick();
    EXPECT_EQ(wizard->ActivePageIndex(), TWizardNewForm::PageFormType);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("没有设置所属时期类型"), std::string::npos);
    // Nor does it complete when the period page is not shown.
    wizard->FormTypeID = sample;
    wizard->FormTypeName = "SAMPLE_Q";
    wizard->PageStates = {0, 0, 0, 1};
    // GotoComplete checks the period kind itself, so skipping the earlier pages does not get round
    // the rule.
    EXPECT_FALSE(wizard->GotoComplete());
    EXPECT_EQ(FormRows(), "");
}

TEST_F(WizardNewFormTest, TheTaxYearFormTakesTheWholeChosenYear) {
    AddFormType("TAX_WZQYSDSND", "外资企业所得税年度申报表", "3");
    auto wizard = MakeWizard();
    // The year box takes the place of the begin date for this type. It starts at last year, and
    // its value alone sets both ends: 2019 gives 1 January to 31 December 2019.
    Choose(*wizard, std::stoi(Sqlite("SELECT ID FROM FormType WHERE Name = 'TAX_WZQYSDSND'")));
    wizard->SetActivePageIndex(TWizardNewForm::PageBizPeriod);
    EXPECT_TRUE(wizard->cxSpinEditWZSSND->isVisibleTo(wizard.get()));
    EXPECT_FALSE(wizard->edtBizDateBegin->isVisibleTo(wizard.get()));
    EXPECT_EQ(wizard->cxSpinEditWZSSND->value(), rtl::DecodeDateTime(rtl::Date()).Year - 1);
    wizard->cxSpinEditWZSSND->setValue(2019);
    ASSERT_TRUE(wizard->GotoComplete());
    EXPECT_NE(FormRows().find("|2019-01-01|2019-12-31|3"), std::string::npos) << FormRows();
}

TEST_F(WizardNewFormTest, TemplatesComeFromTheSetOfThePeriodsYearAndTemplateStaysUntouched) {
    const std::string type = "2012_TAX_QYSDSJD_JMA";
    AddFormType(type, "企业所得税月（季）度预缴纳税申报表（A类，2018年版）", "2", "QYSDSJD",
                "jma.xls");
    // Year sets live in template/ndmb, under the type's name and then the year.
    const fs::path sets = root_ / "template" / "ndmb" / type;
    WriteTemplate(sets / "2018" / "jma.xls", "set of 2018");
    WriteTemplate(sets / "2018" / (type + ".xml"), "import map of 2018");
    WriteTemplate(sets / "2019" / "jma.xls", "set of 2019");
    WriteTemplate(sets / "2019" / (type + ".xml"), "import map of 2019");
    const struct {
        int Year;
        const char* Content;
    } cases[] = {
        {2019, "set of 2019"}, {2021, "set of 2019"}, {2018, "set of 2018"}, {2016, "set of 2018"}};
    // CreateVFD works on a wizard that was never initialised, as the type and period arrive as
    // arguments.
    TWizardNewForm wizard;
    // 2018 and 2019 have their own sets. 2021 lies after both and takes the newest, 2019; 2016
    // lies before both and takes the oldest, 2018.
    for (const auto& c : cases) {
        const std::string file = wizard.CreateVFD(type, Day(c.Year, 1, 1), Day(c.Year, 3, 31));
        EXPECT_EQ(DataFile(file), c.Content) << c.Year;
    }
    EXPECT_EQ(test::ReadFile(root_ / "template" / "jma.xls"), "template of " + type);
    EXPECT_FALSE(fs::exists(root_ / "template" / (type + ".xml")));
    // A type without year sets reads template/ itself.
    const std::string plain = wizard.CreateVFD("TAX_QYSDSJD_A", Day(2019, 1, 1), Day(2019, 3, 31));
    EXPECT_EQ(DataFile(plain), "template of TAX_QYSDSJD_A");
}

TEST_F(WizardNewFormTest, ATemplateKeptInTheFormDataFormIsCopiedAsItIs) {
    AddFormType("TAX_QYSDSJD_B", "企业所得税月（季）度预缴纳税申报表（B类）", "2", "QYSDSJD",
                "b.vfd");
    const std::string packed =
        TVFDGenerator("b.vfd", FormDataPassphrase()).Encrypt("workbook of the B form");
    // Replaces the plain text that AddFormType wrote under the same name.
    WriteTemplate(root_ / "template" / "b.vfd", packed);
    TWizardNewForm wizard;
    const std::string file = wizard.CreateVFD("TAX_QYSDSJD_B", Day(2023, 4, 1), Day(2023, 6, 30));
    // Compares the raw bytes, since encrypting the template a second time would change them.
    EXPECT_EQ(test::ReadFile(root_ / "data" / std::to_string(account_) / file), packed);
}

TEST_F(WizardNewFormTest, AMissingTemplateOrAFailedInsertLeavesNoFileBehind) {
    const fs::path folder = root_ / "data" / std::to_string(account_);
    auto wizard = MakeWizard();
    wizard->SetActivePageIndex(TWizardNewForm::PageBizPeriod);
    wizard->SetActivePageIndex(TWizardNewForm::PageBizProperties);
    // The trigger makes the insert fail, so the data file made for the form has to be removed
    // again.
    dm_->Execute("CREATE TRIGGER NoForms BEFORE INSERT ON Form BEGIN SELECT RAISE(ABORT, "
                 "'disk is full'); END");
    EXPECT_FALSE(wizard->GotoComplete());
    EXPECT_EQ(wizard->FormID, -1);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.Shown[0].Text.find("disk is full"), std::string::npos);
    // is_empty throws on a missing folder, so this also proves that the folder had been created.
    EXPECT_TRUE(fs::is_empty(folder));

    // Dropped so that the second failure can come only from the missing template, which is thrown
    // to the caller instead of shown in a box.
    dm_->Execute("DROP TRIGGER NoForms");
    fs::remove(root_ / "template" / "TAX_QYSDSJD_A.xls");
    EXPECT_THROW(wizard->GotoComplete(), TVexaException);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(FormRows(), "");
}

TEST_F(WizardNewFormTest, AnEmptyTypeListShowsTheNoteAndDisablesNext) {
    // Removes the two types from SetUp before the wizard fills its list.
    dm_->Execute("DELETE FROM FormType");
    auto wizard = MakeWizard();
    EXPECT_FALSE(wizard->lblNoFormType->isHidden());
    wizard->SetActivePageIndex(TWizardNewForm::PageFormType);
    EXPECT_FALSE(wizard->btnNext->isEnabled());
    testsupport::SaveScreen(*wizard, "TWizardNewForm_empty");
}

} // namespace
