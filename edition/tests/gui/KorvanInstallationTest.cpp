// The shipped installation: its database names the regional edition's packages, login and main
// windows and the workspace's module, and loading the plug-in registers those classes.
#include "KorvanFixture.h"

#include "platform/classreg/ClassRegistry.h"
#include "platform/classreg/Package.h"

#include <sqlite3.h>

using namespace vexa;

namespace {

// One value of the staged installation's database; "" when there is none.
std::string StagedValue(const std::string& Sql) {
    // VEXA_STAGE_DIR has to be set by whoever runs the test, since a std::string cannot be built
    // from a null pointer.
    const std::string file = std::string(std::getenv("VEXA_STAGE_DIR")) + "/data/VexaDB.db";
    sqlite3* db = nullptr;
    std::string value;
    // Read-only and without the create flag: a missing database fails to open instead of being
    // made empty, and the staged file stays unchanged.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // A failed prepare, a result without rows and a NULL column all leave the value empty.
        if (sqlite3_prepare_v2(db, Sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // Finalizing comes before closing, because sqlite3_close refuses a connection with a live
        // statement. After a failed prepare the pointer is null, which finalize accepts.
        sqlite3_finalize(statement);
    }
    // Outside the condition, because SQLite usually hands out a connection even when opening
    // fails, and it must be released too.
    sqlite3_close(db);
    return value;
}

// Reads the row of user 0. Both arguments go into the SQL text as they stand, so they must not
// contain a single quote.
std::string Setting(const std::string& Category, const std::string& Name) {
    return StagedValue("SELECT Value FROM SystemConfig WHERE UserID = 0 AND Category = '" +
                       Category + "' AND Name = '" + Name + "'");
}

TEST(KorvanInstallation, AFreshInstallationStartsOnTheRegionalEdition) {
    EXPECT_EQ(Setting("UI", "LOGINFORMCLASSNAME"), "TKorvanLoginForm");
    EXPECT_EQ(Setting("UI", "MAINFORMCLASSNAME"), "TKorvanMainForm");
    const std::string packages = Setting("SYSTEM", "LOADBPLPACKAGES");
    // Searched as a substring, so the test does not depend on the order or separators of the list.
    EXPECT_NE(packages.find("korvanfull"), std::string::npos) << packages;
    EXPECT_NE(packages.find("vexa_modules"), std::string::npos) << packages;
    EXPECT_EQ(StagedValue("SELECT FrameClassName FROM Module WHERE StartupIndex > 0"),
              "TKorvanEitMainFrame");
    EXPECT_EQ(StagedValue("SELECT COUNT(*) FROM AccountPropDef WHERE Required = 1"), "7");
    EXPECT_NE(StagedValue("SELECT COUNT(*) FROM FormType WHERE Category = 'TAX'"), "0");

    const std::string bin = std::string(std::getenv("VEXA_STAGE_DIR")) + "/bin/";
    classreg::TPackageLoader::Instance().LoadPackage("korvanfull", bin);
    for (const char* name :
         {"TKorvanLoginForm", "TKorvanMainForm", "TKorvanEitMainFrame", "TTaxEitMainForm"})
        EXPECT_TRUE(classreg::IsClassRegistered(name)) << name;
    // The checks above are EXPECTs, so the package is unloaded even when a class is not
    // registered.
    classreg::TPackageLoader::Instance().UnloadPackage("korvanfull");
}

} // namespace
