// The updater's downloads go through the proxy the client's settings configure: the stored
// proxy with its credentials as typed, the system's proxy only when the settings say so, and
// never the environment's behind a direct setting.
#include "platform/protect/Protect.h"
#include "update/updater/tests/UpdaterFixture.h"

#include <set>
#include <sqlite3.h>

namespace vexa::test {
namespace {

constexpr const char* UnreachableBase = "http://update.invalid/client";

void SetProxyEnvironment(const std::string& proxy) {
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
    if (proxy.empty())
        ::unsetenv("http_proxy");
    else
        ::setenv("http_proxy", proxy.c_str(), 1);
}

class UpdaterProxyTest : public UpdaterTest {
protected:
    void TearDown() override {
        SetProxyEnvironment("");
        UpdaterTest::TearDown();
    }

    // The global PROXY rows of the client's settings table: name, value, default value.
    void WriteProxySettings(const std::vector<std::array<std::string, 3>>& rows) {
        fs::create_directories(root + "data");
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open((root + "data/VexaDB.db").c_str(), &database), SQLITE_OK);
        Execute(database, "CREATE TABLE SystemConfig (UserID INTEGER NOT NULL, Category TEXT, "
                          "Name TEXT, Label TEXT, Description TEXT, Value TEXT, DefaultValue "
                          "TEXT, Internal INTEGER NOT NULL DEFAULT 0)");
        // Another user's row of the same name is not the installation's setting.
        Execute(database, "INSERT INTO SystemConfig (UserID, Category, Name, Value) VALUES (2, "
                          "'PROXY', 'PROXYTYPE', '4')");
        for (const auto& [name, value, defaultValue] : rows) {
            sqlite3_stmt* insert = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(database,
                                         "INSERT INTO SystemConfig (UserID, Category, Name, "
                                         "Value, DefaultValue) VALUES (0, 'PROXY', ?, ?, ?)",
                                         -1, &insert, nullptr),
                      SQLITE_OK);
            int column = 0;
            for (const std::string* text : {&name, &value, &defaultValue})
                sqlite3_bind_text(insert, ++column, text->c_str(), -1, SQLITE_TRANSIENT);
            EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_finalize(insert);
        }
        sqlite3_close(database);
    }

    // An update server that only the proxy reaches, or the loopback server itself.
    void UseServer(const std::string& base) {
        WriteBytes(root + "bin/deployment.ini", "[Keys]\nUpdatePublicKey=" + TestPublicKeyText() +
                                                    "\n[Update]\nServerUrl=" + base +
                                                    "\nStallSeconds=1\n");
    }

    // Publishes one package and its list at the server and at the proxy alike.
    void PublishEverywhere() {
        const std::string package = Publish("core_2.zip", {{"bin/libcore.so", "core 2"}});
        const std::string list = "[core]\nFILENAME=core_2.zip\n";
        ServeList(list);
        proxy.Serve("/client/core_2.zip", THttpReply::Ok(ReadBytes(package)));
        proxy.Serve("/client/core_2.zip.sig", THttpReply::Ok(SignPackage(package, "core_2.zip")));
        proxy.Serve("/client/update2.txt", THttpReply::Ok(list));
    }

    static void Execute(sqlite3* database, const char* sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, &error), SQLITE_OK)
            << (error != nullptr ? error : "");
        sqlite3_free(error);
    }

    TLoopbackHttpServer proxy;
};

TEST_F(UpdaterProxyTest, DownloadsGoWhereTheClientsSettingsSendThem) {
    const std::string user = "u%41ser:甲";
    const std::string password = "p@ss%41:乙";
    struct TCase {
        const char* name;
        const char* type;               // "" writes no settings at all
        bool serverOnlyThroughTheProxy; // the update server's own host does not exist
        bool environmentProxy;          // http_proxy names the loopback proxy
        bool viaProxy;                  // what the proxy must have seen
    };
    const TCase cases[] = {
        {"HTTP proxy with credentials", "4", true, false, true},
        {"the system's proxy", "5", true, true, true},
        {"direct, although the environment names a proxy", "0", false, true, false},
        {"no settings: direct, as the client's default", "", false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root + "data");
        fs::remove(root + "bin/libcore.so");
        fs::remove(root + "update/update20.txt");
        const std::size_t proxyBefore = proxy.Requests().size();
        const std::size_t serverBefore = server.Requests().size();
        const std::string port = std::to_string(proxy.Port());
        if (*c.type != '\0')
            WriteProxySettings(
                {{"PROXYTYPE", c.type, "0"},
                 {"HOST", "127.0.0.1", ""},
                 {"PORT", " ", port}, // a blank value takes the default
                 {"NEEDPROXYAUTHENTICATION", "1", "0"},
                 {"USERNAME", user, ""},
                 {"PASSWORD", protect::ProtectText(password, "PROXY.PASSWORD"), ""}});
        proxy.RequireProxyAuthorization(user, password);
        SetProxyEnvironment(c.environmentProxy ? "http://127.0.0.1:" + port : "");
        UseServer(c.serverOnlyThroughTheProxy ? UnreachableBase : server.Url("/client"));
        PublishEverywhere();

        RunUpdater();

        ASSERT_TRUE(fs::exists(root + "bin/libcore.so")) << Log();
        EXPECT_EQ(ReadBytes(root + "bin/libcore.so"), "core 2");
        // The list, the package and its signature, each asked of the proxy for the update
        // server's address.
        const auto seen = proxy.Requests();
        std::set<std::string> targets;
        for (std::size_t i = proxyBefore; i < seen.size(); ++i)
            targets.insert(seen[i].Target);
        const std::string base = std::string(UnreachableBase) + "/";
        const std::set<std::string> expected = {base + "core_2.zip", base + "core_2.zip.sig",
                                                base + "update2.txt"};
        EXPECT_EQ(targets, c.viaProxy ? expected : std::set<std::string>());
        EXPECT_EQ(server.Requests().size() == serverBefore, c.viaProxy);
    }
}

TEST_F(UpdaterProxyTest, TheStoredSettingsReadAsTheClientReadsThem) {
    proxy.RequireProxyAuthorization("u", "p");
    const std::string port = std::to_string(proxy.Port());
    // No authentication asked: the credentials stay at home; "nil" is an empty text.
    WriteProxySettings({{"PROXYTYPE", "3", "0"},
                        {"HOST", "proxy.example", ""},
                        {"PORT", "1080", ""},
                        {"NEEDPROXYAUTHENTICATION", "0", "0"},
                        {"USERNAME", "u", ""},
                        {"PASSWORD", "nil", ""}});
    sys::TCurlProxy read = LoadClientProxy(root);
    EXPECT_EQ(read.Url, "socks5://proxy.example:1080");
    EXPECT_EQ(read.UserName, "");

    // A password sealed under another purpose (or another user's key) opens as empty.
    fs::remove_all(root + "data");
    WriteProxySettings({{"PROXYTYPE", "4", "0"},
                        {"HOST", "127.0.0.1", ""},
                        {"PORT", port, ""},
                        {"NEEDPROXYAUTHENTICATION", "1", "0"},
                        {"USERNAME", "u", ""},
                        {"PASSWORD", protect::ProtectText("p", "LOGIN.PASSWORD"), ""}});
    read = LoadClientProxy(root);
    EXPECT_EQ(read.Url, "http://127.0.0.1:" + port);
    EXPECT_EQ(read.UserName, "u");
    EXPECT_EQ(read.Password, "");

    // So the proxy refuses every download: nothing is installed and the log says why.
    UseServer(UnreachableBase);
    PublishEverywhere();
    RunUpdater();
    EXPECT_FALSE(fs::exists(root + "bin/libcore.so"));
    EXPECT_NE(Log().find("下载" + std::string(UnreachableBase) + "/update2.txt失败"),
              std::string::npos)
        << Log();
    EXPECT_GE(proxy.Requests().size(), 1u);

    // A database that is no database reads as no settings.
    fs::remove_all(root + "data");
    fs::create_directories(root + "data");
    WriteBytes(root + "data/VexaDB.db", "not a database");
    EXPECT_EQ(LoadClientProxy(root).Url, "");
}

} // namespace
} // namespace vexa::test
