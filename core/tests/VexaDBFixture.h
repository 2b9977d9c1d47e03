// A test installation root with a data folder, a private config folder for the protection key,
// the main data module open on a fresh database, and the sqlite3 command-line tool as the
// peer that reads the database file independently.
#pragma once

#include "TestRoot.h"

#include "core/database/dmVexa.h"
#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class VexaDBFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testRoot_ = std::make_unique<vexa::coretest::TTestRoot>(
            std::filesystem::temp_directory_path() /
            ("vexa-db-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        root_ = testRoot_->Path();
        dm_ = std::make_unique<vexa::TVexaDM>();
    }

    void TearDown() override {
        dm_.reset();
        testRoot_.reset();
    }

    // The database file.
    std::string DatabaseFile() const { return (root_ / "data" / "VexaDB.db").string(); }

    // What the sqlite3 tool prints for the SQL, run on the database file (trailing newline
    // removed).
    std::string Sqlite(const std::string& sql) const {
        std::string output =
            vexa::test::RunCommand("sqlite3 -batch '" + DatabaseFile() + "' \"" + sql + "\" 2>&1");
        while (!output.empty() && output.back() == '\n')
            output.pop_back();
        return output;
    }

    // What the sqlite3 tool prints for each query (each ending in ";"), in one run of the tool:
    // the outputs follow each other, parted by lines "|".
    std::string SqliteEach(const std::vector<std::string>& queries) const {
        std::string sql;
        for (const std::string& query : queries)
            sql += (sql.empty() ? "" : "SELECT '|';") + query;
        return Sqlite(sql);
    }

    std::unique_ptr<vexa::coretest::TTestRoot> testRoot_;
    std::filesystem::path root_;
    std::unique_ptr<vexa::TVexaDM> dm_;
};
