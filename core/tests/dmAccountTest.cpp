// Taxpayer accounts: rows, links, the lookup the account windows bind to, properties with their
// definitions and labels, the stored password forms, and the portal tokens.
#include "VexaDBFixture.h"

#include "core/database/dmAccount.h"
#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Codec.h"
#include "platform/rtl/Encoding.h"

using namespace vexa;

namespace {

// Runs the account helper against a test database and judges it by return values, by the data sets
// AccountDM leaves open, and by direct SQL through Sqlite. Tests insert their own accounts and
// work from the returned IDs, so later expectations depend on the order of the earlier calls. The
// base fixture supplies the database; this class only undoes the two things a test may leave
// behind, an open lookup and a changed password setting. Some checks join several counts into one
// string, which is read part by part.
class AccountTest : public VexaDBFixture {
protected:
    // The lookup is closed and the setting cleared before the base class tears down, so neither
    // call meets a database that is already gone.
    void TearDown() override {
        VexaAccountHelper->ReleaseUserAccountLookup();
        VexaSystemConfig->SetAccountPwdEncryptType("");
        VexaDBFixture::TearDown();
    }
};

TEST_F(AccountTest, AccountsAreFoundByTheirNaturalKeys) {
    EXPECT_EQ(VexaAccountHelper->GetAccountLists(), "已经录入的企业列表： ");
    const int a = VexaAccountHelper->InsertAccount("甲公司", "T1", "pw", "login1", "0");
    // A second account with the same taxpayer number is still stored, as the list at the end
    // shows, but the call returns the ID of the first T1 account and not that of the new row.
    EXPECT_EQ(VexaAccountHelper->InsertAccount("Copy", "T1", "", "", "0"), a);
    const int b = VexaAccountHelper->InsertAccount("乙公司", "T2", "pw2", "login2", "1");
    EXPECT_EQ(VexaAccountHelper->QueryAccountIDByTPID("T2"), b);
    EXPECT_EQ(VexaAccountHelper->QueryAccountIDByTPID("T9"), -1);
    // A login name is matched together with the account type: login2 was stored with type 1, so
    // asking for type 0 gives -1.
    EXPECT_EQ(VexaAccountHelper->QueryAccountIDByTLoginName("login2", "1"), b);
    EXPECT_EQ(VexaAccountHelper->QueryAccountIDByTLoginName("login2", "0"), -1);
    EXPECT_EQ(VexaAccountHelper->QueryAccountFullName(a), "甲公司");
    EXPECT_EQ(VexaAccountHelper->QueryAccountString(b, "taxpayerloginname"), "login2");
    EXPECT_EQ(VexaAccountHelper->QueryAccountTaxPayerPWD(99), "");
    // The second argument names a column, which SQL cannot bind as a parameter, so a text that is
    // no column name has to end in an error.
    EXPECT_THROW(VexaAccountHelper->QueryAccountString(a, "ID FROM Account; --"),
                 dataset::EDatabaseError);

    // The result is the number of rows changed. An unknown ID gives 0 without an error and without
    // adding a row.
    EXPECT_EQ(VexaAccountHelper->UpdateAccount(b, "丙", "T3", "p", "l", "0"), 1);
    EXPECT_EQ(VexaAccountHelper->UpdateAccount(99, "丙", "T3", "p", "l", "0"), 0);
    EXPECT_EQ(VexaAccountHelper->UpdateAccountPassword(b, "new"), 1);
    // Replaces the number, login name and password but not the name: the list below shows T4 next
    // to 丙.
    EXPECT_EQ(AccountDM->UpdateWtdzAccount(b, "T4", "l4", "p4"), 1);
    EXPECT_EQ(VexaAccountHelper->QueryAccountTaxPayerID(b), "T4");
    // Each entry begins with a carriage return and ends with a semicolon and two spaces, after the
    // same heading that an empty table gives alone. Entry 2 is the duplicate T1 row.
    EXPECT_EQ(
        VexaAccountHelper->GetAccountLists(),
        "已经录入的企业列表： \r1: 纳税人识别号: T1; 纳税人名称: \r甲公司;  \r2: 纳税人识别号: "
        "T1; 纳税人名称: \rCopy;  \r3: 纳税人识别号: T4; 纳税人名称: \r丙;  ");
}

TEST_F(AccountTest, LookupOfAUsersAccountsPositionsTheAccountTable) {
    // Refreshing before any lookup was prepared is allowed and gives 0. A user without links also
    // gives 0, and the account table stays closed.
    EXPECT_EQ(VexaAccountHelper->RefreshUserAccountLookup(), 0);
    EXPECT_EQ(VexaAccountHelper->PrepareUserAccountLookup(5), 0);
    EXPECT_FALSE(AccountDM->tabAccount.Active());

    const int a = VexaAccountHelper->InsertAccount("A", "T9", "", "", "0");
    const int b = VexaAccountHelper->InsertAccount("B", "T1", "", "", "0");
    const int c = VexaAccountHelper->InsertAccount("C", "T5", "", "", "1");
    for (int id : {a, b, c})
        VexaAccountHelper->LinkUserAccount(5, id);
    // Three accounts are linked but only two count, because C has type 1. The rows come by
    // taxpayer number, so B with T1 precedes A with T9 although A was inserted first, and the
    // account table is placed on B.
    EXPECT_EQ(VexaAccountHelper->PrepareUserAccountLookup(5), 2);
    EXPECT_EQ(AccountDM->qUserAccount.FieldByName("TaxpayerID").AsString(), "T1");
    ASSERT_TRUE(AccountDM->tabAccount.Active());
    EXPECT_EQ(AccountDM->tabAccount.FieldByName("ID").AsInteger(), b);

    // The refresh takes no user, so it must repeat the query for user 5 and pick up D, giving 3.
    // The list of linked IDs does not filter by type and so has 4, with C.
    VexaAccountHelper->LinkUserAccount(5, VexaAccountHelper->InsertAccount("D", "T0", "", "", "0"));
    EXPECT_EQ(VexaAccountHelper->RefreshUserAccountLookup(), 3);
    EXPECT_EQ(VexaAccountHelper->QueryLinkAccountIDsByUserID(5).size(), 4u);
    EXPECT_EQ(VexaAccountHelper->QueryUserIDByAccountID(a), 5);
    EXPECT_EQ(VexaAccountHelper->QueryUserIDByAccountID(99), -1);

    // The backup query takes the account type as a parameter, so type 1 finds C alone.
    dataset::TQuery& backup = AccountDM->qUserAccountForBackup;
    backup.ParamByName("userid").SetAsInteger(5);
    backup.ParamByName("atype").SetAsString("1");
    backup.Open();
    EXPECT_EQ(backup.RecordCount(), 1);
    EXPECT_EQ(backup.FieldByName("TaxpayerLoginName").AsString(), "");
    backup.Close();
    // The returned data set is left open for the caller, so the test closes the query itself.
    EXPECT_EQ(AccountDM->QeuryAccountByUidUType(5, "0").RecordCount(), 3);
    AccountDM->qAccountByUidUType.Close();

    VexaAccountHelper->ReleaseUserAccountLookup();
    EXPECT_FALSE(AccountDM->qUserAccount.Active());
}

TEST_F(AccountTest, SavingAPropertyInsertsOnceThenUpdates) {
    const int a = VexaAccountHelper->InsertAccount("A", "T1", "", "", "0");
    // An update alone never creates the property: it reports 0 rows while none exists.
    // SaveAccountProp is the call that inserts.
    EXPECT_EQ(VexaAccountHelper->UpdateAccountProp(a, "TAX", "INFO", "X", "1"), 0);
    VexaAccountHelper->SaveAccountProp(a, "TAX", "INFO", "X", "1");
    VexaAccountHelper->SaveAccountProp(a, "TAX", "INFO", "X", "2");
    EXPECT_EQ(VexaAccountHelper->UpdateAccountProp(a, "TAX", "INFO", "X", "2"), 1);
    // One row holding the second value proves that the second save updated the row instead of
    // adding another.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) || ':' || MAX(Value) FROM AccountProp;"), "1:2");
    EXPECT_EQ(VexaAccountHelper->QueryPropValueByACSN(a, "TAX", "INFO", "X"), "2");
    EXPECT_EQ(VexaAccountHelper->QueryPropValueByACSN(a, "TAX", "INFO", "Y"), "");
    VexaAccountHelper->SaveAccountProp(a, "TAX", "INFO", "USER_TYPE", "3");
    EXPECT_EQ(VexaAccountHelper->GetUserType(a), "3");
    EXPECT_EQ(TVexaAccountHelper::GetDefaultSubCategory("TAX"), "INFO");
    // The category is compared with its case, so the lower-case form has no default.
    EXPECT_EQ(TVexaAccountHelper::GetDefaultSubCategory("tax"), "");
}

TEST_F(AccountTest, DefinitionsCarryTheAccountsValueOrTheirDefault) {
    // The five definitions differ on purpose: A has a data type that is no number, B a default to
    // fall back on, H is not visible, and C and D lie outside TAX and INFO. SYS gets no label in
    // CodeTable.
    Sqlite("INSERT INTO AccountPropDef (Category, SubCategory, Name, Label, DefaultValue, "
           "Editable, Visible, CodeTable, EditType, DataType, Required, DataFormat) VALUES "
           "('TAX','INFO','A','甲','0',1,1,'CT','2','x',1,'0.00%'), "
           "('TAX','INFO','B','乙','d',0,1,NULL,'7','3',0,NULL), "
           "('TAX','INFO','H','隐',NULL,0,0,NULL,NULL,NULL,0,NULL), "
           "('TAX','QYSDSND','C','丙',NULL,0,1,NULL,NULL,NULL,0,NULL), "
           "('SYS','S1','D','丁','x',0,1,NULL,NULL,NULL,0,NULL); "
           "INSERT INTO CodeTable (Name, Code, Description) VALUES ('CAT.TAX','TAX','申报'), "
           "('CAT.INFO','INFO','基本信息'), ('CAT.QYSDSND','QYSDSND','年度');");
    const int a = VexaAccountHelper->InsertAccount("A", "T1", "", "", "0");
    VexaAccountHelper->SaveAccountProp(a, "TAX", "INFO", "A", "1");
    VexaAccountHelper->SaveAccountProp(a, "TAX", "INFO", "B", "  ");

    // H is left out, which leaves two entries. An entry's text is category, subcategory and name
    // run together, and its object holds the definition, with the account's value put in
    // DefaultValue.
    auto list = VexaAccountHelper->QueryAccountPropsWithDef(a, "TAX", "INFO");
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Strings(0), "TAXINFOA");
    auto* first = dynamic_cast<TVexaAccoutPropDef*>(list->Objects(0).get());
    auto* second = dynamic_cast<TVexaAccoutPropDef*>(list->Objects(1).get());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->DefaultValue, "1");
    EXPECT_EQ(first->EditType, 2);
    // The stored data type is the letter x, which reads as 0 instead of failing.
    EXPECT_EQ(first->DataType, 0);
    EXPECT_TRUE(first->Editable && first->Required);
    EXPECT_EQ(first->CodeTable, "CT");
    EXPECT_EQ(first->DataFormat, "0.00%");
    EXPECT_EQ(second->DefaultValue, "d") << "a blank value gives the definition's default";
    EXPECT_EQ(second->DataType, 3);
    // An account that does not exist still gets both definitions, so the account's values are
    // optional to the query.
    EXPECT_EQ(VexaAccountHelper->QueryAccountPropsWithDef(-1, "TAX", "INFO")->Count(), 2);
    EXPECT_FALSE(AccountDM->qAccountPropWithDef.Active());

    const auto defaults = VexaAccountHelper->QueryAccountPropDef();
    // Three of the five definitions come back, ordered by key, so SYSS1D precedes the TAX keys. No
    // account is involved here, and A shows its own default 0, not the 1 saved above.
    ASSERT_EQ(defaults.size(), 3u);
    EXPECT_EQ(defaults.begin()->first, "SYSS1D");
    EXPECT_EQ(defaults.at("TAXINFOA")->DefaultValue, "0");

    using Labels = std::map<std::string, std::string>;
    // SYS has a definition but no label row, and it appears neither without a filter nor with S%.
    EXPECT_EQ(VexaAccountHelper->AccountPropCategory(""), (Labels{{"TAX", "申报"}}));
    EXPECT_EQ(VexaAccountHelper->AccountPropCategory("S%"), Labels{});
    EXPECT_EQ(VexaAccountHelper->AccountPropSubCategory("TAX", ""),
              (Labels{{"INFO", "基本信息"}, {"QYSDSND", "年度"}}));
    // The filter is a comma-separated list that may hold SQL wildcards. INFO stands after an empty
    // item and is not returned, though it is when the filter is empty.
    EXPECT_EQ(VexaAccountHelper->AccountPropSubCategory("TAX", "QY%,,INFO"),
              (Labels{{"QYSDSND", "年度"}}));
}

TEST_F(AccountTest, DeletingAnAccountKeepsOtherUsersLinks) {
    const int a = VexaAccountHelper->InsertAccount("A", "T1", "", "", "0");
    VexaAccountHelper->LinkUserAccount(1, a);
    VexaAccountHelper->LinkUserAccount(2, a);
    VexaAccountHelper->SaveAccountProp(a, "TAX", "INFO", "X", "1");
    // The deletion looks at the current user, so this has to be set before the call.
    VexaGlobals->CurrentUserID = 1;
    VexaAccountHelper->DeleteAccount(a, true);
    // The three results are joined: 0 accounts, 0 properties, and 2 as the ID of the one user
    // whose link remains.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account;") +
                  Sqlite("SELECT COUNT(*) FROM AccountProp;") +
                  Sqlite("SELECT group_concat(UserID) FROM UserAccount;"),
              "002");
}

TEST_F(AccountTest, ATransactionalDeleteOnAFailingDatabaseChangesNothing) {
    const int a = VexaAccountHelper->InsertAccount("A", "T1", "", "", "0");
    // The trigger below fires per deleted row, so without a stored property the deletion would
    // meet no error at all.
    VexaAccountHelper->SaveAccountProp(a, "TAX", "INFO", "X", "1");
    VexaAccountHelper->LinkUserAccount(1, a);
    VexaGlobals->CurrentUserID = 1;
    Sqlite("CREATE TRIGGER NoPropDelete BEFORE DELETE ON AccountProp BEGIN SELECT "
           "RAISE(ABORT, 'refused'); END;");
    // With true the error is kept from the caller and the work is rolled back, so each of the
    // three tables still has its row.
    EXPECT_NO_THROW(VexaAccountHelper->DeleteAccount(a, true));
    EXPECT_NO_THROW(VexaAccountHelper->DeleteAccountProp(a, true));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account;") +
                  Sqlite("SELECT COUNT(*) FROM AccountProp;") +
                  Sqlite("SELECT COUNT(*) FROM UserAccount;"),
              "111");
    // With false the same refusal reaches the caller as an exception.
    EXPECT_THROW(VexaAccountHelper->DeleteAccountProp(a, false), dataset::EDatabaseError);
}

TEST_F(AccountTest, StoredPasswordFormsFollowTheSetting) {
    EXPECT_EQ(TVexaAccountHelper::EncryptPassword("pw"), "pw");
    VexaSystemConfig->SetAccountPwdEncryptType("SHA1");
    const std::string sha1 = TVexaAccountHelper::EncryptPassword("pw");
    EXPECT_EQ(sha1.size(), 59u);
    EXPECT_EQ(sha1, EncryptWithSHA1("pw"));
    // The setting's name is compared with its case, and a name that is not known gives the same
    // result as an empty setting.
    VexaSystemConfig->SetAccountPwdEncryptType("sha1");
    EXPECT_EQ(TVexaAccountHelper::EncryptPassword("pw"), "pw");
    // the MD5 setting gives the MD5 text, never one form shared by every password
    VexaSystemConfig->SetAccountPwdEncryptType("MD5");
    EXPECT_EQ(TVexaAccountHelper::EncryptPassword("pw"), EncryptWithMD5("pw"));
    EXPECT_NE(TVexaAccountHelper::EncryptPassword("pw"), TVexaAccountHelper::EncryptPassword("x"));
}

TEST_F(AccountTest, PortalTokensJoinLoginNameAndPassword) {
    const int a = VexaAccountHelper->InsertAccount("A", "T1", "secret", "登录", "0");
    // InsertAccount has no arguments for these two columns, so they are filled by SQL.
    Sqlite("UPDATE Account SET ZorlaLoginName = 'z', ZorlaPWD = 'zp';");
    // The text is turned into GBK before the Base64 step, which only shows with a login name
    // outside ASCII. The second token uses its own pair of columns.
    EXPECT_EQ(OSBase64Decode(VexaAccountHelper->GetTaxPortalSSOToken(a)),
              rtl::Utf8ToGbk("登录@secret"));
    EXPECT_EQ(VexaAccountHelper->GetZorlaPortalSSOToken(a), OSBase64Encode("z@zp"));
}

} // namespace
