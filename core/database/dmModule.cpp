// The Module and Category data sets.
#include "core/database/dmModule.h"

#include "core/database/dmCustomMain.h"

namespace vexa {

namespace {

// Sets up the table and query objects for Module and Category when the core loads; the constructor
// only assigns names and statements and opens nothing.
TModuleDM moduleDMInstance;

} // namespace

TModuleDM* ModuleDM = &moduleDMInstance;

TModuleDM::TModuleDM()
    : tabModule(VexaDatabaseName), tabCategory(VexaDatabaseName), queryModule(VexaDatabaseName),
      queryCategory(VexaDatabaseName), queryCommon(VexaDatabaseName) {
    tabModule.SetTableName("Module");
    tabCategory.SetTableName("Category");
    // INDEX is an SQL keyword, so the column name needs its quotes.
    queryModule.SetSQL("SELECT * FROM Module ORDER BY Category, \"Index\"");
    queryCategory.SetSQL("SELECT * FROM Category WHERE CatType > 0 AND Level > 0 "
                         "ORDER BY Level, \"Index\"");
}

} // namespace vexa
