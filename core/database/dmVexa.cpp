// The running main data module: opening the local database and making a fresh one.
#include "core/database/dmVexa.h"

#include "core/domain/unitVexaFormBackup.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitDeploymentKeys.h"

namespace vexa {

TVexaDM* VexaDM = nullptr;

namespace {

bool HoldsNoTables(dataset::TDatabase& database) {
    dataset::TQuery query(database.DatabaseName());
    query.SetSQL("SELECT COUNT(*) AS TableCount FROM sqlite_master WHERE type = 'table'");
    query.Open();
    return query.FieldByName("TableCount").AsInteger() == 0;
}

// Runs the schema script in one transaction, so that a failure leaves an empty database
// that the next start-up fills again.
void CreateSchema(TCustomMainDM& dm) {
    dm.StartTransaction(nullptr);
    try {
        dm.dbMain.ExecuteScript(VexaDBSchemaScript);
        dm.Commit(true);
    } catch (...) {
        if (dm.GetInTransaction())
            dm.Rollback();
        throw;
    }
}

} // namespace

TVexaDM::TVexaDM() {
    DataModuleCreate();
    VexaDM = this;
    // As the engine settles a transaction that a crash interrupted, the files of such a
    // restore are put back in step with the database.
    RecoverInterruptedRestore();
}

TVexaDM::~TVexaDM() {
    DataModuleDestroy();
    if (VexaDM == this)
        VexaDM = nullptr;
}

void TVexaDM::DataModuleCreate() {
    dbMain.Directory = VexaGlobals->RootPath + "data/";
    OpenDB();
    dataset::TSession& session = dataset::TSession::Default();
    const TVexaDBSettings passwords = SessionPasswords();
    session.AddPassword(passwords.SessionPassword);
    session.AddPassword(passwords.SessionPassword);
    session.AddPassword(passwords.SecondSessionPassword);
    if (HoldsNoTables(dbMain))
        CreateSchema(*this);
}

void TVexaDM::DataModuleDestroy() {
    dbMain.CloseDataSets();
}

} // namespace vexa
