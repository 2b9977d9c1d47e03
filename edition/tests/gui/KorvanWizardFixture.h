// The regional new-form wizard as the workspace runs it, for an account of the user; the tests
// add the form types they need.
#pragma once

#include "RegionalWorkspaceFixture.h"

#include "edition/common/formKorvanWizardNewForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QSignalBlocker>

#include <memory>

namespace vexa::korvantest {

class KorvanWizardFixture : public RegionalWorkspaceFixture {
protected:
    void SetUp() override {
        RegionalWorkspaceFixture::SetUp();
        account_ = AddAccount("杭州西溪数码科技有限公司", "330106799812345");
        VexaGlobals->CurrentAccountID = account_;
    }
    void TearDown() override {
        wizard_.reset();
        RegionalWorkspaceFixture::TearDown();
    }
    // The wizard as the workspace runs it, on the period page.
    TKorvanWizardNewForm& Wizard() {
        wizard_ = std::make_unique<TKorvanWizardNewForm>();
        wizard_->SetCategory("TAX");
        wizard_->SubCategories = "QYSDSND";
        wizard_->PageStates = {0, 0, 1, 0, 1};
        wizard_->InitWizard();
        wizard_->SetActivePageIndex(TWizardNewForm::PageBizPeriod);
        wizard_->show();
        return *wizard_;
    }
    static void Choose(TKorvanWizardNewForm& W, int TypeID) {
        W.ComboBoxType->setCurrentIndex(W.ComboBoxType->findData(TypeID));
    }
    // The dates as they stand, without the snapping an edit runs.
    static void Period(TKorvanWizardNewForm& W, rtl::TDateTime Begin, rtl::TDateTime End) {
        const QSignalBlocker begin(W.edtBizDateBegin), end(W.edtBizDateEnd);
        W.SetPeriod({Begin, End});
    }

    int account_ = -1;
    std::unique_ptr<TKorvanWizardNewForm> wizard_;
};

} // namespace vexa::korvantest
