// The account manager and the account switch: a new account saved without a server, the stored
// password kept or replaced by what was typed, the delete that keeps another current account,
// the download of an account from the loopback bureau, and the switch with and without the
// dialog.
#include "WorkspaceFixture.h"

#include "testsupport/Screens.h"
#include "workspace/dlgSwitchAccount.h"
#include "workspace/formAccountManager.h"
#include "workspace/frameAccountProp.h"
#include "workspace/unitVexaPrincipal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace vexa;
using shelltest::CoreReply;
using shelltest::kCorePath;
using shelltest::PumpUntil;

namespace {

// The bureau's reply to the account download: the taxpayer's basic data and one property.
std::string AccountReply(const std::string& Code, const std::string& Number,
                         const std::string& Name) {
    // The replyMsg is empty for Code "0" and carries the "taxpayer not found" text for another
    // code, while the TAX body is sent in both cases. The arguments are joined in without XML
    // escaping, so a name with "&" or "<" would break the document.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><service><handler>"
           "Vexa.TaxpayerAccountService</handler><replyCode>" +
           Code + "</replyCode><replyMsg>" + (Code == "0" ? "" : "纳税人不存在") +
           "</replyMsg></service></head><body><TAX><INFO><NSRSBH>" + Number + "</NSRSBH><NSRMC>" +
           Name +
           "</NSRMC><SCJYDZ>广州市天河区体育西路1号</SCJYDZ><BSRDH>13800138000</BSRDH></INFO>"
           "<QYSDSND><ZSFS>1</ZSFS></QYSDSND></TAX></body></root>";
}

// The window is made lazily, so a test first puts its accounts and settings in place and then
// calls Manager(). Saves, deletes and queries run through the form's own handlers, and the outcome
// is read from the database, the recorded message boxes and the form's state.
class AccountManagerTest : public worktest::WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        VexaSystemConfig->SetAllowOnlineTxn(true);
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down. As a member it would otherwise
        // live until the fixture object is destroyed, which is after TearDown().
        manager_.reset();
        WorkspaceFixture::TearDown();
    }
    // The first call makes and shows the window, and later calls return the same one. Accounts
    // added after that first call are not what the window opened with.
    TAccountManagerForm& Manager() {
        if (!manager_) {
            manager_ = std::make_unique<TAccountManagerForm>();
            manager_->show();
        }
        return *manager_;
    }
    // Sends key events because setText() does not make QLineEdit emit textEdited; the box thus
    // sees a user's edit. The clear() first makes the text replace the old content instead of
    // extending it.
    static void Type(QLineEdit* Box, const QString& Text) {
        Box->clear();
        QTest::keyClicks(Box, Text);
    }
    // Number and name are entered twice, in the edit boxes and in the property rows, because a
    // save is refused when either the full name or the required row TAX_INFO_NSRMC is empty.
    void FillRequired(TAccountManagerForm& Form, const std::string& Number,
                      const std::string& Name) {
        Form.edtTPID->setText(QString::fromStdString(Number));
        Form.edtFullName->setText(QString::fromStdString(Name));
        qtui::TPropertyGrid* grid = Form.AccountPropFrame->vgProps;
        grid->EditValue(GridRow(grid, "TAX_INFO_NSRSBH"), QString::fromStdString(Number));
        grid->EditValue(GridRow(grid, "TAX_INFO_NSRMC"), QString::fromStdString(Name));
    }
    // Column is pasted into the statement as it stands, so pass fixed column names.
    std::string Account(int ID, const std::string& Column) {
        return Sqlite("SELECT " + Column + " FROM Account WHERE ID = " + std::to_string(ID));
    }

    std::unique_ptr<TAccountManagerForm> manager_;
};

TEST_F(AccountManagerTest, ANewAccountIsSavedWithoutTheBureau) {
    TAccountManagerForm& form = Manager();
    EXPECT_TRUE(form.IsNewAccount()) << "no account yet: the window starts a new one";
    EXPECT_EQ(form.windowTitle(), "新建企业帐号");
    EXPECT_FALSE(form.edtTPID->isReadOnly());
    Type(form.edtTPLN, "guangzhou01");
    Type(form.edtTPPWD, "Tax-2024");
    form.rbPersonalTaxUser->setChecked(true);
    FillRequired(form, "440106199912345", "广州南粤食品有限公司");
    form.btnSaveClick();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"帐号信息保存成功。"});
    // Must stop the test on failure: the queries below look for this ID and would find nothing.
    ASSERT_GT(form.AccountID, 0);
    const std::string id = std::to_string(form.AccountID);
    // The columns come back as one text joined by "|", so the expected string follows the order of
    // the SELECT list.
    EXPECT_EQ(Sqlite("SELECT FullName, TaxPayerID, TaxPayerPWD, TaxPayerLoginName, AccountType "
                     "FROM Account WHERE ID = " +
                     id),
              "广州南粤食品有限公司|440106199912345|Tax-2024|guangzhou01|0");
    // The save also has to link the account to the fixture's user, in a table of its own.
    EXPECT_EQ(Sqlite("SELECT UserID FROM UserAccount WHERE AccountID = " + id),
              std::to_string(user_));
    EXPECT_EQ(
        Sqlite("SELECT Value FROM AccountProp WHERE AccountID = " + id + " AND Name = 'USER_TYPE'"),
        "2");
    EXPECT_EQ(
        Sqlite("SELECT Value FROM AccountProp WHERE AccountID = " + id + " AND Name = 'NSRMC'"),
        "广州南粤食品有限公司");
    EXPECT_FALSE(form.IsNewAccount());
    EXPECT_TRUE(form.AccountsChanged);
    EXPECT_EQ(form.windowTitle(), "修改企业帐户");
    EXPECT_EQ(form.CardCount(), 1);
    EXPECT_TRUE(form.edtTPID->isReadOnly());

    // A second save of the same window updates the same account.
    form.btnSaveClick();
    // Counting rows catches a second insert, which would give 2; looking up the old ID would not
    // notice it.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account"), "1");
}

// Three refusals in a row on one window: no full name, then a number already taken, then an empty
// required property. The final count of 1 is the account added up front, so none of the attempts
// left a row.
TEST_F(AccountManagerTest, ANewAccountNeedsItsNumberNameAndAUniqueNumber) {
    AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
    TAccountManagerForm& form = Manager();
    // With an account in the database the window opens on that account, so a new one has to be
    // asked for.
    form.btnNewClick();
    Type(form.edtTPLN, "other");
    Type(form.edtTPPWD, "pw");
    form.btnSaveClick();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"全称不能为空，记录未保存。"});
    FillRequired(form, "110101201801234", "北京星河商贸有限公司二分公司");
    form.btnSaveClick();
    // Shown still holds the box of the first refusal, so the last entry is the one compared.
    EXPECT_EQ(
        boxes.Shown.back().Text,
        "您输入的税务登记证号已经存在于另外的企业帐号中，而这个号码必须是唯一的。请修改后再保存。");
    // A required property left empty stops the whole save: no account row either.
    FillRequired(form, "110101201809999", "北京星河商贸有限公司二分公司");
    // The number is now unique and the full name filled, which leaves the emptied NSRMC row as the
    // reason for the refusal.
    form.AccountPropFrame->vgProps->EditValue(
        GridRow(form.AccountPropFrame->vgProps, "TAX_INFO_NSRMC"), QVariant());
    form.btnSave->click();
    EXPECT_EQ(boxes.Shown.back().Text, "显示为红色的输入框为必填项，请填写后再保存。");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account"), "1");
    EXPECT_TRUE(form.IsNewAccount());
}

TEST_F(AccountManagerTest, TheStoredPasswordStaysUntilANewOneIsTyped) {
    const int id = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe", "stored-1");
    TAccountManagerForm& form = Manager();
    EXPECT_EQ(form.AccountID, id);
    // The box holds the placeholder and not "stored-1". A save that simply wrote the box's text
    // would destroy the stored password.
    EXPECT_EQ(form.edtTPPWD->text(), PasswordPlaceholder);
    EXPECT_EQ(form.edtTPLN->text(), "xinghe");
    form.btnSaveClick();
    EXPECT_EQ(Account(id, "TaxPayerPWD"), "stored-1");
    // The placeholder's own text typed as a password is a new password.
    Type(form.edtTPPWD, PasswordPlaceholder);
    form.btnSaveClick();
    EXPECT_EQ(Account(id, "TaxPayerPWD"), PasswordPlaceholder);
    // Box and database hold the same text at this point, so the check of the stored value above is
    // the one that proves the save.
    EXPECT_EQ(form.edtTPPWD->text(), PasswordPlaceholder);
    // With SHA-1 as the stored form, a typed password is kept as its digest.
    VexaSystemConfig->SetAccountPwdEncryptType("SHA1");
    Type(form.edtTPPWD, "new-secret");
    form.btnSaveClick();
    EXPECT_EQ(Account(id, "TaxPayerPWD"), TVexaAccountHelper::EncryptPassword("new-secret"));
    // Guards the check above: if EncryptPassword() returned its input unchanged, a password stored
    // in plain text would still compare equal.
    EXPECT_NE(Account(id, "TaxPayerPWD"), "new-secret");
    VexaSystemConfig->SetAccountPwdEncryptType("");
}

// The login name is edited and saved with no query in between. The save must answer with the
// message and leave the stored name at "xinghe".
TEST_F(AccountManagerTest, AChangedLoginNameOfAnAccountNeedsTheOnlineQuery) {
    const int id = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
    TAccountManagerForm& form = Manager();
    Type(form.edtTPLN, "xinghe-new");
    form.btnSaveClick();
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{
                  "纳税编码已经修改;如需要保存数据，请先用新的纳税编码在线查询纳税人的信息"});
    EXPECT_EQ(Account(id, "TaxPayerLoginName"), "xinghe");
}

TEST_F(AccountManagerTest, DeletingAnotherAccountKeepsTheCurrentOne) {
    const int xinghe = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
    const int dongfang = AddAccount("上海东方机电设备厂", "310115199905678", "dongfang");
    // Set before the window is made, and to the account that is not the first card, so that the
    // shown and the current account differ.
    VexaGlobals->CurrentAccountID = dongfang;
    TAccountManagerForm& form = Manager();
    // Cards follow the taxpayer number: 110101201801234 comes before 310115199905678, so the
    // window opens on xinghe although dongfang is current.
    EXPECT_EQ(form.AccountID, xinghe) << "the first card by taxpayer ID";
    // Answers are queued before the click because the question is asked while the handler runs.
    boxes.Answer(IDYES);
    form.btnDeleteClick();
    EXPECT_EQ(boxes.Shown.back().Text, "删除选定帐号以及所有相关数据（不可恢复）？");
    EXPECT_EQ(VexaGlobals->CurrentAccountID, dongfang);
    EXPECT_EQ(form.CardCount(), 1);
    EXPECT_TRUE(form.AccountsChanged);
    // One card is left after the first delete, and it is the current account. Deleting it leaves
    // no account to fall back on, hence the -1 below.
    form.CardChosen(0);
    boxes.Answer(IDYES);
    form.btnDeleteClick();
    EXPECT_EQ(VexaGlobals->CurrentAccountID, -1);
    EXPECT_EQ(form.windowTitle(), "企业帐号管理");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account"), "0");
    form.btnCloseClick();
    EXPECT_EQ(form.ModalResult(), mrOk);
}

TEST_F(AccountManagerTest, OneAccountOnlyWhenTheEditionSaysSo) {
    AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
    VexaSystemConfig->SetSingleAccount(true);
    TAccountManagerForm& form = Manager();
    form.btnNewClick();
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"您目前使用的软件版本只能创建单一企业帐号。如果您有"
                                       "创建和管理多个企业帐号的需求请与客户服务人员联系。"});
    EXPECT_FALSE(form.IsNewAccount());
    // Puts the setting back by hand. The checks above are EXPECTs, which carry on after a failure,
    // so this line is still reached.
    VexaSystemConfig->SetSingleAccount(false);
}

// Three queries on one window: no reply set up, a good reply, and the same login once more. The
// first must leave the database empty, the second imports the account and makes it current, and
// the third must not reach the server.
TEST_F(AccountManagerTest, TheOnlineQueryImportsTheBureausAccount) {
    TAccountManagerForm& form = Manager();
    Type(form.edtTPLN, "nanyue");
    Type(form.edtTPPWD, "bureau-pw");
    form.btnQueryClick();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"账号信息下载失败，检查网络设置或咨询税务机关！"});
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account"), "0");

    // Boxes() is compared as a whole list below, so the failure message of the first query has to
    // go.
    boxes.Shown.clear();
    server.Serve(kCorePath,
                 CoreReply(AccountReply("0", "440106199912345", "广州南粤食品有限公司")));
    // Login name and password are still in their boxes from the failed query, so nothing is typed
    // again.
    form.btnQueryClick();
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"账号信息下载成功！您可以继续填写或修改帐号信息。"});
    const std::string request = server.Requests().back().Body;
    EXPECT_NE(request.find("Vexa.TaxpayerAccountService"), std::string::npos);
    EXPECT_NE(request.find("nanyue"), std::string::npos);
    ASSERT_GT(form.AccountID, 0);
    EXPECT_EQ(Account(form.AccountID, "FullName"), "广州南粤食品有限公司");
    EXPECT_EQ(Account(form.AccountID, "TaxPayerPWD"), "bureau-pw");
    EXPECT_EQ(VexaGlobals->CurrentAccountID, form.AccountID);
    EXPECT_TRUE(form.AccountsChanged);
    EXPECT_EQ(form.edtFullName->text(), "广州南粤食品有限公司");

    // The same login again is refused before anything is sent.
    const int sent = server.RequestCount(kCorePath);
    form.btnNewClick();
    Type(form.edtTPLN, "nanyue");
    Type(form.edtTPPWD, "bureau-pw");
    form.btnQueryClick();
    EXPECT_EQ(boxes.Shown.back().Text, "该纳税人信息已经存在！");
    EXPECT_EQ(server.RequestCount(kCorePath), sent);
}

TEST_F(AccountManagerTest, ScreenWithThreeAccounts) {
    AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
    AddAccount("上海东方机电设备厂", "310115199905678", "dongfang");
    const int nanyue = AddAccount("广州南粤食品有限公司", "440106199912345", "nanyue");
    VexaAccountHelper->SaveAccountProp(nanyue, "TAX", "INFO", "SCJYDZ", "广州市天河区体育西路1号");
    TAccountManagerForm& form = Manager();
    // Card indexes start at 0 and follow the taxpayer number: 1101… is 0, 3101… is 1 and 4401… is
    // 2, the account that was given an address above.
    form.CardChosen(2);
    testsupport::SaveScreen(form, "TAccountManagerForm");
}

class SwitchAccountTest : public worktest::WorkspaceFixture {
protected:
    void TearDown() override {
        dialog_.reset();
        WorkspaceFixture::TearDown();
    }
    // Made together with the fixture object, which is before SetUp() runs. The dialog's
    // constructor therefore must not depend on what SetUp() prepares.
    std::unique_ptr<TSwitchAccountDialog> dialog_ = std::make_unique<TSwitchAccountDialog>();
};

// A signing module whose certificate belongs to no account.
class TForeignCertificate : public TVexaPrincipal {
public:
    // A signer name is returned, so the module acts as one that did find a certificate; the
    // refusal comes from the check by login name below.
    std::string TryGetSignerDN(const std::string&) override { return "CN=别的企业"; }
    bool CheckSignerDNByLoginName(const std::string&, bool) override { return false; }
};

TEST_F(SwitchAccountTest, AUserWithOneAccountIsSwitchedWithoutTheDialog) {
    const int id = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
    EXPECT_TRUE(dialog_->SwitchAccount());
    EXPECT_EQ(VexaGlobals->CurrentAccountID, id);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(SwitchAccountTest, SeveralAccountsArePickedInTheDialog) {
    AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
    const int dongfang = AddAccount("上海东方机电设备厂", "310115199905678", "dongfang");
    // SwitchAccount() does not return while the dialog is open. The zero timer fires from the
    // dialog's event loop and picks the account from inside, so it has to be set before the call.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(dialog_->isVisible());
        EXPECT_EQ(dialog_->lstAccount->count(), 2);
        dialog_->lstAccount->setCurrentIndex(1);
        testsupport::SaveScreen(*dialog_, "TSwitchAccountDialog");
        dialog_->btnOK->click();
    });
    EXPECT_TRUE(dialog_->SwitchAccount());
    EXPECT_EQ(VexaGlobals->CurrentAccountID, dongfang);
}

TEST_F(SwitchAccountTest, ACertificateOfNoAccountLeavesTheCurrentOneWhenCancelled) {
    const int id = AddAccount("北京星河商贸有限公司", "110101201801234", "xinghe");
    // An ID that the added account does not have, as the last check confirms. Had the cancelled
    // switch changed the current account, the value would no longer be 77.
    VexaGlobals->CurrentAccountID = 77;
    VexaSystemConfig->SetGlobalValue("SYSTEM.CHECKCAONLOGIN", "1");
    VexaSystemConfig->LoadGlobalConfig();
    TForeignCertificate foreign;
    TVexaPrincipal* saved = VexaPrincipal;
    // The global now points to an object on this test's stack, so it must be put back before the
    // test returns.
    VexaPrincipal = &foreign;
    // The first refusal is answered with retry, which brings the same message a second time, and
    // cancel then ends the switch. That is why two equal boxes are expected below.
    boxes.Answer(IDRETRY);
    boxes.Answer(IDCANCEL);
    EXPECT_FALSE(dialog_->SwitchAccount());
    VexaPrincipal = saved;
    VexaSystemConfig->SetGlobalValue("SYSTEM.CHECKCAONLOGIN", "0");
    VexaSystemConfig->LoadGlobalConfig();
    EXPECT_EQ(Boxes(), std::vector<std::string>(
                           2, "您选择的证书与您的企业帐号不符，点击＂重试＂重新选择证书或取消"));
    EXPECT_EQ(VexaGlobals->CurrentAccountID, 77);
    EXPECT_NE(id, 77);
}

} // namespace
