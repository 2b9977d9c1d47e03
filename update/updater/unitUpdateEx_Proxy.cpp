// The proxy settings of the client, read by the updater from the installation's database.
#include "platform/protect/Protect.h"
#include "platform/rtl/SysUtils.h"
#include "update/updater/unitUpdateEx.h"

#include <filesystem>
#include <map>
#include <sqlite3.h>

namespace vexa {
namespace {

constexpr const char* PasswordPurpose = "PROXY.PASSWORD";

// The effective values of the global PROXY rows by name: Value, or DefaultValue when Value
// is blank; the first row of a name counts, as in the client. Empty when the database cannot
// be read.
std::map<std::string, std::string> ReadProxyRows(const std::string& databaseFile) {
    std::map<std::string, std::string> rows;
    if (!std::filesystem::exists(databaseFile))
        return rows;
    sqlite3* database = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(databaseFile.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_busy_timeout(database, 2000) == SQLITE_OK &&
        sqlite3_prepare_v2(database,
                           "SELECT Name, Value, DefaultValue FROM SystemConfig WHERE UserID = 0 "
                           "AND Category = 'PROXY' ORDER BY rowid",
                           -1, &statement, nullptr) == SQLITE_OK) {
        const auto text = [statement](int column) {
            const unsigned char* value = sqlite3_column_text(statement, column);
            return value != nullptr ? std::string(reinterpret_cast<const char*>(value))
                                    : std::string();
        };
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const std::string value = text(1);
            rows.emplace(text(0), rtl::Trim(value).empty() ? text(2) : value);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return rows;
}

std::string RowValue(const std::map<std::string, std::string>& rows, const std::string& name) {
    const auto found = rows.find(name);
    return found != rows.end() ? found->second : std::string();
}

// A proxy text as the client reads it: "nil" stands for an empty value.
std::string NilAsEmpty(const std::string& value) {
    return value == "nil" ? std::string() : value;
}

} // namespace

sys::TCurlProxy LoadClientProxy(const std::string& rootDir) {
    const std::map<std::string, std::string> rows = ReadProxyRows(rootDir + "data/VexaDB.db");
    sys::TProxySettings settings;
    settings.Type = RowValue(rows, "PROXYTYPE");
    settings.Host = NilAsEmpty(RowValue(rows, "HOST"));
    settings.Port = NilAsEmpty(RowValue(rows, "PORT"));
    settings.UserName = NilAsEmpty(RowValue(rows, "USERNAME"));
    settings.Password =
        NilAsEmpty(protect::UnprotectStoredText(RowValue(rows, "PASSWORD"), PasswordPurpose));
    settings.NeedAuthentication = rtl::Trim(RowValue(rows, "NEEDPROXYAUTHENTICATION")) == "1";
    return sys::TransferProxyOf(settings);
}

} // namespace vexa
