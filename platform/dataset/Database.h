// The connection to the local SQL database: one SQLite file per named database in a folder,
// transactions, direct execution of statements and scripts, and the session that finds a
// database by its name so that data sets created before the connection can still use it.
#pragma once

#include "platform/dataset/Value.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace vexa::dataset {

class TDataSet;
class TParams;

// A named database: the file <Directory><DatabaseName>.db. The connection registers itself
// under its name with the session for as long as it exists.
class TDatabase {
public:
    // Creates a closed connection registered under DatabaseName; raises EDatabaseError when a
    // connection of that name exists.
    explicit TDatabase(std::string databaseName);
    // Closes the connection (rolling back an open transaction) and unregisters it.
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    // The name by which data sets find this connection.
    const std::string& DatabaseName() const { return databaseName_; }
    // The folder of the database file, with a trailing "/"; set before Open.
    std::string Directory;
    // The database file: Directory + DatabaseName + ".db".
    std::string FileName() const;

    // Opens the file, creating an empty database file when the folder exists but the file
    // does not. A missing or unusable folder, or a file that is not a database, raises
    // EDatabaseError and leaves the connection closed. Opening an open connection does nothing.
    void Open();
    // Closes every data set open on the connection, rolls back an open transaction and closes
    // the file. Closing a closed connection does nothing.
    void Close();
    // Closes every data set open on the connection; the connection stays open.
    void CloseDataSets();
    // True while the file is open.
    bool Connected() const { return handle_ != nullptr; }

    // True between StartTransaction and Commit or Rollback.
    bool InTransaction() const { return inTransaction_; }
    // Starts the one transaction of the connection. Tables names the tables it must cover,
    // nullptr all of them; the engine locks the whole database, so a list is always covered.
    // Raises when the connection is closed or a transaction is already open.
    void StartTransaction(const std::vector<std::string>* tables = nullptr);
    // Commits the open transaction. The engine writes committed data through to the disk
    // before it returns, so ForceFlush is always honoured. Raises when none is open.
    void Commit(bool forceFlush = true);
    // Rolls the open transaction back. Raises when none is open.
    void Rollback();

    // Runs one SQL statement with its named parameters bound from Params (nullptr: the
    // statement has none) and returns the number of rows it inserted, changed or deleted
    // (0 for other statements). Engine errors raise EDatabaseError with the engine's message.
    std::int64_t Execute(std::string_view sql, const TParams* params = nullptr);
    // Runs a script of several statements without parameters, stopping at the first error,
    // which raises EDatabaseError; statements before it stay applied unless a transaction
    // around the call is rolled back.
    void ExecuteScript(std::string_view script);
    // True when the database holds a table of that name.
    bool TableExists(std::string_view tableName);

    // The engine connection while open, else nullptr (for the data sets of this library).
    sqlite3* Handle() const { return handle_; }
    // The connection when open, else raises EDatabaseError naming the database.
    sqlite3* RequireHandle() const;

    // Records an open data set so that Close can close it (called by TDataSet).
    void AttachDataSet(TDataSet* dataSet) { dataSets_.insert(dataSet); }
    // Forgets a data set that closed (called by TDataSet).
    void DetachDataSet(TDataSet* dataSet) { dataSets_.erase(dataSet); }

private:
    void RunControl(const char* sql);

    std::string databaseName_;
    sqlite3* handle_ = nullptr;
    bool inTransaction_ = false;
    std::set<TDataSet*> dataSets_;
};

// The session "Default": finds databases by name and keeps the session passwords, which
// outlive any one connection.
class TSession {
public:
    // The one session of the process.
    static TSession& Default();

    // The registered connection of that name (names compare without regard to case), or
    // nullptr when none exists.
    TDatabase* FindDatabase(std::string_view databaseName) const;
    // The registered connection of that name; raises EDatabaseError when none exists.
    TDatabase& DatabaseByName(std::string_view databaseName) const;

    // Adds a password to the session (once). Engines with table encryption open their files
    // with the session's passwords; SQLite files are not encrypted, so here they are only kept.
    void AddPassword(const std::string& password);
    // The passwords added so far, in order.
    const std::vector<std::string>& Passwords() const { return passwords_; }

    // Registers a connection under its name (called by TDatabase).
    void Register(TDatabase* database);
    // Removes a connection (called by TDatabase).
    void Unregister(TDatabase* database);

private:
    std::vector<TDatabase*> databases_;
    std::vector<std::string> passwords_;
};

} // namespace vexa::dataset
