// Start-up figures (not pass/fail). The host program from process start to its first window
// shown (offscreen), beside a bare Qt program that shows one dialog; and the module registry's
// Init over 500 modules and 100 categories, beside reading the same rows through the SQLite C
// API.
#include "FirstWindow.h"
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaModule.h"
#include "core/globals/unitConsts.h"
#include "host/tests/HostRoot.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

using vexa::testsupport::THostRoot;

namespace {

// Launches the host ten times from one prepared root. The package and the main form class named in
// the settings decide which window it opens, and each time is the one SecondsToFirstWindow
// returns.
void BM_HostToFirstWindow(benchmark::State& state) {
    THostRoot root("startup-bench", VEXA_HOST_PROGRAM, VEXA_CORE_LIBRARY);
    root.Link(VEXA_HOST_SHELL_PACKAGE);
    root.SetSettings({{"SYSTEM.LOADBPLPACKAGES", "HostTestShell"},
                      {"UI.MAINFORMCLASSNAME", "THostTestMainForm"}});
    const std::string command =
        "cd '" + root.Dir().string() + "' && QT_QPA_PLATFORM=offscreen ./bin/Vexa 2>/dev/null";
    for (auto _ : state)
        state.SetIterationTime(vexa::bench::SecondsToFirstWindow(state, command));
}
// Without manual time the library would report its own clock and ignore the values set in the
// loop.
BENCHMARK(BM_HostToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PeerQtToFirstWindow(benchmark::State& state) {
    vexa::bench::PeerQtToFirstWindow(state, VEXA_QT_PEER_PROGRAM);
}
BENCHMARK(BM_PeerQtToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A database with 500 modules in 100 categories.
class TModuleDatabase {
public:
    // Points the global RootPath at a fresh directory before creating the data module, because
    // that is where the module's database file is placed. Only one such object should live at a
    // time: a second in the same process would get the same directory and wipe it.
    TModuleDatabase()
        : dir_(std::filesystem::temp_directory_path() /
               ("vexa-module-bench-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "data");
        saved_ = vexa::VexaGlobals->RootPath;
        vexa::VexaGlobals->RootPath = dir_.string() + "/";
        dm_ = std::make_unique<vexa::TVexaDM>();
        dm_->dbMain.StartTransaction(nullptr);
        // Levels cycle through 1, 2 and 3 (c = 4 gives 2). Level and CatType are above zero in
        // each row, so the peer's WHERE clause keeps the full 100 categories.
        for (int c = 0; c < 100; ++c)
            dm_->Execute("INSERT INTO Category (Category, Label, Level, CatType, \"Index\", "
                         "ImageIndex) VALUES ('CAT" +
                         std::to_string(c) + "', '分类" + std::to_string(c) + "', " +
                         std::to_string(1 + c % 3) + ", 1, " + std::to_string(c) + ", 5)");
        // Each category gets five modules: CAT7 holds modules 7, 107, 207, 307 and 407. IDs start
        // at 1, one above the number in the name.
        for (int m = 0; m < 500; ++m)
            dm_->Execute("INSERT INTO Module (ID, Category, ModuleName, DisplayName, "
                         "Description, URL, ModuleType, \"Index\", ExtProps, ActionType, "
                         "FrameClassName, Active, Version) VALUES (" +
                         std::to_string(m + 1) + ", 'CAT" + std::to_string(m % 100) +
                         "', 'MODULE_" + std::to_string(m) + "', '功能模块" + std::to_string(m) +
                         "', '模块说明', 'http://127.0.0.1/page" + std::to_string(m) + "', 1, " +
                         std::to_string(m) + ", '" + std::to_string(m % 20) +
                         ";x', 1, 'TTaxListFrame', 1, 20240101)");
        // The peer reads through a connection of its own, which sees these rows only once they are
        // committed.
        dm_->dbMain.Commit(true);
    }
    ~TModuleDatabase() {
        // Releases the data module while its directory still exists; left to member destruction,
        // it would go after the directory was removed.
        dm_.reset();
        vexa::VexaGlobals->RootPath = saved_;
        std::filesystem::remove_all(dir_);
    }
    std::string File() const { return (dir_ / "data" / "VexaDB.db").string(); }

private:
    std::filesystem::path dir_;
    std::string saved_;
    std::unique_ptr<vexa::TVexaDM> dm_;
};

// A new helper in each iteration makes Init start from an empty registry. Its construction and
// destruction are part of the time.
void BM_ModuleHelperInit(benchmark::State& state) {
    TModuleDatabase database;
    for (auto _ : state) {
        vexa::TVexaModuleHelper helper;
        helper.Init();
        benchmark::DoNotOptimize(helper.Modules().size());
    }
}
BENCHMARK(BM_ModuleHelperInit)->Unit(benchmark::kMillisecond);

// Every row and column of the same two selects, stepped with the SQLite C API.
void BM_PeerSqliteReadModules(benchmark::State& state) {
    TModuleDatabase database;
    sqlite3* db = nullptr;
    // Opened once outside the timed loop, and read-only, since the data module still holds the
    // same file.
    sqlite3_open_v2(database.File().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        // Summing the sizes gives the reads a result that DoNotOptimize can keep alive.
        std::size_t bytes = 0;
        for (const char* sql : {"SELECT * FROM Module ORDER BY Category, \"Index\"",
                                "SELECT * FROM Category WHERE CatType > 0 AND Level > 0 ORDER BY "
                                "Level, \"Index\""}) {
            sqlite3_stmt* statement = nullptr;
            // Prepared anew in each iteration, so compiling the SQL counts towards the peer's
            // time.
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            // Asking for the byte length of a numeric column makes SQLite convert it to text, so
            // numbers cost a conversion here too.
            while (sqlite3_step(statement) == SQLITE_ROW)
                for (int column = 0; column < sqlite3_column_count(statement); ++column)
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            // A statement left open would also make sqlite3_close refuse to close the connection.
            sqlite3_finalize(statement);
        }
        benchmark::DoNotOptimize(bytes);
    }
    // Closed before the database object leaves scope and deletes the file.
    sqlite3_close(db);
}
BENCHMARK(BM_PeerSqliteReadModules)->Unit(benchmark::kMillisecond);

} // namespace
