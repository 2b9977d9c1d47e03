// The data module that owns the connection to the local database.
#include "core/database/dmCustomMain.h"

namespace vexa {

// Forwards connection and transaction calls unchanged to `dbMain`; only Execute adds logic,
// running a statement either directly on the connection or in the caller's query.
TCustomMainDM::TCustomMainDM() = default;

void TCustomMainDM::OpenDB() {
    dbMain.Open();
}

void TCustomMainDM::CloseDB() {
    dbMain.Close();
}

bool TCustomMainDM::GetInTransaction() const {
    return dbMain.InTransaction();
}

void TCustomMainDM::StartTransaction(const std::vector<std::string>* Tables) {
    dbMain.StartTransaction(Tables);
}

void TCustomMainDM::Commit(bool ForceFlush) {
    dbMain.Commit(ForceFlush);
}

void TCustomMainDM::Rollback() {
    dbMain.Rollback();
}

int TCustomMainDM::Execute(const std::string& SQL, const dataset::TParams* Params,
                           dataset::TQuery* Query) {
    if (Query == nullptr)
        return static_cast<int>(dbMain.Execute(SQL, Params));
    // The SQL goes in first because the loop below walks the parameters that belong to it. Values
    // in Params whose name the statement lacks are ignored.
    Query->SetSQL(SQL);
    if (Params != nullptr)
        for (int i = 0; i < Query->Params().Count(); ++i) {
            dataset::TParam& param = Query->Params()[i];
            if (const dataset::TParam* given = Params->FindParam(param.Name()))
                if (given->Assigned())
                    param.SetValue(given->Value());
        }
    return static_cast<int>(Query->ExecSQL());
}

} // namespace vexa
