// The running main data module: opens the local database in <root>data/ when it is created,
// making a fresh database from the schema script when the file holds no tables yet.
#pragma once

#include "core/database/dmCustomMain.h"

#include <string>

namespace vexa {

// Deployment settings of the local database: the two session passwords with which databases
// of engines with table encryption were written. SQLite files are not encrypted, so they are
// added to the session and kept, nothing more.
struct TVexaDBSettings {
    std::string SessionPassword = "KettleRunsBlueFox";            // the first session password
    std::string SecondSessionPassword = "KettleRunsBlueFoxAtSea"; // the second session password
};

// The database settings in force; a deployment changes them before creating TVexaDM.
extern TVexaDBSettings VexaDBSettings;

// The schema script (tables, delivered settings rows, user_version) of a fresh database.
extern const char* const VexaDBSchemaScript;

// The main data module. The host creates it first at start-up; the constructor opens the
// database and registers the module as `VexaDM`.
class TVexaDM : public TCustomMainDM {
public:
    // Runs DataModuleCreate; on failure the exception passes to the caller and `VexaDM`
    // stays unset.
    TVexaDM();
    // Runs DataModuleDestroy and unsets `VexaDM`.
    ~TVexaDM() override;

    // Opens <root>data/VexaDB.db (root from VexaGlobals), adds the session passwords and,
    // when the database holds no tables, runs the schema script in one transaction. A missing
    // data folder raises dataset::EDatabaseError naming it; nothing is created elsewhere.
    void DataModuleCreate();
    // Closes every data set open on the connection.
    void DataModuleDestroy();
};

// The main data module while it exists, else nullptr.
extern TVexaDM* VexaDM;

} // namespace vexa
