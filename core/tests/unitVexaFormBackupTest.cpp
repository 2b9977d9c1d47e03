// The form backup zip: what a whole and a form backup hold (checked with unzip and xmllint),
// a restore into another database, a repeated restore, and archives with hostile entries.
#include "VexaDBFixture.h"

#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaFormBackup.h"
#include "core/service/unitVexaCommonXmlBean.h"
#include "core/service/unitVexaCommonXmlBeanParser.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitVexaException.h"
#include "platform/crypto/Base64.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FileIO.h"
#include "platform/zip/Zip.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace vexa;
namespace fs = std::filesystem;

namespace {

// Fixture for backup and restore over the database and folders below root_. AddAccount and AddForm
// create rows and files, AddEntry describes what to back up, and ItemList, ItemTree and
// InnerEntries read the result with unzip, so that the writer is not checked by its own reader.
// MakeZip and ItemListFile build archives by hand, and Dump gives the state to compare before and
// after.
class FormBackupTest : public VexaDBFixture {
protected:
    // The base class runs first because dm_ is used right after it. Tests name these form types by
    // ID in AddForm and by Name in AddEntry. FreshDatabase does not insert them again, so a backup
    // by type name has to be made before it is called.
    void SetUp() override {
        VexaDBFixture::SetUp();
        dm_->Execute("INSERT INTO FormType (ID, Name, Description) VALUES (11, 'QTR', '季度申报'), "
                     "(12, 'ANN', '年度申报');");
        VexaGlobals->CurrentUserID = 1;
    }

    // An account with one property, linked to user 1.
    int AddAccount(const std::string& tpid) {
        // The taxpayer ID is worked into the name and the property value, so rows of different
        // accounts stay distinguishable in Dump.
        const int id = VexaAccountHelper->InsertAccount("公司" + tpid, tpid, "pw", "l" + tpid, "0");
        VexaAccountHelper->LinkUserAccount(1, id);
        VexaAccountHelper->SaveAccountProp(id, "TAX", "INFO", "NSRMC", "公司" + tpid);
        return id;
    }

    // A form of the account with its data file and a file beside it that shares its stem.
    void AddForm(int account, int formType, const std::string& url, const std::string& begin,
                 const std::string& end) {
        // 45000 is a day number, which the date test later expects back as the form's CreateDate.
        // The url serves both as the form's URL column and as its file name in the account's
        // folder.
        VexaFormHelper->InsertForm(account, formType, "1", "1", 1, 45000, 45000, url,
                                   rtl::StrToDateTime(begin), rtl::StrToDateTime(end), "Q");
        const fs::path dir = root_ / "data" / std::to_string(account);
        fs::create_directories(dir);
        // The content repeats the file name, so a restored file can be traced to its form. For
        // QTR_20190101_20190331_101010.vfd the companion is QTR_20190101_20190331_101010.xml,
        // which no Form row mentions.
        std::ofstream(dir / url) << "data of " << url;
        std::ofstream(dir / (fs::path(url).stem().string() + ".xml")) << "<x/>";
    }

    // A backup list entry.
    static void AddEntry(TStringList& list, const std::string& tpid, const std::string& formType,
                         const std::string& begin, const std::string& end,
                         const std::string& contentType) {
        // Empty fields widen the selection: all empty asks for a whole backup, a taxpayer ID alone
        // takes all accounts having it, and a form type without dates takes its forms of every
        // period. ContentType "0" packs the files as inner zips, "1" puts them inline into the
        // item list.
        auto entry = std::make_shared<TVexaList>(true);
        entry->AddString("TaxpayerID", tpid);
        entry->AddString("FormTypeName", formType);
        entry->AddString("BizDateBegin", begin);
        entry->AddString("BizDateEnd", end);
        entry->AddString("ContentType", contentType);
        list.AddObject("entry", entry);
    }

    // Error output is merged into the result, so an expected empty string also means that the tool
    // reported no error.
    std::string Run(const std::string& command) const {
        return test::RunCommand(command + " 2>&1");
    }

    // The item list's text from a backup zip, read with the standard unzip tool.
    std::string ItemList(const std::string& zip) const {
        // The entry is a UTF-8 byte order mark followed by Base64 text broken into lines. The mark
        // is checked and cut off, then the line breaks are dropped before decoding. If unzip
        // yields fewer than three bytes, substr(3) throws and the test fails here.
        const std::string stored =
            Run("unzip -P '" + GetDirZipPassword() + "' -p '" + zip + "' formdata.xml");
        EXPECT_EQ(stored.substr(0, 3), "\xEF\xBB\xBF");
        std::string base64 = stored.substr(3);
        std::erase_if(base64, [](char c) { return c == '\r' || c == '\n'; });
        return OSBase64Decode(base64);
    }

    // The item list of a backup zip as an item tree.
    std::shared_ptr<TItem> ItemTree(const std::string& zip) const {
        const std::string xml = ItemList(zip);
        // Parsing starts behind the XML declaration: from <?xml ...?><data> the parser gets the
        // text beginning at <data>.
        return TVexaXMLBeanParser::ParseXmlToItem(xml.substr(xml.find("?>") + 2));
    }

    // The entry names of an inner archive of a backup zip, as unzip lists them.
    std::vector<std::string> InnerEntries(const std::string& zip, const std::string& inner) const {
        // The inner archive is written out to a file first because unzip needs a real file to
        // list. Names can be listed without a password, and they are sorted so that the packing
        // order does not matter to the comparison.
        const std::string copy = (root_ / "inner-copy.zip").string();
        Run("unzip -P '" + GetDirZipPassword() + "' -p '" + zip + "' '" + inner + "' > '" + copy +
            "'");
        std::vector<std::string> names;
        std::istringstream listing(Run("unzip -Z1 '" + copy + "'"));
        for (std::string line; std::getline(listing, line);)
            names.push_back(line);
        std::sort(names.begin(), names.end());
        return names;
    }

    // The names of the sub-items of an item.
    static std::vector<std::string> SubItemNames(const TItem* item) {
        std::vector<std::string> names;
        // A null item gives an empty list, so a missing section fails the comparison instead of
        // crashing the test.
        for (int i = 0; item && i < item->SubItemCount(); ++i)
            names.push_back(item->GetSubItem(i)->NodeName);
        return names;
    }

    // A backup zip written with the directory zip password from entry names and contents.
    std::string MakeZip(const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
        const std::string path = (root_ / name).string();
        // The writer uses the same password as the program's own backups. Commit has to come
        // before the path is returned, since callers read the archive at once.
        zip::TZipWriter writer(path, GetDirZipPassword());
        for (const auto& [entry, bytes] : entries)
            writer.AddBytes(entry, bytes);
        writer.Commit();
        return path;
    }

    // The reverse of ItemList: it adds the declaration, encodes and puts the byte order mark in
    // front, so callers pass just the <data> element.
    static std::string ItemListFile(const std::string& xml) {
        return "\xEF\xBB\xBF" +
               crypto::Base64EncodeMime("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml);
    }

    // Replaces the database by a fresh one (the backup zip is kept outside).
    void FreshDatabase() {
        // The database's files lie below data/, so the connection is closed before the folder is
        // deleted and opened again once an empty one exists. Everything in data/ is lost,
        // including Backup.zip, which is why tests copy it to root_ beforehand.
        dm_.reset();
        fs::remove_all(root_ / "data");
        fs::create_directories(root_ / "data");
        dm_ = std::make_unique<TVexaDM>();
    }

    std::string Dump() const {
        // Rows are identified by taxpayer ID and never by row ID, because a restore may give an
        // account a new ID. Leaving IDs out lets the text from before a backup equal the text
        // after a restore. Links between users and accounts are not part of it and need their own
        // check.
        return SqliteEach(
            {"SELECT TaxPayerID, FullName, TaxPayerPWD FROM Account ORDER BY TaxPayerID;",
             "SELECT a.TaxPayerID, p.Category, p.SubCategory, p.Name, p.Value FROM AccountProp p "
             "JOIN Account a ON a.ID = p.AccountID ORDER BY 1, 4;",
             "SELECT a.TaxPayerID, f.FormType, f.URL, f.BizDateBegin, f.BizDateEnd, f.GUID FROM "
             "Form f JOIN Account a ON a.ID = f.AccountID ORDER BY 1, 3;"});
    }
};

TEST_F(FormBackupTest, WholeBackupRestoresIntoAnotherDatabase) {
    const int a = AddAccount("T1");
    AddAccount("T0"); // an account without forms or folder
    const int b = AddAccount("T2");
    AddForm(a, 11, "QTR_20190101_20190331_101010.vfd", "2019-01-01", "2019-03-31");
    AddForm(b, 12, "ANN_20190101_20191231_101010.vfd", "2019-01-01", "2019-12-31");
    // A subfolder and a foreign zip test how packing treats the account's folder. The subfolder
    // must not leave a sub.zip behind, and own.zip must survive the cleanup.
    fs::create_directories(root_ / "data" / std::to_string(b) / "sub");
    std::ofstream(root_ / "data" / std::to_string(b) / "sub" / "deep.txt") << "deep";
    std::ofstream(root_ / "data" / std::to_string(b) / "own.zip") << "not ours to delete";
    auto list = std::make_unique<TStringList>();
    AddEntry(*list, "", "", "", "", "0");
    BackUpFormList(std::move(list));
    EXPECT_FALSE(fs::exists(root_ / "data" / std::to_string(b) / "sub.zip"));
    EXPECT_TRUE(fs::exists(root_ / "data" / std::to_string(b) / "own.zip"))
        << "only the zips that packing made are removed";
    fs::remove(root_ / "data" / std::to_string(b) / "own.zip"); // restored zips are unpacked

    // The first list was moved into BackUpFormList, so the second backup needs a new one.
    list = std::make_unique<TStringList>();
    AddEntry(*list, "", "", "", "", "0");
    const std::string zip = BackUpFormList(std::move(list));
    EXPECT_EQ(zip, (root_ / "data" / "Backup.zip").string());

    const std::string listing = Run("unzip -l '" + zip + "'");
    for (const std::string& name :
         {std::string("formdata.xml"), std::to_string(a) + ".zip", std::to_string(b) + ".zip"})
        EXPECT_NE(listing.find(name), std::string::npos) << listing;
    const std::string xml = ItemList(zip);
    // rfind with position 0 can match at the start only, so this checks the prefix.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><data>", 0), 0u) << xml;
    std::ofstream(root_ / "list.xml") << xml;
    EXPECT_EQ(Run("xmllint --noout '" + (root_ / "list.xml").string() + "'"), "");
    // In a whole backup the inner archive is named after the account's row ID, unlike the
    // descriptive name that a backup of one form gets.
    EXPECT_NE(xml.find("<fileContent>" + std::to_string(a) + ".zip</fileContent>"),
              std::string::npos);

    const std::string before = Dump();
    fs::copy_file(zip, root_ / "saved.zip");
    FreshDatabase();
    // The placeholder account takes an ID first, so the restored accounts cannot all get their old
    // ones. This proves that references and folders follow the new IDs. The count of 4 below is X
    // plus T0, T1 and T2.
    Sqlite("INSERT INTO Account (FullName, TaxPayerID) VALUES ('占位', 'X');");
    // The backup was made as user 1. Restoring as user 4 shows that the three accounts are linked
    // to whoever restores.
    VexaGlobals->CurrentUserID = 4;
    ASSERT_TRUE(RestoreFormList((root_ / "saved.zip").string()));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Account;"), "4");
    Sqlite("DELETE FROM Account WHERE TaxPayerID = 'X';");
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM UserAccount WHERE UserID = 4;"), "3");

    const int newB = VexaAccountHelper->QueryAccountIDByTPID("T2");
    EXPECT_NE(newB, b);
    // The files must lie under the new ID, not under the ID the archive was made with.
    const fs::path dir = root_ / "data" / std::to_string(newB);
    EXPECT_EQ(rtl::ReadFileBytes((dir / "ANN_20190101_20191231_101010.vfd").string()),
              "data of ANN_20190101_20191231_101010.vfd");
    EXPECT_EQ(rtl::ReadFileBytes((dir / "sub" / "deep.txt").string()), "deep");
    EXPECT_FALSE(fs::exists(root_ / "data" / "BackupRestore"));

    // the same archive again updates what the first run inserted
    ASSERT_TRUE(RestoreFormList((root_ / "saved.zip").string()));
    EXPECT_EQ(Dump(), before);
}

TEST_F(FormBackupTest, FormBackupsCarryOneFormsFilesAsInnerZipOrInline) {
    const int a = AddAccount("T1");
    AddForm(a, 11, "QTR_20190101_20190331_101010.vfd", "2019-01-01", "2019-03-31");
    // Two forms of the same type that differ in period, so the entry's dates alone decide which of
    // them is taken.
    AddForm(a, 11, "QTR_20190401_20190630_101010.vfd", "2019-04-01", "2019-06-30");

    auto list = std::make_unique<TStringList>();
    AddEntry(*list, "T1", "QTR", "2019-01-01", "2019-03-31", "0");
    const std::string zip = BackUpFormList(std::move(list));
    // The name is put together from the taxpayer ID, the description of the form type (not its
    // short name QTR) and the period.
    const std::string inner = "T1-季度申报(2019-01-01-2019-03-31).zip";
    EXPECT_NE(Run("unzip -l '" + zip + "'").find(inner), std::string::npos);
    const std::string xml = ItemList(zip);
    EXPECT_NE(xml.find("<fileContent>" + inner + "</fileContent>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("20190401"), std::string::npos) << "only the form of that period";

    list = std::make_unique<TStringList>();
    // Without dates both quarters are selected, and content type "1" must leave no fileContent
    // that names a zip.
    AddEntry(*list, "T1", "QTR", "", "", "1");
    const std::string inlineXml = ItemList(BackUpFormList(std::move(list)));
    EXPECT_NE(inlineXml.find("20190401"), std::string::npos);
    EXPECT_EQ(inlineXml.find(".zip</fileContent>"), std::string::npos);

    // the inline files come back into the account's folder
    fs::copy_file(root_ / "data" / "Backup.zip", root_ / "inline.zip");
    FreshDatabase();
    ASSERT_TRUE(RestoreFormList((root_ / "inline.zip").string()));
    const fs::path dir =
        root_ / "data" / std::to_string(VexaAccountHelper->QueryAccountIDByTPID("T1"));
    EXPECT_TRUE(fs::exists(dir / "QTR_20190401_20190630_101010.vfd"));
    // The companion file comes back as well, although the Form table knows just the .vfd: files
    // belong to a form by their shared stem.
    EXPECT_TRUE(fs::exists(dir / "QTR_20190401_20190630_101010.xml"));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form;"), "2");
}

TEST_F(FormBackupTest, AccountsSharingATaxpayerIDAreEachBackedUpWithTheirFiles) {
    const int a = AddAccount("T1");
    // a second account of the same taxpayer (the account helper would hand back the first)
    Sqlite(
        "INSERT INTO Account (FullName, TaxPayerID, AccountType) VALUES ('同号公司', 'T1', '0');");
    // The row was inserted a moment ago, so the highest ID is the second account's.
    const int b = std::stoi(Sqlite("SELECT MAX(ID) FROM Account;"));
    ASSERT_NE(a, b);
    // Gives the second account a property too; otherwise the AccountProp section would have no
    // group for it to check.
    VexaAccountHelper->SaveAccountProp(b, "TAX", "INFO", "NSRMC", "同号公司");
    AddForm(a, 11, "QTR_20190101_20190331_101010.vfd", "2019-01-01", "2019-03-31");
    AddForm(b, 12, "ANN_20190101_20191231_101010.vfd", "2019-01-01", "2019-12-31");
    // a hidden file left in the staging folder does not stop the backup
    fs::create_directories(root_ / "data" / "Backup");
    std::ofstream(root_ / "data" / "Backup" / ".stray") << "x";

    auto list = std::make_unique<TStringList>();
    AddEntry(*list, "T1", "", "", "", "0");
    const std::string zip = BackUpFormList(std::move(list));
    const auto tree = ItemTree(zip);
    ASSERT_TRUE(tree);
    // Groups are named after the account's row ID, for example item1 and item2. Named after the
    // taxpayer ID, both accounts would fall into one T1 group.
    const std::string groupA = "item" + std::to_string(a), groupB = "item" + std::to_string(b);
    EXPECT_EQ(tree->GetSubItem("Account")->SubItemCount(), 2);
    EXPECT_EQ(SubItemNames(tree->GetSubItem("AccountProp")),
              (std::vector<std::string>{groupA, groupB}));
    EXPECT_EQ(SubItemNames(tree->GetSubItem("Form")), (std::vector<std::string>{groupA, groupB}));
    const TItem* formsOfB = tree->GetSubItem("Form")->GetSubItem(groupB);
    // An assertion rather than an expectation, because the next line reads sub-item 0.
    ASSERT_EQ(formsOfB->SubItemCount(), 1);
    EXPECT_EQ(formsOfB->GetSubItem(0)->GetProperty("fileContent"), std::to_string(b) + ".zip");
    // The archive of b must hold b's files alone. Had the folder been looked up by taxpayer ID,
    // one account's files could stand in for the other's.
    EXPECT_EQ(InnerEntries(zip, std::to_string(b) + ".zip"),
              (std::vector<std::string>{"ANN_20190101_20191231_101010.vfd",
                                        "ANN_20190101_20191231_101010.xml"}));
    EXPECT_EQ(InnerEntries(zip, std::to_string(a) + ".zip"),
              (std::vector<std::string>{"QTR_20190101_20190331_101010.vfd",
                                        "QTR_20190101_20190331_101010.xml"}));
}

TEST_F(FormBackupTest, DatesTravelAsDateTextsAndEitherFormRestores) {
    const int a = AddAccount("T1");
    AddForm(a, 11, "QTR_20190101_20190331_101010.vfd", "2019-01-01", "2019-03-31");
    auto list = std::make_unique<TStringList>();
    AddEntry(*list, "T1", "QTR", "", "", "1");
    const auto tree = ItemTree(BackUpFormList(std::move(list)));
    // The path leads through the Form section and the account's group to its first form.
    const TItem* form = tree->GetSubItem("Form")->GetSubItem(0)->GetSubItem(0);
    // A period date is written without a time, while CreateDate uses the full date and time text.
    EXPECT_EQ(form->GetProperty("BizDateBegin"), "2019-01-01");
    EXPECT_EQ(form->GetProperty("CreateDate"), rtl::DateTimeToStr(45000));

    // item lists with date texts (with and without a time) and with day numbers, as older
    // backups wrote them
    FreshDatabase();
    // The two forms mix the notations within one row. 43466 is 2019-01-01 and 43555, 89 days
    // later, is 2019-03-31. 45418.5 is noon on 2024-05-06, the same moment that a.vfd gives as
    // text.
    const std::string restored =
        "<data><Account><item><ID>5</ID><TaxPayerID>D1</TaxPayerID><FullName>x</FullName></item>"
        "</Account><Form><item5><item><AccountID>5</AccountID><FormType>11</FormType>"
        "<CreateUser>1</CreateUser><URL>a.vfd</URL><CreateDate>2024-05-06 12:00:00</CreateDate>"
        "<BizDateBegin>2019-01-01</BizDateBegin><BizDateEnd>43555</BizDateEnd></item><item>"
        "<AccountID>5</AccountID><FormType>12</FormType><CreateUser>1</CreateUser>"
        "<URL>b.vfd</URL><CreateDate>45418.5</CreateDate><BizDateBegin>43466</BizDateBegin>"
        "<BizDateEnd>2019-12-31</BizDateEnd></item></item5></Form></data>";
    const std::string zip = MakeZip("dates.zip", {{"formdata.xml", ItemListFile(restored)}});
    ASSERT_TRUE(RestoreFormList(zip));
    const int account = VexaAccountHelper->QueryAccountIDByTPID("D1");
    const std::vector<std::string> ids = {Sqlite("SELECT ID FROM Form WHERE URL = 'a.vfd';"),
                                          Sqlite("SELECT ID FROM Form WHERE URL = 'b.vfd';")};
    const auto first = VexaFormHelper->QueryForm(std::stoi(ids[0]));
    // A time parsed from text is compared to the minute, so a rounding difference in the day
    // fraction cannot fail the test. 45418.5 further down has an exact binary form and can be
    // compared directly.
    EXPECT_EQ(rtl::FormatDateTime("yyyy-mm-dd hh:nn", first->CreateDate), "2024-05-06 12:00");
    EXPECT_EQ(first->BizDateBegin, rtl::EncodeDate(2019, 1, 1));
    EXPECT_EQ(first->BizDateEnd, rtl::EncodeDate(2019, 3, 31));
    const auto second = VexaFormHelper->QueryForm(std::stoi(ids[1]));
    EXPECT_EQ(second->CreateDate, 45418.5);
    EXPECT_EQ(second->BizDateEnd, rtl::EncodeDate(2019, 12, 31));
    // The path is built from the account ID given by this database, not from the 5 in the list.
    EXPECT_EQ(VexaFormHelper->QueryFormDataPath(account, std::stoi(ids[1])),
              (root_ / "data" / std::to_string(account) / "b.vfd").string());
    // SQLite lets a column hold text beside numbers, and the two never compare as equal. A date
    // stored as text would therefore be missed by queries for its day number, so no row may hold
    // one.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form WHERE typeof(BizDateBegin) = 'text' OR "
                     "typeof(CreateDate) = 'text';"),
              "0");

    // restoring the same list again finds the forms by their converted periods
    ASSERT_TRUE(RestoreFormList(zip));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form;"), "2");
    VexaFormHelper->DeleteAccountForm(account);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM Form;"), "0");
}

// What a restore leaves: nothing of its working files, after success as after failure.
TEST_F(FormBackupTest, ARestoreLeavesNoWorkingFiles) {
    AddForm(AddAccount("T1"), 11, "QTR_20190101_20190331_101010.vfd", "2019-01-01", "2019-03-31");
    auto list = std::make_unique<TStringList>();
    AddEntry(*list, "", "", "", "", "0");
    // Renaming instead of copying takes Backup.zip out of data/, so the check below cannot trip
    // over the backup's own output.
    fs::rename(BackUpFormList(std::move(list)), root_ / "saved.zip");
    EXPECT_FALSE(fs::exists(root_ / "data" / "Backup"));
    // The property belongs to account 9, but the list has no Account section, so this restore
    // fails after the archive has been opened.
    const std::string broken = MakeZip(
        "broken.zip", {{"formdata.xml", ItemListFile("<data><AccountProp><item9><item><AccountID>9"
                                                     "</AccountID></item></item9></AccountProp>"
                                                     "</data>")}});
    for (const std::string& zip : {(root_ / "saved.zip").string(), broken}) {
        // The outcome of the restore is left open here; other tests check it. What counts is that
        // the same three names are gone on both paths.
        try {
            RestoreFormList(zip);
        } catch (const TVexaException&) {
        }
        for (const char* left : {"Backup", "BackupRestore", "Backup.zip"})
            EXPECT_FALSE(fs::exists(root_ / "data" / left)) << zip << ": " << left;
    }
}

// A restore killed at any step leaves the database and the accounts' folders as they were, or,
// once its transaction committed, restored whole.
TEST_F(FormBackupTest, ARestoreKilledHalfWayLeavesEverythingAsItWas) {
    const int a = AddAccount("T1");
    AddForm(a, 11, "QTR_20190101_20190331_101010.vfd", "2019-01-01", "2019-03-31");
    const int b = AddAccount("T2");
    AddForm(b, 12, "ANN_20190101_20191231_101010.vfd", "2019-01-01", "2019-12-31");
    auto list = std::make_unique<TStringList>();
    AddEntry(*list, "", "", "", "", "0");
    // Moved out of data/, so the archive is neither part of the snapshot nor touched by a
    // restore's cleanup.
    fs::rename(BackUpFormList(std::move(list)), root_ / "both.zip");

    // since the backup: T1 renamed, its form changed and a file added; T2 gone
    const fs::path folder = root_ / "data" / std::to_string(a);
    const std::string form = (folder / "QTR_20190101_20190331_101010.vfd").string();
    // These changes make the restore do both kinds of work: overwrite a row and a file for T1, and
    // create the row and folder for T2. A partial restore would be visible in either.
    Sqlite("UPDATE Account SET FullName = '改名' WHERE ID = " + std::to_string(a) + ";");
    rtl::WriteFileAtomically(form, "current");
    std::ofstream(folder / "later.txt") << "made after the backup";
    VexaAccountHelper->DeleteAccount(b, true);
    fs::remove_all(root_ / "data" / std::to_string(b));

    // the rows and every file below data/ but the database's own, with their content
    auto snapshot = [&] {
        // The database's own files are left out because their bytes can change while the rows stay
        // the same; Dump covers the rows. Any other file counts, so a leftover working file or
        // journal also makes the snapshot differ. Sorting removes the arbitrary order of directory
        // iteration.
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "data"))
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with("VexaDB"))
                files.push_back(entry.path().lexically_relative(root_ / "data").string() + "=" +
                                rtl::ReadFileBytes(entry.path().string()));
        std::sort(files.begin(), files.end());
        std::string text = Dump();
        for (const std::string& file : files)
            text += "|" + file;
        return text;
    };
    const std::string before = snapshot();

    // The steps are in the order of the restore. Those before "committed" must end in the starting
    // state, so each round can begin where the last one ended. "committed" changes the data for
    // good and has to stay last.
    for (const char* step :
         {"merged", "unpacking", "unpacked", "journal", "placing", "placed", "committed"}) {
        SCOPED_TRACE(step);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A SQLite connection must not be carried over a fork, so the child opens its own
            // before restoring.
            dm_.reset();
            dm_ = std::make_unique<TVexaDM>();
            VexaGlobals->CurrentUserID = 1;
            // SIGKILL cannot be caught: no destructor, rollback or cleanup runs in the child, just
            // as if the process had been ended from outside.
            RestoreStepObserver = [step](const char* reached) {
                if (std::string_view(reached) == step)
                    raise(SIGKILL);
            };
            RestoreFormList((root_ / "both.zip").string());
            // Reached if no step of that name was reported. The child then exits normally and
            // WIFSIGNALED fails in the parent, so a renamed step does not go unnoticed. _exit
            // keeps the child from running the rest of the test program.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        // the next start: the database settles its journal, the core its files
        dm_.reset();
        dm_ = std::make_unique<TVexaDM>();
        // Before the commit, reopening has to bring back the rows as well as the files already put
        // in place, so the whole snapshot is compared.
        if (std::string_view(step) != "committed") {
            EXPECT_EQ(snapshot(), before);
            continue;
        }
        EXPECT_EQ(Sqlite("SELECT FullName FROM Account ORDER BY TaxPayerID;"), "公司T1\n公司T2");
        EXPECT_EQ(rtl::ReadFileBytes(form), "data of QTR_20190101_20190331_101010.vfd");
        // A restore lays the archive's files over the folder and does not empty it: a file made
        // after the backup stays.
        EXPECT_TRUE(fs::exists(folder / "later.txt"));
        const int restored = VexaAccountHelper->QueryAccountIDByTPID("T2");
        EXPECT_TRUE(fs::exists(root_ / "data" / std::to_string(restored) /
                               "ANN_20190101_20191231_101010.vfd"));
        for (const char* left : {"Backup", "BackupRestore", "Backup.zip"})
            EXPECT_FALSE(fs::exists(root_ / "data" / left)) << left;
    }
}

// A backup that another tool packed again (Info-ZIP and 7-Zip with the directory-zip password,
// python3's zipfile without one) restores the same; a damaged or cut one restores nothing and
// leaves no working files.
TEST_F(FormBackupTest, BackupsRepackedByOtherToolsRestoreAndDamagedOnesChangeNothing) {
    const int a = AddAccount("T1");
    const int b = AddAccount("T2");
    AddForm(a, 11, "QTR_20190101_20190331_101010.vfd", "2019-01-01", "2019-03-31");
    AddForm(b, 12, "ANN_20190101_20191231_101010.vfd", "2019-01-01", "2019-12-31");
    auto list = std::make_unique<TStringList>();
    AddEntry(*list, "", "", "", "", "0");
    const fs::path saved = root_ / "saved.zip";
    // Copied out of data/ because each round below starts by deleting that folder.
    fs::copy_file(BackUpFormList(std::move(list)), saved);
    const std::string before = Dump();

    const std::string password = GetDirZipPassword();
    const fs::path unpacked = root_ / "unpacked";
    fs::create_directories(unpacked);
    // Just the outer archive is unpacked. The inner account zips stay as they were written, so the
    // rounds vary the outer container alone.
    Run("cd '" + unpacked.string() + "' && unzip -q -P '" + password + "' '" + saved.string() +
        "'");
    // The commands run inside the unpacked folder and write one level up, into root_, so an
    // archive does not pack itself. The Python one has no encryption, so a restore must also
    // accept entries without a password.
    const std::map<std::string, std::string> repacks = {
        {"info-zip.zip", "zip -q -X -P '" + password + "' ../info-zip.zip *"},
        {"seven-zip.zip", "7z a -tzip -bd -mem=ZipCrypto -p'" + password + "' ../seven-zip.zip ."},
        {"python.zip",
         "/usr/bin/python3 -c 'import os, zipfile\n"
         "with zipfile.ZipFile(\"../python.zip\", \"w\", zipfile.ZIP_DEFLATED) as z:\n"
         "    [z.write(n) for n in sorted(os.listdir(\".\"))]'"}};
    for (const auto& [name, command] : repacks) {
        SCOPED_TRACE(name);
        Run("cd '" + unpacked.string() + "' && " + command + " >/dev/null");
        // The output of the packing tools is discarded, so a tool that is not installed shows up
        // here and not as a failed restore.
        ASSERT_TRUE(fs::exists(root_ / name));
        FreshDatabase();
        ASSERT_TRUE(RestoreFormList((root_ / name).string()));
        EXPECT_EQ(Dump(), before);
    }

    const std::string bytes = rtl::ReadFileBytes(saved.string());
    std::string flipped = bytes;
    // XOR with a nonzero value is certain to change the byte, and the length stays the same, so
    // this damage cannot be noticed by size.
    flipped[bytes.size() / 2] ^= 0x5A;
    // A zip keeps its directory at the end, so all three cuts damage it, even the one that removes
    // a single byte.
    const std::vector<std::string> damaged = {bytes.substr(0, bytes.size() / 3),
                                              bytes.substr(0, bytes.size() * 2 / 3),
                                              bytes.substr(0, bytes.size() - 1), flipped};
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        FreshDatabase();
        const std::string empty = Dump();
        const fs::path file = root_ / "damaged.zip";
        rtl::WriteFileAtomically(file.string(), damaged[i]);
        // Stays false if the call throws, so a damaged archive may be refused by return value or
        // by exception, but must not report success.
        bool restored = false;
        try {
            restored = RestoreFormList(file.string());
        } catch (const std::exception&) {
        }
        EXPECT_FALSE(restored);
        EXPECT_EQ(Dump(), empty);
        for (const char* left : {"Backup", "BackupRestore", "Backup.zip"})
            EXPECT_FALSE(fs::exists(root_ / "data" / left)) << left;
    }
}

using HostileArchiveTest = FormBackupTest;

TEST_F(HostileArchiveTest, AnArchiveWithoutItemListGivesFalse) {
    // This goes through the helper's method. A readable zip without formdata.xml is answered with
    // false, not with an exception.
    EXPECT_FALSE(VexaFormHelper->RestoreFormList(MakeZip("none.zip", {{"note.txt", "x"}})));
}

TEST_F(HostileArchiveTest, UnknownColumnsAreIgnoredAndBadReferencesChangeNothing) {
    const int existing = AddAccount("T1");
    const std::string before = Dump();
    // Evil and Nope are no columns, but rowid is a name SQLite accepts for a row's key. If it were
    // passed on, the archive could choose the key itself.
    const std::string hostileColumns =
        "<data><Account><item><ID>5</ID><TaxPayerID>H1</TaxPayerID><FullName>新</FullName>"
        "<Evil>1</Evil><rowid>99</rowid></item></Account><AccountProp><item5><item><ID>1</ID>"
        "<AccountID>5</AccountID><Category>TAX</Category><SubCategory>INFO</SubCategory>"
        "<Name>A</Name><Value>v</Value><Nope>x</Nope></item></item5></AccountProp></data>";
    ASSERT_TRUE(
        RestoreFormList(MakeZip("cols.zip", {{"formdata.xml", ItemListFile(hostileColumns)}})));
    EXPECT_EQ(Sqlite("SELECT FullName FROM Account WHERE TaxPayerID = 'H1';"), "新");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM AccountProp WHERE Value = 'v';"), "1");
    // Removes what this part added, dependent rows before the account, so that the comparison with
    // the state at the start also serves the second part.
    Sqlite("DELETE FROM AccountProp WHERE Value = 'v'; DELETE FROM UserAccount WHERE AccountID "
           "<> " +
           std::to_string(existing) + "; DELETE FROM Account WHERE TaxPayerID = 'H1';");
    EXPECT_EQ(Dump(), before);

    // a property of an account the list does not hold: nothing of the archive stays
    const std::string badReference =
        "<data><Account><item><ID>5</ID><TaxPayerID>H2</TaxPayerID><FullName>x</FullName></item>"
        "</Account><AccountProp><item6><item><AccountID>6</AccountID><Category>TAX</Category>"
        "<SubCategory>INFO</SubCategory><Name>A</Name><Value>v</Value></item></item6>"
        "</AccountProp></data>";
    // Account 5 is valid and would be inserted by itself, so an unchanged Dump shows that the
    // failure on account 6 undoes the earlier rows too.
    EXPECT_THROW(
        RestoreFormList(MakeZip("ref.zip", {{"formdata.xml", ItemListFile(badReference)}})),
        TVexaException);
    EXPECT_EQ(Dump(), before);
}

TEST_F(HostileArchiveTest, DayNumbersPastTheCalendarRestoreNothing) {
    const std::string before = Dump();
    // The last two lie one day outside the calendar: 2958465 is 9999-12-31 and -693593 is
    // 0001-01-01. The others are huge or not finite, and converting them to a whole day number
    // would have no defined result.
    for (const char* day : {"1e300", "-1e300", "inf", "nan", "2958466", "-693594"}) {
        const std::string list =
            "<data><Account><item><ID>5</ID><TaxPayerID>D9</TaxPayerID><FullName>x</FullName>"
            "</item></Account><Form><item5><item><AccountID>5</AccountID><FormType>11</FormType>"
            "<CreateUser>1</CreateUser><URL>a.vfd</URL><CreateDate>" +
            std::string(day) + "</CreateDate></item></item5></Form></data>";
        EXPECT_THROW(RestoreFormList(MakeZip("day.zip", {{"formdata.xml", ItemListFile(list)}})),
                     TVexaException)
            << day;
        EXPECT_EQ(Dump(), before) << day;
    }
}

TEST_F(HostileArchiveTest, InnerArchivesAreFoundByTheirBareName) {
    // The finished inner archive is read as bytes so that it can be stored as an entry of the
    // outer one.
    const std::string inner = rtl::ReadFileBytes(MakeZip("x.zip", {{"f.vfd", "form bytes"}}));
    // Both separators must be cut off, whatever the platform: ..\x.zip and ../x.zip each lead to
    // the entry x.zip.
    for (const std::string content : {"..\\x.zip", "../x.zip"}) {
        const std::string list =
            "<data><Account><item><ID>5</ID><TaxPayerID>P1</TaxPayerID><FullName>x</FullName>"
            "</item></Account><Form><item5><item><AccountID>5</AccountID><FormType>11</FormType>"
            "<CreateUser>1</CreateUser><URL>f.vfd</URL><fileContent>" +
            content + "</fileContent></item></item5></Form></data>";
        ASSERT_TRUE(RestoreFormList(
            MakeZip("bare.zip", {{"formdata.xml", ItemListFile(list)}, {"x.zip", inner}})))
            << content;
        const fs::path dir =
            root_ / "data" / std::to_string(VexaAccountHelper->QueryAccountIDByTPID("P1"));
        EXPECT_EQ(rtl::ReadFileBytes((dir / "f.vfd").string()), "form bytes") << content;
        // Without this, the second round could pass on the file that the first round left.
        fs::remove_all(dir);
    }
}

TEST_F(HostileArchiveTest, EntriesThatLeaveTheirFolderWriteNothing) {
    const std::string before = Dump();
    // As in the test above, the path in fileContent comes down to inner.zip. The inner archive is
    // therefore found and opened, and its own entry is what must be refused.
    const std::string list =
        "<data><Account><item><ID>5</ID><TaxPayerID>H1</TaxPayerID><FullName>x</FullName></item>"
        "</Account><Form><item5><item><AccountID>5</AccountID><FormType>11</FormType>"
        "<CreateUser>1</CreateUser><URL>f.vfd</URL><fileContent>../../inner.zip</fileContent>"
        "</item></item5></Form></data>";
    // an inner archive whose entry climbs out of the account's folder
    const std::string inner = MakeZip("inner.zip", {{"../../../escaped.txt", "x"}});
    // The kind of exception is left open; what matters is that the restore stops, the rows are
    // unchanged and no file appears outside the account's folder.
    EXPECT_ANY_THROW(
        RestoreFormList(MakeZip("climb.zip", {{"formdata.xml", ItemListFile(list)},
                                              {"inner.zip", rtl::ReadFileBytes(inner)}})));
    EXPECT_EQ(Dump(), before);
    EXPECT_FALSE(fs::exists(root_ / "escaped.txt"));
    EXPECT_FALSE(fs::exists(root_ / "data" / "escaped.txt"));

    // the outer archive itself with such an entry
    EXPECT_ANY_THROW(RestoreFormList(
        MakeZip("outer.zip", {{"formdata.xml", ItemListFile(list)}, {"../../escaped.txt", "x"}})));
    EXPECT_FALSE(fs::exists(root_ / "escaped.txt"));
    EXPECT_EQ(Dump(), before);
}

} // namespace
