// The data module that owns the one connection to the local database, with its transaction
// and direct-execution operations.
#pragma once

#include "core/database/dmCustom.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Database.h"

#include <string>
#include <vector>

namespace vexa {

// The name under which every data set of the client finds the local database.
inline constexpr const char* VexaDatabaseName = "VexaDB";

// Owner of the database connection `dbMain`.
class TCustomMainDM : public TCustomDM {
public:
    // Creates the closed connection under the name "VexaDB".
    TCustomMainDM();

    // The connection to the local database.
    dataset::TDatabase dbMain{VexaDatabaseName};

    // Opens the connection; raises dataset::EDatabaseError when the folder or file is unusable.
    void OpenDB();
    // Closes the connection and every data set open on it.
    void CloseDB();
    // True while a transaction is open on the connection.
    bool GetInTransaction() const;
    // Starts the one transaction of the connection, covering the listed tables (nullptr: all
    // tables). The engine locks the whole database, so a list covers at least those tables.
    // Raises when a transaction is already open.
    void StartTransaction(const std::vector<std::string>* Tables);
    // Commits the open transaction; committed data is on the disk when it returns, so
    // ForceFlush is always honoured.
    void Commit(bool ForceFlush);
    // Rolls the open transaction back.
    void Rollback();
    // Runs one SQL statement with the values of Params bound to its named parameters and
    // returns the number of rows it affected. With a Query the statement runs in that query,
    // which keeps its SQL, parameters and RowsAffected. Engine errors raise
    // dataset::EDatabaseError.
    int Execute(const std::string& SQL, const dataset::TParams* Params = nullptr,
                dataset::TQuery* Query = nullptr);
};

} // namespace vexa
