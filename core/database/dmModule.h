// The data module of the tables Module (what the main window can open) and Category (the
// groups and menus the modules belong to).
#pragma once

#include "core/database/dmCustom.h"
#include "platform/dataset/DataSet.h"

namespace vexa {

// Owner of the Module and Category data sets. Main thread only; whoever opens a data set
// closes it again.
class TModuleDM : public TCustomDM {
public:
    // Creates the data sets on the database "VexaDB" (which need not be open yet).
    TModuleDM();

    dataset::TTable tabModule;   // table Module
    dataset::TTable tabCategory; // table Category
    // Every module ordered by Category, Index.
    dataset::TQuery queryModule;
    // The categories with CatType > 0 and Level > 0, ordered by Level, Index.
    dataset::TQuery queryCategory;
    // Free statements: the highest ID, the Active flag, the deletes.
    dataset::TQuery queryCommon;
};

// The module data module, created when the core loads.
extern TModuleDM* ModuleDM;

} // namespace vexa
