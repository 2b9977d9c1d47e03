// The backup window over the backup logic: the ticks, the messages of each command, a round
// trip through a backup file into another user's view of the database, and what it says when
// nothing could be restored.
#include "WorkspaceFixture.h"

#include "core/domain/unitVexaForm.h"
#include "testsupport/Screens.h"
#include "workspace/formTaxBackup.h"

#include <QPushButton>
#include <QTreeWidget>

using namespace vexa;
namespace fs = std::filesystem;

namespace {

// Runs the backup window in both of its modes, IniForm(0) for backup and IniForm(1) for restore,
// over two accounts with three forms. The file dialogs are replaced by the AskSaveFile and
// AskOpenFile callbacks, which must be set before the call that needs a path. Backup writes a file
// of everything, a test then removes rows and folders, and a second window reads the file back.
// Results are judged by the recorded message boxes, the tree and direct queries.
class TaxBackupFormTest : public worktest::WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        quarterly_ = AddFormType("TAX_QYSDSJD_A", "企业所得税月（季）度预缴纳税申报表（A类）", "2");
        annual_ = AddFormType("TAX_QYSDSND_A", "企业所得税年度纳税申报表（A类）", "3");
        xinghe_ = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
        dongfang_ = AddAccount("上海东方机电设备厂", "310115199905678", "dongfang");
        AddForm(xinghe_, quarterly_, "q1.vfd", rtl::EncodeDate(2023, 1, 1),
                rtl::EncodeDate(2023, 3, 31));
        AddForm(xinghe_, annual_, "y22.vfd", rtl::EncodeDate(2022, 1, 1),
                rtl::EncodeDate(2022, 12, 31));
        AddForm(dongfang_, quarterly_, "d1.vfd", rtl::EncodeDate(2023, 4, 1),
                rtl::EncodeDate(2023, 6, 30));
    }
    // The row and the file under the account's data folder belong together, as a backup takes in
    // both. Creation and modification get the same fixed value because no test here looks at them.
    void AddForm(int Account, int Type, const std::string& URL, double Begin, double End) {
        VexaFormHelper->InsertForm(Account, Type, "2018", "3", user_, 45000, 45000, URL, Begin, End,
                                   "2");
        WriteTemplate(root_ / "data" / std::to_string(Account) / URL, "data of " + URL);
    }
    // Account and Form are positions in the tree, not database IDs. A negative Form returns the
    // account's own node.
    static QTreeWidgetItem* Node(TTaxBackupForm& Window, int Account, int Form = -1) {
        QTreeWidgetItem* account = Window.CTData->topLevelItem(Account);
        return Form < 0 ? account : account->child(Form);
    }
    // Walks the tree from top to bottom, each account before its forms, so the five entries are
    // account, two forms, account, one form. A partly ticked node would count as not ticked.
    static std::vector<bool> Ticks(TTaxBackupForm& Window) {
        std::vector<bool> ticks;
        for (QTreeWidgetItemIterator it(Window.CTData); *it; ++it)
            ticks.push_back((*it)->checkState(0) == Qt::Checked);
        return ticks;
    }
    // A new window starts with everything ticked, so the file holds all accounts and forms without
    // further selection. The returned path is the one a restore has to open.
    std::string Backup(const std::string& Name) {
        TTaxBackupForm window;
        window.AskSaveFile = [&](const std::string&) { return (root_ / Name).string(); };
        window.IniForm(0);
        window.BtnBackupClick();
        return (root_ / Name).string();
    }

    int quarterly_ = -1, annual_ = -1, xinghe_ = -1, dongfang_ = -1;
};

TEST_F(TaxBackupFormTest, TheTreeShowsTheUsersAccountsWithTheirFormsAndTicksCascade) {
    TTaxBackupForm window;
    ASSERT_TRUE(window.IniForm(0));
    EXPECT_EQ(window.windowTitle(), "数据备份");
    EXPECT_TRUE(window.BtnBackup->isVisibleTo(&window));
    EXPECT_FALSE(window.BtnRestore->isVisibleTo(&window));
    ASSERT_EQ(window.CTData->topLevelItemCount(), 2);
    EXPECT_EQ(Node(window, 0)->text(0), "企业： 北京星河商贸有限公司 <110101201801234>");
    // The annual form stands first under its account although the quarterly one was inserted
    // before it.
    EXPECT_EQ(Node(window, 0, 0)->text(0),
              "报表： 企业所得税年度纳税申报表（A类）(2022-01-01_2022-12-31)");
    EXPECT_EQ(Ticks(window), std::vector<bool>(5, true));

    // Clearing an account clears its forms and leaves the other account alone. Ticking one form
    // afterwards ticks its account again but not the sibling form, which gives true, false, true
    // for the first three nodes.
    Node(window, 0)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Ticks(window), (std::vector<bool>{false, false, false, true, true}));
    Node(window, 0, 1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Ticks(window), (std::vector<bool>{true, false, true, true, true}));
    window.SelectAll(false);
    EXPECT_EQ(Ticks(window), std::vector<bool>(5, false));
    window.BtnBackupClick();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"请选择要备份的数据！"});
    window.SelectAll(true);
    window.resize(560, 420);
    testsupport::SaveScreen(window, "TTaxBackupForm");
}

TEST_F(TaxBackupFormTest, ABackupRestoresIntoAnEmptiedDatabaseAndSaysWhatCameBack) {
    const std::string file = Backup("系统数据备份.zip");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"数据备份成功"});
    // All form rows go, but only the second account with its folder. The restore thus meets one
    // account that exists and one that does not.
    dm_->Execute("DELETE FROM Form");
    VexaAccountHelper->DeleteAccount(dongfang_, true);
    fs::remove_all(root_ / "data" / std::to_string(dongfang_));
    boxes.Shown.clear();

    TTaxBackupForm window;
    window.AskOpenFile = [&] { return file; };
    ASSERT_TRUE(window.IniForm(1));
    EXPECT_EQ(window.windowTitle(), "数据恢复");
    EXPECT_TRUE(window.BtnRestore->isVisibleTo(&window));
    // Keep the existing account as it is (Cancel), restore its forms and the deleted account.
    boxes.Answer(IDCANCEL);
    window.BtnRestoreClick();
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[0].Text, "企业：<北京星河商贸有限公司> 发现有重复，请确认是否要覆盖！");
    EXPECT_EQ(boxes.Shown[1].Text, "数据恢复成功\n已恢复企业 1 户，报表 3 份。");
    // The join compares names and file names, so it holds whatever ID the restored account was
    // given.
    EXPECT_EQ(
        Sqlite("SELECT a.FullName, f.URL FROM Form f JOIN Account a ON a.ID = f.AccountID "
               "ORDER BY f.URL"),
        "上海东方机电设备厂|d1.vfd\n北京星河商贸有限公司|q1.vfd\n北京星河商贸有限公司|y22.vfd");
    EXPECT_EQ(window.CTData->topLevelItemCount(), 0) << "a restore empties the tree";

    // The same again: every duplicate kept, nothing restored, and the window says so.
    boxes.Shown.clear();
    // The first restore emptied the tree, so the file has to be loaded again.
    ASSERT_TRUE(window.LoadDataFromFile(file));
    // Two accounts and three forms are now duplicates, so there can be five questions, each
    // answered with Cancel.
    for (int i = 0; i < 5; ++i)
        boxes.Answer(IDCANCEL);
    window.BtnRestoreClick();
    EXPECT_EQ(boxes.Shown.back().Text, "没有恢复任何数据：所选的企业和报表都未覆盖或不能恢复。");
}

TEST_F(TaxBackupFormTest, AFileThatIsNoBackupIsNotShown) {
    // The file begins with the zip signature but has no archive behind it, so the name and the
    // first bytes alone must not be enough.
    WriteTemplate(root_ / "other.zip", "PK\x03\x04 not a backup");
    TTaxBackupForm window;
    window.AskOpenFile = [&] { return (root_ / "other.zip").string(); };
    EXPECT_FALSE(window.IniForm(1));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "备份文件读取失败！");
    EXPECT_EQ(boxes.Shown[0].Caption, "打开文件失败");
    // No file chosen: nothing shown either.
    window.AskOpenFile = [] { return std::string(); };
    EXPECT_FALSE(window.IniForm(1));
    window.BtnRestoreClick();
    EXPECT_EQ(boxes.Shown.back().Text, "请选择要恢复的数据！");
}

} // namespace
