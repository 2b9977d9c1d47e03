// The system pages over a fresh database: what their grids show and store (sqlite3 reads it
// back), the password and profile rules, who may restore or reset, and the whole-data restore
// that reopens the database. Boxes are answered by the recorder; each page is rendered.
#include "core/tests/VexaDBFixture.h"

#include "core/domain/unitVexaModule.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitVexaException.h"
#include "core/windows/unitSystemFramesHost.h"
#include "modules/dlgChangePassword.h"
#include "modules/frameServiceOnline.h"
#include "modules/frameSystemBackup.h"
#include "modules/frameSystemModule.h"
#include "modules/frameSystemPrefs.h"
#include "modules/frameSystemUser.h"
#include "modules/unitDataFolderArchive.h"
#include "platform/classreg/Package.h"
#include "platform/qtui/PropertyGrid.h"
#include "testsupport/MessageBoxRecorder.h"
#include "testsupport/Screens.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidgetItem>

#include <filesystem>

using namespace vexa;
using testsupport::TMessageBoxRecorder;

namespace {

// A missing row yields a valid string, not an invalid QVariant. A test that expects an invalid
// value therefore fails if the row is absent, instead of passing by accident.
QVariant RowValue(qtui::TPropertyGrid* Grid, const char* Name) {
    QTreeWidgetItem* row = Grid->RowByName(Name);
    return row ? qtui::TPropertyGrid::Value(row) : QVariant(QStringLiteral("<no row>"));
}

class SystemPagesTest : public VexaDBFixture {
protected:
    // The base fixture goes first because the settings and the users below are written to the
    // database it opens. Tests start logged in as the ordinary user; those that need more rights
    // call LogIn(admin_).
    void SetUp() override {
        VexaDBFixture::SetUp();
        // The password that a change with both new boxes left empty falls back to.
        VexaSystemConfig->SetGlobalValue("SYSTEM.DEFAULTLOCALPASSWORD", "123456");
        admin_ = VexaUserHelper->CreateUser("sa", "sa-pass", "系统管理员", "admin@example.cn");
        clerk_ = VexaUserHelper->CreateUser("wangfang", "old-pass", "王芳", "wangfang@example.cn");
        LogIn(clerk_);
        // Starts each test without host callbacks, so a test sees only those it installs itself.
        SystemFramesHost() = {};
    }
    void TearDown() override {
        // The callbacks capture locals of the test body by reference, and those are gone by now.
        // They are dropped before anything else in the teardown can call them.
        SystemFramesHost() = {};
        VexaUserHelper->SetCurrentUserProfile(nullptr);
        VexaDBFixture::TearDown();
    }

    // Switches the user without checking a password. The cached profile must be dropped along with
    // the id, or the pages would go on reading the previous user's.
    void LogIn(int User) {
        VexaGlobals->CurrentUserID = User;
        VexaUserHelper->SetCurrentUserProfile(nullptr);
    }
    // Writes through the application's own connection, while the Sqlite() checks read the result
    // back from outside it.
    void Sql(const std::string& Text) { dm_->Execute(Text); }
    std::string ProfileColumn(int User, const std::string& Column) {
        return VexaUserHelper->QueryUserString(User, Column);
    }

    int admin_ = 0, clerk_ = 0;
    // Answer() is called before the click that opens the question, and Shown keeps the boxes in
    // the order they appeared.
    TMessageBoxRecorder boxes_;
};

// ---- preferences ----

TEST(SettingRowNames, SplitAtTheFirstUnderscoreOnly) {
    // Later underscores belong to the name, as in UI and DEFAULT_SKIN_NAME. A trailing underscore
    // gives an empty name, and a text without one gives two empty parts.
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {"PRINT_PAPER", {"PRINT", "PAPER"}},
        {"UI_DEFAULT_SKIN_NAME", {"UI", "DEFAULT_SKIN_NAME"}},
        {"UI_", {"UI", ""}},
        {"NOUNDERSCORE", {"", ""}},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(SplitSettingRowName(name), expected) << name;
}

TEST_F(SystemPagesTest,
       PreferencesShowDefaultsForNullsHideInternalCategoriesAndSaveByFirstUnderscore) {
    // The description of a SYSCAT code becomes the caption of its category row, which is checked
    // below for PRINT.
    Sql("INSERT INTO CodeTable (Name, Code, Description) VALUES ('SYSCAT.PRINT', '', '打印设置'), "
        "('SYSCAT.SECRET', '', '内部参数')");
    const std::string user = std::to_string(clerk_);
    // Each row covers one case: NULL with a default, a value that differs from its default, NULL
    // without a default, an internal setting, and the same setting owned by another user.
    Sql("INSERT INTO SystemConfig (UserID, Category, Name, Label, Description, Value, "
        "DefaultValue, "
        "Internal) VALUES (" +
        user +
        ", 'PRINT', 'PAPER_SIZE', '纸张大小', '打印报表使用的纸张', NULL, "
        "'A4', 0), (" +
        user + ", 'PRINT', 'MARGIN', '页边距(毫米)', NULL, '12', '10', 0), (" + user +
        ", 'PRINT', 'NOTHING', '无值', NULL, NULL, NULL, 0), (" + user +
        ", 'SECRET', 'KEY', '密钥', NULL, 'x', NULL, 1), (" + std::to_string(admin_) +
        ", 'PRINT', 'PAPER_SIZE', '纸张大小', NULL, 'B5', 'A4', 0)");

    // The shared rows as an installation in use has them, for the rendered page.
    Sql("UPDATE SystemConfig SET Value = CASE Name "
        "WHEN 'VEXASERVICEURLSECURITY' THEN 'https://security.etax.example.cn/vexa' "
        "WHEN 'VEXASERVICEURLSUPPORT' THEN 'https://support.etax.example.cn/vexa' "
        "WHEN 'VEXASERVICEURLDATA' THEN 'https://data.etax.example.cn/vexa' "
        "WHEN 'VEXASERVICEURLTAX' THEN 'https://declare.etax.example.cn/vexa' "
        "WHEN 'NBREMOTEADDRESS' THEN 'https://data2.etax.example.cn/vexa' "
        "WHEN 'AUTOUPDATE' THEN '1' WHEN 'QUERYCREATEACCOUNT' THEN '1' "
        "ELSE DefaultValue END WHERE Internal = 0 AND Category <> 'PRINT'");

    // The page is made after the rows are in place, since activation fills the grid from the
    // database.
    TSystemPrefsFrame page;
    page.SetActive(true);
    // The stored value is NULL, so the default A4 is shown. The margin below has a value of its
    // own, and 12 wins over its default 10.
    EXPECT_EQ(RowValue(page.vgPrefs, "PRINT_PAPER_SIZE"), QVariant("A4"));
    EXPECT_EQ(RowValue(page.vgPrefs, "PRINT_MARGIN"), QVariant("12"));
    // With neither value nor default the row exists but holds nothing, which RowValue() tells
    // apart from a missing row.
    EXPECT_FALSE(RowValue(page.vgPrefs, "PRINT_NOTHING").isValid());
    EXPECT_EQ(page.vgPrefs->RowByName("PRINT")->text(0), "打印设置");
    // The only setting in this category is internal, so the caption has to disappear together with
    // the row.
    EXPECT_EQ(page.vgPrefs->RowByName("SECRET"), nullptr);
    EXPECT_EQ(page.vgPrefs->RowByName("SECRET_KEY"), nullptr);

    page.vgPrefs->SetValue(page.vgPrefs->RowByName("PRINT_MARGIN"), "15");
    page.btnApplyClick();
    EXPECT_EQ(boxes_.Shown.back().Text, "系统选项保存成功。");
    // Ends right after "Name = ", so each query below adds its own quoted setting name.
    const std::string where = " WHERE UserID = " + user + " AND Category = 'PRINT' AND Name = ";
    // Applying stores what the grid shows, not only what was edited: the untouched NULL is now the
    // default A4.
    EXPECT_EQ(Sqlite("SELECT Value FROM SystemConfig" + where + "'PAPER_SIZE'"), "A4");
    EXPECT_EQ(Sqlite("SELECT Value FROM SystemConfig" + where + "'MARGIN'"), "15");
    // quote() turns a NULL into the text NULL, whereas an empty string would come back as ''. This
    // shows that saving did not turn "no value" into a blank one.
    EXPECT_EQ(Sqlite("SELECT quote(Value) FROM SystemConfig" + where + "'NOTHING'"), "NULL");
    // The administrator's row has the same category and name, so it keeps B5 only if the save is
    // limited to the current user.
    EXPECT_EQ(Sqlite("SELECT Value FROM SystemConfig WHERE UserID = " + std::to_string(admin_) +
                     " AND Name = 'PAPER_SIZE'"),
              "B5");

    // 99 is typed but not applied. The reset goes back to the last saved value, 15, and not to the
    // default 10.
    page.vgPrefs->SetValue(page.vgPrefs->RowByName("PRINT_MARGIN"), "99");
    boxes_.Answer(IDYES);
    page.btnResetClick();
    EXPECT_EQ(RowValue(page.vgPrefs, "PRINT_MARGIN"), QVariant("15"));

    page.resize(760, 560);
    testsupport::SaveScreen(page, "TSystemPrefsFrame");
}

// On a fresh installation the shipped rows hold '' with a default: the page shows what the
// settings object reads for every row, the default wherever the value is blank.
TEST_F(SystemPagesTest, PreferencesOfAFreshDatabaseShowWhatTheSettingsRead) {
    // Makes sure there is at least one blank visible setting with a default. Otherwise the loop
    // below could pass without meeting the fallback.
    ASSERT_NE(Sqlite("SELECT COUNT(*) FROM SystemConfig WHERE UserID = " + std::to_string(clerk_) +
                     " AND Internal = 0 AND trim(COALESCE(Value, '')) = '' AND DefaultValue <> ''"),
              "0");
    TSystemPrefsFrame page;
    page.SetActive(true);
    int rows = 0;
    for (QTreeWidgetItem* row : page.vgPrefs->AllRows()) {
        // Category rows are captions and have no setting to compare.
        if (qtui::TPropertyGrid::IsCategory(row))
            continue;
        // Takes the row name apart with the function whose rule the first test pins down, so the
        // lookup uses the real category and name.
        const auto [category, name] =
            SplitSettingRowName(qtui::TPropertyGrid::RowName(row).toStdString());
        SCOPED_TRACE(category + "." + name);
        EXPECT_EQ(qtui::TPropertyGrid::Value(row).toString().toStdString(),
                  VexaSystemConfig->GetValueByUCN(clerk_, category, name));
        ++rows;
    }
    // An empty grid would run no comparison at all and still pass.
    EXPECT_GT(rows, 0);
}

// ---- module selection ----

class ModuleSelectionTest : public SystemPagesTest {
protected:
    // The rows must be in the tables before Init() reads them, and the helper is swapped in only
    // after the base fixture has done its own setup.
    void SetUp() override {
        SystemPagesTest::SetUp();
        // TAXNET sits below TAX, giving a second level. LOST names a parent that does not exist,
        // so its module has no place in the tree.
        Sql("INSERT INTO Category (Category, Label, Level, CatType, \"Index\", Parent) VALUES "
            "('SYS', '系统管理', 1, 1, 1, ''), ('TAX', '税务申报', 1, 1, 2, ''), "
            "('TAXNET', '网上申报', 2, 1, 1, 'TAX'), ('LOST', '无上级分类', 2, 1, 2, 'GONE')");
        // Modules get the ids 1 to 6 and are named after them, M1 to M6. The index equals the id,
        // and all start active. Only M1 has type 1, the type the page locks.
        int id = 1;
        for (auto [category, name, type] : {std::tuple{"SYS", "系统设置", 1},
                                            {"SYS", "数据备份", 2},
                                            {"SYS", "隐藏模块", 2},
                                            {"TAX", "企业所得税年报", 2},
                                            {"TAXNET", "网上申报查询", 2},
                                            {"LOST", "孤立模块", 2}}) {
            Sql("INSERT INTO Module (ID, Category, ModuleName, DisplayName, Description, "
                "ModuleType, "
                "\"Index\", Active) VALUES (" +
                std::to_string(id) + ", '" + category + "', 'M" + std::to_string(id) + "', '" +
                name + "', '" + name + "说明', " + std::to_string(type) + ", " +
                std::to_string(id) + ", 1)");
            ++id;
        }
        saved_ = VexaModuleHelper;
        // The pages reach modules through this global, so it points to the test's own helper until
        // TearDown().
        VexaModuleHelper = &helper_;
        helper_.Init();
        // Hidden in memory only; its Active column stays 1, so the page has to ask the module and
        // not just the table.
        helper_.GetModuleByName("M3")->SetVisible(false);
    }
    void TearDown() override {
        // The global must stop pointing at helper_ before the fixture, and helper_ with it, is
        // destroyed.
        VexaModuleHelper = saved_;
        SystemPagesTest::TearDown();
    }

    TVexaModuleHelper helper_;
    TVexaModuleHelper* saved_ = nullptr;
};

TEST_F(ModuleSelectionTest, ListsVisibleModulesUnderTheirCategoriesWithSystemModulesLocked) {
    TSystemModuleFrame page;
    page.SetActive(true);
    std::vector<std::string> shown;
    for (QTreeWidgetItem* row : page.vgModules->AllRows())
        shown.push_back(qtui::TPropertyGrid::RowName(row).toStdString() + "=" +
                        row->text(0).toStdString());
    // M3 is missing because it is hidden and M6 because its category hangs in the air. A
    // subcategory comes before its parent's own modules, so M5 precedes M4, and its row name
    // carries the parent: TAX_TAXNET.
    EXPECT_EQ(shown, (std::vector<std::string>{"SYS=系统管理", "M1=系统设置", "M2=数据备份",
                                               "TAX=税务申报", "TAX_TAXNET=网上申报",
                                               "M5=网上申报查询", "M4=企业所得税年报"}));
    // A locked module is both read-only and without a check box to click, while M2 in the same
    // category can be edited.
    EXPECT_TRUE(qtui::TPropertyGrid::IsReadOnly(page.vgModules->RowByName("M1")));
    EXPECT_FALSE(page.vgModules->RowByName("M1")->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(qtui::TPropertyGrid::IsReadOnly(page.vgModules->RowByName("M2")));

    page.btnSaveClick();
    // SaveModules() returns how many modules changed, so a save without edits gives 0. The six
    // ones below show that modules absent from the page, M3 and M6, were not switched off.
    EXPECT_EQ(page.SaveModules(), 0);
    EXPECT_EQ(boxes_.Shown.at(0).Text, "保存系统模块设置成功");
    EXPECT_EQ(Sqlite("SELECT group_concat(Active) FROM Module"), "1,1,1,1,1,1");

    page.vgModules->RowByName("M4")->setCheckState(1, Qt::Unchecked); // as a click does
    EXPECT_EQ(page.SaveModules(), 1);
    EXPECT_EQ(Sqlite("SELECT Active FROM Module WHERE ModuleName = 'M4'"), "0");
    // The save has to update the loaded module as well as the table, or the running program would
    // still treat M4 as active.
    EXPECT_FALSE(helper_.GetModuleByName("M4")->Active());

    page.resize(640, 460);
    testsupport::SaveScreen(page, "TSystemModuleFrame");
}

// ---- password and profile ----

TEST_F(SystemPagesTest, PasswordChangeChecksTheOldOneAndEmptyBoxesMeanTheDefault) {
    TChangePasswordDialog dialog;
    dialog.edtOldPassword->setText("wrong");
    dialog.edtPassword1->setText("new-pass");
    dialog.edtPassword2->setText("new-pass");
    dialog.btnOKClick();
    EXPECT_EQ(boxes_.Shown.at(0).Text, "旧密码不正确，密码未修改。");
    EXPECT_EQ(boxes_.Shown.at(0).Caption, "修改密码");
    // The error box alone would not prove it: the old password must still be accepted.
    EXPECT_TRUE(VexaUserHelper->CheckPassword(clerk_, "old-pass"));

    dialog.edtOldPassword->setText("old-pass");
    dialog.edtPassword1->setText("new-pass");
    // The old password is right this time and the two new ones differ, so the mismatch alone must
    // stop the change.
    dialog.edtPassword2->setText("other");
    dialog.btnOKClick();
    EXPECT_TRUE(VexaUserHelper->CheckPassword(clerk_, "old-pass"));

    // Blanks around the old password are trimmed before it is checked; "  old-pass " counts as
    // "old-pass".
    dialog.edtOldPassword->setText("  old-pass ");
    dialog.edtPassword1->clear();
    dialog.edtPassword2->clear();
    dialog.btnOKClick();
    EXPECT_EQ(boxes_.Shown.back().Text, "密码修改成功，请小心保管新密码！");
    // Both new boxes were empty, so the password is now the default set in SetUp().
    EXPECT_TRUE(VexaUserHelper->CheckPassword(clerk_, "123456"));
    EXPECT_EQ(dialog.ModalResult(), mrOk);

    dialog.edtOldPassword->setText("123456");
    testsupport::SaveScreen(dialog, "TChangePasswordDialog");
}

TEST_F(SystemPagesTest, OnlineUsersChangeNothingLocallyWhenTheServiceDoesNotAnswer) {
    // This flag marks the user as registered with the service, which makes both pages ask it
    // before they store anything.
    Sql("UPDATE \"User\" SET RegInServ = 1 WHERE ID = " + std::to_string(clerk_));
    int calls = 0;
    // A null answer stands for a service that cannot be reached. Both callbacks share one counter.
    SystemFramesHost().ModifyPassword = [&](const std::string&, const std::string&,
                                            const std::string&) {
        ++calls;
        return std::unique_ptr<TVexaCommonXmlBean>();
    };
    SystemFramesHost().ModifyUser = [&](const VexaUser&) {
        ++calls;
        return std::unique_ptr<TVexaCommonXmlBean>();
    };
    TChangePasswordDialog dialog;
    dialog.edtOldPassword->setText("old-pass");
    dialog.edtPassword1->setText("new-pass");
    dialog.edtPassword2->setText("new-pass");
    dialog.btnOKClick();
    EXPECT_EQ(boxes_.Shown.at(0).Text, "修改用户密码出错!");
    EXPECT_TRUE(VexaUserHelper->CheckPassword(clerk_, "old-pass"));

    TSystemUserFrame page;
    page.SetActive(true);
    // The edit is valid, so the save can fail only because of the service.
    page.cxvgUserProfile->SetValue(page.rowName, "王芳芳");
    EXPECT_FALSE(page.SaveProfile());
    EXPECT_EQ(boxes_.Shown.back().Text, "修改用户信息错误!");
    // The name is read from the database, as the grid still shows the edited one.
    EXPECT_EQ(ProfileColumn(clerk_, "Name"), "王芳");
    // One password change and one profile save make two calls: both failures came from asking the
    // service, not from a check before it.
    EXPECT_EQ(calls, 2);
}

TEST_F(SystemPagesTest, ProfileOfALocalUserIsCheckedAndSavedWithoutTheService) {
    int calls = 0;
    // The null answer would make the save fail if the page asked the service for a local user; the
    // counter shows that it did not.
    SystemFramesHost().ModifyUser = [&](const VexaUser&) {
        ++calls;
        return std::unique_ptr<TVexaCommonXmlBean>();
    };
    Sql("UPDATE \"User\" SET Company = '北京星河科技有限公司', TaxPayerID = '91110108MA01ABCD2X', "
        "MobilePhone = '13800138000' WHERE ID = " +
        std::to_string(clerk_));
    TSystemUserFrame page;
    page.SetActive(true);
    EXPECT_EQ(qtui::TPropertyGrid::Value(page.rowCompany), QVariant("北京星河科技有限公司"));
    // The tax number can be seen but not edited, and the service number is hidden for a user who
    // is not registered with the service.
    EXPECT_TRUE(qtui::TPropertyGrid::IsReadOnly(page.rowTaxNO));
    EXPECT_TRUE(page.rowServiceNo->isHidden());

    // Twelve digits, one more than the number stored above. The page refuses it and the database
    // keeps the old one.
    page.cxvgUserProfile->SetValue(page.rowMobile, "138001380001");
    EXPECT_FALSE(page.SaveProfile());
    EXPECT_EQ(boxes_.Shown.back().Caption, "用户信息保存");
    EXPECT_EQ(ProfileColumn(clerk_, "MobilePhone"), "13800138000");

    // An empty mobile number passes the check and is stored as an empty string, so the rule
    // applies only to a number that is given.
    page.cxvgUserProfile->SetValue(page.rowMobile, "");
    page.cxvgUserProfile->SetValue(page.rowAddress, "北京市海淀区中关村大街1号");
    page.btnApplyClick();
    EXPECT_EQ(boxes_.Shown.back().Text, "用户信息保存成功。");
    EXPECT_EQ(ProfileColumn(clerk_, "MobilePhone"), "");
    EXPECT_EQ(ProfileColumn(clerk_, "Address"), "北京市海淀区中关村大街1号");
    EXPECT_EQ(calls, 0);

    // Set after the last save and never stored; it only fills the rendered page.
    page.cxvgUserProfile->SetValue(page.rowWorkPhone, "010-62345678");
    page.resize(640, 520);
    testsupport::SaveScreen(page, "TSystemUserFrame");
}

// ---- whole-data backup, restore and reset ----

class TScriptedBackupFrame : public TSystemBackupFrame {
public:
    // Replaces the file dialogs and the loader start, so the tests can drive the buttons without a
    // window or a second process. Chosen and LoaderStarts show how far a click got.
    std::string BackupFile, RestoreFile;
    int Chosen = 0, LoaderStarts = 0;
    // The comma operator counts the call and then returns the path the test has set.
    std::string ChooseBackupFile() override { return ++Chosen, BackupFile; }
    std::string ChooseRestoreFile() override { return ++Chosen, RestoreFile; }
    bool StartLoader() override { return ++LoaderStarts, true; }
};

TEST_F(SystemPagesTest, RestoreIsRefusedWithOtherPagesOpenOrForOrdinaryUsers) {
    int pages = 2;
    // Captures pages by reference, so the change to 1 below takes effect without installing the
    // callback again.
    SystemFramesHost().ModulePageCount = [&] { return pages; };
    TScriptedBackupFrame page;
    // The administrator has the right to restore, so the refusal can come only from the two open
    // pages.
    LogIn(admin_);
    page.btnRestoreClick();
    EXPECT_EQ(boxes_.Shown.at(0).Text,
              "在打开其他功能模块的情况下系统无法为您恢复数据，请先关闭其他功能模块。");
    // One page is the backup page itself and does not block. What stops this click is the clerk's
    // missing right.
    pages = 1;
    LogIn(clerk_);
    page.btnRestoreClick();
    EXPECT_EQ(boxes_.Shown.at(1).Text, ReplaceDataRefused);
    // Neither refusal got as far as asking for a file.
    EXPECT_EQ(page.Chosen, 0);

    // The reset on the settings page replaces the data as well, so it gives the same refusal.
    TSystemPrefsFrame prefs;
    prefs.btnSystemResetClick();
    EXPECT_EQ(boxes_.Shown.at(2).Text, ReplaceDataRefused);
    // Exactly three boxes: a refused click does not ask for confirmation.
    EXPECT_EQ(boxes_.Shown.size(), 3u);
}

TEST_F(SystemPagesTest, BackupAndRestoreRoundTripReopensTheDatabaseAndRestartsThroughTheLoader) {
    // Both callbacks write to one list, so their order is checked too: log out first, then exit.
    std::vector<std::string> steps;
    SystemFramesHost().LogOut = [&] { steps.push_back("logout"); };
    SystemFramesHost().ExitApplication = [&] { steps.push_back("exit"); };
    LogIn(admin_);
    TScriptedBackupFrame page;
    // The archive lies beside the data folder, so the restore does not replace it.
    page.BackupFile = (root_ / "全部数据备份.zip").string();
    page.btnBackupClick();
    EXPECT_EQ(boxes_.Shown.at(0).Text, "备份完毕，请妥善保管备份文件：" + page.BackupFile);

    // Created after the backup, so this user must be gone once the restore has worked.
    VexaUserHelper->CreateUser("zhaolei", "pass", "赵磊", "zhaolei@example.cn");
    // The three are the two from SetUp() and the one just added. It confirms that the addition
    // reached the database before it is replaced.
    ASSERT_EQ(Sqlite("SELECT count(*) FROM \"User\""), "3");

    page.RestoreFile = page.BackupFile;
    boxes_.Answer(IDYES);
    page.btnRestoreClick();
    EXPECT_EQ(boxes_.Shown.back().Text, "数据已恢复，现在为您重新启动系统。");
    EXPECT_EQ(steps, (std::vector<std::string>{"logout", "exit"}));
    EXPECT_EQ(page.LoaderStarts, 1);
    // Answered through the application's own helper, so it also shows that the database was opened
    // again on the restored file.
    EXPECT_FALSE(VexaUserHelper->UserExists("zhaolei"));
    EXPECT_TRUE(VexaUserHelper->UserExists("wangfang"));

    // The restore is over; the bar is set by hand only so that the picture shows it at 40 of 100.
    page.pbRestore->setVisible(true);
    page.pbRestore->setMaximum(100);
    page.pbRestore->setValue(40);
    page.resize(640, 360);
    testsupport::SaveScreen(page, "TSystemBackupFrame");
}

TEST_F(SystemPagesTest, FailedRestoreOrResetLeavesTheDataAndReopensTheDatabase) {
    // As administrator both clicks pass the rights check, so the failures below come from the
    // archives.
    LogIn(admin_);
    // Lists the top-level names only; whether the content can still be read is checked through
    // UserExists().
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_ / "data"))
            names.push_back(entry.path().filename().string());
        return names;
    };
    const std::vector<std::string> before = files();
    TScriptedBackupFrame page;
    page.RestoreFile = (root_ / "无此文件.zip").string();
    boxes_.Answer(IDYES);
    // The user reads the system's own Chinese text; the library's detail goes to the log.
    try {
        page.btnRestoreClick();
        // Reached only if the click returns normally, which would mean that the missing archive
        // went unnoticed.
        ADD_FAILURE() << "a missing archive is an error";
    } catch (const TVexaException& e) {
        // rfind() with position 0 can match only at the start, so 0 means the message begins with
        // this text, whatever path and detail follow.
        EXPECT_EQ(std::string(e.what()).rfind("数据恢复失败：备份文件“", 0), 0u) << e.what();
    }
    // The program must not restart after a restore that failed.
    EXPECT_EQ(page.LoaderStarts, 0);

    bool loggedOut = false;
    SystemFramesHost().LogOut = [&] { loggedOut = true; };
    TSystemPrefsFrame prefs;
    boxes_.Answer(IDYES);
    EXPECT_THROW(prefs.btnSystemResetClick(), TVexaException); // no init/data.zip
    // The user stays logged in when the reset fails, so logging out has to wait until the data has
    // been replaced.
    EXPECT_FALSE(loggedOut);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(VexaUserHelper->UserExists("wangfang")); // the database is open again

    // With the delivered archive in place the reset brings back its users only.
    std::filesystem::create_directories(root_ / "init");
    // Taken with the two users from SetUp(). The third is added afterwards, so it must vanish with
    // the reset.
    BackupDataFolder((root_ / "data/").string(), (root_ / "init/data.zip").string());
    VexaUserHelper->CreateUser("zhaolei", "pass", "赵磊", "zhaolei@example.cn");
    boxes_.Answer(IDYES);
    prefs.btnSystemResetClick();
    EXPECT_EQ(boxes_.Shown.back().Text, "系统初始化完成。现在返回登录画面。");
    EXPECT_TRUE(loggedOut);
    EXPECT_FALSE(VexaUserHelper->UserExists("zhaolei"));
}

// ---- the package ----

TEST_F(SystemPagesTest, ThePackageRegistersEveryPageForTheModulesThatNameIt) {
    // VEXA_STAGE_DIR must be set in the environment; the package is loaded from the bin folder
    // below it.
    const std::string bin = std::string(std::getenv("VEXA_STAGE_DIR")) + "/bin/";
    classreg::TPackageLoader::Instance().LoadPackage("vexa_modules", bin);
    for (const char* name :
         {"TSystemUserFrame", "TSystemPrefsFrame", "TSystemBackupFrame", "TSystemModuleFrame",
          "TServiceOnlineFrame", "TServiceTodayFrame", "TBrowserZorlaFrame", "TServiceSiteFrame"}) {
        // Each frame is destroyed at the end of its turn. None may outlive the package, since its
        // code, destructor included, is unloaded below.
        std::unique_ptr<TVexaCustomFrame> frame(
            TVexaCustomFrame::CreateRegisterInstance(nullptr, name));
        ASSERT_NE(frame, nullptr) << name;
        // The name has to work both ways: it creates the frame, and the class of the new frame
        // reports the same name.
        EXPECT_EQ(RegisteredNameOf(*frame->metaObject()), name);
    }
    classreg::TPackageLoader::Instance().UnloadPackage("vexa_modules");
    // Unloading must also take the registrations back, or the name would lead to code that is no
    // longer there.
    EXPECT_EQ(TVexaCustomFrame::CreateRegisterInstance(nullptr, "TSystemUserFrame"), nullptr);
}

} // namespace
