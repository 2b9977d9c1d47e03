// The account manager's initial data: import of plain and encrypted files, export and
// re-import, the grid's rules after an import, the save, and the import of a folder of files
// from the previous product.
#include "edition/tests/RegionalFixture.h"

#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/xml/XUtils.h"
#include "edition/common/unitAccountManagerKVN.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "testsupport/MessageBoxRecorder.h"

#include <filesystem>
#include <fstream>

using namespace vexa;
namespace fs = std::filesystem;

namespace {

// Drives the account manager without its window and checks what it leaves behind: grid rows,
// message boxes, files in the fixture's folder and rows of the database. Documents are built as
// text, fed in as a string, a file or a folder, and the outcome is read back through FindRow,
// TakeShown and the Sqlite helper. The fixture's manager is loaded before each test; tests that
// need an untouched grid or a second account make a manager of their own.
struct Shown {
    std::string text, caption;
    std::uint16_t flags;
    bool operator==(const Shown&) const = default;
};

class AccountManagerTest : public RegionalFixture {
protected:
    // The base fixture comes first because LoadData works on the environment it prepares.
    void SetUp() override {
        RegionalFixture::SetUp();
        manager_.LoadData();
    }

    // An initial-data document with the given INFO and QYSDSND elements.
    static std::string Document(const std::string& info, const std::string& qysdsnd,
                                const std::string& extra = "") {
        // The text declares GBK but is UTF-8 here, like the literals. Tests that write it to a
        // file convert it with Utf8ToGbk first, so that the bytes match the declaration.
        return "<?xml version=\"1.0\" encoding=\"GBK\"?><root><head><service><replyCode>0"
               "</replyCode><replyMsg/></service></head><body><TAX><INFO>" +
               info + "</INFO><QYSDSND>" + qysdsnd + "</QYSDSND>" + extra + "</TAX></body></root>";
    }
    std::string Value(const std::string& row) {
        TAccountPropRow* found = manager_.FindRow(row);
        // A row that does not exist and a row without a value both read as "<null>", so a misspelt
        // row name looks like a missing value.
        return found && found->Value ? *found->Value : "<null>";
    }
    void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The boxes shown so far, and forgets them.
    std::vector<Shown> TakeShown() {
        std::vector<Shown> shown;
        for (const TMessageBoxRequest& box : boxes_.Shown)
            shown.push_back({box.Text, box.Caption, box.Flags});
        // Clearing lets the next call see just the boxes of the steps in between, which is why the
        // exact list comparisons work.
        boxes_.Shown.clear();
        return shown;
    }

    testsupport::TMessageBoxRecorder boxes_;
    TAccountManagerKVN manager_;
};

TEST_F(AccountManagerTest, PlainAndEncryptedFilesImportAlike) {
    const std::string xml = rtl::Utf8ToGbk(
        Document("<NSRSBH>110101199001011234</NSRSBH><NSRMC>测试企业</NSRMC><UNKNOWN>x</UNKNOWN>",
                 "<YSSDL>0.25</YSSDL><HJBZ>1</HJBZ><ZJGFTSDSE>7</ZJGFTSDSE><ZSFS>2</ZSFS>"));
    fs::create_directories(root_ / "in");
    Write(root_ / "in" / "plain.xml", xml);
    Write(root_ / "in" / "secret.xml", DESEncryptStream(xml, true));
    for (const char* file : {"plain.xml", "secret.xml"}) {
        SCOPED_TRACE(file);
        // A new manager for each file, so that the values and the pending document of the first
        // import cannot make the second one pass.
        TAccountManagerKVN manager;
        manager.LoadData();
        ASSERT_TRUE(manager.input((root_ / "in" / file).string()));
        EXPECT_TRUE(manager.HasPendingInitialData());
        EXPECT_EQ(manager.FindRow("TAX_INFO_NSRMC")->Value, "测试企业");
        // The file holds a ratio and the grid shows a percentage: 0.25 becomes "25".
        EXPECT_EQ(manager.FindRow("TAX_QYSDSND_YSSDL")->Value, "25");
        EXPECT_EQ(manager.FindRow("TAX_QYSDSND_HJBZ")->Value, "1");
    }
    // Counts the entries of the folder: the two files written above and no third one.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "in"), fs::directory_iterator()), 2)
        << "nothing decrypted beside the file";

    // This text fails both the plain parse and the decryption. Two boxes follow in order, first
    // the one about the file's format, then the one about the import as a whole.
    Write(root_ / "in" / "junk.xml", "neither xml nor encrypted");
    EXPECT_FALSE(manager_.btnImportClick((root_ / "in" / "junk.xml").string()));
    EXPECT_EQ(TakeShown(), (std::vector<Shown>{
                               {"导入企业初始化数据失败，文件格式无效！", "导入数据", MB_ICONERROR},
                               {"导入数据失败", "导入数据", MB_ICONERROR}}));
    EXPECT_FALSE(manager_.HasPendingInitialData());
}

// After an import the rules apply: a collection method other than "2" switches the assessed
// rows off and resets them; "2" switches the prepayment row off.
TEST_F(AccountManagerTest, RulesRunAfterAnImport) {
    // Each value sent for an assessed row differs from the value it is reset to (3 against "1",
    // 500 and 0.1 against "0"), so the checks below cannot pass on defaults that were merely left
    // alone. YJFS keeps its 2, since method "1" does not switch that row off.
    ASSERT_TRUE(manager_.inputFromXmlString(
        Document("", "<ZSFS>1</ZSFS><HDFS>3</HDFS><HDSE>500</HDSE><YSSDL>0.1</YSSDL><YJFS>2</YJFS>"
                     "<QYLX>1</QYLX><SYKJZD>2</SYKJZD>")));
    EXPECT_EQ(Value("TAX_QYSDSND_HDFS"), "1") << "a list resets to its first item";
    EXPECT_EQ(Value("TAX_QYSDSND_HDSE"), "0");
    EXPECT_EQ(Value("TAX_QYSDSND_YSSDL"), "0");
    EXPECT_EQ(manager_.FindRow("TAX_QYSDSND_HDSE")->Style, TRowStyle::Disabled);
    EXPECT_EQ(Value("TAX_QYSDSND_YJFS"), "2");
    // The reset value here is "0", not the code of the first item, which is "4" as checked below.
    EXPECT_EQ(Value("TAX_QYSDSND_SYKJZD"), "0") << "code 2 is not one of type 1's own systems";
    // An assertion rather than an expectation, because the next line indexes the list and must not
    // run on an empty one.
    ASSERT_EQ(manager_.FindRow("TAX_QYSDSND_SYKJZD")->Items.size(), 7u);
    EXPECT_EQ(manager_.FindRow("TAX_QYSDSND_SYKJZD")->Items[0],
              (std::pair<std::string, std::string>{"4", "会计制度4"}));

    // The same manager imports again, so the rules must also undo their earlier effect: the
    // assessed amount that was disabled is editable now, and the prepayment row falls from 2 to
    // "1".
    ASSERT_TRUE(manager_.inputFromXmlString(Document("", "<ZSFS>2</ZSFS><YJFS>2</YJFS>")));
    EXPECT_EQ(manager_.FindRow("TAX_QYSDSND_YJFS")->Style, TRowStyle::Disabled);
    EXPECT_EQ(Value("TAX_QYSDSND_YJFS"), "1");
    EXPECT_TRUE(manager_.FindRow("TAX_QYSDSND_HDSE")->Editable);
    EXPECT_FALSE(manager_.HasPendingInitialData()) << "text imports are not kept";
}

TEST_F(AccountManagerTest, ExportImportsAgainAndPeersReadIt) {
    // The name and the login carry characters that XML reserves, to show that the export escapes
    // them and that the import restores them.
    manager_.FindRow("TAX_INFO_NSRMC")->Value = "甲&乙<公司>";
    manager_.FindRow("TAX_INFO_NSRSBH")->Value = "91110000MA001";
    manager_.FindRow("TAX_QYSDSND_NDJDYJBL")->Value = "25";
    manager_.FindRow("TAX_QYSDSND_HJBZ")->Value = "1";
    manager_.LoginName = "web<login>";
    // The file name keeps "&", "<" and ">" as they are. They are escaped in the XML, not in the
    // name.
    EXPECT_EQ(manager_.ExportFileName(), "甲&乙<公司>(91110000MA001).xml");
    const std::string text = manager_.output();
    // With position 0, rfind can match at the very start only, so this is a test of the prefix;
    // the whole text is printed when it fails.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"GBK\" ?><root><head><service>"
                         "<replyCode>0</replyCode><replyMsg></replyMsg></service></head><body>"
                         "<TAX><WSSW><LOGINNAME>web&lt;login&gt;</LOGINNAME></WSSW><INFO>"
                         "<NSRSBH>91110000MA001</NSRSBH>\r\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("<NSRMC>甲&amp;乙&lt;公司&gt;</NSRMC>\r\n"), std::string::npos);
    // The way back from the grid's percentage: "25" is written as 0.25.
    EXPECT_NE(text.find("<NDJDYJBL>0.25</NDJDYJBL>\r\n"), std::string::npos);
    EXPECT_NE(text.find("</QYSDSND></TAX></body></root>"), std::string::npos);

    const std::string file = (root_ / manager_.ExportFileName()).string();
    ASSERT_TRUE(manager_.cxButton1Click(file));
    EXPECT_EQ(TakeShown().back(), (Shown{"导出数据成功", "导出数据", MB_ICONINFORMATION}));
    // The exported file is encrypted, so it is decrypted here and saved under a simple name for
    // the outside check.
    const std::string plain = DESEncryptStream(rtl::ReadFileBytes(file), false);
    rtl::WriteFileAtomically((root_ / "plain.xml").string(), plain);
    // The SQLite shell's .shell command runs xmllint, a parser independent of the program's own.
    // Errors go to the same output and "ok" is printed only on success, so any complaint breaks
    // the comparison. The test needs xmllint on the machine.
    EXPECT_EQ(
        Sqlite(".shell xmllint --noout '" + (root_ / "plain.xml").string() + "' 2>&1 && echo ok"),
        "ok");

    TAccountManagerKVN again;
    again.LoadData();
    ASSERT_TRUE(again.input(file));
    EXPECT_EQ(again.FindRow("TAX_QYSDSND_NDJDYJBL")->Value, "25");
    EXPECT_EQ(again.FindRow("TAX_INFO_NSRMC")->Value, "甲&乙<公司>");
    EXPECT_EQ(again.LoginName, "web<login>");

    // LoadData is left out on purpose, so the grid has no rows and the name falls back to the one
    // for a new taxpayer.
    TAccountManagerKVN empty;
    EXPECT_EQ(empty.ExportFileName(), "新建纳税人.xml");
    // A name without a number: the bracketed part is dropped, and the slashes become "_" so that
    // the name cannot lead into another folder.
    empty.Rows.push_back({"TAX_INFO_NSRMC", false, "", "", 0, "", {}, "a/../b", true});
    EXPECT_EQ(empty.ExportFileName(), "a_.._b.xml");
}

TEST_F(AccountManagerTest, SavingANewAccountKeepsItsInitialData) {
    // A text import comes first, and the file import after it has to supply the document that is
    // stored.
    ASSERT_TRUE(manager_.inputFromXmlString(Document("", "")));
    const std::string xml =
        Document("<NSRSBH>110101199001011234</NSRSBH><NSRMC>甲</NSRMC>", "<QYSDSBS>0</QYSDSBS>",
                 "<InitData><mbks><dyn><ND>2003</ND></dyn></mbks></InitData>");
    Write(root_ / "a.xml", rtl::Utf8ToGbk(xml));
    ASSERT_TRUE(manager_.input((root_ / "a.xml").string()));
    ASSERT_TRUE(manager_.SaveData());
    EXPECT_FALSE(manager_.IsNewAccount);
    const int id = manager_.AccountID;
    // The account is found under the NSRSBH of the imported file, so the import has filled the row
    // that the save takes the number from.
    EXPECT_EQ(VexaAccountHelper->QueryAccountIDByTPID("110101199001011234"), id);
    // The query names no account and relies on this test having saved just one so far.
    EXPECT_EQ(Sqlite("SELECT Value FROM AccountProp WHERE Name = 'KORVANPLUSFUNC';"), "0");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM UserAccount WHERE UserID = 1;"), "1");
    auto stored = LoadStoredInitialData(id);
    ASSERT_TRUE(stored);
    // The InitData block must come through the save into the stored document with its content
    // intact.
    EXPECT_NE(stored->DocumentElement()->GetXml().find("<mbks><dyn><ND>2003</ND></dyn></mbks>"),
              std::string::npos);
    // LoadStoredInitialData accepts plain files as well, so loading alone would not show that the
    // file is encrypted. The raw bytes are searched for the root tag instead.
    EXPECT_EQ(rtl::ReadFileBytes(StoredInitialDataPath(id)).find("<root"), std::string::npos)
        << "stored encrypted";
    ASSERT_TRUE(manager_.SaveData()) << "a second save updates the same account";
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account;"), "1");

    TAccountManagerKVN other;
    other.LoadData();
    // A second new account with the number already taken: the save is refused and the count stays
    // at one.
    other.FindRow("TAX_INFO_NSRSBH")->Value = "110101199001011234";
    EXPECT_FALSE(other.SaveData());
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account;"), "1");
}

TEST_F(AccountManagerTest, ImportFromThePreviousProductsFolder) {
    const fs::path folder = root_ / "temp";
    fs::create_directories(folder / "sub");
    Write(folder / "a.xml",
          rtl::Utf8ToGbk(Document("<NSRSBH>111111111111111</NSRSBH><NSRMC>甲</NSRMC>", "")));
    // The extension does not keep a file out of the import: this one is tried, fails and is
    // counted as the one failure in the summary.
    Write(folder / "b.txt", "not xml at all");
    Write(folder / "c.xml",
          rtl::Utf8ToGbk(Document("<NSRSBH>222222222222222</NSRSBH><NSRMC>乙</NSRMC>", "")));
    Write(folder / "sub" / "d.xml",
          rtl::Utf8ToGbk(Document("<NSRSBH>333333333333333</NSRSBH>", "")));
    // The callback takes the place of the folder dialog: it hands over the path and returns true
    // for a confirmed choice, false for a cancelled one.
    manager_.N1Click([&](std::string& out) {
        out = folder.string();
        return true;
    });
    EXPECT_EQ(
        TakeShown(),
        (std::vector<Shown>{{"导入企业初始化数据失败，文件格式无效！", "导入数据", MB_ICONERROR},
                            {"已成功导入2个纳税人的初始化数据！\n导入1个纳税人的初始化数据失败！",
                             "导入数据", MB_ICONINFORMATION}}));
    EXPECT_EQ(Sqlite("SELECT TaxPayerID FROM Account ORDER BY 1;"),
              "111111111111111\n222222222222222");
    // Files are removed after the import whether they succeeded (a.xml) or failed (b.txt).
    EXPECT_FALSE(fs::exists(folder / "a.xml"));
    EXPECT_FALSE(fs::exists(folder / "b.txt"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "d.xml")) << "sub folders are not imported";

    // Only the sub folder is left by now, so the second run finds nothing to import and says so.
    manager_.ImportInitialDataFolder(folder.string());
    EXPECT_EQ(TakeShown(),
              (std::vector<Shown>{{"没有导入初始化数据", "导入数据", MB_ICONINFORMATION}}));
    // A cancelled dialog ends quietly, without even the box for an empty import.
    manager_.N1Click([](std::string&) { return false; });
    EXPECT_TRUE(TakeShown().empty());
}

// The Save button's checks, in their order, each refusing before anything is written.
TEST_F(AccountManagerTest, TheSaveButtonChecksTheNumberTheRequiredRowsAndTheName) {
    struct TCase {
        const char* Number;
        bool Saves;
    };
    // 14, 15, 20 and 21 GBK bytes: a Chinese character counts two.
    for (const TCase& c :
         {TCase{"11010119900101", false}, TCase{"110101199001012", true},
          TCase{"110101199001甲乙丙丁", true}, TCase{"110101199001甲乙丙丁1", false}}) {
        SCOPED_TRACE(c.Number);
        TAccountManagerKVN manager;
        manager.LoadData();
        manager.FindRow("TAX_INFO_NSRMC")->Value = "北京华远科技有限公司";
        // The third number shows which length counts: 12 digits and 4 characters are 12 + 8 = 20
        // bytes in GBK and accepted, but would be 12 + 12 = 24 in UTF-8 and refused.
        manager.FindRow("TAX_INFO_NSRSBH")->Value = c.Number;
        EXPECT_EQ(manager.btnOKClick(), c.Saves);
        const Shown saved{"保存企业信息成功，企业信息设置将作为下次创建报表的默认值。", "帐号管理",
                          MB_ICONINFORMATION};
        const Shown refused{"纳税人识别号错误，长度必须大于等于15且小于等于20。", "数据检查",
                            MB_ICONWARNING};
        EXPECT_EQ(TakeShown().back(), c.Saves ? saved : refused);
        // Empties the table after each case, so that the count further down sees only the account
        // saved there.
        Sqlite("DELETE FROM Account;");
    }
    // The number has to be valid here, otherwise its own check would refuse first and the one for
    // required rows would not be reached.
    manager_.FindRow("TAX_INFO_NSRSBH")->Value = "110101199001012";
    EXPECT_FALSE(manager_.btnOKClick()) << "the required name is empty";
    EXPECT_EQ(TakeShown(), (std::vector<Shown>{{"显示为红色的输入框为必填项，请填写后再保存。",
                                                "帐号管理", MB_ICONWARNING}}));
    manager_.FindRow("TAX_INFO_NSRMC")->Value = "北京华远科技有限公司";
    ASSERT_TRUE(manager_.btnOKClick());
    ASSERT_TRUE(manager_.btnOKClick()) << "saved twice";
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account;"), "1") << "saved twice is one account";
    // Drops the boxes of the two saves.
    TakeShown();

    // Another account may not take this number, neither new nor edited.
    TAccountManagerKVN other;
    other.LoadData();
    other.FindRow("TAX_INFO_NSRMC")->Value = "上海浦江物流有限公司";
    other.FindRow("TAX_INFO_NSRSBH")->Value = "310115132200987";
    // The other account is first saved under a number of its own, so the refusal below concerns a
    // change to an existing account.
    ASSERT_TRUE(other.btnOKClick());
    other.FindRow("TAX_INFO_NSRSBH")->Value = "110101199001012";
    EXPECT_FALSE(other.btnOKClick());
    EXPECT_EQ(TakeShown().back().text,
              "本系统已存在纳税人识别号为【110101199001012】的企业，纳税人识别号必须唯一，请修改"
              "后再保存。");
}

TEST_F(AccountManagerTest, TheTaxMarkDecidesAboutTheCrossRegionRow) {
    // The fixture has no cross-region property: give the grid one, as the shipped data does.
    TAccountPropRow cross{"TAX_QYSDSND_KDQSSZYQY",
                          false,
                          "跨省市总分机构企业",
                          "",
                          0,
                          "TAX.QYSDSND.KDQSSZYQY",
                          {{"0", "否"}, {"1", "是"}},
                          std::string("0"),
                          true};
    // The row is added before any row pointer is fetched, since growing the container could move
    // the rows.
    manager_.Rows.push_back(cross);
    TAccountPropRow& mark = *manager_.FindRow("TAX_QYSDSND_QYSDSBS");
    // Mark "1" makes the row required and empties its "0", so that the user has to choose.
    manager_.EditValue(mark, "1");
    TAccountPropRow* row = manager_.FindRow("TAX_QYSDSND_KDQSSZYQY");
    EXPECT_TRUE(row->Required());
    EXPECT_EQ(row->Value, "");
    EXPECT_EQ(row->Style, TRowStyle::Required);
    EXPECT_FALSE(manager_.ValidateData());
    manager_.EditValue(*row, "1");
    EXPECT_EQ(row->Style, TRowStyle::Default);
    // The rules run on this edit too, but the mark has not changed, so they must not empty the row
    // a second time.
    manager_.EditValue(*manager_.FindRow("TAX_INFO_NSRMC"), "北京华远科技有限公司");
    EXPECT_EQ(row->Value, "1") << "an edit of another row keeps the choice";

    // Mark "3" locks the row and puts the chosen "1" back to "0"; mark "-1" below leaves it
    // optional, still at "0".
    manager_.EditValue(mark, "3");
    EXPECT_FALSE(row->Editable);
    EXPECT_EQ(row->Value, "0");
    manager_.EditValue(mark, "-1");
    EXPECT_FALSE(row->Required());
    EXPECT_EQ(row->Value, "0");
}

TEST_F(AccountManagerTest, ThePasswordIsSavedInItsStoredFormAndKeptUntilEdited) {
    // With a type set, the stored form differs from the typed text, which the inequality below
    // confirms. Without that check, the comparison with EncryptPassword would also pass if nothing
    // were encrypted.
    VexaSystemConfig->SetAccountPwdEncryptType("SHA1");
    manager_.FindRow("TAX_INFO_NSRMC")->Value = "北京华远科技有限公司";
    manager_.FindRow("TAX_INFO_NSRSBH")->Value = "110101199001012";
    manager_.Password = "web-secret";
    manager_.PasswordEdited = true;
    ASSERT_TRUE(manager_.SaveData());
    const std::string stored = TVexaAccountHelper::EncryptPassword("web-secret");
    EXPECT_NE(stored, "web-secret");
    EXPECT_EQ(VexaAccountHelper->QueryAccountTaxPayerPWD(manager_.AccountID), stored);

    // Shown again: the placeholder stands for the stored form, also when typed as it stands.
    manager_.IsNewAccount = false;
    manager_.LoadData();
    // The grid receives a placeholder and not the stored form, which could not be turned back into
    // the password.
    EXPECT_EQ(manager_.Password, TAccountManagerKVN::PasswordPlaceholder);
    // The edited flag must be down again by this save, or the placeholder would be encrypted over
    // the stored password.
    ASSERT_TRUE(manager_.SaveData());
    EXPECT_EQ(VexaAccountHelper->QueryAccountTaxPayerPWD(manager_.AccountID), stored);
    // The flag decides, not the text: once it is set, even the placeholder is encrypted and
    // replaces the old password.
    manager_.PasswordEdited = true;
    ASSERT_TRUE(manager_.SaveData());
    EXPECT_EQ(VexaAccountHelper->QueryAccountTaxPayerPWD(manager_.AccountID),
              TVexaAccountHelper::EncryptPassword(TAccountManagerKVN::PasswordPlaceholder));
    // The setting belongs to the shared configuration object, not to this manager, so it is put
    // back to empty at the end.
    VexaSystemConfig->SetAccountPwdEncryptType("");
}

} // namespace
