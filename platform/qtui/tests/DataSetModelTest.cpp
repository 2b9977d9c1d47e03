/*
 * Runs TDataSetModel against a real table of three accounts in a temporary folder. The fixture
 * opens the database and a query ordered by ID, and the tests attach that query, or a table of
 * their own, to a model. They then change the data set and call Refresh, checking cells, row
 * counts and the shared cursor.
 */
#include "platform/qtui/DataSetModel.h"

#include "platform/dataset/Database.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vexa;
using dataset::TQuery;

namespace {

class DataSetModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test programs running in parallel out of each other's
        // folders.
        folder_ = fs::temp_directory_path() /
                  ("vexa-qtui-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left behind by an earlier run with the same process id would make CREATE TABLE
        // fail.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        db_.Directory = folder_.string() + "/";
        db_.Open();
        db_.ExecuteScript(
            "CREATE TABLE Account (ID INTEGER PRIMARY KEY, TaxpayerID TEXT, "
            "FullName TEXT, Amount REAL);"
            "INSERT INTO Account VALUES (1, '110101000000001', '北京星河商贸有限公司', 12.5),"
            "(2, '110101000000002', '上海东方机电设备厂', NULL),"
            "(3, '110101000000003', '广州南粤食品有限公司', 3);");
        query_.SetSQL("SELECT ID, TaxpayerID, FullName, Amount FROM Account ORDER BY ID");
        query_.Open();
    }
    void TearDown() override {
        // The query and the database are closed before their files are deleted.
        query_.Close();
        db_.Close();
        fs::remove_all(folder_);
    }

    fs::path folder_;
    dataset::TDatabase db_{"ModelDB"};
    // The query is tied to db_ by the name ModelDB alone, so both have to carry the same name.
    TQuery query_{"ModelDB"};
};

QString Text(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

} // namespace

TEST_F(DataSetModelTest, ShowsEveryFieldAndRowWithTypedEditValues) {
    qtui::TDataSetModel model;
    // Created before the data set is attached, so it also watches the model change from empty to
    // three rows; Fatal ends the run at the first broken model rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetDataSet(&query_);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("FullName"));
    EXPECT_EQ(Text(model, 1, 2), QStringLiteral("上海东方机电设备厂"));
    EXPECT_EQ(Text(model, 1, 3), QString()) << "NULL shows empty";
    EXPECT_EQ(Text(model, 0, 3), QStringLiteral("12.5"));
    EXPECT_EQ(model.data(model.index(2, 0), Qt::EditRole).toLongLong(), 3);
    EXPECT_EQ(model.data(model.index(0, 3), Qt::EditRole).toDouble(), 12.5);
    // NULL is an invalid QVariant for editing, which keeps it apart from an empty text or 0.
    EXPECT_FALSE(model.data(model.index(1, 3), Qt::EditRole).isValid());
    // Field names are matched without regard to case.
    EXPECT_EQ(dataset::ValueToString(model.Value(2, "taxpayerid")), "110101000000003");
    // A row past the end yields null, not an exception.
    EXPECT_TRUE(dataset::IsNull(model.Value(9, "ID")));
}

TEST_F(DataSetModelTest, ChosenColumnsWithCaptionsAndAMissingField) {
    qtui::TDataSetModel model;
    // An empty caption falls back to the field name, and an unknown field still gets a column,
    // with empty cells.
    model.SetColumns({{"FullName", "纳税人名称"}, {"TaxpayerID", ""}, {"NoSuchField", "备注"}});
    model.SetDataSet(&query_);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("纳税人名称"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("TaxpayerID"));
    EXPECT_EQ(Text(model, 0, 0), QStringLiteral("北京星河商贸有限公司"));
    EXPECT_EQ(Text(model, 2, 2), QString());
}

TEST_F(DataSetModelTest, RefreshFollowsTheDataSetAndKeepsItsCurrentRow) {
    qtui::TDataSetModel model;
    model.SetDataSet(&query_);
    // RecNo counts from 1 and CurrentRow from 0, so after one Next they are 2 and 1.
    query_.Next();
    model.Refresh();
    EXPECT_EQ(query_.RecNo(), 2) << "reading the rows leaves the cursor where it was";
    EXPECT_EQ(model.CurrentRow(), 1);

    model.SetCurrentRow(2);
    EXPECT_EQ(query_.FieldByName("ID").AsInteger(), 3);
    model.SetCurrentRow(7);
    EXPECT_EQ(query_.FieldByName("ID").AsInteger(), 3) << "a row that does not exist is ignored";

    // The row is deleted behind the query's back; the query has to be reopened before the model
    // can show two rows.
    db_.Execute("DELETE FROM Account WHERE ID = 1");
    query_.Close();
    model.Refresh();
    EXPECT_EQ(model.rowCount(), 0) << "a closed data set shows no rows";
    EXPECT_EQ(model.CurrentRow(), -1);
    query_.Open();
    model.Refresh();
    EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(DataSetModelTest, FilteredRowsAreLeftOut) {
    qtui::TDataSetModel model;
    // Returning true keeps the record, so the rows with ID 1 and 3 remain and model row 1 is ID 3.
    query_.OnFilterRecord = [](dataset::TDataSet& ds) {
        return ds.FieldByName("ID").AsInteger() != 2;
    };
    query_.SetFiltered(true);
    model.SetDataSet(&query_);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(Text(model, 1, 0), QStringLiteral("3"));
}

TEST_F(DataSetModelTest, ARowBeingEditedIsNotDisturbed) {
    dataset::TTable table("ModelDB");
    table.SetTableName("Account");
    table.Open();
    qtui::TDataSetModel model;
    model.SetDataSet(&table);
    table.Edit();
    table.FieldByName("FullName").SetAsString("改过的名称");
    model.Refresh();
    // Still being in dsEdit shows that Refresh neither posted nor cancelled the pending change.
    EXPECT_EQ(table.State(), dataset::TDataSetState::dsEdit);
    table.Post();
    model.Refresh();
    EXPECT_EQ(Text(model, 0, 2), QStringLiteral("改过的名称"));
}
