// The running main data module: opens the local database in <root>data/ when it is created,
// making a fresh database from the schema script when the file holds no tables yet.
#pragma once

#include "core/database/dmCustomMain.h"

#include <string>

namespace vexa {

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
