// Tests of the miscellaneous helper: the template XML folder conversion, SQL scripts and the
// pending update script, the loader swap, the run-time packages named in the settings, and the
// code-table lookups.
#include "VexaDBFixture.h"

#include "core/domain/unitVexaMisc.h"
#include "core/utils/unitSystem_Codec.h"
#include "platform/classreg/Package.h"
#include "platform/classreg/tests/package/Greeter.h"
#include "platform/rtl/FileIO.h"

#include <filesystem>
#include <sys/stat.h>

using namespace vexa;
namespace fs = std::filesystem;

namespace {

// Drives VexaMiscHelper, and TMiscDM beneath it, by planting files under root_ and rows through
// dm_, calling one helper method, then judging the outcome by folder listings, raw file bytes and
// queries run with Sqlite. Several methods report trouble only through what they leave behind, so
// the tests look at surviving files and rows as well as results. SetUp adds a small table T that
// the two script tests change and compare; the others ignore it. The package test also touches the
// process-wide package loader and has to undo its loads itself.
class VexaMiscTest : public VexaDBFixture {
protected:
    void SetUp() override {
        // The base SetUp has to come first, because dm_ is used on the next line. T starts as 1,
        // 2, 2, so one update and one delete are enough to show which statements took effect.
        VexaDBFixture::SetUp();
        dm_->Execute("CREATE TABLE T (A INTEGER)");
        dm_->Execute("INSERT INTO T (A) VALUES (1), (2), (2)");
    }

    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

    // The names in a folder of the root, sorted and joined by " ".
    std::string Listing(const std::string& relative) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_ / relative))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before joining. The
        // sort compares bytes, which puts "C.dat" ahead of "a.dat"; an empty folder gives "".
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : " ") + name;
        return text;
    }
};

TEST_F(VexaMiscTest, TemplateXmlFilesBecomeDatFilesInTheUtf8FileForm) {
    // A folder whose name ends in .xml is planted to show that the conversion picks files and
    // leaves folders alone.
    fs::create_directories(root_ / "template/xml/dir.xml");
    SaveUTF8File("<r>代码</r>", Path("template/xml/a.b.xml"), true);
    SaveUTF8File("<r>c</r>", Path("template/xml/C.XML"), false);
    // These bytes are not valid UTF-8, since 0xb4 cannot start a character. The file therefore
    // keeps its name and gets no .dat counterpart.
    rtl::WriteFileAtomically(Path("template/xml/gbk.xml"), "<r>\xb4\xfa\xc2\xeb</r>");
    rtl::WriteFileAtomically(Path("template/xml/keep.txt"), "x");
    // a.b.xml and a.c.xml both make a.dat: the later name wins, whatever the listing order
    SaveUTF8File("<r>后</r>", Path("template/xml/a.c.xml"), true);
    VexaMiscHelper->XmlDirUTF8Encode();
    // Converted sources are gone, and the extension matched in either case: C.XML became C.dat.
    // The new name is cut at the first dot, so a.b.xml gives a.dat and not a.b.dat.
    EXPECT_EQ(Listing("template/xml"), "C.dat a.dat dir.xml gbk.xml keep.txt");
    EXPECT_EQ(LoadUTF8EncodeFile(Path("template/xml/a.dat")), "<r>后</r>");
    // The output starts with the UTF-8 byte order mark, which the loading function above strips
    // from the text it returns.
    EXPECT_EQ(rtl::ReadFileBytes(Path("template/xml/a.dat")).substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(VexaMiscTest, ScriptsRunWhollyOrNotAtAll) {
    // A null list and an empty one both give 0, the same result as a failed script, so 0 alone
    // does not tell a caller which of these happened.
    EXPECT_EQ(VexaMiscHelper->ExecuteDBScript(nullptr), 0);
    const std::vector<std::string> none;
    EXPECT_EQ(VexaMiscHelper->ExecuteDBScript(&none), 0);

    const std::vector<std::string> good{"UPDATE T SET A = 10 WHERE A = 1",
                                        "UPDATE T SET A = 0 WHERE A = 99", "",
                                        "DELETE FROM T WHERE A = 2"};
    // Neither the update that matches no row nor the empty entry stops the script: the DELETE
    // after them still runs, turning 1, 2, 2 into a single 10.
    EXPECT_EQ(VexaMiscHelper->ExecuteDBScript(&good), 3);
    EXPECT_EQ(Sqlite("SELECT group_concat(A) FROM T"), "10");
    EXPECT_FALSE(dm_->GetInTransaction());

    const std::vector<std::string> failing{"INSERT INTO T (A) VALUES (5)",
                                           "INSERT INTO Nowhere VALUES (1)"};
    // The first INSERT succeeds before the second names a table that does not exist. The missing 5
    // below shows that the whole script was rolled back.
    EXPECT_EQ(VexaMiscHelper->ExecuteDBScript(&failing), 0);
    EXPECT_EQ(Sqlite("SELECT group_concat(A) FROM T"), "10");
    EXPECT_FALSE(dm_->GetInTransaction());

    // A transaction the caller holds is neither used nor rolled back by a script.
    dm_->StartTransaction(nullptr);
    dm_->Execute("INSERT INTO T (A) VALUES (7)");
    EXPECT_EQ(VexaMiscHelper->ExecuteDBScript(&good), 0);
    // The transaction is still open here, so row 7 is stored by the caller's own Commit and not by
    // the script.
    EXPECT_TRUE(dm_->GetInTransaction());
    dm_->Commit(true);
    EXPECT_EQ(Sqlite("SELECT group_concat(A) FROM T"), "10,7");
}

TEST_F(VexaMiscTest, PendingUpdateScriptRunsOnceAndAFailedOneIsKept) {
    VexaMiscHelper->ExecuteDBScriptUpdate(); // no script: nothing happens
    // Each line is one statement without a semicolon, and the CRLF endings must not upset it. From
    // 1, 2, 2 the update makes 3, 2, 2 and the delete leaves 3.
    rtl::WriteFileAtomically(Path("dbupdate.sql"),
                             "UPDATE T SET A = 3 WHERE A = 1\r\nDELETE FROM T WHERE A = 2\r\n");
    VexaMiscHelper->ExecuteDBScriptUpdate();
    EXPECT_EQ(Sqlite("SELECT group_concat(A) FROM T"), "3");
    EXPECT_FALSE(fs::exists(Path("dbupdate.sql")));

    // The DELETE would empty T if it stuck, so finding 3 afterwards proves the rollback.
    const std::string failing = "DELETE FROM T\nINSERT INTO Nowhere VALUES (1)\n";
    rtl::WriteFileAtomically(Path("dbupdate.sql"), failing);
    VexaMiscHelper->ExecuteDBScriptUpdate();
    EXPECT_EQ(Sqlite("SELECT group_concat(A) FROM T"), "3");
    EXPECT_FALSE(fs::exists(Path("dbupdate.sql")));
    // The part of the name between "dbupdate-" and ".failed.sql" is not fixed here, so the kept
    // script is found by its start and end. Its bytes must match what was written.
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(root_))
        if (entry.path().filename().string().starts_with("dbupdate-"))
            kept.push_back(entry.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].ends_with(".failed.sql"));
    EXPECT_EQ(rtl::ReadFileBytes(kept[0]), failing);
}

TEST_F(VexaMiscTest, NewLoaderReplacesTheOldOneInOneStep) {
    fs::create_directories(root_ / "bin");
    VexaMiscHelper->UpdateVexaLoader(); // nothing waiting: nothing changes
    EXPECT_EQ(Listing("bin"), "");
    rtl::WriteFileAtomically(Path("bin/VexaLoader"), "old");
    chmod(Path("bin/VexaLoader").c_str(), 0755);
    VexaMiscHelper->UpdateVexaLoader();
    EXPECT_EQ(rtl::ReadFileBytes(Path("bin/VexaLoader")), "old");

    rtl::WriteFileAtomically(Path("bin/VexaLoader_new"), "new");
    // Mode 0600 has no execute bit, so the 0755 checked below must come from the swap and not from
    // the new file's own permissions.
    chmod(Path("bin/VexaLoader_new").c_str(), 0600);
    VexaMiscHelper->UpdateVexaLoader();
    EXPECT_EQ(Listing("bin"), "VexaLoader");
    EXPECT_EQ(rtl::ReadFileBytes(Path("bin/VexaLoader")), "new");
    struct stat info {};
    ASSERT_EQ(stat(Path("bin/VexaLoader").c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and keeps the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(VexaMiscTest, PackagesOfTheSettingsLoadFromBinOnly) {
    fs::create_directories(root_ / "bin");
    fs::copy_file(std::string(VEXA_TEST_PACKAGE_DIR) + "libTestPackage.so",
                  root_ / "bin/libTestPackage.so");
    VexaMiscHelper->LoadBplPackages("");
    EXPECT_EQ(classreg::TPackageLoader::Instance().FindPackage("TestPackage"), nullptr);

    // The list ends at its first empty item; items keep their blanks.
    VexaMiscHelper->LoadBplPackages("TestPackage.bpl,,Missing.bpl");
    // "TestPackage.bpl" was turned into bin/libTestPackage.so. Creating the class by name works
    // because loading the package registered it. Missing.bpl stood behind the empty item and was
    // not tried, so nothing was thrown.
    EXPECT_EQ(classreg::CreateClassAs<TGreeter>("TPackagedGreeter", "TGreeter")->Greet(),
              "hello from the package");
    EXPECT_THROW(VexaMiscHelper->LoadBplPackages("TestPackage.bpl, Missing.bpl"),
                 classreg::EPackageError);
    // The failed package can still be found, under its name with the leading blank, which shows
    // the exact path that was tried.
    const classreg::TPackage* blank =
        classreg::TPackageLoader::Instance().FindPackage(" Missing.bpl");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->FileName(), root_.string() + "/bin/lib Missing.so");

    // Nothing outside bin/ can be named: not the library beside the tests, not a parent folder.
    for (const std::string& name : {std::string(VEXA_TEST_PACKAGE_DIR) + "libTestPackage.so",
                                    std::string("../bin/TestPackage")})
        EXPECT_THROW(VexaMiscHelper->LoadBplPackages(name), classreg::EPackageError) << name;

    // One unload for each of the two lists above that named TestPackage.bpl; after both, the class
    // is no longer registered.
    classreg::TPackageLoader::Instance().UnloadPackage("TestPackage");
    classreg::TPackageLoader::Instance().UnloadPackage("TestPackage");
    EXPECT_FALSE(classreg::IsClassRegistered("TPackagedGreeter"));
}

// Items are split at commas and joined with "or", a quote is doubled, and "%" passes through as a
// LIKE wildcard. An empty item ends the list, so "A,,B" yields a condition for A alone.
TEST_F(VexaMiscTest, CategoryFiltersQuoteEachItem) {
    const struct {
        const char* list;
        const char* filter;
    } cases[] = {{"TAX,SYS%", "(Category like 'TAX') or (Category like 'SYS%')"},
                 {"", ""},
                 {"A,,B", "(Category like 'A')"},
                 {" A", "(Category like ' A')"},
                 {"O'Neil", "(Category like 'O''Neil')"}};
    for (const auto& c : cases)
        EXPECT_EQ(TMiscDM::PrepareCategoryFilter(c.list, "Category"), c.filter) << c.list;
}

TEST_F(VexaMiscTest, CodeListsAndLabels) {
    dm_->Execute("INSERT INTO CodeTable (Name, Code, Description) VALUES "
                 "('TAX.KJZD', '2', '企业会计制度'), ('TAX.KJZD', '1', '企业会计准则'), "
                 "('CAT.TAXX', 'x', '税务'), ('TAX.OTHER', '9', '其他')");
    dm_->Execute(
        "INSERT INTO Category (Category, Label) VALUES ('TAXX', '申报'), ('SYSX', '系统')");
    EXPECT_EQ(VexaMiscHelper->PrepareCodeTable("TAX.KJZD"),
              (TCodeTableMap{{"1", "企业会计准则"}, {"2", "企业会计制度"}}));
    // The name is a LIKE pattern: codes 1 and 2 of TAX.KJZD plus 9 of TAX.OTHER make three
    // entries.
    EXPECT_EQ(VexaMiscHelper->PrepareCodeTable("TAX.%").size(), 3u);
    EXPECT_TRUE(VexaMiscHelper->PrepareCodeTable("NONE").empty());
    // The label comes from the row named "CAT.TAXX"; the method adds the "CAT." prefix itself.
    EXPECT_EQ(VexaMiscHelper->QueryCodeLabel("TAXX"), "税务");
    EXPECT_EQ(VexaMiscHelper->QueryCodeLabel("NONE"), "");
    EXPECT_EQ(VexaMiscHelper->QueryCategoryLabel("SYS%"), "系统");
    EXPECT_EQ(VexaMiscHelper->QueryCategoryLabel("' OR 1=1 --"), "");
}

TEST_F(VexaMiscTest, CodeTableTextFromTheDatabaseOrItsFile) {
    fs::create_directories(root_ / "template/xml");
    SaveUTF8EncodeFile("<t>文件</t>", Path("template/xml/a.dat"));
    SaveUTF8EncodeFile("<t>完整路径</t>", Path("full.dat"));
    // INDB shows that text in the row wins over the file it names. INFILE has no text and falls
    // back to template/xml/a.dat, while FULL, with SubDirType '1', takes its file name as a
    // complete path.
    dm_->Execute("INSERT INTO CodeTableXml (Name, CodeXml, CodeFileName, SubDirType) VALUES "
                 "('INDB', '<t>库</t>', 'a.dat', ''), ('INFILE', '', 'a.dat', ''), "
                 "('FULL', NULL, '" +
                 Path("full.dat") +
                 "', '1'), "
                 "('GONE', '', 'missing.dat', ''), ('NOTHING', '', '', '')");
    const struct {
        const char* name;
        const char* text;
    } cases[] = {{"INDB", "<t>库</t>"}, {"INFILE", "<t>文件</t>"}, {"FULL", "<t>完整路径</t>"},
                 {"GONE", ""},          {"NOTHING", ""},           {"NOROW", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(VexaMiscHelper->GetCodeTableXml(c.name), c.text) << c.name;

    // Both start as "x" so that the check proves they are cleared when no row matches.
    std::string fileName = "x", subDirType = "x";
    EXPECT_EQ(MiscDM->GetCodeTableXml("NOROW", fileName, subDirType), "");
    EXPECT_EQ(fileName + subDirType, "");
    // A database whose CodeTableXml lacks SubDirType reads the file from template/xml/.
    dm_->Execute("ALTER TABLE CodeTableXml DROP COLUMN SubDirType");
    // The data module returns only the stored text, here empty, and hands out the file name;
    // reading the file is the helper's work.
    EXPECT_EQ(MiscDM->GetCodeTableXml("INFILE", fileName, subDirType), "");
    EXPECT_EQ(fileName, "a.dat");
    EXPECT_EQ(VexaMiscHelper->GetCodeTableXml("INFILE"), "<t>文件</t>");
}

} // namespace
