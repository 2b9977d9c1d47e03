// The earlier build's windows as the user sees them, with realistic data: the wizard on its
// period page, the account manager over an account, the workspace with its accounts and forms.
#include "edition/tests/gui/RegionalWorkspaceFixture.h"

#include "edition/common/formAccountManagerKVN.h"
#include "edition/common/formKorvanWizardNewForm.h"
#include "edition/common/formTaxEitMain.h"
#include "edition/common/unitEditionVariant.h"
#include "platform/qtui/PropertyGrid.h"
#include "testsupport/Screens.h"

#include <QComboBox>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

using namespace vexa;
using namespace vexa::korvantest;

namespace {

class EarlyScreens : public RegionalWorkspaceFixture {
protected:
    void SetUp() override {
        RegionalWorkspaceFixture::SetUp();
        // The build is switched before the accounts and form types are added and before a test
        // creates its window.
        UseEdition(EarlierEdition);
        account_ = AddAccount("杭州西溪数码科技有限公司", "330106799812345");
        AddAccount("宁波北仑港务物流有限公司", "330206144556677");
        VexaGlobals->CurrentAccountID = account_;
        // Only QYSDSBS is set here. The wizard test expects the mode combo to show without any
        // further property being set by this fixture.
        SetProp(account_, "QYSDSBS", "1");
        annual_ = AddFormType("TAX_QYSDSND_JMA", "企业所得税年度纳税申报表（A类）", "3");
        quarter_ = AddFormType("TAX_QYSDSJD", "企业所得税月（季）度预缴纳税申报表", "2", "QYSDSJD",
                               "2015", 2);
        AddFormType("TAX_TZ", "台帐", "3", "QYSDSND", "2015", 3);
        AddFormType("TAX_GLYWWLBGB", "关联业务往来报告表", "3", "QYSDSND", "2015", 4);
    }
    // The ids stay -1 until SetUp has stored the real ones.
    int account_ = -1, annual_ = -1, quarter_ = -1;
};

TEST_F(EarlyScreens, TheWizardOffersTheModeToEverySummaryFilingEnterprise) {
    TKorvanWizardNewForm w;
    w.SetCategory("TAX");
    w.SubCategories = "QYSDSND";
    // The category, subcategories and page states are in place before InitWizard runs; the page is
    // chosen after it.
    w.PageStates = {0, 0, 1, 0, 1};
    w.InitWizard();
    w.SetActivePageIndex(TWizardNewForm::PageBizPeriod);
    w.show();
    // The type is looked up by the id held as item data, so the test does not depend on the order
    // in which the combo lists the types.
    w.ComboBoxType->setCurrentIndex(w.ComboBoxType->findData(annual_));
    // isVisibleTo asks whether the control would show whenever the wizard does, so the answer does
    // not depend on the window itself being on screen.
    EXPECT_TRUE(w.cbbHzsbms->isVisibleTo(&w));
    EXPECT_FALSE(w.Panel1->isVisibleTo(&w));
    testsupport::SaveScreen(w, "TKorvanWizardNewForm_earlier");
}

TEST_F(EarlyScreens, TheAccountManagerKeepsItsDesignedRowHeaders) {
    TAccountManagerKVNForm window;
    // Both fields are set before show, so that the window comes up over the existing account and
    // not as a new one.
    window.Logic.IsNewAccount = false;
    window.Logic.AccountID = account_;
    window.show();
    EXPECT_EQ(window.cxLabel3->text(), QStringLiteral("下列设置将做为下次创建报表时的默认值。"));
    EXPECT_EQ(window.vgProps->columnWidth(0), 224);
    testsupport::SaveScreen(window, "TAccountManagerKVNForm_earlier");
}

TEST_F(EarlyScreens, TheWorkspaceListsTheAccountsForms) {
    // Two prepayments on either side of the turn of the year and one annual return, so that the
    // list has more than one type and year to show.
    AddForm(account_, quarter_, D(2023, 10, 1), D(2023, 12, 31), "Q4.vfd");
    AddForm(account_, quarter_, D(2024, 1, 1), D(2024, 3, 31), "Q1.vfd");
    AddForm(account_, annual_, D(2023, 1, 1), D(2023, 12, 31), "ND.vfd", "1");
    TTaxEitMainForm workspace;
    workspace.resize(1000, 600);
    workspace.FormShow();
    workspace.show();
    // The button is searched for by its caption among all tool buttons under the bar, at any
    // depth; one match is enough.
    bool captioned = false;
    for (const QToolButton* button : workspace.dxbarMain->findChildren<QToolButton*>())
        captioned = captioned || button->text() == QStringLiteral("备份数据");
    EXPECT_TRUE(captioned) << "the backup drop-down's caption";
    testsupport::SaveScreen(workspace, "TTaxEitMainForm_earlier");
}

} // namespace
