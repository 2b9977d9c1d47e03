// Tests of the database layer against a real SQLite file in a private folder: connection,
// transactions, Execute counts, queries with named parameters, tables and filters.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vexa::dataset;

namespace {

// Exercises the database layer on real SQLite files, and the LIKE matcher without one. The fixture
// gives each of its tests a fresh folder, an open connection named TestDB and a table T with the
// rows a, b and c; queries and tables reach that connection by name, so it must be open before
// they are. Count uses a query of its own, so it sees what the database holds and not the rows of
// a table under test. The DatabaseTest cases make their own connections to check name lookup and
// refused opens.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run in parallel out of each other's
        // folders.
        folder_ = fs::temp_directory_path() /
                  ("vexa-dataset-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an interrupted run could still hold table T, and CREATE TABLE would
        // then fail.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // FileName simply joins its parts, so the slash has to be supplied here.
        db_.Directory = folder_.string() + "/";
        db_.Open();
        // The rows get the IDs 1, 2 and 3. Flag is left to its default of 0, and the NULL amount
        // serves the tests of NULL readings.
        db_.ExecuteScript("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, "
                          "Flag BOOLEAN DEFAULT 0, Amount REAL);"
                          "INSERT INTO T (Name, Amount) VALUES ('a', 1.5), ('b', 2), ('c', NULL);");
    }
    void TearDown() override {
        // Closed before the folder is removed, so the engine is not still using files that
        // disappear.
        db_.Close();
        fs::remove_all(folder_);
    }

    int Count() {
        TQuery query("TestDB");
        query.SetSQL("SELECT COUNT(*) AS N FROM T");
        query.Open();
        // The column is named N; asking for "n" relies on field names ignoring case.
        return query.FieldByName("n").AsInteger();
    }

    fs::path folder_;
    // Google Test builds a new fixture for each test and destroys it afterwards, so the name is
    // free again when the next one registers it.
    TDatabase db_{"TestDB"};
};

TEST_F(DataSetTest, CommitKeepsAndRollbackUndoesChanges) {
    db_.StartTransaction();
    EXPECT_TRUE(db_.InTransaction());
    // Refused by the flag before the engine is asked, so the first transaction stays open for the
    // delete and rollback below.
    EXPECT_THROW(db_.StartTransaction(), EDatabaseError);
    db_.Execute("DELETE FROM T WHERE Name = 'a'");
    db_.Rollback();
    EXPECT_FALSE(db_.InTransaction());
    EXPECT_EQ(Count(), 3);

    const std::vector<std::string> tables{"T"};
    db_.StartTransaction(&tables);
    db_.Execute("DELETE FROM T WHERE Name = 'a'");
    db_.Commit(true);
    EXPECT_EQ(Count(), 2);
    // The commit above ended the transaction, so neither a second commit nor a rollback has
    // anything to act on.
    EXPECT_THROW(db_.Commit(true), EDatabaseError);
    EXPECT_THROW(db_.Rollback(), EDatabaseError);
}

TEST_F(DataSetTest, ExecuteReturnsAffectedRows) {
    TParams params = TParams::FromSql("UPDATE T SET Name = :New WHERE Name = :old");
    // The names are given in another case than in the SQL, for both parameters.
    params.ParamByName("new").SetAsString("z");
    params.ParamByName("OLD").SetAsString("nobody");
    EXPECT_EQ(db_.Execute("UPDATE T SET Name = :New WHERE Name = :old", &params), 0);
    EXPECT_EQ(db_.Execute("UPDATE T SET Flag = 1"), 3);
    // Follows an update of three rows, so a count carried over from the previous statement would
    // show up as 3.
    EXPECT_EQ(db_.Execute("CREATE TABLE U (X)"), 0);
    // The second statement is found while preparing, so not even the first one runs; the count
    // below confirms that no row was deleted.
    EXPECT_THROW(db_.Execute("UPDATE T SET Flag = 1; DELETE FROM T"), EDatabaseError);
    EXPECT_EQ(Count(), 3);
    EXPECT_THROW(db_.Execute("UPDATE Missing SET X = 1"), EDatabaseError);
}

TEST_F(DataSetTest, ParametersAreBoundAsValuesNeverAsSql) {
    TQuery query("TestDB");
    // Only :name is a real parameter. The other two colon words sit in a comment and in a quoted
    // text, so the list must hold exactly one.
    query.SetSQL("SELECT Name FROM T WHERE Name = :name -- :notParam\n AND ':quoted' <> ''");
    ASSERT_EQ(query.Params().Count(), 1);
    // Pasted into the SQL, this text would make the condition true for other rows; bound as a
    // value, it is merely a name that no row has.
    query.ParamByName("name").SetAsString("a' OR '1'='1");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 0);
    EXPECT_THROW(query.ParamByName("quoted"), EDatabaseError);

    TQuery unbound("TestDB");
    unbound.SetSQL("SELECT * FROM T WHERE ID = :id");
    // A parameter without a value must stop the open, and the query must not be left active.
    EXPECT_THROW(unbound.Open(), EDatabaseError);
    EXPECT_FALSE(unbound.Active());
}

TEST_F(DataSetTest, NavigationAndTypedFields) {
    TQuery query("TestDB");
    query.SetSQL("SELECT ID, Name, Flag, Amount FROM T ORDER BY ID");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 3);
    std::string names;
    for (query.First(); !query.Eof(); query.Next())
        names += query.FieldByName("NAME").AsString();
    // The joined names show that the loop visits each row once and in order.
    EXPECT_EQ(names, "abc");
    query.First();
    EXPECT_DOUBLE_EQ(query.FieldByName("Amount").AsFloat(), 1.5);
    EXPECT_FALSE(query.FieldByName("Flag").AsBoolean());
    EXPECT_EQ(query.FieldByName("Amount").AsString(), "1.5");
    // The last row is c, whose amount is NULL: it reads as an empty text and as 0, and only IsNull
    // tells it from real ones.
    query.Last();
    EXPECT_TRUE(query.FieldByName("Amount").IsNull());
    EXPECT_EQ(query.FieldByName("Amount").AsString(), "");
    EXPECT_EQ(query.FieldByName("Amount").AsInteger(), 0);
    EXPECT_THROW(query.FieldByName("Nope"), EDatabaseError);
    // The name here is "c", which is not a decimal integer, so the conversion throws instead of
    // giving 0.
    EXPECT_THROW(query.FieldByName("Name").AsInteger(), EDatabaseError);
}

TEST_F(DataSetTest, FilterSkipsRows) {
    TTable table("TestDB");
    table.SetTableName("T");
    table.Open();
    table.OnFilterRecord = [](TDataSet& row) { return row.FieldByName("Name").AsString() != "b"; };
    table.SetFiltered(true);
    EXPECT_EQ(table.RecordCount(), 2);
    // The table stands on a, and Next has to pass over the hidden b to reach c.
    table.Next();
    EXPECT_EQ(table.FieldByName("Name").AsString(), "c");
    // Switching the filter off brings b back without reopening the table.
    table.SetFiltered(false);
    EXPECT_EQ(table.RecordCount(), 3);
}

TEST(LikeMatchTest, Patterns) {
    // Some rows guard particular branches: in "AB" against "A_B" the "_" takes the B and leaves
    // nothing for the last letter; the Chinese text needs "_" to take a character of several
    // bytes; "a%%c" needs a run of "%" to act as one.
    struct Case {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {{"SYSTEM", "SYS%", true}, {"system", "SYS%", true}, {"TAX", "SYS%", false},
                 {"A_B", "A_B", true},     {"AXB", "A_B", true},     {"AB", "A_B", false},
                 {"税务", "_务", true},    {"", "%", true},          {"x", "", false},
                 {"abc", "%b%", true},     {"abc", "%d%", false},    {"abc", "a%%c", true}};
    for (const Case& c : cases)
        EXPECT_EQ(LikeMatch(c.text, c.pattern), c.matches) << c.text << " LIKE " << c.pattern;
}

TEST_F(DataSetTest, TableInsertEditPostDelete) {
    TTable table("TestDB");
    table.SetTableName("T");
    table.Open();
    // Fields can be written only after Insert or Edit, and the table has just been opened.
    EXPECT_THROW(table.FieldByName("Name").SetAsString("x"), EDatabaseError);
    table.Insert();
    table.FieldByName("Name").SetAsString("d");
    table.Post();
    // The fixture used the IDs up to 3, so the new row gets 4, and Post must bring that generated
    // key back into the current row.
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), 4);
    EXPECT_FALSE(table.FieldByName("Flag").AsBoolean()); // the column default was kept
    table.Edit();
    table.FieldByName("Flag").SetAsBoolean(true);
    table.Post();
    table.First();
    table.Delete();
    // With the first row deleted, the next one becomes current.
    EXPECT_EQ(table.FieldByName("Name").AsString(), "b");
    table.Close();

    // Reopening reads the rows from the database again, which shows that the changes were stored.
    // Three rows plus one inserted minus one deleted leaves three.
    table.Open();
    EXPECT_EQ(table.RecordCount(), 3);
    table.Last();
    EXPECT_EQ(table.FieldByName("Name").AsString(), "d");
    EXPECT_TRUE(table.FieldByName("Flag").AsBoolean());
    EXPECT_EQ(Count(), 3);
}

TEST_F(DataSetTest, CloseAndReopenKeepsDataAndClosesDataSets) {
    TTable table("TestDB");
    table.SetTableName("T");
    table.Open();
    db_.StartTransaction();
    db_.Execute("DELETE FROM T");
    // Closes with both a data set and a transaction open, so one call has to deal with both.
    db_.Close();
    EXPECT_FALSE(table.Active());
    EXPECT_FALSE(db_.InTransaction());
    // The table still finds the connection by name, but it is closed, so opening must throw.
    EXPECT_THROW(table.Open(), EDatabaseError);
    db_.Open();
    EXPECT_EQ(Count(), 3); // the open transaction was rolled back by the close
    EXPECT_TRUE(db_.TableExists("t"));
    EXPECT_FALSE(db_.TableExists("Missing"));
}

TEST(DatabaseTest, MissingFolderIsAClearError) {
    TDatabase db("MissingDB");
    db.Directory = "/nonexistent/vexa/data/";
    try {
        db.Open();
        FAIL() << "opened a database in a missing folder";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The database folder \"/nonexistent/vexa/data/\" does not exist");
    }
    EXPECT_FALSE(db.Connected());
    // The failed open must not have created the folder on the way.
    EXPECT_FALSE(fs::exists("/nonexistent/vexa"));
}

TEST(DatabaseTest, SessionFindsDatabasesByNameAndRefusesDuplicates) {
    TDatabase db("SessionDB");
    EXPECT_EQ(TSession::Default().FindDatabase("sessiondb"), &db);
    // The name differs only in case. The constructor throws, so the refused object never enters
    // the session's list.
    EXPECT_THROW(TDatabase("SESSIONDB"), EDatabaseError);
    // Creating a query for an unknown name is allowed; the name is looked up only when the query
    // opens.
    TQuery query("NoSuchDB");
    query.SetSQL("SELECT 1");
    EXPECT_THROW(query.Open(), EDatabaseError);
}

TEST(DatabaseTest, FileThatIsNotADatabaseIsRefused) {
    const fs::path folder = fs::temp_directory_path() / ("vexa-notdb-" + std::to_string(getpid()));
    fs::create_directories(folder);
    {
        std::FILE* file = std::fopen((folder / "JunkDB.db").c_str(), "wb");
        // The file needs some content, because SQLite accepts an empty file as a new, empty
        // database.
        std::fputs("this is not a database file at all, just some text to fill a header", file);
        std::fclose(file);
    }
    TDatabase db("JunkDB");
    db.Directory = folder.string() + "/";
    // SQLite does not read the header when it opens a file, so the refusal comes from the schema
    // query inside Open.
    EXPECT_THROW(db.Open(), EDatabaseError);
    EXPECT_FALSE(db.Connected());
    fs::remove_all(folder);
}

} // namespace
