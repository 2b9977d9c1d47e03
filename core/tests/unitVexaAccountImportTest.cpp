// The taxpayer import: the service-reply and file shapes, defaults under document values,
// re-imports, and documents without the groups they must have.
#include "VexaDBFixture.h"

#include "core/domain/unitVexaAccount.h"
#include "core/service/unitVexaCommonXmlBean.h"
#include "core/utils/unitVexaException.h"
#include "core/xml/XXmlDom.h"
#include "platform/rtl/Encoding.h"

using namespace vexa;

namespace {

// Runs the taxpayer import against a test database and checks the outcome through the account
// helper and through direct queries. The base SetUp must run first, since the property definitions
// are inserted into the database it prepares. Those definitions supply defaults that the full
// imports merge under the values of the document. Props() turns the property table into one sorted
// text, so a single comparison shows missing, changed and surplus rows alike.
class AccountImportTest : public VexaDBFixture {
protected:
    void SetUp() override {
        VexaDBFixture::SetUp();
        // HY and JM have defaults that show up when a document omits them. NODEF has a NULL
        // default and must produce no row, so it appears in none of the expected lists.
        Sqlite("INSERT INTO AccountPropDef (Category, SubCategory, Name, Label, DefaultValue) "
               "VALUES ('TAX','INFO','HY','行业','0'), ('TAX','QYSDSND','JM','减免','N'), "
               "('TAX','INFO','NODEF','无',NULL);");
    }

    std::string Props() const {
        // The ORDER BY makes the text independent of the order in which the import writes its
        // rows.
        return Sqlite("SELECT SubCategory || '.' || Name || '=' || Value FROM AccountProp "
                      "ORDER BY SubCategory, Name;");
    }
};

// HY is given here and must beat its default 0, while JM is absent and must come from its default
// N. EMPTY has no children and must leave no property.
const char* kReply =
    "<message><head/><body><TAX><INFO><NSRSBH>91110000X</NSRSBH><NSRMC>甲公司</NSRMC>"
    "<HY>1</HY></INFO><QYSDSND><SR>100</SR></QYSDSND><EMPTY/></TAX></body></message>";

TEST_F(AccountImportTest, AServiceReplyBecomesAnAccountWithItsGroups) {
    TXmlDDocument doc;
    doc.LoadXML(kReply);
    // An id of -1 with true asks for a new account. The next two texts are the password and login
    // name to store with it.
    const int id = VexaAccountImporter->ImportAccountInfoFromXML(-1, "stored", "login", doc, true);
    EXPECT_EQ(VexaAccountHelper->QueryAccountIDByTPID("91110000X"), id);
    EXPECT_EQ(VexaAccountHelper->QueryAccountFullName(id), "甲公司");
    EXPECT_EQ(VexaAccountHelper->QueryAccountTaxPayerPWD(id), "stored");
    EXPECT_EQ(VexaAccountHelper->QueryAccountString(id, "AccountType"), "0");
    EXPECT_EQ(Props(), "INFO.HY=1\nINFO.NSRMC=甲公司\nINFO.NSRSBH=91110000X\nQYSDSND.JM=N\n"
                       "QYSDSND.SR=100");

    // again, as an update: nothing changes and nothing is added
    const std::string before = Props();
    EXPECT_EQ(VexaAccountImporter->ImportAccountInfoFromXML(id, "stored", "login", doc, false), id);
    EXPECT_EQ(Props(), before);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account;"), "1");

    // a new import of a known TaxPayerID refreshes the existing account and adds no row
    EXPECT_EQ(VexaAccountImporter->ImportAccountInfoFromXML(-1, "x", "y", doc, true), id);
    // The existing row is found by its taxpayer number although -1 was passed, and its password
    // and login name are overwritten with the new ones.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account;"), "1");
    EXPECT_EQ(VexaAccountHelper->QueryAccountTaxPayerPWD(id), "x");
    EXPECT_EQ(VexaAccountHelper->QueryAccountTaxPayerLoginName(id), "y");
}

TEST_F(AccountImportTest, ALaterNumberOrNameInInfoWins) {
    TXmlDDocument doc;
    doc.LoadXML("<m><body><TAX><INFO><NSRSBH>OLD</NSRSBH><NSRMC>旧名</NSRMC><NSRSBH>T9</NSRSBH>"
                "<NSRMC>新名</NSRMC></INFO></TAX></body></m>");
    // Repeated elements are read in document order, so T9 replaces OLD before the account is
    // stored.
    const int id = VexaAccountImporter->ImportAccountInfoFromXML(-1, "", "", doc, true);
    EXPECT_EQ(VexaAccountHelper->QueryAccountTaxPayerID(id), "T9");
    EXPECT_EQ(VexaAccountHelper->QueryAccountFullName(id), "新名");
}

TEST_F(AccountImportTest, AnUpdateOfAMissingAccountWritesNothing) {
    TXmlDDocument doc;
    doc.LoadXML(kReply);
    EXPECT_THROW(VexaAccountImporter->ImportAccountInfoFromXML(42, "", "", doc, false),
                 TVexaException);
    // The two counts are joined as text, so "00" means that both tables are empty.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account;") + Sqlite("SELECT COUNT(*) FROM AccountProp;"),
              "00");
}

TEST_F(AccountImportTest, AFileShapeReadsInfoAndTheAnnualGroupWithEveryChildNode) {
    // This shape has INFO directly under the root, without body or TAX. Its XFS group is not taken
    // over, so no XFS row is expected below.
    const std::string file =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><root><INFO><NSRSBH>T2</NSRSBH>"
        "<NSRMC>乙</NSRMC><!--note--></INFO><QYSDSND><JM>Y</JM></QYSDSND><XFS><A>1</A></XFS>"
        "</root>";
    // The bytes must really be GBK, because the declaration in the text says so and the source
    // literal is UTF-8.
    const int id =
        VexaAccountImporter->ImportAccountInfoFromStream(-1, "", "", rtl::Utf8ToGbk(file), true);
    EXPECT_EQ(VexaAccountHelper->QueryAccountFullName(id), "乙");
    // The XML comment is stored under its node name #comment, which sorts before the letters. HY=0
    // comes from the defaults.
    EXPECT_EQ(Props(), "INFO.#comment=note\nINFO.HY=0\nINFO.NSRMC=乙\nINFO.NSRSBH=T2\n"
                       "QYSDSND.JM=Y");
}

TEST_F(AccountImportTest, SingleGroupImportsStoreElementChildrenOnly) {
    const int id = VexaAccountHelper->InsertAccount("A", "T1", "", "", "0");
    TXmlDDocument doc;
    doc.LoadXML("<m><body><TAX><QYSDSND><A>1</A><!--c--></QYSDSND><QYSDSGLJY><B>2</B>"
                "</QYSDSGLJY><XFS/></TAX></body></m>");
    // Each call picks out its own group from the same document; the second one reads QYSDSGLJY.
    VexaAccountImporter->ImportQYSDSNDInfoFromXML(id, doc);
    VexaAccountImporter->ImportYwBgInfoFromXML(id, doc);
    VexaAccountImporter->ImportXFSInfoFromXML(id, doc);
    // No QYSDSND.JM=N appears: these imports do not add defaults, and they skip the XML comment
    // that the file import above keeps.
    EXPECT_EQ(Props(), "QYSDSGLJY.B=2\nQYSDSND.A=1");
}

TEST_F(AccountImportTest, MissingGroupsRaiseBeforeAnythingIsWritten) {
    // The first text lacks TAX altogether; the second has it, but without any group inside.
    for (const char* text : {"<m><body/></m>", "<m><body><TAX/></body></m>"}) {
        TXmlDDocument doc;
        doc.LoadXML(text);
        EXPECT_THROW(VexaAccountImporter->ImportAccountInfoFromXML(-1, "", "", doc, true),
                     TVexaException);
    }
    EXPECT_THROW(VexaAccountImporter->ImportAccountInfoFromStream(-1, "", "", "<r/>", true),
                 TVexaException);
    // The text is not well-formed XML, so the error comes from parsing and its type is left open.
    EXPECT_ANY_THROW(VexaAccountImporter->ImportAccountInfoFromStream(-1, "", "", "<r>", true));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account;") + Sqlite("SELECT COUNT(*) FROM AccountProp;"),
              "00");
}

TEST_F(AccountImportTest, AccountRequestsNameTheTaxpayerAccountService) {
    const auto bean = TVexaAccountHelper::CreateXMLBeanAccount("download");
    // ASSERT stops the test here, since the following lines dereference Service.
    ASSERT_TRUE(bean->Service);
    EXPECT_EQ(bean->Service->Handler, "Vexa.TaxpayerAccountService");
    EXPECT_EQ(bean->Service->Action, "download");
    EXPECT_TRUE(bean->Service->Synchronize);
}

} // namespace
