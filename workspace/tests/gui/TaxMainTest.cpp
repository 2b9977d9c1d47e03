// The tax main window: the current account in the status bar, the switch and the account
// manager from its commands, the filter of the modules that need an account, and its banner.
#include "WorkspaceFixture.h"

#include "core/domain/unitVexaForm.h"
#include "testsupport/Screens.h"
#include "workspace/dlgSwitchAccount.h"
#include "workspace/formAccountManager.h"
#include "workspace/formTaxMain.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameList.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace vexa;

namespace {

// Checks that the main window follows the current account through its commands, and renders it
// once with a small module tree. The account lives in VexaGlobals; a command opens a modal dialog
// that changes it, and the window then updates its status text and its filter. Because the dialogs
// block, their clicks are queued in a zero timer before the command is triggered.
class TaxMainTest : public worktest::WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        main_ = std::make_unique<TTaxMainForm>();
    }
    // The dialogs are deleted before the main window. A test that opened none of them passes a
    // null pointer, on which delete does nothing.
    void TearDown() override {
        delete SwitchAccountDialog.data();
        delete AccountManagerForm.data();
        main_.reset();
        WorkspaceFixture::TearDown();
    }
    std::unique_ptr<TTaxMainForm> main_;
};

TEST_F(TaxMainTest, TheStatusBarShowsTheCurrentAccount) {
    const int xinghe = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
    const int dongfang = AddAccount("上海东方机电设备厂", "310115199905678", "dongfang");
    // Adding accounts does not select one, so the text is still empty here.
    main_->ShowAccountInfo();
    EXPECT_EQ(main_->lblAccountInfo->text(), "");
    VexaGlobals->CurrentAccountID = xinghe;
    main_->ShowAccountInfo();
    EXPECT_EQ(main_->lblAccountInfo->text(), "【北京星河商贸有限公司 - xinghe】");
    // The switch command: the dialog, then the panel follows the choice.
    QTimer::singleShot(0, [] {
        // Index 1 is the second account added. The new text appears without another
        // ShowAccountInfo from the test, so the command itself has to refresh it.
        SwitchAccountDialog->lstAccount->setCurrentIndex(1);
        SwitchAccountDialog->btnOK->click();
    });
    main_->FindAction("actAccountSwitch")->trigger();
    EXPECT_EQ(VexaGlobals->CurrentAccountID, dongfang);
    EXPECT_EQ(main_->lblAccountInfo->text(), "【上海东方机电设备厂 - dongfang】");
    for (const char* command : {"actAccountManage", "actBackUpManage", "actRestoreManage"})
        EXPECT_NE(main_->FindAction(command), nullptr) << command;
}

TEST_F(TaxMainTest, DeletingTheLastAccountMarksThatNoAccountIsSelected) {
    VexaGlobals->CurrentAccountID = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
    QTimer::singleShot(0, [this] {
        // The answer must be queued before the delete click, which asks for confirmation. The
        // dialog is then closed so that AccountManage can return.
        boxes.Answer(IDYES);
        AccountManagerForm->btnDeleteClick();
        AccountManagerForm->btnCloseClick();
    });
    main_->AccountManage();
    EXPECT_EQ(VexaGlobals->CurrentAccountID, -1);
    // The seventh character of the filter, index 6, is '1' while no account is selected. The
    // length is asserted first so that the index is valid.
    ASSERT_GE(main_->FilterString().size(), 7u);
    EXPECT_EQ(main_->FilterString()[6], '1');
    EXPECT_EQ(main_->lblAccountInfo->text(), "");
}

TEST_F(TaxMainTest, ListFramesOfTheWindowOpenTheirFormsInTheSharedEditWindowByDefault) {
    // With no frame and no edit window passed in, the window makes a list frame as its own child
    // and gives it the shared edit window. The frame needs no delete because its Qt parent owns
    // it.
    TVexaListFrame* made = main_->GetListFrameForModule(0, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parentWidget(), main_.get());
    EXPECT_EQ(made->ParentForm(), main_.get());
    ASSERT_NE(VexaEditForm, nullptr);
    EXPECT_EQ(made->EditForm.data(), VexaEditForm);
    TVexaListFrame given;
    TVexaEditForm own;
    // Frames and windows passed in are used as they are. The same pointer comes back, and the
    // given edit window takes the place of the shared one.
    EXPECT_EQ(main_->GetListFrameForModule(0, &given, &own), &given);
    EXPECT_EQ(given.EditForm.data(), &own);
    EXPECT_EQ(main_->GetEditFrameForMudule("QYSDSJD"), nullptr);
    // TearDown of this fixture does not touch the shared edit window, so the test that brought it
    // into being deletes it.
    delete VexaEditForm;
}

TEST_F(TaxMainTest, Screen) {
    // A small tax client: the quarterly list of the account's forms, and the account commands.
    Category("DECLARE", 1, 1, 0);
    Category("DECLARE_MONTH", 2, 1, 0, "DECLARE");
    Category("SYSTEM", 1, 1, 1);
    Category("SYSTEM_TOOLS", 2, 1, 0, "SYSTEM");
    Module({"DECLARE_MONTH", "QUARTER", 1, "", "TVexaListFrame"});
    Module({"SYSTEM_TOOLS", "ACCOUNTS", 0, "actAccountManage"});
    Module({"SYSTEM_TOOLS", "SWITCH", 0, "actAccountSwitch"});
    Module({"SYSTEM_TOOLS", "BACKUP", 0, "actBackUpManage"});
    // The category is set by a separate statement after the module's row exists, and before the
    // main window that shows the module is built.
    Sql("UPDATE Module SET BizCategory = 'TAX' WHERE ModuleName = 'QUARTER'");
    const int type =
        AddFormType("TAX_QYSDSJD_A", "企业所得税月（季）度预缴纳税申报表（A类）", "2", "QUARTER");
    VexaGlobals->CurrentAccountID = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
    // Quarters 1 to 3 cover months 1-3, 4-6 and 7-9. The last day is 31 for March and 30 for June
    // and September; a fourth quarter would need 31 again.
    for (int quarter = 1; quarter <= 3; ++quarter)
        VexaFormHelper->InsertForm(VexaGlobals->CurrentAccountID, type, "2018", "3", user_,
                                   45100 + quarter * 91, 45101 + quarter * 91,
                                   "q" + std::to_string(quarter) + ".vfd",
                                   rtl::EncodeDate(2023, quarter * 3 - 2, 1),
                                   rtl::EncodeDate(2023, quarter * 3, quarter == 1 ? 31 : 30), "2");
    VexaSystemConfig->SetSimpleStyle(false);
    // The window from SetUp was built before these rows and the style setting existed, so it is
    // replaced. The new one is constructed before the old one is destroyed, so for a moment both
    // exist.
    main_ = std::make_unique<TTaxMainForm>();
    main_->pnlTop->setVisible(true);
    // Seven zeros: the last one, which is '1' without an account, is '0' here because an account
    // is current.
    main_->SetFilterString("0000000");
    main_->RefreshForm(nullptr);
    main_->ShowMainForm();
    // The module is activated after the refresh and the show, so the picture contains the open
    // list and not just the empty window.
    main_->ActiveModule("QUARTER");
    main_->resize(1100, 680);
    EXPECT_EQ(main_->lblNickName->text(), "王芳");
    testsupport::SaveScreen(*main_, "TTaxMainForm");
}

} // namespace
