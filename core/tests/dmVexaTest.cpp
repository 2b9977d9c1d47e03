// Tests of the main data module: creating a fresh database, transactions, Execute counts,
// closing and reopening, and the error for a missing data folder.
#include "VexaDBFixture.h"

#include "core/database/dmSystem.h"

using namespace vexa;

namespace {

using VexaDMTest = VexaDBFixture;

// The global VexaDM points to the module as soon as it is constructed. The table list leaves out
// names starting with "sqlite", which SQLite reserves for its own tables. Twelve settings are
// delivered for user 1, a number that later tests count on.
TEST_F(VexaDMTest, FreshDatabaseHasEveryTableAndTheDeliveredSettings) {
    EXPECT_EQ(VexaDM, dm_.get());
    EXPECT_EQ(dm_->dbMain.Directory, root_.string() + "/data/");
    EXPECT_EQ(Sqlite("PRAGMA user_version"), "1");
    EXPECT_EQ(Sqlite("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                     "WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name)"),
              "Account AccountProp AccountPropDef Category CodeTable CodeTableXml Form "
              "FormDataList FormReference FormResponse FormType Module PackageVersion "
              "SystemConfig User UserAccount");
    EXPECT_EQ(Sqlite("SELECT DefaultValue FROM SystemConfig WHERE UserID = 0 AND "
                     "Category = 'UI' AND Name = 'SIMPLESTYLEHEIGHT'"),
              "576");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM SystemConfig WHERE UserID = 1"), "12");
    EXPECT_EQ(Sqlite("SELECT Description FROM CodeTable WHERE Name = 'SYSCAT.PROXY'"), "网络代理");

    // IDs are assigned by the database.
    dm_->Execute("INSERT INTO Account (FullName, TaxPayerID) VALUES ('a', '1')");
    dm_->Execute("INSERT INTO Account (FullName, TaxPayerID) VALUES ('b', '2')");
    EXPECT_EQ(Sqlite("SELECT group_concat(ID) FROM Account"), "1,2");
}

TEST_F(VexaDMTest, ReopeningAnExistingDatabaseKeepsItsRows) {
    // The deleted rows serve as a marker: if reopening filled in the delivered settings again, the
    // count would be 12 instead of 0.
    dm_->Execute("DELETE FROM SystemConfig WHERE UserID = 1");
    // The old module has to go before a new one is made, because its destructor clears the global
    // pointer.
    dm_.reset();
    EXPECT_EQ(VexaDM, nullptr);
    dm_ = std::make_unique<TVexaDM>();
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM SystemConfig WHERE UserID = 1"), "0");
}

TEST_F(VexaDMTest, OpensADatabaseTheSqliteToolWrote) {
    // The module is destroyed first so that it no longer holds the database when the file is
    // removed and written anew.
    dm_.reset();
    std::filesystem::remove(DatabaseFile());
    ASSERT_EQ(Sqlite("CREATE TABLE SystemConfig (UserID INTEGER, Category TEXT, Name TEXT, Label "
                     "TEXT, Description TEXT, Value TEXT, DefaultValue TEXT, Internal BOOLEAN); "
                     "INSERT INTO SystemConfig VALUES (0, 'UI', 'MAINTITLE', '', '', '税务', '', "
                     "0)"),
              "");
    dm_ = std::make_unique<TVexaDM>(); // a database with tables is used as it is
    EXPECT_EQ(SystemDM->GetValueByUCN(0, "UI", "MAINTITLE"), "税务");
    // The absent table proves that the schema is created only for a fresh database; nothing is
    // added to one that already has tables, even if it lacks most of them.
    EXPECT_FALSE(dm_->dbMain.TableExists("Form"));
}

// The same update runs twice, first rolled back and then committed, so the empty value after the
// first part proves the undo and "x" after the second proves the commit.
TEST_F(VexaDMTest, CommitKeepsAndRollbackUndoes) {
    const std::string update = "UPDATE SystemConfig SET Value = 'x' WHERE Name = 'LOGINNAME'";
    dm_->StartTransaction(nullptr);
    EXPECT_TRUE(dm_->GetInTransaction());
    EXPECT_EQ(dm_->Execute(update), 1);
    dm_->Rollback();
    EXPECT_FALSE(dm_->GetInTransaction());
    EXPECT_EQ(Sqlite("SELECT Value FROM SystemConfig WHERE Name = 'LOGINNAME'"), "");

    const std::vector<std::string> tables{"SystemConfig"};
    dm_->StartTransaction(&tables);
    // Transactions don't nest. The refused second start must leave the first one intact, since the
    // update and commit that follow still depend on it.
    EXPECT_THROW(dm_->StartTransaction(nullptr), dataset::EDatabaseError);
    dm_->Execute(update);
    dm_->Commit(true);
    EXPECT_FALSE(dm_->GetInTransaction());
    EXPECT_EQ(Sqlite("SELECT Value FROM SystemConfig WHERE Name = 'LOGINNAME'"), "x");
}

TEST_F(VexaDMTest, ExecuteReturnsAffectedRowsAndRaisesEngineErrors) {
    EXPECT_EQ(dm_->Execute("UPDATE SystemConfig SET Value = '1' WHERE Name = 'NOSUCHKEY'"), 0);
    // Setting a column to itself still counts: the result is the number of rows matched, not of
    // values that differ. The rows keep their contents, so the DELETE below finds the same 12.
    EXPECT_EQ(dm_->Execute("UPDATE SystemConfig SET Value = Value WHERE UserID = 1"), 12);

    // The parameter list is built from the text ":uid" alone, as only the names in it matter. The
    // query passed along runs the statement, so its own row count must agree with the returned
    // one.
    dataset::TParams params = dataset::TParams::FromSql(":uid");
    params.ParamByName("uid").SetAsInteger(1);
    dataset::TQuery query(VexaDatabaseName);
    EXPECT_EQ(dm_->Execute("DELETE FROM SystemConfig WHERE UserID = :uid", &params, &query), 12);
    EXPECT_EQ(query.RowsAffected(), 12);

    EXPECT_THROW(dm_->Execute("UPDATE NoSuchTable SET X = 1"), dataset::EDatabaseError);
}

TEST_F(VexaDMTest, CloseAndReopenClosesDataSetsAndKeepsSessionPasswords) {
    // The reference stays valid after CloseDB; only the data set behind it becomes inactive.
    // Reading while closed raises an error instead of silently reopening, and OpenDB makes the
    // lookups work again.
    dataset::TQuery& rows = SystemDM->SystemConfig(0, "UI");
    EXPECT_TRUE(rows.Active());
    dm_->CloseDB();
    EXPECT_FALSE(rows.Active());
    EXPECT_THROW(SystemDM->GetValueByUCN(0, "UI", "SIMPLESTYLE"), dataset::EDatabaseError);
    dm_->OpenDB();
    EXPECT_EQ(SystemDM->GetValueByUCN(0, "UI", "SIMPLESTYLE"), "1");
    const auto& passwords = dataset::TSession::Default().Passwords();
    // Still two entries after the second opening: the session keeps its passwords through a close,
    // and opening again must not add them twice.
    EXPECT_EQ(passwords.size(), 2u);
    EXPECT_EQ(passwords[0], "KettleRunsBlueFox");
    EXPECT_EQ(passwords[1], "KettleRunsBlueFoxAtSea");
}

TEST_F(VexaDMTest, MissingDataFolderIsAClearErrorAndCreatesNothing) {
    dm_.reset();
    std::filesystem::remove_all(root_ / "data");
    try {
        // Construction is expected to throw. If it doesn't, FAIL ends the test here.
        TVexaDM dm;
        FAIL() << "the database opened without a data folder";
    } catch (const dataset::EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The database folder \"" + root_.string() + "/data/\" does not exist");
    }
    // A failed construction must not leave the global pointing to a half-built module, and the
    // missing folder must not be created on the way.
    EXPECT_EQ(VexaDM, nullptr);
    EXPECT_FALSE(std::filesystem::exists(root_ / "data"));
}

} // namespace
