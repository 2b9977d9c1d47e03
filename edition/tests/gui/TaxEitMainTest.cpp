// The regional workspace: account cards with their filter, the forms of the current account,
// deleting forms with exactly their files, the editor pages that block deletes, restore and
// closing, the backup into the chosen file, and the workspace as the main window's page.
#include "RegionalWorkspaceFixture.h"

#include "core/domain/unitVexaModule.h"
#include "edition/common/dmKV.h"
#include "edition/common/formEitFormEdit.h"
#include "edition/common/formKorvanMain.h"
#include "edition/common/formTaxEitMain.h"
#include "edition/common/frameEitFormEdit.h"
#include "edition/common/frameKorvanEitMain.h"
#include "platform/classreg/ClassRegistry.h"
#include "shell/formMain.h"
#include "testsupport/Screens.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <functional>

using namespace vexa;
using namespace vexa::korvantest;
namespace fs = std::filesystem;

namespace {

// Exercises the workspace window over real files and database rows. A test first stores forms,
// files and carry-over values, then calls FormShow to load the cards and the form tree, focuses a
// row and triggers an action. Results are checked in three places: the window's lists, the message
// boxes and what is left on disk and in the tables. The workspace exists before SetUp runs, so
// data stored later becomes visible only through FormShow or an action that reloads. Open editor
// pages are kept in EditFrames by account, and that map decides which actions are blocked.
class TaxEitMain : public RegionalWorkspaceFixture {
protected:
    void SetUp() override {
        RegionalWorkspaceFixture::SetUp();
        a_ = AddAccount("杭州西溪数码科技有限公司", "330106799812345");
        b_ = AddAccount("宁波北仑港务物流有限公司", "330206144556677");
        c_ = AddAccount("温州瓯海精密模具厂", "330304766123450");
        annual_ = AddFormType("TAX_QYSDSND_JMA", "企业所得税年度纳税申报表（A类）", "3");
        kjbb_ = AddFormType("TAX_KJBB", "财务会计报表", "3");
        quarter_ = AddFormType("TAX_QYSDSJD_2018", "企业所得税月（季）度预缴纳税申报表（2018版）",
                               "2", "QYSDSJD", "2018");
        // Has to be set before FormShow, which keeps this account as the current card.
        VexaGlobals->CurrentAccountID = a_;
    }
    void TearDown() override {
        // OpenPage creates its frames without a parent, so the pages still in the map are deleted
        // here, before the base class takes the installation down. A null from data() does no harm
        // to delete.
        for (auto& [account, frame] : ws_.EditFrames)
            delete frame.data();
        ws_.EditFrames.clear();
        RegionalWorkspaceFixture::TearDown();
    }
    // An editor page open for the account.
    void OpenPage(int Account) {
        // Builds the page the way the workspace expects it: the editor belongs to the frame,
        // carries its account ID, and the frame is entered under that account.
        auto* frame = new TEitFormEditFrame;
        auto* editor = new TEitFormEditForm(frame);
        editor->AccountID = Account;
        frame->SetEditForm(editor);
        ws_.EditFrames[Account] = frame;
    }
    // Walks group rows and form rows alike and selects the one whose user data is the form ID. A
    // failed ASSERT in here ends only this helper and not the calling test.
    void Focus(int FormID) {
        for (QTreeWidgetItemIterator it(ws_.gridMain); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == FormID)
                ws_.gridMain->setCurrentItem(*it);
        ASSERT_EQ(ws_.FocusedFormID(), FormID);
    }
    std::vector<std::string> Cards() const { return Cards(ws_); }
    // The taxpayer IDs of the workspace's visible cards.
    static std::vector<std::string> Cards(const TTaxEitMainForm& Workspace) {
        std::vector<std::string> ids;
        // The filter hides cards instead of removing them, so hidden rows have to be skipped;
        // count() alone would still include them.
        for (int row = 0; row < Workspace.gridAccount->count(); ++row)
            if (!Workspace.gridAccount->item(row)->isHidden())
                ids.push_back(Workspace.gridAccount->item(row)
                                  ->data(Qt::UserRole + 1)
                                  .toString()
                                  .toStdString());
        return ids;
    }

    int a_ = -1, b_ = -1, c_ = -1, annual_ = -1, kjbb_ = -1, quarter_ = -1;
    TTaxEitMainForm ws_;
};

TEST_F(TaxEitMain, CardsListTheUsersAccountsAndFilterByNumberOrName) {
    ws_.FormShow();
    EXPECT_EQ(Cards(),
              (std::vector<std::string>{"330106799812345", "330206144556677", "330304766123450"}));
    EXPECT_EQ(VexaGlobals->CurrentAccountID, a_);
    // These digits occur inside the second taxpayer number, 330206144556677, and in neither of the
    // others, so the match is not limited to the start.
    ws_.FilterAccountID("0206");
    EXPECT_EQ(Cards(), std::vector<std::string>{"330206144556677"});
    EXPECT_EQ(VexaGlobals->CurrentAccountID, b_) << "the hidden card is no longer current";
    ws_.FilterAccountID("精密");
    EXPECT_EQ(Cards(), std::vector<std::string>{"330304766123450"});
    ws_.FilterAccountID("");
    EXPECT_EQ(Cards().size(), 3u);
}

TEST_F(TaxEitMain, TheEditionSwitchFollowsBrancheVer) {
    ws_.FormShow();
    EXPECT_EQ(VexaAccountHelper->QueryPropValueByACSN(a_, "TAX", "QYSDSND", "KORVANPLUSFUNC"), "0");
    // The file is read when the window is shown, which is why FormShow is called again. The value
    // 2 is stored as "1": the property is a switch and no copy of the number.
    std::ofstream(root_ / "bin" / "BrancheVer.ini") << "[SYSTEM]\nKORVANPLUSFUNC=2\n";
    ws_.FormShow();
    EXPECT_EQ(VexaAccountHelper->QueryPropValueByACSN(a_, "TAX", "QYSDSND", "KORVANPLUSFUNC"), "1");
}

TEST_F(TaxEitMain, FormsAreGroupedByTypeAndTheActionsFollowTheSelection) {
    AddForm(a_, quarter_, D(2023, 10, 1), D(2023, 12, 31), "Q4.vfd");
    const int q1 = AddForm(a_, quarter_, D(2024, 1, 1), D(2024, 3, 31), "Q1.vfd");
    AddForm(a_, annual_, D(2023, 1, 1), D(2023, 12, 31), "ND.vfd");
    AddForm(b_, annual_, D(2023, 1, 1), D(2023, 12, 31), "B.vfd");
    ws_.FormShow();
    // The first account has three forms of two types, which makes two groups; the fourth form
    // belongs to the second account and must not appear.
    ASSERT_EQ(ws_.gridMain->topLevelItemCount(), 2);
    // Adding both groups, 2 and 1, avoids relying on the order in which they are listed.
    EXPECT_EQ(ws_.gridMain->topLevelItem(0)->childCount() +
                  ws_.gridMain->topLevelItem(1)->childCount(),
              3);
    EXPECT_FALSE(ws_.actEditForm->isEnabled()) << "no form row focused";
    Focus(q1);
    EXPECT_TRUE(ws_.actEditForm->isEnabled());
    EXPECT_TRUE(ws_.actDeleteForm->isEnabled());
    ws_.gridMain->setCurrentItem(ws_.gridMain->topLevelItem(0));
    EXPECT_FALSE(ws_.actDeleteForm->isEnabled()) << "a group row is no form";
}

TEST_F(TaxEitMain, DeletingAFormRemovesExactlyItsFiles) {
    const std::string dir = VexaFormDataDir(a_);
    const int form = AddForm(a_, kjbb_, D(2023, 1, 1), D(2023, 12, 31), "KJ_2023.vfd");
    const int other = AddForm(a_, kjbb_, D(2022, 1, 1), D(2022, 12, 31), "KJ_2022.vfd");
    // Two kinds of files belong to the form: those named after its data file KJ_2023, including a
    // folder, and exports whose names carry its period and the taxpayer number, such as
    // 20230101_20231231_330106799812345.
    const std::vector<std::string> mine = {
        dir + "KJ_2023.xml", dir + "predata_KJ_2023.xml", dir + "KJ_2023/part1.xml",
        dir + "ZCFZB_20230101_20231231_330106799812345_V10.xml",
        dir + "taxML_2007SYZQYBDB_20230101_20231231_330106799812345_V10.xml"};
    // The exports here differ from a deleted file in one respect each, so a pattern that ignores
    // the period, the folder or the taxpayer number would fail.
    const std::vector<std::string> kept = {
        dir + "ZCFZB_20220101_20221231_330106799812345_V10.xml",                 // another period
        VexaFormDataDir(b_) + "ZCFZB_20230101_20231231_330206144556677_V10.xml", // another account
        dir + "ZCFZB_20230101_20231231_330206144556677_V10.xml", // another taxpayer's number
        dir + "KJ_2022.xml"};
    for (const auto& files : {mine, kept})
        for (const std::string& file : files)
            Touch(file);
    // Puts a carry-over value for the form's type and year into FormDataList; the delete has to
    // clear it as well.
    KVDM->SaveCellValue({a_, "TAX_KJBB", "资产负债表", "C5|D7", "2023"}, "100");
    ws_.FormShow();
    Focus(form);
    // DoDelete asks for confirmation, so the answer must be waiting before the call.
    boxes.Answer(IDYES);
    ws_.DoDelete();
    EXPECT_FALSE(fs::exists(dir + "KJ_2023.vfd"));
    for (const std::string& file : mine)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_FALSE(fs::exists(dir + "KJ_2023"));
    for (const std::string& file : kept)
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(dir + "KJ_2022.vfd"));
    EXPECT_EQ(boxes.Shown.back().Text, "选定的报表已成功删除。");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form WHERE ID = " + std::to_string(form)), "0");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form WHERE ID = " + std::to_string(other)), "1");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM FormDataList"), "0");
}

TEST_F(TaxEitMain, AFormWithoutAFileLosesOnlyItsRowAndCarryOver) {
    const std::string dir = VexaFormDataDir(a_);
    const int form = AddForm(a_, kjbb_, D(2023, 1, 1), D(2023, 12, 31), "");
    // This export has the same name as one deleted in the previous test. It stays here because the
    // form has no data file, and without one no files are removed.
    Touch(dir + "ZCFZB_20230101_20231231_330106799812345_V10.xml");
    KVDM->SaveCellValue({a_, "TAX_KJBB", "资产负债表", "C5|D7", "2023"}, "100");
    ws_.FormShow();
    Focus(form);
    boxes.Answer(IDYES);
    ws_.DoDelete();
    EXPECT_TRUE(fs::exists(dir + "ZCFZB_20230101_20231231_330106799812345_V10.xml"));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form"), "0");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM FormDataList"), "0");
}

TEST_F(TaxEitMain, AnOpenEditorPageBlocksDeletesOfItsAccountOnly) {
    const int formA = AddForm(a_, annual_, D(2023, 1, 1), D(2023, 12, 31), "A.vfd");
    const int formB = AddForm(b_, annual_, D(2023, 1, 1), D(2023, 12, 31), "B.vfd");
    ws_.FormShow();
    // Switches the workspace to the way it runs inside the main window, where editors are pages.
    ws_.Standalone = false;
    OpenPage(a_);
    Focus(formA);
    // No answer is prepared, since the refusal is expected instead of the confirmation question.
    ws_.DoDelete();
    EXPECT_EQ(boxes.Shown.back().Text, "您已经打开报表，请先关闭报表再删除。");
    ws_.actDelAccountExecute();
    EXPECT_EQ(boxes.Shown.back().Text, "您已经打开该企业的报表，请先关闭报表再删除。");
    EXPECT_EQ(FormCount(), 2);
    // The page belongs to the first account, so the second account's form can be deleted while it
    // stays open.
    ws_.GotoAccountRow(b_);
    Focus(formB);
    boxes.Answer(IDYES);
    ws_.DoDelete();
    EXPECT_EQ(FormCount(), 1);
    // Restore and closing wait for every page.
    ws_.actDataRestoreExecute();
    EXPECT_EQ(boxes.Shown.back().Text, "您已打开报表，请先关闭报表。");
    EXPECT_FALSE(ws_.FormCloseQuery());
    TKorvanEitMainFrame page;
    // Starts with the opposite value, so mcaNone afterwards can only come from Close.
    TModuleCloseAction action = mcaFree;
    page.Close(nullptr, action, false);
    EXPECT_EQ(action, mcaNone) << "the workspace's page stays";
    // A closed page is forgotten.
    ws_.OnEitFormEditFrameClose(ws_.EditFrames[a_]);
    EXPECT_TRUE(ws_.EditFrames.empty());
    EXPECT_TRUE(ws_.FormCloseQuery());
}

TEST_F(TaxEitMain, DeletingAnAccountRemovesItsFormsAndInTheLaterBuildItsCarryOver) {
    // Expected rows left in FormDataList, by index in EditionBuilds: the first build removes the
    // carry-over with the account, the second leaves its one row behind.
    const char* carryOverRows[] = {"0", "1"};
    for (std::size_t build = 0; build < 2; ++build) {
        // Lives for one round of the loop, so the edition applies to that round's steps only.
        TUsingEdition using_(*EditionBuilds[build]);
        SCOPED_TRACE(EditionBuilds[build]->Package);
        // Clears what an earlier round may have left, so that the count below belongs to this
        // account alone.
        Sql("DELETE FROM FormDataList");
        // The build index is appended to the number, which keeps the two rounds' taxpayer IDs
        // apart.
        const int account =
            AddAccount("嘉兴南湖纺织有限公司", "33040219876543" + std::to_string(build));
        AddForm(account, annual_, D(2023, 1, 1), D(2023, 12, 31), "B.vfd");
        KVDM->SaveCellValue({account, "TAX_QYSDSND_JMA", "A100000", "C5|D7", "2023"}, "7");
        ws_.FormShow();
        ws_.GotoAccountRow(account);
        boxes.Answer(IDYES);
        ws_.actDelAccountExecute();
        // The three accounts from SetUp remain; the one added in this round is gone from the
        // cards.
        EXPECT_EQ(Cards().size(), 3u);
        EXPECT_EQ(FormCount(), 0);
        EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM FormDataList"), carryOverRows[build]);
        EXPECT_FALSE(fs::exists(VexaFormDataDir(account) + "B.vfd"));
    }
}

TEST_F(TaxEitMain, APrepaymentOf2018BeforeJuneDoesNotOpen) {
    // The type is the 2018 version but the period ends on 31 May, one day before that version
    // applies.
    const int early = AddForm(a_, quarter_, D(2018, 4, 1), D(2018, 5, 31), "E.vfd");
    ws_.FormShow();
    Focus(early);
    ws_.DoEdit();
    EXPECT_EQ(boxes.Shown.back().Text,
              "2018年6月或者第2季度之前的申报，请使用2015版本的申报表申报");
}

// Replaces the file dialog with a fixed path, so a backup can run without a user.
class ChosenBackup : public TTaxEitMainForm {
public:
    std::string Target;
    std::string ChooseBackupFile() override { return Target; }
};

TEST_F(TaxEitMain, ABackupThatCannotBeCopiedSaysSoAndKeepsTheOldFile) {
    AddForm(a_, annual_, D(2023, 1, 1), D(2023, 12, 31), "A.vfd");
    ChosenBackup ws;
    ws.FormShow();
    // The folder does not exist, so the copy to the target must fail and show an error icon.
    ws.Target = (root_ / "no-such-folder" / "backup.zip").string();
    boxes.Answer(IDYES);
    ws.actDataBackupExecute();
    EXPECT_EQ(boxes.Shown.back().Flags & MB_ICONMASK, MB_ICONERROR) << boxes.Shown.back().Text;
    ws.Target = (root_ / "backup.zip").string();
    // The target already holds a text of 18 bytes; a size above 100 afterwards proves that the
    // backup has replaced it.
    std::ofstream(ws.Target) << "the earlier backup";
    boxes.Answer(IDYES);
    ws.actDataBackupExecute();
    EXPECT_EQ(boxes.Shown.back().Text, "备份操作成功: " + ws.Target);
    EXPECT_GT(fs::file_size(ws.Target), 100u);
}

// A file that is no backup: the user reads why in Chinese, with the file; the archive reader's
// English goes to the error log only, and nothing changes.
TEST_F(TaxEitMain, ARestoreFromAFileThatIsNoBackupSaysSoInChinese) {
    class ChosenRestore : public TTaxEitMainForm {
    public:
        // Stands in for the file dialog, as in the backup test.
        std::string Source;
        std::string ChooseRestoreFile() override { return Source; }
    };
    ChosenRestore ws;
    ws.FormShow();
    ws.Source = (root_ / "notes.zip").string();
    // Plain text under a .zip name: the extension must not be enough to pass as a backup.
    std::ofstream(ws.Source) << "meeting notes, not an archive";
    boxes.Answer(IDYES);
    ws.actDataRestoreExecute();
    const TMessageBoxRequest& box = boxes.Shown.back();
    EXPECT_EQ(box.Flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(box.Text, "数据恢复操作不成功：所选文件不是有效的备份文件。\n" + ws.Source);
    EXPECT_EQ(Cards(ws).size(), 3u) << "the accounts stay";
}

// A backup window that restores an account with a form.
class RestoringWindow : public TTaxEitMainForm {
public:
    std::function<void()> Restore;
    // Mode 1 is the call that restore makes; other modes do nothing here.
    void RunBackupWindow(int Mode) override {
        if (Mode == 1)
            Restore();
    }
};

TEST_F(TaxEitMain, AfterTheBackupWindowsRestoreTheCardsAndFormsShowIt) {
    // The second build is chosen because its restore runs through RunBackupWindow, the method
    // overridden above.
    TUsingEdition using_(*EditionBuilds[1]);
    RestoringWindow ws;
    ws.FormShow();
    ASSERT_EQ(Cards(ws).size(), 3u);
    ASSERT_EQ(ws.gridMain->topLevelItemCount(), 0);
    // Runs inside actDataRestoreExecute, so both the new account and the forms appear behind the
    // window's back, and the window has to reload by itself.
    ws.Restore = [&] {
        const int restored = AddAccount("绍兴柯桥轻纺城有限公司", "330603111222333");
        AddForm(restored, annual_, D(2023, 1, 1), D(2023, 12, 31), "R.vfd");
        AddForm(a_, quarter_, D(2024, 1, 1), D(2024, 3, 31), "Q1.vfd");
    };
    ws.actDataRestoreExecute();
    // The restored account comes after the three that were there before.
    EXPECT_EQ(Cards(ws), (std::vector<std::string>{"330106799812345", "330206144556677",
                                                   "330304766123450", "330603111222333"}));
    EXPECT_EQ(ws.FocusedAccountID(), a_) << "the current account stays in front";
    ASSERT_EQ(ws.gridMain->topLevelItemCount(), 1) << "with its restored form";
    // The first account received one quarterly form, so there is one group with one row; the
    // annual form belongs to the restored account.
    EXPECT_EQ(ws.gridMain->topLevelItem(0)->childCount(), 1);
}

TEST_F(TaxEitMain, TheMainWindowOpensTheWorkspaceAsItsPage) {
    // One name stands for both classes, as they are registered together; the check keeps them from
    // being registered a second time.
    if (!classreg::IsClassRegistered("TKorvanEitMainFrame")) {
        RegisterWindowClass<TKorvanEitMainFrame>();
        RegisterWindowClass<TKorvanMainForm>();
    }
    AddForm(a_, annual_, D(2023, 1, 1), D(2023, 12, 31), "A.vfd");
    AddForm(a_, quarter_, D(2024, 1, 1), D(2024, 3, 31), "Q1.vfd");
    AddForm(a_, quarter_, D(2024, 4, 1), D(2024, 6, 30), "Q2.vfd");
    // Relies on the annual form, the first one stored above, having received ID 1.
    VexaFormHelper->UpdateFormMemo(1, "年度汇算清缴");
    TKorvanMainForm* main = nullptr;
    // Creates the window through its registered class name, so the registration above must come
    // first. The pointer goes into a unique_ptr right after.
    TVexaCustomForm::CreateInstance(main, "TKorvanMainForm");
    std::unique_ptr<TKorvanMainForm> owned(main);
    main->SetFilterString("0000000");
    main->RefreshForm(nullptr);
    main->show();
    main->resize(1180, 700);
    main->ActiveModule("KORVAN_EITMAIN");
    // The global is set by opening the module; ASSERT stops the test here because the next lines
    // use the pointer.
    ASSERT_TRUE(TaxEitMainForm);
    EXPECT_FALSE(TaxEitMainForm->Standalone);
    // Counts hidden cards too, unlike Cards(), so it shows that three accounts were loaded
    // whatever the filter.
    EXPECT_EQ(TaxEitMainForm->gridAccount->count(), 3);
    testsupport::SaveScreen(*main, "TTaxEitMainForm");
}

} // namespace
