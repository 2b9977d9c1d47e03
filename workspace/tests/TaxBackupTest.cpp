// The account and form backup: a round trip into another database with equal rows and files,
// the answers to duplicates, another user's account, hostile file names in a backup, passwords
// in the archive, and a restore killed half-way that leaves everything as it was.
#include "core/tests/VexaDBFixture.h"

#include "core/database/dmFormData.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/globals/unitVexaSystem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FileIO.h"
#include "testsupport/MessageBoxRecorder.h"
#include "workspace/tests/ArchiveTestTools.h"
#include "workspace/unitFormDataBackupAndRestore.h"
#include "workspace/unitTaxBackup.h"

#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace vexa;
using namespace vexa::worktest;
namespace fs = std::filesystem;

namespace {

// Tests work on the database behind dm_ and on files under root_, both inherited from the base
// fixture. The Add helpers fill in a row and, for a form, its file at data/<account ID>/<URL>.
// Dump and DataFile read the result back by taxpayer ID, because a restore may give an account
// another local ID.
class TaxBackupTest : public VexaDBFixture {
protected:
    // No box of a test reaches the screen.
    testsupport::TMessageBoxRecorder fixtureBoxes_;

    void SetUp() override {
        VexaDBFixture::SetUp();
        // Types 11 and 12 have the category TAX and 13 has FIN, so a test can show that a form
        // outside the tax category stays out of the backup tree. This needs dm_, hence the base
        // SetUp first.
        dm_->Execute("INSERT INTO FormType (ID, Category, Name, Description) VALUES "
                     "(11, 'TAX', 'TAX_JD', '季度申报'), (12, 'TAX', 'TAX_ND', '年度申报'), "
                     "(13, 'FIN', 'FIN_BS', '资产负债表');");
        // Matches AddAccount's default user. Accounts added without a user argument therefore
        // belong to the current user and are seen by LoadDataFromDB.
        VexaGlobals->CurrentUserID = 1;
    }

    // Builds the account's texts from tpid so that tests can predict them: "T1" gives the name
    // 公司T1, the password secretT1 and the login loginT1. The link to user decides who sees the
    // account. The returned local ID is what AddForm and AddCell expect.
    int AddAccount(const std::string& tpid, int user = 1) {
        const int id = VexaAccountHelper->InsertAccount("公司" + tpid, tpid, "secret" + tpid,
                                                        "login" + tpid, "0");
        VexaAccountHelper->LinkUserAccount(user, id);
        VexaAccountHelper->SaveAccountProp(id, "TAX", "INFO", "NSRMC", "公司" + tpid);
        VexaAccountHelper->SaveAccountProp(id, "TAX", "QYSDSND", "ZSFS", "1");
        return id;
    }

    // Stores a form row and the file it names. The period runs from 1 January to 31 December of
    // year. An empty content stands for "data of " plus the file name, so this helper cannot make
    // an empty file. The two fixed timestamps have fractions of a day, so a round trip that kept
    // whole days would change Dump.
    int AddForm(int account, int type, const std::string& url, int year,
                const std::string& content = "") {
        const int id = VexaFormHelper->InsertForm(account, type, "1.0", "7", 1, 45000.25, 45001.5,
                                                  url, rtl::EncodeDate(year, 1, 1),
                                                  rtl::EncodeDate(year, 12, 31), "Y");
        // The output stream does not create folders, so the account's folder must exist first. For
        // a second form of the same account this call finds the folder and does nothing.
        fs::create_directories(root_ / "data" / std::to_string(account));
        std::ofstream(root_ / "data" / std::to_string(account) / url)
            << (content.empty() ? "data of " + url : content);
        return id;
    }

    // Takes the form type's name, such as TAX_ND, and not its number as AddForm does. The values
    // follow the table's column order, since the INSERT names no columns. Quotes are doubled in
    // value alone, so type and year must not contain one.
    void AddCell(int account, const std::string& type, const std::string& year,
                 const std::string& value) {
        std::string literal; // the value between SQL quotes, its own quotes doubled
        // Turns 它's into 它''s. Going byte by byte works for UTF-8, because the bytes of a
        // multi-byte character are 0x80 or higher and cannot equal the quote.
        for (char c : value)
            literal += c == '\'' ? std::string("''") : std::string(1, c);
        dm_->Execute("INSERT INTO FormDataList VALUES (" + std::to_string(account) + ", '" + type +
                     "', '主表', 'C5|D7', '" + year + "', '" + literal + "');");
    }

    // Replaces the database and the data folder by fresh ones.
    void FreshDatabase() {
        // The old module goes before its folder is deleted, and the new one is made once the empty
        // folder exists. In another order a module could hold files that are being removed.
        dm_.reset();
        fs::remove_all(root_ / "data");
        fs::create_directories(root_ / "data");
        dm_ = std::make_unique<TVexaDM>();
        // The form types keep the IDs 11 and 12, because a form row in the backup refers to its
        // type by number. CurrentUserID is not reset here.
        dm_->Execute("INSERT INTO FormType (ID, Category, Name, Description) VALUES "
                     "(11, 'TAX', 'TAX_JD', '季度申报'), (12, 'TAX', 'TAX_ND', '年度申报');");
    }

    // The rows a round trip must keep, by taxpayer ID rather than by local IDs.
    std::string Dump() const {
        // The inner joins replace account IDs by taxpayer IDs and drop rows whose account is
        // missing. The ORDER BY numbers are column positions; for forms they mean taxpayer and
        // URL. Passwords, user links and form IDs are not included, so equal dumps say nothing
        // about them.
        return SqliteEach(
            {"SELECT TaxPayerID, FullName, TaxPayerLoginName, AccountType FROM Account ORDER BY 1;",
             "SELECT a.TaxPayerID, p.Category, p.SubCategory, p.Name, p.Value FROM AccountProp p "
             "JOIN Account a ON a.ID = p.AccountID ORDER BY 1, 2, 3, 4;",
             "SELECT a.TaxPayerID, f.FormType, f.Version, f.Build, f.CreateUser, f.CreateDate, "
             "f.ModifiedDate, f.URL, f.BizDateBegin, f.BizDateEnd, f.BizDateType FROM Form f JOIN "
             "Account a ON a.ID = f.AccountID ORDER BY 1, 8;",
             "SELECT a.TaxPayerID, d.FormTypeName, d.FormSheetName, d.CellName, d.DateRanges, "
             "d.Value FROM FormDataList d JOIN Account a ON a.ID = d.AccountID ORDER BY 1, 2, 5;"});
    }

    // Looks the account ID up at the time of the call, so the path is right even when the restore
    // has created the account under a new ID.
    std::string DataFile(const std::string& tpid, const std::string& url) const {
        return rtl::ReadFileBytes(
            (root_ / "data" / std::to_string(VexaAccountHelper->QueryAccountIDByTPID(tpid)) / url)
                .string());
    }

    // Backs up everything the user sees into a file outside the data folder.
    std::string BackupAll() {
        TTaxBackup backup;
        backup.LoadDataFromDB();
        // FreshDatabase deletes the data folder, so the archive has to lie beside it to outlive
        // that. The path is the same for each call, so a test that backs up twice can use just the
        // latest archive.
        const std::string file = (root_ / "backup.zip").string();
        // An ASSERT would not compile here, because it returns without a value and this method
        // returns a string.
        EXPECT_TRUE(backup.SaveToFile(file)) << backup.LastError;
        return file;
    }
};

// Two accounts and three forms go in, but three nodes come out: account T1, then its 2019 form,
// then its 2018 form. User 2's account and the form of type 13 are left out.
TEST_F(TaxBackupTest, TreeOfTheUsersAccountsAndTaxForms) {
    const int a = AddAccount("T1");
    AddAccount("T9", 2); // another user's
    AddForm(a, 11, "a.vfd", 2018);
    AddForm(a, 12, "b.vfd", 2019);
    AddForm(a, 13, "c.vfd", 2019); // not a tax form
    TTaxBackup backup;
    backup.LoadDataFromDB();
    // Stops the test on a wrong count, because the lines below index up to node 2.
    ASSERT_EQ(backup.Nodes.size(), 3u);
    EXPECT_EQ(backup.Nodes[0].Text, "企业： 公司T1 <T1>");
    EXPECT_EQ(backup.Nodes[1].Text, "报表： 年度申报(2019-01-01_2019-12-31)");
    // The 2018 form was added first but is listed last, so the nodes do not follow the order of
    // insertion.
    EXPECT_EQ(backup.Nodes[2].Obj.URL, "a.vfd");
    EXPECT_TRUE(backup.Nodes[1].Ticked && backup.Nodes[2].Ticked);

    // Unticking the account has to clear its two forms as well, otherwise AnyTicked would still be
    // true.
    backup.SetTicked(0, false);
    EXPECT_FALSE(backup.AnyTicked());
    // The tick travels upwards: choosing the form at node 2 also chooses its account at node 0.
    backup.SetTicked(2, true);
    EXPECT_TRUE(backup.Nodes[0].Ticked);
    EXPECT_FALSE(backup.Nodes[1].Ticked) << "the account's other forms stay unticked";
    backup.TickAll(true);
    EXPECT_TRUE(backup.Nodes[1].Ticked);
    // Month and day are padded to two digits, so 5 March gives 03-05.
    EXPECT_EQ(TTaxBackup::DefaultBackupFileName(rtl::EncodeDate(2024, 3, 5)),
              "系统数据备份_2024-03-05.zip");
}

TEST_F(TaxBackupTest, RoundTripIntoAnotherDatabase) {
    const int a = AddAccount("T1"), b = AddAccount("T2");
    // At 70003 bytes the file is longer than 64 KiB, and the end mark shows whether its tail has
    // survived.
    AddForm(a, 11, "TAX_JD_20180101.vfd", 2018, std::string(70000, 'x') + "end");
    AddForm(a, 12, "TAX_ND_20180101.vfd", 2018);
    AddForm(b, 12, "TAX_ND_20190101.vfd", 2019);
    AddCell(a, "TAX_ND", "2018", "1,234.50");
    // T1's only annual form is for 2018, so this 2017 cell belongs to no form in the backup and
    // must not be carried along.
    AddCell(a, "TAX_ND", "2017", "not of a chosen form");
    AddCell(b, "TAX_ND", "2019", "它's");
    const std::string file = BackupAll();
    // Done after the backup was written: the source now holds what the restore should bring back.
    // Removing the row earlier would leave nothing to show that the backup skips it.
    Sqlite("DELETE FROM FormDataList WHERE DateRanges = '2017';");
    const std::string before = Dump();
    ASSERT_NE(before.find("它's"), std::string::npos) << "a value with a quote is in the table";

    FreshDatabase();
    // A different user restores, so the accounts must be linked to user 4 and not to the user who
    // made the backup.
    VexaGlobals->CurrentUserID = 4;
    TTaxBackup restore;
    ASSERT_TRUE(restore.LoadDataFromFile(file)) << restore.LastError;
    // Two accounts and three forms. Cell values have no nodes of their own.
    ASSERT_EQ(restore.Nodes.size(), 5u);
    ASSERT_TRUE(restore.RestoreData()) << restore.LastError;
    EXPECT_TRUE(restore.Nodes.empty());
    // Every property row comes back, plus the edition flag the restore sets.
    Sqlite("DELETE FROM AccountProp WHERE Name = 'KORVANPLUSFUNC';");
    EXPECT_EQ(Dump(), before);
    // Dump leaves out the user links, so they are counted separately: one for T1 and one for T2.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM UserAccount WHERE UserID = 4;"), "2");
    EXPECT_EQ(DataFile("T1", "TAX_JD_20180101.vfd"), std::string(70000, 'x') + "end");
    EXPECT_EQ(DataFile("T2", "TAX_ND_20190101.vfd"), "data of TAX_ND_20190101.vfd");
}

TEST_F(TaxBackupTest, EditionFlagFollowsTheBranchFile) {
    AddAccount("T1");
    const std::string file = BackupAll();
    for (const auto& [ini, expected] :
         {std::pair<std::string, std::string>{"", "0"}, {"[SYSTEM]\nKORVANPLUSFUNC=2\n", "1"}}) {
        // Starting afresh for each case means that T1 is not a duplicate and the restore has no
        // question to ask.
        FreshDatabase();
        fs::create_directories(root_ / "bin");
        // The stream is a temporary, closed at the end of the statement, so the whole text is on
        // disk before the restore looks for it. The value 2 in the file must become a stored 1, so
        // it is not simply copied.
        std::ofstream(root_ / "bin" / "BrancheVer.ini") << ini;
        TTaxBackup restore;
        ASSERT_TRUE(restore.LoadDataFromFile(file));
        ASSERT_TRUE(restore.RestoreData());
        EXPECT_EQ(Sqlite("SELECT Value FROM AccountProp WHERE Name = 'KORVANPLUSFUNC';"), expected);
    }
}

// Cancel keeps the account row and its properties and puts its forms under it; OK overwrites.
TEST_F(TaxBackupTest, DuplicateAccountAnswers) {
    const int a = AddAccount("T1");
    AddForm(a, 11, "f.vfd", 2018);
    const std::string file = BackupAll();
    // Makes the local data differ from the archive in name and properties, so the checks can tell
    // which side won. Without the form row and its file, a form found later must have come from
    // the backup.
    Sqlite("UPDATE Account SET FullName = '本地名称'; UPDATE AccountProp SET Value = 'local'; "
           "DELETE FROM Form;");
    fs::remove(root_ / "data" / std::to_string(a) / "f.vfd");

    // Cancel has to run first. It leaves the local name in place for the second round, whereas OK
    // would replace it and both rounds would then see the backup's name.
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        testsupport::TMessageBoxRecorder boxes;
        boxes.Answer(overwrite ? IDOK : IDCANCEL);
        TTaxBackup restore;
        ASSERT_TRUE(restore.LoadDataFromFile(file));
        ASSERT_TRUE(restore.RestoreData());
        // The count is left open. The first round has already put f.vfd back, so the second may
        // ask about the form too; the checks below look at the first box.
        ASSERT_FALSE(boxes.Shown.empty());
        EXPECT_EQ(boxes.Shown[0].Text, "企业：<公司T1> 发现有重复，请确认是否要覆盖！");
        EXPECT_EQ(boxes.Shown[0].Caption, "数据恢复");
        EXPECT_EQ(boxes.Shown[0].Flags, MB_OKCANCEL | MB_ICONQUESTION);
        EXPECT_EQ(Sqlite("SELECT FullName FROM Account;"), overwrite ? "公司T1" : "本地名称");
        EXPECT_EQ(Sqlite("SELECT Value FROM AccountProp WHERE Name = 'ZSFS';"),
                  overwrite ? "1" : "local");
        // Still one row after the second round, so overwriting replaces the form and does not add
        // another beside it.
        EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form WHERE AccountID = " + std::to_string(a) + ";"),
                  "1");
        EXPECT_EQ(DataFile("T1", "f.vfd"), "data of f.vfd");
    }
}

// A form whose file name the account already has: Cancel leaves the local form, its file and
// its cell values; OK replaces only that account's form.
TEST_F(TaxBackupTest, DuplicateFormAnswers) {
    const int a = AddAccount("T1"), b = AddAccount("T2");
    AddForm(a, 12, "same.vfd", 2018, "backed up");
    AddCell(a, "TAX_ND", "2018", "backed up");
    TTaxBackup backup;
    backup.LoadDataFromDB();
    // Node 0 is T1, node 1 its form and node 2 account T2, which has no form yet. T2 gets one
    // below, after the archive is written.
    backup.SetTicked(2, false); // only account T1 and its form
    ASSERT_TRUE(backup.SaveToFile((root_ / "backup.zip").string()));
    // Version, cell value and file content each get a local mark, so a form that is only partly
    // replaced or partly kept shows up.
    Sqlite("UPDATE Form SET Version = 'local'; UPDATE FormDataList SET Value = 'local';");
    std::ofstream(root_ / "data" / std::to_string(a) / "same.vfd") << "local";
    // The same file name under another account. A replacement that searched by name without the
    // account would hit this form as well.
    AddForm(b, 12, "same.vfd", 2018, "other account");

    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        testsupport::TMessageBoxRecorder boxes;
        // Answers are used in the order given: the first goes to the question about account T1,
        // the second to the one about its form.
        boxes.Answer(IDCANCEL); // the account stays
        boxes.Answer(overwrite ? IDOK : IDCANCEL);
        TTaxBackup restore;
        ASSERT_TRUE(restore.LoadDataFromFile((root_ / "backup.zip").string()));
        ASSERT_TRUE(restore.RestoreData()) << restore.LastError;
        EXPECT_EQ(Sqlite("SELECT Version FROM Form WHERE AccountID = " + std::to_string(a) + ";"),
                  overwrite ? "1.0" : "local");
        EXPECT_EQ(DataFile("T1", "same.vfd"), overwrite ? "backed up" : "local");
        // The table has one row, so this also shows that the restored cell replaces the local one
        // and is not stored next to it.
        EXPECT_EQ(Sqlite("SELECT Value FROM FormDataList;"), overwrite ? "backed up" : "local");
        EXPECT_EQ(DataFile("T2", "same.vfd"), "other account");
        EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form WHERE AccountID = " + std::to_string(b) + ";"),
                  "1");
    }
}

TEST_F(TaxBackupTest, AnotherUsersAccountIsLeftAlone) {
    const int a = AddAccount("T1");
    AddForm(a, 11, "f.vfd", 2018);
    const std::string file = BackupAll();
    // User 1 is current while the account now belongs to user 2. The changed name and the deleted
    // form make an unwanted overwrite or an added form visible.
    Sqlite("DELETE FROM UserAccount; INSERT INTO UserAccount VALUES (2, " + std::to_string(a) +
           "); UPDATE Account SET FullName = '他人的'; DELETE FROM Form;");
    testsupport::TMessageBoxRecorder boxes;
    TTaxBackup restore;
    ASSERT_TRUE(restore.LoadDataFromFile(file));
    // Skipping a foreign account is not a failure: RestoreData returns true and the notice tells
    // the user.
    ASSERT_TRUE(restore.RestoreData());
    ASSERT_EQ(boxes.Shown.size(), 1u) << "no question, one notice";
    // The name shown is the one from the backup, not the local 他人的.
    EXPECT_EQ(boxes.Shown[0].Text, "企业：<公司T1> 属于其他用户，未恢复。");
    EXPECT_EQ(Sqlite("SELECT FullName FROM Account;"), "他人的");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form;"), "0");
}

// Two accounts' forms with the same file name both survive the flat archive.
TEST_F(TaxBackupTest, SameFileNameInTwoAccounts) {
    const int a = AddAccount("T1"), b = AddAccount("T2");
    AddForm(a, 11, "same.vfd", 2018, "of T1");
    AddForm(b, 11, "same.vfd", 2018, "of T2");
    const std::string file = BackupAll();
    FreshDatabase();
    TTaxBackup restore;
    ASSERT_TRUE(restore.LoadDataFromFile(file));
    ASSERT_TRUE(restore.RestoreData());
    // Reading both files back catches a mix-up as well as a loss. If one entry had replaced the
    // other in the archive, both accounts would hold the same text.
    EXPECT_EQ(DataFile("T1", "same.vfd"), "of T1");
    EXPECT_EQ(DataFile("T2", "same.vfd"), "of T2");
}

TEST_F(TaxBackupTest, PasswordsEnterTheArchiveOnlyAsDigests) {
    AddAccount("T1");
    for (const std::string type : {"", "MD5"}) {
        SCOPED_TRACE(type);
        // The setting changes after the account was stored, so the column holds secretT1 in both
        // rounds. With MD5 that stored text counts as a digest and enters Account.xml as it
        // stands; in the other round it is left out.
        VexaSystemConfig->SetAccountPwdEncryptType(type);
        Sqlite("UPDATE Account SET ZorlaPWD = 'portal-secret';");
        const std::string file = BackupAll();
        // Each type unpacks into its own folder, so the second round cannot read the Account.xml
        // of the first.
        ASSERT_EQ(DirectoryDecompression((root_ / ("out" + type)).string(), file), 4);
        const std::string accounts =
            rtl::ReadFileBytes((root_ / ("out" + type) / "Account.xml").string());
        EXPECT_EQ(accounts.find("secretT1") != std::string::npos, type == "MD5");
        // Unlike the taxpayer password, this one stays out of the archive whatever the setting is.
        EXPECT_EQ(accounts.find("portal-secret"), std::string::npos);
    }
    VexaSystemConfig->SetAccountPwdEncryptType("");
    // A backup without the password keeps the local one on overwrite.
    const std::string file = BackupAll();
    testsupport::TMessageBoxRecorder boxes;
    // Overwriting is confirmed, yet the password must stay, since the archive has none to put in
    // its place.
    boxes.Answer(IDOK);
    TTaxBackup restore;
    ASSERT_TRUE(restore.LoadDataFromFile(file));
    ASSERT_TRUE(restore.RestoreData());
    EXPECT_EQ(Sqlite("SELECT TaxPayerPWD FROM Account;"), "secretT1");
}

// A data packet of the rows and fields.
std::string Packet(const std::string& rows, const std::string& fields) {
    // Both parts are inserted unchanged, so callers must pass complete elements with any special
    // characters in attribute values already escaped.
    return "<DATAPACKET><METADATA><FIELDS>" + fields + "</FIELDS></METADATA><ROWDATA>" + rows +
           "</ROWDATA></DATAPACKET>";
}

const std::string IdField = "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>";

// Writes the account and property packets of one account (ID 1) into src.
void WriteOneAccount(const fs::path& src) {
    // The caller adds Form.xml and packs the folder, which is why the tests expect three files
    // from DirectoryCompression. Called again in a loop, this rewrites the same files.
    fs::create_directories(src);
    std::ofstream(src / "Account.xml")
        << Packet("<ROW ID=\"1\" FullName=\"X\" TaxPayerID=\"T1\"/>",
                  IdField + "<FIELD attrname=\"FullName\" fieldtype=\"string\"/>"
                            "<FIELD attrname=\"TaxPayerID\" fieldtype=\"string\"/>");
    // A packet with a field but no rows, as for an account without properties.
    std::ofstream(src / "AccountProp.xml") << Packet("", IdField);
}

// A Form.xml whose file name leads elsewhere offers no such form and writes nothing there.
TEST_F(TaxBackupTest, HostileFileNamesInABackup) {
    const std::string& id = IdField;
    WriteOneAccount(root_ / "src");
    std::ofstream(root_ / "src" / "Form.xml")
        << Packet("<ROW ID=\"1\" AccountID=\"1\" FormType=\"11\" URL=\"..\\..\\evil.vfd\"/>"
                  "<ROW ID=\"2\" AccountID=\"1\" FormType=\"11\" URL=\"../evil.vfd\"/>",
                  id + "<FIELD attrname=\"AccountID\" fieldtype=\"i4\"/>"
                       "<FIELD attrname=\"FormType\" fieldtype=\"i4\"/>"
                       "<FIELD attrname=\"URL\" fieldtype=\"string\"/>");
    ASSERT_EQ(DirectoryCompression((root_ / "src").string(), (root_ / "b.zip").string()), 3);
    TTaxBackup restore;
    // The load succeeds although both form rows are unusable: such rows are dropped and the
    // account remains restorable.
    ASSERT_TRUE(restore.LoadDataFromFile((root_ / "b.zip").string()));
    ASSERT_EQ(restore.Nodes.size(), 1u) << "no form node for either name";
    ASSERT_TRUE(restore.RestoreData());
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form;"), "0");
    // An account's folder is data/<ID>, so two levels up from it is root_, where the first name
    // would lead.
    EXPECT_FALSE(fs::exists(root_ / "evil.vfd"));
}

// A date beyond the calendar (which no decoding could hold) is an error naming its row.
TEST_F(TaxBackupTest, DatesOutsideTheCalendarNameTheirRow) {
    // These are texts for a floating-point attribute. 1e300 reads as a valid double but fits no
    // integer day count, so the range must be checked before converting.
    for (const std::string date : {"1e300", "-1e7", "2958466", "-693594"}) {
        SCOPED_TRACE(date);
        WriteOneAccount(root_ / "src");
        // The first row has a usable date and the second does not, so the row number in the
        // message is tested and not just its presence. Rows count from 1.
        std::ofstream(root_ / "src" / "Form.xml")
            << Packet("<ROW ID=\"1\" AccountID=\"1\" URL=\"a.vfd\" BizDateBegin=\"43466\"/>"
                      "<ROW ID=\"2\" AccountID=\"1\" URL=\"b.vfd\" BizDateBegin=\"" +
                          date + "\"/>",
                      IdField + "<FIELD attrname=\"AccountID\" fieldtype=\"i4\"/>"
                                "<FIELD attrname=\"URL\" fieldtype=\"string\"/>"
                                "<FIELD attrname=\"BizDateBegin\" fieldtype=\"r8\"/>");
        ASSERT_EQ(DirectoryCompression((root_ / "src").string(), (root_ / "b.zip").string()), 3);
        TTaxBackup restore;
        // A bad date refuses the whole backup, unlike a bad file name, which costs just its own
        // form. The tree stays empty even though row 1 could be read.
        EXPECT_FALSE(restore.LoadDataFromFile((root_ / "b.zip").string()));
        EXPECT_NE(restore.LastError.find("Form.xml 第 2 行的 BizDateBegin"), std::string::npos)
            << restore.LastError;
        EXPECT_TRUE(restore.Nodes.empty());
    }
}

TEST_F(TaxBackupTest, UnreadableBackups) {
    // The first text starts with the four signature bytes of a ZIP entry, so looking at the
    // signature alone would accept it. The length 13 is those four bytes plus nine of text.
    for (const std::string bytes : {std::string("PK\x03\x04 not ours", 13), ArchiveBytes("", "")}) {
        std::ofstream(root_ / "bad.zip", std::ios::binary) << bytes;
        TTaxBackup restore;
        EXPECT_FALSE(restore.LoadDataFromFile((root_ / "bad.zip").string()));
        EXPECT_TRUE(restore.Nodes.empty());
        EXPECT_NE(restore.LastError.find("备份文件读取失败！"), std::string::npos);
    }
    TTaxBackup backup;
    backup.LoadDataFromDB();
    // The target folder does not exist. Saving must report this through its result and LastError
    // and not throw.
    EXPECT_FALSE(backup.SaveToFile((root_ / "no-such-folder" / "b.zip").string()));
    EXPECT_FALSE(backup.LastError.empty());
}

// A restore that dies before its commit leaves the database and the data folder as they were.
TEST_F(TaxBackupTest, AKilledRestoreChangesNothing) {
    const int a = AddAccount("T1");
    AddAccount("T2");
    AddForm(a, 11, "f.vfd", 2018);
    const std::string file = BackupAll();
    FreshDatabase();
    // T1 is new to this database and comes before T2 in the backup, so the restore has already
    // dealt with T1 when the question about T2 appears.
    AddAccount("T2"); // the duplicate question stops the restore half-way
    const std::string before = Dump();
    // An SQLite connection must not be carried across a fork, so it is closed here; parent and
    // child later open their own.
    dm_.reset();

    pid_t child = fork();
    if (child == 0) {
        // The duplicate question ends the process before the commit.
        struct TDying : TMessageBoxPresenter {
            // _exit runs no destructors and no exit handlers, so nothing gets the chance to roll
            // back or tidy up, much as in a real kill. Status 0 tells the parent that the question
            // was reached.
            int Show(const TMessageBoxRequest&) override { _exit(0); }
        } dying;
        SetMessageBoxPresenter(&dying);
        TVexaDM dm;
        TTaxBackup restore;
        if (restore.LoadDataFromFile(file))
            restore.RestoreData();
        // Reached when loading fails or the restore ends without asking; status 1 then fails the
        // parent's check.
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the question was asked";
    // Opened after waitpid, when the child is gone. Reading through a new connection lets SQLite
    // discard whatever transaction the dead process left unfinished.
    dm_ = std::make_unique<TVexaDM>();
    EXPECT_EQ(Dump(), before);
    // Searches the whole data folder and not just T1's, so a copy left in some other subfolder is
    // found too.
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "data"))
        EXPECT_FALSE(entry.path().filename() == "f.vfd") << entry.path();
}

} // namespace
