// The regional new-form wizard: the types an account is offered, the period snapping, the 2018
// rule, the refusal of a second form of a type, mode and period, the summary-filing mode with
// its memo, and the reports created together with the annual return.
#include "KorvanWizardFixture.h"

#include "edition/common/formKorvanWizardNewForm.h"
#include "platform/qtui/PropertyGrid.h"
#include "testsupport/Screens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace vexa;
using namespace vexa::korvantest;

namespace {

// Tests the new-form wizard at two levels: first the rule functions, called with literal
// arguments, then the window itself over a seeded database. A window test stores account
// properties and existing forms, opens the window with Wizard(), picks a type with Choose, and
// then calls CheckBizPeriod or the Next click. The outcome is read from the recorded message boxes
// and from the Form table. The TEST_P cases run once per entry of EditionBuilds, and where the
// builds differ the expected number comes from Earlier().
TEST(KorvanWizardRules, TypesOfferedByResidenceAndCollectionMethod) {
    // A row gives the type code, the account's NSRLB and ZSFS, and the expected answer. With NSRLB
    // 1 and ZSFS 1, for example, TAX_QYSDSND_JMA is offered while FJMA and JMB are not; with NSRLB
    // empty and ZSFS 2 it is JMB that is offered instead of JMA.
    struct Case {
        const char* Code;
        const char* NSRLB;
        const char* ZSFS;
        bool Offered;
    } cases[] = {
        {"TAX_QYSDSND_JMA", "1", "1", true},   {"TAX_QYSDSND_FJMA", "1", "1", false},
        {"TAX_QYSDSND_FJMB", "1", "", false},  {"TAX_QYSDSND_JMB", "1", "1", false},
        {"TAX_QYSDSND_JMA", "2", "", false},   {"TAX_QYSDSND_JMB", "2", "", false},
        {"TAX_QYSDSND_FJMA", "2", "1", true},  {"TAX_QYSDSND_JMA", "", "2", false},
        {"TAX_QYSDSND_FJMA", "", "2", false},  {"TAX_QYSDSND_JMB", "", "2", true},
        {"TAX_QYSDSND_FJMB", "", "", true},    {"TAX_KJBB2013", "1", "1", true},
        {"TAX_QYSDSND08_MONTH", "", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KorvanOffersFormType(c.Code, c.NSRLB, c.ZSFS, false), c.Offered)
            << c.Code << " NSRLB=" << c.NSRLB << " ZSFS=" << c.ZSFS;
    // The table passes false as the last argument; these two cases cover true. The 08 quarter type
    // is refused although both properties are empty, just as they are in the 08 month row, which
    // is offered with false.
    EXPECT_FALSE(KorvanOffersFormType("TAX_QYSDSND08_QUARTER", "", "", true));
    EXPECT_TRUE(KorvanOffersFormType("TAX_QYSDSND_2018_JMA", "", "", true));
}

TEST(KorvanWizardRules, The2018VersionOfPrepaymentsStartsInJune2018) {
    EXPECT_TRUE(KorvanNeeds2015Version("QYSDSJD", "2018", D(2018, 3, 31)));
    // The fraction 0.75 is 18:00 on 31 May, so a time of day on the last day of May must not push
    // the period into June.
    EXPECT_TRUE(KorvanNeeds2015Version("QYSDSYD", "2018", D(2018, 5, 31) + 0.75));
    // The second quarter of 2018 ends on 30 June and so already belongs to the 2018 version,
    // although it begins in April.
    EXPECT_FALSE(KorvanNeeds2015Version("QYSDSJD", "2018", D(2018, 6, 30)));
    // Same date as the first case, but the annual subcategory, and below it the 2015 version, are
    // outside the rule.
    EXPECT_FALSE(KorvanNeeds2015Version("QYSDSND", "2018", D(2018, 3, 31)));
    EXPECT_FALSE(KorvanNeeds2015Version("QYSDSJD", "2015", D(2018, 3, 31)));
}

TEST(KorvanWizardRules, PeriodsSnapToTheirMonthQuarterOrYear) {
    // A fixed today keeps the case without a begin date independent of the clock.
    const rtl::TDateTime today = D(2024, 5, 20);
    EXPECT_EQ(*KorvanSnappedPeriod(bdQuarter, D(2018, 8, 15), today),
              (TBizPeriod{D(2018, 7, 1), D(2018, 9, 30)}));
    // 2024 is a leap year, so the month must end on the 29th.
    EXPECT_EQ(*KorvanSnappedPeriod(bdMonth, D(2024, 2, 10), today),
              (TBizPeriod{D(2024, 2, 1), D(2024, 2, 29)}));
    EXPECT_EQ(*KorvanSnappedPeriod(bdYear, D(2021, 7, 4), today),
              (TBizPeriod{D(2021, 1, 1), D(2021, 12, 31)}));
    // A future begin date stays; without one the previous quarter before today.
    EXPECT_EQ(*KorvanSnappedPeriod(bdQuarter, D(2025, 11, 2), today),
              (TBizPeriod{D(2025, 10, 1), D(2025, 12, 31)}));
    // 20 May 2024 lies in the second quarter, so the previous one runs from 1 January to 31 March.
    EXPECT_EQ(*KorvanSnappedPeriod(bdQuarter, NullDate, today),
              (TBizPeriod{D(2024, 1, 1), D(2024, 3, 31)}));
    // Without a period kind there is nothing to snap to, and the result is empty even though a
    // begin date is given.
    EXPECT_FALSE(KorvanSnappedPeriod(bdNone, D(2021, 7, 4), today));
}

// Seeds five form types whose last argument, the sort ID, runs from 1 to 5. The tests rely on that
// order: the annual return sorts first and is therefore the type preselected in the wizard. The
// date type "3" goes with yearly periods and "2" with quarters.
class KorvanWizard : public KorvanWizardFixture {
protected:
    void SetUp() override {
        KorvanWizardFixture::SetUp();
        annual_ = AddFormType("TAX_QYSDSND_JMA", "企业所得税年度纳税申报表（A类）", "3", "QYSDSND",
                              "2015", 1);
        quarter_ = AddFormType("TAX_QYSDSJD_2018", "企业所得税月（季）度预缴纳税申报表（2018版）",
                               "2", "QYSDSJD", "2018", 2);
        kjbb_ = AddFormType("TAX_KJBB2013", "财务会计报表（2013版）", "3", "QYSDSND", "2015", 3);
        glyw_ = AddFormType("TAX_GLYWWLBGB", "关联业务往来报告表", "3", "QYSDSND", "2015", 4);
        fjma_ = AddFormType("TAX_QYSDSND_FJMA", "非居民企业所得税年度纳税申报表", "3", "QYSDSND",
                            "2015", 5);
    }

    int annual_ = -1, quarter_ = -1, kjbb_ = -1, glyw_ = -1, fjma_ = -1;
};

// What the two builds' wizards share, run under each of them.
class KorvanWizardBothBuilds : public KorvanWizard,
                               public ::testing::WithParamInterface<const TEditionVariant*> {
protected:
    void SetUp() override {
        // The edition is switched before the base setup, so that the seeding also runs under the
        // build being tested.
        UseEdition(*GetParam());
        KorvanWizard::SetUp();
    }
    // Compares addresses, not contents, so EditionBuilds has to hold pointers to the variant
    // objects themselves; a pointer to a copy would count as the later build.
    bool Earlier() const { return GetParam() == &EarlierEdition; }
};

// The package name becomes part of the test name, so it must be unique among the builds and
// consist of letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Builds, KorvanWizardBothBuilds, ::testing::ValuesIn(EditionBuilds),
                         [](const auto& Info) { return std::string(Info.param->Package); });

TEST_F(KorvanWizard, TheTypeListFollowsTheAccountsProperties) {
    SetProp(account_, "NSRLB", "1");
    TKorvanWizardNewForm& w = Wizard();
    EXPECT_EQ(w.ComboBoxType->findData(fjma_), -1) << "residents file no non-resident return";
    // Five types are seeded and the non-resident return is filtered out, which leaves four.
    EXPECT_EQ(w.ComboBoxType->count(), 4);
    EXPECT_EQ(w.ComboBoxType->currentData().toInt(), annual_) << "in sort order, the first chosen";
    testsupport::SaveScreen(w, "TKorvanWizardNewForm");
}

TEST_F(KorvanWizard, AFirstQuarterFormBlocksOnlyTheFirstQuarter) {
    AddForm(account_, quarter_, D(2019, 1, 1), D(2019, 3, 31), "");
    TKorvanWizardNewForm& w = Wizard();
    Choose(w, quarter_);
    EXPECT_TRUE(w.rbZsqJd->isChecked());
    EXPECT_FALSE(w.rbZsqJd->isEnabled()) << "the type fixes the period kind";
    // CheckBizPeriod answers 1 for a usable period and -1 for a refused one, and a refusal also
    // shows a message box.
    EXPECT_EQ(w.CheckBizPeriod(D(2019, 1, 1), D(2019, 3, 31), bdQuarter), -1);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text,
              "对于“企业所得税月（季）度预缴纳税申报表（2018版）”，已经存在同一所"
              "属时期的报表，不能重复创建。");
    EXPECT_EQ(boxes.Shown[0].Caption, "报表向导");
    EXPECT_EQ(w.CheckBizPeriod(D(2019, 4, 1), D(2019, 6, 30), bdQuarter), 1);
    // The 2018 version is refused for periods up to May 2018.
    EXPECT_EQ(w.CheckBizPeriod(D(2018, 1, 1), D(2018, 3, 31), bdQuarter), -1);
    // The refusal is again -1, so the text is what tells the version rule from the duplicate rule.
    // Boxes accumulate during a test, hence back().
    EXPECT_EQ(boxes.Shown.back().Text, KorvanVersion2018Message);
    EXPECT_EQ(w.CheckBizPeriod(D(2018, 4, 1), D(2018, 6, 30), bdQuarter), 1);
}

TEST_P(KorvanWizardBothBuilds, FinancialStatementsAreBlockedForTheExactPeriodOnly) {
    AddForm(account_, kjbb_, D(2019, 1, 1), D(2019, 12, 31), "");
    TKorvanWizardNewForm& w = Wizard();
    Choose(w, kjbb_);
    EXPECT_EQ(w.CheckBizPeriod(D(2019, 1, 1), D(2019, 12, 31), bdYear), -1);
    // January to June overlaps the stored year but has another end date, so it does not count as
    // the same period.
    EXPECT_EQ(w.CheckBizPeriod(D(2019, 1, 1), D(2019, 6, 30), bdYear), 1);
}

TEST_P(KorvanWizardBothBuilds, TheSummaryFilingModeSeparatesAnnualReturns) {
    SetProp(account_, "QYSDSBS", "1");
    SetProp(account_, "KDQSSZYQY", "0");
    // The last argument is written to the form's SBBH column, so this return is stored under mode
    // 2.
    const int stored = AddForm(account_, annual_, D(2019, 1, 1), D(2019, 12, 31), "", "2");
    TKorvanWizardNewForm& w = Wizard();
    Choose(w, annual_);
    ASSERT_TRUE(w.cbbHzsbms->isVisibleTo(&w));
    EXPECT_EQ(w.cbbHzsbms->currentText(), QStringLiteral("本级申报"));
    EXPECT_EQ(w.mmMemo->toPlainText(), QStringLiteral("本级申报"));
    // Index 1 is mode 2 and index 0 is mode 1. The memo follows the selection as long as it still
    // holds a mode's name.
    w.cbbHzsbms->setCurrentIndex(1);
    EXPECT_EQ(w.mmMemo->toPlainText(), QStringLiteral("全辖申报"))
        << "a mode's name follows the mode";
    w.mmMemo->setPlainText(QStringLiteral("第一次申报"));
    w.cbbHzsbms->setCurrentIndex(0);
    EXPECT_EQ(w.mmMemo->toPlainText(), QStringLiteral("第一次申报")) << "a typed memo stays";
    EXPECT_EQ(w.CheckBizPeriod(D(2019, 1, 1), D(2019, 12, 31), bdYear), 1) << "mode 2 vs 1";
    // Moves the stored return to mode 1, the mode now selected. The same call is refused without
    // reopening the wizard, so the check reads the stored forms anew.
    VexaFormHelper->UpdateFormSBBH(stored, "1");
    EXPECT_EQ(w.CheckBizPeriod(D(2019, 1, 1), D(2019, 12, 31), bdYear), -1);
    EXPECT_NE(boxes.Shown.back().Text.find("(本级申报)”"), std::string::npos)
        << boxes.Shown.back().Text;
}

TEST_P(KorvanWizardBothBuilds, AFormWhoseModeWasNeverSetCountsAsEmptyMode) {
    // No SBBH is passed, so AddForm leaves the column as InsertForm wrote it. The duplicate check
    // must still match such a form with a wizard that has no mode to compare.
    AddForm(account_, glyw_, D(2019, 1, 1), D(2019, 12, 31), "");
    TKorvanWizardNewForm& w = Wizard();
    Choose(w, glyw_);
    EXPECT_EQ(w.CheckBizPeriod(D(2019, 1, 1), D(2019, 12, 31), bdYear), -1);
}

TEST_F(KorvanWizard, AnEndDateSelectsItsQuarter) {
    TKorvanWizardNewForm& w = Wizard();
    Choose(w, quarter_);
    // Only the end date is set; the begin date has to move with it. 15 August lies in the third
    // quarter, hence 1 July to 30 September.
    w.edtBizDateEnd->setDate(QDate(2018, 8, 15));
    EXPECT_EQ(w.BeginDate(), D(2018, 7, 1));
    EXPECT_EQ(w.EndDate(), D(2018, 9, 30));
}

TEST_P(KorvanWizardBothBuilds, LeavingWithTheEndBeforeTheBeginStaysOnThePage) {
    TKorvanWizardNewForm& w = Wizard();
    Choose(w, annual_);
    Period(w, D(2019, 12, 31), D(2019, 1, 1));
    // A false answer is what keeps the wizard on the page.
    EXPECT_FALSE(w.LeavePage(TWizardNewForm::PageBizPeriod));
    EXPECT_EQ(boxes.Shown.back().Text, "所属时期错误：截止日期应大于起始日期");
    EXPECT_EQ(boxes.Shown.back().Caption, "提示");
}

TEST_P(KorvanWizardBothBuilds, AnAnnualReturnCreatesTheTickedReportsFirstAndItselfLast) {
    AddFormType("TAX_TZ", "企业所得税台账", "3", "QYSDSND", "2015", 6);
    // A report created together that already exists is skipped, the others are made.
    AddForm(account_, glyw_, D(2019, 1, 1), D(2019, 12, 31), "");
    TKorvanWizardNewForm& w = Wizard();
    Choose(w, annual_);
    Period(w, D(2019, 1, 1), D(2019, 12, 31));
    w.mmMemo->setPlainText(QStringLiteral("年度汇算"));
    // The first Next click only leads to the settings page; the second one, further down, creates
    // the forms.
    w.btnNextClickRegional();
    ASSERT_EQ(w.ActivePageIndex(), TKorvanWizardNewForm::PageBizSet);
    EXPECT_EQ(w.gbProps->title(), QStringLiteral("选择同时创建的报表"));
    // The earlier build creates no accounting report together with the return.
    ASSERT_EQ(w.vgProps->topLevelItemCount(), Earlier() ? 2 : 3) << "TZ, GLYWWLBGB (KJBB2013)";
    w.cxCheckBox->click();
    EXPECT_EQ(w.cxCheckBox->text(), QStringLiteral("全不选"));
    testsupport::SaveScreen(w, Earlier() ? "TKorvanWizardNewForm_settings_earlier"
                                         : "TKorvanWizardNewForm_settings");
    const int before = FormCount();
    w.btnNextClickRegional();
    // In the later build three reports are ticked, one is skipped as existing, and the return is
    // added: 3 - 1 + 1 = 3. The earlier build lists two, so 2 - 1 + 1 = 2.
    EXPECT_EQ(FormCount(), before + (Earlier() ? 2 : 3)) << "TZ, (KJBB2013) and the return";
    // FormID must name the annual return and not one of the reports created with it.
    EXPECT_EQ(std::stoi(Sqlite("SELECT FormType FROM Form WHERE ID = " + std::to_string(w.FormID))),
              annual_);
    EXPECT_EQ(Sqlite("SELECT SBBH || '|' || Memo FROM Form WHERE ID = " + std::to_string(w.FormID)),
              "0|年度汇算");
    EXPECT_EQ(VexaAccountHelper->QueryPropValueByACSN(account_, "TAX", "QYSDSND", "SBLB"), "0");
    // The closing message names the report that was skipped.
    EXPECT_NE(boxes.Shown.back().Text.find("关联业务往来报告表"), std::string::npos);
}

TEST_F(KorvanWizard, TheRecordFilingReportNeedsAnItemAndStoresTheTicks) {
    // The last part of each table name, BBBA01 or BBBB01, is also the name of the account property
    // in which the tick is stored.
    Sql("INSERT INTO CodeTable (Name, Code, Description) VALUES "
        "('TAX.QYSDSND.BBBA01', '1', '资产损失税前扣除备案'), "
        "('TAX.QYSDSND.BBBB01', '1', '研发费用加计扣除确认')");
    const int spbab =
        AddFormType("TAX_SPBAB", "企业所得税优惠事项备案表", "0", "QYSDSND", "2015", 7);
    TKorvanWizardNewForm& w = Wizard();
    Choose(w, spbab);
    // The date type "0" has no period kind, so the year button stays unchecked.
    EXPECT_FALSE(w.rbZsqNd->isChecked());
    EXPECT_FALSE(w.cbbHzsbms->isVisibleTo(&w));
    w.btnNextClickRegional();
    ASSERT_EQ(w.ActivePageIndex(), TKorvanWizardNewForm::PageBizSet);
    EXPECT_EQ(w.vgProps->topLevelItemCount(), 4) << "two headings, two items";
    w.btnNextClickRegional();
    EXPECT_EQ(boxes.Shown.back().Text, "请选择报表项目。");
    // Headings and items share the top level: heading, item, heading, item. Row 3 is therefore the
    // second item.
    QTreeWidgetItem* second = w.vgProps->topLevelItem(3);
    w.vgProps->SetValue(second, true);
    w.btnNextClickRegional();
    EXPECT_GT(w.FormID, 0);
    EXPECT_EQ(VexaAccountHelper->QueryPropValueByACSN(account_, "TAX", "QYSDSND", "BBBB01"), "1");
    // The item left unticked reads "0" after the form is created.
    EXPECT_EQ(VexaAccountHelper->QueryPropValueByACSN(account_, "TAX", "QYSDSND", "BBBA01"), "0");
}

} // namespace
