// The database connection and the session that finds connections by name.
#include "platform/dataset/Database.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Statement.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::dataset {

// Opens, runs SQL on and closes one SQLite connection per object, and keeps a process-wide list in
// which the objects are found by name. Construction only enters the object in that list. Open must
// succeed before statements run, because Execute, ExecuteScript, TableExists and the transaction
// calls get the connection from RequireHandle, which throws while it is closed. The flag
// inTransaction_ follows the BEGIN, COMMIT and ROLLBACK sent through RunControl, and Close resets
// it along with the handle after closing the attached data sets.
TDatabase::TDatabase(std::string databaseName) : databaseName_(std::move(databaseName)) {
    TSession::Default().Register(this);
}

TDatabase::~TDatabase() {
    Close();
    // The session holds plain pointers, so the entry must go before the object does, or a later
    // name lookup would read a destroyed connection.
    TSession::Default().Unregister(this);
}

std::string TDatabase::FileName() const {
    return Directory + databaseName_ + ".db";
}

void TDatabase::Open() {
    if (Connected())
        return;
    struct stat info {};
    if (Directory.empty() || stat(Directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw EDatabaseError("The database folder \"" + Directory + "\" does not exist");
    // Writing to the folder itself is needed because SQLite creates its journal beside the
    // database file; execute permission is what lets files inside be reached.
    if (access(Directory.c_str(), R_OK | W_OK | X_OK) != 0)
        throw EDatabaseError("The database folder \"" + Directory +
                             "\" is not readable and writable");
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(FileName().c_str(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        // The engine may hand back a connection even when opening fails. Its message belongs to
        // that connection, so it is copied before the close.
        const std::string message = "Cannot open the database \"" + FileName() +
                                    "\": " + (handle ? sqlite3_errmsg(handle) : "out of memory");
        sqlite3_close_v2(handle);
        throw EDatabaseError(message);
    }
    sqlite3_extended_result_codes(handle, 1);
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(handle, 5000);
    // Reading the schema makes a file that is not a database fail here, not at first use.
    if (sqlite3_exec(handle, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string message =
            "Cannot open the database \"" + FileName() + "\": " + sqlite3_errmsg(handle);
        sqlite3_close_v2(handle);
        throw EDatabaseError(message);
    }
    // Assigned last, so a throw on the way here leaves Connected() false and Open can be called
    // again.
    handle_ = handle;
}

void TDatabase::CloseDataSets() {
    // Closing a data set detaches it, so walk a copy.
    const std::set<TDataSet*> open = dataSets_;
    for (TDataSet* dataSet : open)
        dataSet->Close();
}

void TDatabase::Close() {
    if (!Connected())
        return;
    // Runs while handle_ is still set, so the data sets can still reach the connection as they
    // close.
    CloseDataSets();
    sqlite3_close_v2(handle_); // an open transaction is rolled back by the engine
    handle_ = nullptr;
    inTransaction_ = false;
}

sqlite3* TDatabase::RequireHandle() const {
    if (!Connected())
        throw EDatabaseError("The database \"" + databaseName_ + "\" is not open");
    return handle_;
}

void TDatabase::RunControl(const char* sql) {
    if (sqlite3_exec(RequireHandle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        ThrowEngineError(handle_, "Transaction error");
}

void TDatabase::StartTransaction(const std::vector<std::string>* tables) {
    if (inTransaction_)
        throw EDatabaseError("A transaction is already active on the database \"" + databaseName_ +
                             "\"");
    // Locks the whole database: every table of a list is covered, and all others too.
    RunControl("BEGIN IMMEDIATE");
    // Set only after BEGIN succeeded; if the lock cannot be had in time, RunControl throws and the
    // flag stays false.
    inTransaction_ = true;
}

void TDatabase::Commit(bool forceFlush) {
    if (!inTransaction_)
        throw EDatabaseError("No transaction is active on the database \"" + databaseName_ + "\"");
    RunControl("COMMIT");
    // A COMMIT that throws skips this line, so the transaction still counts as open and the caller
    // can retry or call Rollback.
    inTransaction_ = false;
}

void TDatabase::Rollback() {
    if (!inTransaction_)
        throw EDatabaseError("No transaction is active on the database \"" + databaseName_ + "\"");
    inTransaction_ = false;
    // A failed statement may already have ended the transaction inside the engine.
    if (!sqlite3_get_autocommit(RequireHandle()))
        RunControl("ROLLBACK");
}

std::int64_t TDatabase::Execute(std::string_view sql, const TParams* params) {
    sqlite3* handle = RequireHandle();
    TStatement statement(handle, sql);
    statement.Bind(params);
    // The counter runs over the whole life of the connection, so the difference belongs to this
    // statement alone, including rows changed by triggers. A CREATE TABLE after a three-row UPDATE
    // leaves it unmoved and gives 0, where sqlite3_changes would still report 3.
    const sqlite3_int64 before = sqlite3_total_changes64(handle);
    statement.RunToEnd();
    return sqlite3_total_changes64(handle) - before;
}

void TDatabase::ExecuteScript(std::string_view script) {
    // sqlite3_exec reads up to a zero byte, which a string_view need not have, hence the copy.
    const std::string text(script);
    char* error = nullptr;
    if (sqlite3_exec(RequireHandle(), text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = std::string("SQL script error: ") + (error ? error : "");
        sqlite3_free(error);
        throw EDatabaseError(message);
    }
}

bool TDatabase::TableExists(std::string_view tableName) {
    TStatement statement(RequireHandle(),
                         "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 "
                         "COLLATE NOCASE");
    statement.BindAt(1, std::string(tableName));
    return statement.Step();
}

TSession& TSession::Default() {
    // Built on first use. A static TDatabase calls this in its constructor, so the session is
    // complete first and is destroyed after it.
    static TSession session;
    return session;
}

TDatabase* TSession::FindDatabase(std::string_view databaseName) const {
    for (TDatabase* database : databases_)
        if (SameName(database->DatabaseName(), databaseName))
            return database;
    return nullptr;
}

TDatabase& TSession::DatabaseByName(std::string_view databaseName) const {
    TDatabase* database = FindDatabase(databaseName);
    if (database == nullptr)
        throw EDatabaseError("Database \"" + std::string(databaseName) + "\" not found");
    return *database;
}

void TSession::AddPassword(const std::string& password) {
    if (std::find(passwords_.begin(), passwords_.end(), password) == passwords_.end())
        passwords_.push_back(password);
}

void TSession::Register(TDatabase* database) {
    // The check uses SameName, so "SESSIONDB" collides with "SessionDB" and a lookup has at most
    // one match.
    if (FindDatabase(database->DatabaseName()) != nullptr)
        throw EDatabaseError("Duplicate database name \"" + database->DatabaseName() + "\"");
    databases_.push_back(database);
}

void TSession::Unregister(TDatabase* database) {
    databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
}

} // namespace vexa::dataset
