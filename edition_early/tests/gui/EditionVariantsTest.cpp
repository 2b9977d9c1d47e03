// The shared regional units under both builds: each table names the later build's result beside
// the earlier build's, so that what differs between the two stands in one row.
#include "edition/tests/gui/KorvanWizardFixture.h"

#include "core/domain/unitVexaForm.h"
#include "edition/common/dmKV.h"
#include "edition/common/formKorvanWizardNewForm.h"
#include "edition/common/formTaxEitMain.h"
#include "edition/common/unitAccountManagerKVN.h"
#include "edition/common/unitEditionVariant.h"
#include "platform/qtui/PropertyGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>

using namespace vexa;
using namespace vexa::korvantest;
namespace fs = std::filesystem;

namespace {

// ---- account manager --------------------------------------------------------------------------

class AccountManagerVariants : public RegionalWorkspaceFixture {
protected:
    // Reduces the row's choices to their codes and keeps their order, which the comparison
    // therefore checks too.
    static std::vector<std::string> Codes(const TAccountPropRow& Row) {
        std::vector<std::string> codes;
        for (const auto& item : Row.Items)
            codes.push_back(item.first);
        return codes;
    }
};

TEST_F(AccountManagerVariants, TheAccountingSystemsOfferedByEnterpriseType) {
    // A case starts with SYKJZD as the old value and then sets the enterprise type to QYLX. The
    // old value is not simply kept when offered: with type 1, "7" stays in both builds although
    // the earlier one does not list it, while "2" becomes "0" even where it is listed. Type 2
    // replaces the old value by "8" or "3", the first code of the build's list. Type 3 offers no
    // codes and leaves "5" alone.
    struct TCase {
        const char* QYLX;
        const char* SYKJZD;
        std::vector<std::string> Items[2]; // later, earlier
        const char* Value[2];
    } cases[] = {
        {"0", "2", {{"2", "3", "1"}, {"1", "2", "3"}}, {"2", "2"}},
        {"1", "7", {{"4", "5", "6", "7", "2", "3", "1"}, {"4", "5", "6"}}, {"7", "7"}},
        {"1", "2", {{"4", "5", "6", "7", "2", "3", "1"}, {"4", "5", "6"}}, {"0", "0"}},
        {"2", "1", {{"8", "9", "2", "3", "1"}, {"3"}}, {"8", "3"}},
        {"2", "3", {{"8", "9", "2", "3", "1"}, {"3"}}, {"8", "3"}},
        {"3", "5", {{}, {}}, {"5", "5"}},
    };
    // The index picks both the build and the table column, so EditionBuilds must hold the later
    // build first, as the tables do.
    for (std::size_t build = 0; build < 2; ++build) {
        // The object lives for one pass of the outer loop, so the cases inside it run under a
        // single build.
        TUsingEdition using_(*EditionBuilds[build]);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(EditionBuilds[build]->Package) + " QYLX " + c.QYLX +
                         " SYKJZD " + c.SYKJZD);
            TAccountManagerKVN manager;
            manager.LoadData();
            // The old value is put into the row directly, without EditValue, so the only edit the
            // manager reacts to is that of the enterprise type.
            manager.FindRow("TAX_QYSDSND_SYKJZD")->Value = c.SYKJZD;
            manager.EditValue(*manager.FindRow("TAX_QYSDSND_QYLX"), c.QYLX);
            const TAccountPropRow& row = *manager.FindRow("TAX_QYSDSND_SYKJZD");
            EXPECT_EQ(Codes(row), c.Items[build]);
            EXPECT_EQ(row.Value, c.Value[build]);
        }
    }
}

TEST_F(AccountManagerVariants, RequiredRowsTheTaxMarkAndTheEditionSwitch) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a manager loads its data.
    std::ofstream(root_ / "bin" / "BrancheVer.ini") << "[SYSTEM]\nKORVANPLUSFUNC=2\n";
    // The four results are compared as one value through the defaulted operator, so a row of the
    // table below stands for a build's whole behaviour.
    struct TOutcome {
        bool EmptyTextPasses;
        bool CrossRegionRequired;
        std::string CrossRegionValue;
        std::string EditionSwitch;
        bool operator==(const TOutcome&) const = default;
    };
    // The later build refuses an empty text, demands the cross-region answer after clearing it,
    // and saves "1" as the switch. The earlier build accepts the empty text, leaves the answer "1"
    // optional and untouched, and does not overwrite the switch.
    const TOutcome expected[] = {{false, true, "", "1"}, {true, false, "1", "kept"}};
    for (std::size_t build = 0; build < 2; ++build) {
        TUsingEdition using_(*EditionBuilds[build]);
        SCOPED_TRACE(EditionBuilds[build]->Package);
        // The build's index is appended to the name and the tax number, so the second pass does
        // not meet the account of the first.
        const int account = AddAccount("杭州西溪数码科技有限公司" + std::to_string(build),
                                       "33010679981234" + std::to_string(build));
        // A recognisable text that shows after the save whether the manager wrote this property.
        SetProp(account, "KORVANPLUSFUNC", "kept");
        SetProp(account, "QYSDSBS", "1");
        SetProp(account, "KDQSSZYQY", "1");
        TAccountManagerKVN manager;
        manager.IsNewAccount = false;
        manager.AccountID = account;
        manager.LoadData();
        TOutcome outcome;
        manager.FindRow("TAX_INFO_NSRMC")->Value = "";
        outcome.EmptyTextPasses = manager.ValidateData();
        // Null and empty are different cases: the builds disagree about "", but both must refuse a
        // row without a value.
        manager.FindRow("TAX_INFO_NSRMC")->Value = std::nullopt;
        EXPECT_FALSE(manager.ValidateData()) << "a null value never passes";
        // Made valid again, because the save at the end has to succeed.
        manager.FindRow("TAX_INFO_NSRMC")->Value = "杭州西溪数码科技有限公司";
        // Moves the tax mark from "1" to "2"; the state of the cross-region row below is the
        // effect of this edit.
        manager.EditValue(*manager.FindRow("TAX_QYSDSND_QYSDSBS"), "2");
        const TAccountPropRow& cross = *manager.FindRow("TAX_QYSDSND_KDQSSZYQY");
        outcome.CrossRegionRequired = cross.Required();
        // The substitute text keeps a null apart from an empty string, which is what the later
        // build is expected to leave.
        outcome.CrossRegionValue = cross.Value.value_or("<null>");
        // Filled in again before saving, since the later build has just cleared this row and
        // requires it.
        manager.EditValue(*manager.FindRow("TAX_QYSDSND_KDQSSZYQY"), "1");
        ASSERT_TRUE(manager.SaveData());
        outcome.EditionSwitch =
            VexaAccountHelper->QueryPropValueByACSN(account, "TAX", "QYSDSND", "KORVANPLUSFUNC");
        EXPECT_EQ(outcome, expected[build]);
    }
}

// ---- new-form wizard -------------------------------------------------------------------------

TEST(WizardVariantRules, TheAccountingStandardQuestionFromTheYear2013On) {
    // The question needs one of two type codes, a begin in 2013 or later, and SYKJZD "1". The
    // first two rows meet all three conditions, and the others fail just one: 2012-12-31 is a day
    // too early, "3" and "" are other standards, and TAX_KJBB and TAX_QYSDSND_JMB are other types.
    struct TCase {
        const char* Code;
        rtl::TDateTime Begin;
        const char* SYKJZD;
        bool Asked;
    } cases[] = {
        {"TAX_QYSDSND_JMA", D(2013, 1, 1), "1", true},
        {"TAX_KJBB2013", D(2015, 4, 1), "1", true},
        {"TAX_QYSDSND_JMA", D(2012, 12, 31), "1", false},
        {"TAX_QYSDSND_JMA", D(2013, 1, 1), "3", false},
        {"TAX_QYSDSND_JMA", D(2013, 1, 1), "", false},
        {"TAX_KJBB", D(2014, 1, 1), "1", false},
        {"TAX_QYSDSND_JMB", D(2014, 1, 1), "1", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(KorvanAsksAccountingStandard(c.Code, c.Begin, c.SYKJZD), c.Asked)
            << c.Code << " " << c.SYKJZD;
}

class WizardVariants : public KorvanWizardFixture {
protected:
    void SetUp() override {
        KorvanWizardFixture::SetUp();
        // Sorted against the order of their ids.
        kjbb_ = AddFormType("TAX_KJBB2013", "财务会计报表（2013版）", "3", "QYSDSND", "2015", 4);
        // Created after the statements but with the lower sort number, 1 against 4, so the first
        // entry of the type combo reveals whether a build lists by sort number or by creation.
        annual_ = AddFormType("TAX_QYSDSND_JMA", "企业所得税年度纳税申报表（A类）", "3", "QYSDSND",
                              "2015", 1);
        quarter_ = AddFormType("TAX_QYSDSJD_2018", "企业所得税月（季）度预缴纳税申报表（2018版）",
                               "2", "QYSDSJD", "2018", 2);
        tz_ = AddFormType("TAX_TZ", "台帐", "3", "QYSDSND", "2015", 3);
    }
    // Reads the captions of the wizard's property grid in row order; the tests use them as the
    // list of reports to be created together.
    static std::vector<std::string> CheckRowCaptions(TKorvanWizardNewForm& W) {
        std::vector<std::string> captions;
        for (QTreeWidgetItem* row : W.vgProps->AllRows())
            captions.push_back(row->text(0).toStdString());
        return captions;
    }
    static TBizPeriod PeriodOf(TKorvanWizardNewForm& W) { return {W.BeginDate(), W.EndDate()}; }

    int kjbb_ = -1, annual_ = -1, quarter_ = -1, tz_ = -1;
};

TEST_F(WizardVariants, TypesReportsCreatedTogetherAndTheModeCombo) {
    SetProp(account_, "QYSDSBS", "2");
    SetProp(account_, "KDQSSZYQY", "1");
    // ModeShown is whether the mode combo would be visible, and Together holds the captions of the
    // reports offered along with the chosen type.
    struct TOutcome {
        int FirstType;
        int DropDownRows;
        std::vector<std::string> Together;
        bool ModeShown;
        bool operator==(const TOutcome&) const = default;
    };
    // The later build lists by sort number, so the annual return comes first and the ledger (3)
    // stands before the statements (4). The earlier build starts with the statements, which were
    // created first, and offers only the ledger alongside. Its 10 rows are what a QComboBox has by
    // default.
    const TOutcome expected[] = {
        {annual_, 4, {"台帐", "财务会计报表（2013版）"}, false},
        {kjbb_, 10, {"台帐"}, true},
    };
    for (std::size_t build = 0; build < 2; ++build) {
        TUsingEdition using_(*EditionBuilds[build]);
        SCOPED_TRACE(EditionBuilds[build]->Package);
        TKorvanWizardNewForm& w = Wizard();
        TOutcome outcome;
        outcome.FirstType = w.ComboBoxType->itemData(0).toInt();
        outcome.DropDownRows = w.ComboBoxType->maxVisibleItems();
        Choose(w, annual_);
        outcome.Together = CheckRowCaptions(w);
        outcome.ModeShown = w.cbbHzsbms->isVisibleTo(&w);
        EXPECT_EQ(outcome, expected[build]);
    }
}

TEST_F(WizardVariants, DateEditsSnapToTheMonthOrToThePeriod) {
    // The later build moves both dates to the whole period around the typed day: 2018-08-15 gives
    // July to September for a prepayment, and 2013-05-15 gives the year 2013 for an annual return.
    // The earlier build changes only the edited date, to the first or last day of its month, so an
    // end typed as 2020-02-15 becomes 2020-02-29 and the begin stays where it was.
    struct TCase {
        int Type;
        bool EditBegin;
        rtl::TDateTime Typed;
        TBizPeriod Result[2];
    };
    const TBizPeriod start{D(2019, 1, 1), D(2019, 12, 31)};
    const TCase cases[] = {
        {annual_,
         true,
         D(2013, 5, 15),
         {{D(2013, 1, 1), D(2013, 12, 31)}, {D(2013, 5, 1), start.End}}},
        {annual_,
         false,
         D(2020, 2, 15),
         {{D(2020, 1, 1), D(2020, 12, 31)}, {start.Begin, D(2020, 2, 29)}}},
        {quarter_,
         false,
         D(2018, 8, 15),
         {{D(2018, 7, 1), D(2018, 9, 30)}, {start.Begin, D(2018, 8, 31)}}},
        {quarter_,
         true,
         D(2018, 8, 15),
         {{D(2018, 7, 1), D(2018, 9, 30)}, {D(2018, 8, 1), start.End}}},
    };
    for (std::size_t build = 0; build < 2; ++build) {
        TUsingEdition using_(*EditionBuilds[build]);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(EditionBuilds[build]->Package) +
                         (c.EditBegin ? " begin" : " end"));
            TKorvanWizardNewForm& w = Wizard();
            Choose(w, c.Type);
            // Set after the type has been chosen, so that every case starts from the same dates of
            // 2019 whatever the choice did to them.
            Period(w, start.Begin, start.End);
            (c.EditBegin ? w.edtBizDateBegin : w.edtBizDateEnd)
                ->setDate(QDate(rtl::DecodeDateTime(c.Typed).Year,
                                rtl::DecodeDateTime(c.Typed).Month,
                                rtl::DecodeDateTime(c.Typed).Day));
            EXPECT_EQ(PeriodOf(w), c.Result[build]);
        }
    }
}

TEST_F(WizardVariants, PeriodRulesOfEachBuild) {
    // The standard for which the question can come up at all; with another value the cases for
    // 2013 would never ask.
    SetProp(account_, "SYKJZD", "1");
    // Result is the return value of CheckBizPeriod and Questions the number of times the standard
    // was asked about, one entry for each build. The later build turns down the early 2018
    // prepayment with -1 and never asks. The earlier build accepts that prepayment, asks once for
    // the annual return of 2013, and returns 1 on yes and -1 on no. For 2012 neither asks.
    struct TCase {
        const char* What;
        int Type;
        TBizPeriod Period;
        int Answer; // to the accounting-standard question, when it is asked
        int Result[2];
        int Questions[2];
    } cases[] = {
        {"2018 prepayment before June",
         quarter_,
         {D(2018, 1, 1), D(2018, 3, 31)},
         0,
         {-1, 1},
         {0, 0}},
        {"annual 2013 answered yes",
         annual_,
         {D(2013, 1, 1), D(2013, 12, 31)},
         IDYES,
         {1, 1},
         {0, 1}},
        {"annual 2013 answered no",
         annual_,
         {D(2013, 1, 1), D(2013, 12, 31)},
         IDNO,
         {1, -1},
         {0, 1}},
        {"annual 2012", annual_, {D(2012, 1, 1), D(2012, 12, 31)}, 0, {1, 1}, {0, 0}},
    };
    for (std::size_t build = 0; build < 2; ++build) {
        TUsingEdition using_(*EditionBuilds[build]);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(EditionBuilds[build]->Package) + " " + c.What);
            TKorvanWizardNewForm& w = Wizard();
            Choose(w, c.Type);
            boxes.Shown.clear();
            // An answer is queued only where a question is expected, so that none is left over for
            // the next case.
            if (c.Questions[build] > 0)
                boxes.Answer(c.Answer);
            EXPECT_EQ(w.CheckBizPeriod(c.Period.Begin, c.Period.End, w.BizDateType),
                      c.Result[build]);
            // Other boxes, such as one that explains a refusal, may also have been shown; only
            // those with the question's text count.
            int questions = 0;
            for (const TMessageBoxRequest& box : boxes.Shown)
                if (box.Text == KorvanAccountingStandardQuestion) {
                    ++questions;
                    EXPECT_EQ(box.Caption, "表单填写向导");
                    EXPECT_EQ(box.Flags, MB_YESNO | MB_ICONQUESTION);
                }
            EXPECT_EQ(questions, c.Questions[build]);
        }
    }
}

// ---- workspace -------------------------------------------------------------------------------

TEST_F(AccountManagerVariants, DeletingAFormKeepsOrRemovesItsCopies) {
    const int account = AddAccount("杭州西溪数码科技有限公司", "330106799812345");
    VexaGlobals->CurrentAccountID = account;
    const int kjbb = AddFormType("TAX_KJBB", "财务会计报表", "3");
    const std::string dir = VexaFormDataDir(account);
    // The name carries the form's period and the account's tax number, and no part of the form's
    // own file name.
    const std::string companion = dir + "ZCFZB_20230101_20231231_330106799812345_V10.xml";
    // With a file name, the later build removes the workbook, its XML copies and the companion,
    // while the earlier one removes the workbook and the companion and keeps the copies. With an
    // empty file name the companion fares the other way round: the later build keeps it and the
    // earlier one deletes it. The stored cell rows go with the form in the later build and stay in
    // the earlier one in both cases.
    struct TCase {
        const char* URL;
        std::vector<std::string> Removed[2];
        std::vector<std::string> Kept[2];
        const char* CarryOverRows[2];
    } cases[] = {
        {"KJ_2023.vfd",
         {{"KJ_2023.vfd", "KJ_2023.xml", "predata_KJ_2023.xml", "KJ_2023/part1.xml", companion},
          {"KJ_2023.vfd", companion}},
         {{}, {"KJ_2023.xml", "predata_KJ_2023.xml", "KJ_2023/part1.xml"}},
         {"0", "1"}},
        {"", {{}, {companion}}, {{companion}, {}}, {"0", "1"}},
    };
    for (std::size_t build = 0; build < 2; ++build) {
        TUsingEdition using_(*EditionBuilds[build]);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(EditionBuilds[build]->Package) + " URL \"" + c.URL + "\"");
            // Starts the case with an empty table, so the count at the end speaks only of the row
            // stored below.
            Sql("DELETE FROM FormDataList");
            const int form = AddForm(account, kjbb, D(2023, 1, 1), D(2023, 12, 31), c.URL);
            for (const char* name : {"KJ_2023.xml", "predata_KJ_2023.xml", "KJ_2023/part1.xml"})
                Touch(dir + name);
            // The files are made again for every case, because the case before may have deleted
            // them.
            Touch(companion);
            KVDM->SaveCellValue({account, "TAX_KJBB", "资产负债表", "C5|D7", "2023"}, "100");
            TTaxEitMainForm workspace;
            workspace.FormShow();
            // Finds the form's row by the id in its user data, as its position in the tree is not
            // known.
            for (QTreeWidgetItemIterator it(workspace.gridMain); *it; ++it)
                if ((*it)->data(0, Qt::UserRole).toInt() == form)
                    workspace.gridMain->setCurrentItem(*it);
            // Stops here if another form has the focus, since the deletion acts on the focused
            // one.
            ASSERT_EQ(workspace.FocusedFormID(), form);
            // Queued beforehand, because the confirmation is asked inside DoDelete.
            boxes.Answer(IDYES);
            workspace.DoDelete();
            // The companion's name already begins with the data folder and is used as it is; the
            // other names are relative to that folder. Searching backwards from position 0 tests
            // the prefix alone.
            auto path = [&](const std::string& name) {
                return name.rfind(dir, 0) == 0 ? name : dir + name;
            };
            for (const std::string& name : c.Removed[build])
                EXPECT_FALSE(fs::exists(path(name))) << name;
            for (const std::string& name : c.Kept[build])
                EXPECT_TRUE(fs::exists(path(name))) << name;
            // The last box is the one that counts, as the confirmation was shown before it.
            EXPECT_EQ(boxes.Shown.back().Text, "选定的报表已成功删除。");
            EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form WHERE ID = " + std::to_string(form)), "0");
            EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM FormDataList"), c.CarryOverRows[build]);
        }
    }
}

} // namespace
