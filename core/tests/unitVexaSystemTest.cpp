// Tests of the settings: key splitting, effective values, exact key matching, writes to
// missing rows, the cached settings with their defaults and setters, the changed-connection
// set, new users' copies, and the protected passwords as the sqlite3 tool sees them.
#include "VexaDBFixture.h"

#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Text.h"
#include "platform/rtl/DateTime.h"

#include <thread>
#include <vector>

using namespace vexa;

namespace {

// Checks TVexaSytemConfig against the SystemConfig table, whose rows are found by UserID, Category
// and Name, with UserID 0 holding the global settings. Tests plant values with StoreGlobal behind
// the object's back and then call Loaded, because the typed getters return values cached by a load
// or a setter, while GetGlobalValue and the similar lookups see the stored row. User reads and
// writes depend on the shared VexaGlobals->CurrentUserID, so it is set before them. config_ is
// never loaded and serves the tests that need just the direct lookups.
class SettingsTest : public VexaDBFixture {
protected:
    // Sets the stored Value of a global row directly, as another program would.
    void StoreGlobal(const std::string& category, const std::string& name,
                     const std::string& value) {
        // The SQL text given here serves only to create parameters named v, c and n; the statement
        // that uses them follows below.
        dataset::TParams params = dataset::TParams::FromSql(":v :c :n");
        params.ParamByName("v").SetAsString(value);
        params.ParamByName("c").SetAsString(category);
        params.ParamByName("n").SetAsString(name);
        // Exactly one row must change, so a mistyped key is reported here instead of leaving the
        // default in place. ASSERT returns from this helper only; the calling test goes on.
        ASSERT_EQ(dm_->Execute("UPDATE SystemConfig SET Value = :v WHERE UserID = 0 AND "
                               "Category = :c AND Name = :n",
                               &params),
                  1);
    }
    // The loaded settings after the global rows changed.
    TVexaSytemConfig Loaded() {
        // A new object each time means that unreadable text shows the built-in default and not a
        // value left by an earlier load.
        TVexaSytemConfig config;
        config.LoadGlobalConfig();
        return config;
    }

    TVexaSytemConfig config_;
};

// Keys split at the first dot, so "A.B.C" is category "A" and name "B.C"; without a dot the
// category is empty. With true, ChangeNullString turns an empty text into "nil" for storing, and
// with false it turns "nil" back. That match is case-sensitive, so "NIL" stays as it is.
TEST(SettingsKeyTest, SplittingAndNullTexts) {
    EXPECT_EQ(TVexaSytemConfig::CNCategory("SYSTEM.AUTOUPDATE"), "SYSTEM");
    EXPECT_EQ(TVexaSytemConfig::CNName("SYSTEM.AUTOUPDATE"), "AUTOUPDATE");
    EXPECT_EQ(TVexaSytemConfig::CNCategory("A.B.C"), "A");
    EXPECT_EQ(TVexaSytemConfig::CNName("A.B.C"), "B.C");
    EXPECT_EQ(TVexaSytemConfig::CNCategory("NODOT"), "");
    EXPECT_EQ(TVexaSytemConfig::CNName("NODOT"), "NODOT");
    EXPECT_EQ(TVexaSytemConfig::ChangeNullString("", true), "nil");
    EXPECT_EQ(TVexaSytemConfig::ChangeNullString("x", true), "x");
    EXPECT_EQ(TVexaSytemConfig::ChangeNullString("nil", false), "");
    EXPECT_EQ(TVexaSytemConfig::ChangeNullString("NIL", false), "NIL");
}

// The effective value is Value, or DefaultValue when Value is empty or holds only blanks: 576 is
// the default here and 600 the stored value that overrides it. An unknown key gives an empty text
// and no error.
TEST_F(SettingsTest, EffectiveValuesAndExactKeys) {
    EXPECT_EQ(config_.GetGlobalValue("UI.SIMPLESTYLEHEIGHT"), "576"); // empty Value: default
    StoreGlobal("UI", "SIMPLESTYLEHEIGHT", "   ");
    EXPECT_EQ(config_.GetGlobalValue("UI.SIMPLESTYLEHEIGHT"), "576"); // blank Value: default
    StoreGlobal("UI", "SIMPLESTYLEHEIGHT", "600");
    EXPECT_EQ(config_.GetGlobalValue("UI.SIMPLESTYLEHEIGHT"), "600");
    EXPECT_EQ(config_.GetGlobalValue("UI.NOSUCHKEY"), "");
    // Keys match exactly: "_" and "%" are ordinary characters, not wildcards.
    EXPECT_EQ(config_.GetGlobalValue("UI.SIMPLESTYLEHEIGH_"), "");
    EXPECT_EQ(config_.GetGlobalValue("UI.SIMPLESTYLE%"), "");
    EXPECT_EQ(config_.GetValueByUCN(0, "UI", "%"), "");
    EXPECT_EQ(config_.GetValueByCatName("UI", "SIMPLESTYLEHEIGH_"), "");
    // Case counts as well: the lower-case spelling names no row.
    EXPECT_EQ(config_.GetGlobalValue("ui.simplestyleheight"), "");
    // A key without "." is the row with an empty category.
    config_.SetGlobalValue("NODOT", "v");
    EXPECT_EQ(Sqlite("SELECT Category || '|' || Name || '|' || Value FROM SystemConfig WHERE "
                     "Name = 'NODOT'"),
              "|NODOT|v");
    EXPECT_EQ(config_.GetGlobalValue("NODOT"), "v");
}

TEST_F(SettingsTest, WritesToMissingRowsAreStored) {
    config_.SetGlobalValue("TAX.NEWSETTING", "7");
    EXPECT_EQ(config_.GetGlobalValue("TAX.NEWSETTING"), "7");
    config_.SetValueByUCN(3, "UI", "NEWONE", "x");
    EXPECT_EQ(config_.GetValueByUCN(3, "UI", "NEWONE"), "x");

    // Nobody logged in: a user write has no user to go to.
    config_.SetUserValue("VFD.DYNAROW", "1");
    // The write is dropped altogether, so no row appears under a negative user number.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM SystemConfig WHERE UserID < 0"), "0");

    // A user without the row gets it, with the label and default of the global row.
    VexaGlobals->CurrentUserID = 5;
    config_.SetUserValue("UI.SIMPLESTYLEWIDTH", "400");
    EXPECT_EQ(config_.GetUserValue("UI.SIMPLESTYLEWIDTH"), "400");
    // Only Value is the user's own; the label, the default 324 and the Internal flag come from the
    // global row.
    EXPECT_EQ(Sqlite("SELECT Label || '|' || DefaultValue || '|' || Internal FROM SystemConfig "
                     "WHERE UserID = 5 AND Name = 'SIMPLESTYLEWIDTH'"),
              "简洁风格窗口宽度|324|1");
    config_.SetUserValue("UI.SIMPLESTYLEWIDTH", "410"); // an existing row is updated, not doubled
    // The query joins the row count and the value: 1 row holding 410 reads "1410". A doubled row
    // would make the count 2.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) || Value FROM SystemConfig WHERE UserID = 5"), "1410");

    config_.SetUidValueByCN(9, "SYSTEM", "ANOTHERNEW", "z");
    EXPECT_EQ(config_.GetValueByUCN(9, "SYSTEM", "ANOTHERNEW"), "z");
}

TEST_F(SettingsTest, FlagsAndNumbersWithTheirDefaults) {
    // Nothing is stored yet, so these values come from the defaults.
    TVexaSytemConfig fresh = Loaded();
    EXPECT_TRUE(fresh.SimpleStyle());
    EXPECT_EQ(fresh.SimpleStyleFHeight(), 576);
    EXPECT_EQ(fresh.SimpleStyleFWidth(), 324);
    EXPECT_EQ(fresh.SimpleStyleLCWidth(), 315);
    EXPECT_EQ(fresh.ProxyType(), "0");
    EXPECT_EQ(fresh.CheckUpdateInterval(), 0);
    EXPECT_FALSE(fresh.AutoUpdate());

    struct Case {
        const char* stored;
        bool flag;
    } flags[] = {{"1", true}, {" 1 ", true}, {"true", false}, {"Y", false}, {"0", false}};
    // A flag is true only for "1", with surrounding blanks ignored; words such as "true" or "Y"
    // count as false.
    for (const Case& c : flags) {
        StoreGlobal("SYSTEM", "CHECKCA", c.stored);
        EXPECT_EQ(Loaded().CheckCA(), c.flag) << '"' << c.stored << '"';
    }

    StoreGlobal("UI", "SIMPLESTYLE", "0");
    EXPECT_FALSE(Loaded().SimpleStyle());
    StoreGlobal("UI", "SIMPLESTYLE", "");
    dm_->Execute("UPDATE SystemConfig SET DefaultValue = '' WHERE Name = 'SIMPLESTYLE'");
    EXPECT_TRUE(Loaded().SimpleStyle()); // no value and no default: true

    StoreGlobal("UI", "SIMPLESTYLEHEIGHT", "abc");
    StoreGlobal("LOGIN", "LOGINTYPE", "x");
    StoreGlobal("SYSTEM", "CHECKUPDATEINTERVAL", "3600");
    TVexaSytemConfig numbers = Loaded();
    // Text that is not a number does not fail the load: the height falls back to 576 and the login
    // type to 0.
    EXPECT_EQ(numbers.SimpleStyleFHeight(), 576);
    EXPECT_EQ(numbers.LoginType(), 0);
    EXPECT_EQ(numbers.CheckUpdateInterval(), 3600);

    // only decimal text is a number: hexadecimal spellings give the default
    for (const char* text : {"$10", "0x10", "0X10", "+-5"}) {
        StoreGlobal("UI", "SIMPLESTYLEWIDTH", text);
        EXPECT_EQ(Loaded().SimpleStyleFWidth(), 324) << text;
    }
    StoreGlobal("UI", "SIMPLESTYLEWIDTH", " -10");
    // A leading blank and a minus sign are accepted, and the width is not limited to positive
    // values.
    EXPECT_EQ(Loaded().SimpleStyleFWidth(), -10);
}

TEST_F(SettingsTest, UpdateVersionIsStoredIn64BitsButReadIn32) {
    // 2147483647 is the largest signed 32-bit number and still loads intact; 4294967296, which is
    // 2 to the power of 32, does not fit and reads as 0.
    StoreGlobal("SYSTEM", "CURRENTUPDATEVERSION", "2147483647");
    EXPECT_EQ(Loaded().CurrentUpadteVersion(), 2147483647);
    StoreGlobal("SYSTEM", "CURRENTUPDATEVERSION", "4294967296");
    TVexaSytemConfig config = Loaded();
    EXPECT_EQ(config.CurrentUpadteVersion(), 0);
    config.SetCurrentUpadteVersion(9876543210LL);
    // This is the value the setter cached, not one loaded again, so it keeps its full 64-bit size;
    // the row holds the same digits as text.
    EXPECT_EQ(config.CurrentUpadteVersion(), 9876543210LL);
    EXPECT_EQ(config.GetGlobalValue("SYSTEM.CURRENTUPDATEVERSION"), "9876543210");
}

TEST_F(SettingsTest, LastUpdateDateKeepsItsValueOnUnreadableText) {
    StoreGlobal("SYSTEM", "LASTUPDATEDATE", "2024-05-06 07:08:09");
    TVexaSytemConfig config = Loaded();
    const rtl::TDateTime date = TryParseDateTime("2024-05-06 07:08:09");
    EXPECT_DOUBLE_EQ(config.LastUpdateDate(), date);
    StoreGlobal("SYSTEM", "LASTUPDATEDATE", "not a date");
    // Loading the same object again keeps the earlier date when the text cannot be parsed, so what
    // the getter returns depends on the object's past loads.
    config.LoadGlobalConfig();
    EXPECT_DOUBLE_EQ(config.LastUpdateDate(), date);
    EXPECT_DOUBLE_EQ(Loaded().LastUpdateDate(), 0); // a fresh object starts at the zero date

    // A date-time counts days, with the time as the fraction, so adding the two parts gives one
    // moment. It is stored as year, month, day and time down to the second.
    config.SetLastUpdateDate(rtl::EncodeDate(2025, 1, 2) + rtl::EncodeTime(3, 4, 5, 0));
    EXPECT_EQ(config.GetGlobalValue("SYSTEM.LASTUPDATEDATE"), "2025-01-02 03:04:05");
}

TEST_F(SettingsTest, ProxyTextsNilAndChangedConnections) {
    TVexaSytemConfig config = Loaded();
    EXPECT_EQ(config.ProxyHost(), ""); // delivered as "nil"
    EXPECT_EQ(config.ChangedSCs.Bits(), 0);

    config.SetProxyHost("proxy.example");
    // A changed proxy host touches all five service connections, so each one is marked: 1 + 2 + 4
    // + 8 + 16 = 31.
    EXPECT_EQ(config.ChangedSCs, TVexaChangedSCs::All());
    EXPECT_EQ(config.ChangedSCs.Bits(), 31);
    // Marks stay until someone clears them; without this reset the next check would still see the
    // 31 from above.
    config.ChangedSCs = TVexaChangedSCs();
    config.SetProxyHost("proxy.example"); // unchanged: nothing marked
    config.SetProxyType("0");
    EXPECT_EQ(config.ChangedSCs.Bits(), 0);

    config.SetProxyHost("");
    // An empty host is stored as "nil" and becomes empty again on loading, so the marker stays out
    // of sight of callers of ProxyHost.
    EXPECT_EQ(config.GetGlobalValue("PROXY.HOST"), "nil");
    EXPECT_EQ(Loaded().ProxyHost(), "");
    config.SetNeedProxyAuthentiation(true);
    // Changing the authentication flag marks all connections, just as the host does.
    EXPECT_EQ(config.ChangedSCs.Bits(), 31);
}

TEST(ChangedConnections, MembersChangedFromSeveralThreadsAreNeverLost) {
    // Each thread toggles its own member many times and leaves it set; a set whose changes
    // were not single atomic steps would lose some of the other threads' last changes.
    TVexaChangedSCs changed;
    std::vector<std::thread> threads;
    for (TVexaChangedSC member :
         {scVSURLData, scVSURLSupport, scVSURLSecurity, scVSURLMessage, scVSURLTax})
        threads.emplace_back([&changed, member] {
            for (int i = 0; i < 20000; ++i) {
                changed.Include(member);
                changed.Exclude(member);
            }
            changed.Include(member);
        });
    // Joining comes before the comparison so that the last Include of each thread has happened. It
    // is also required: destroying a std::thread that is still joinable ends the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(changed, TVexaChangedSCs::All());
}

TEST_F(SettingsTest, ServiceAddressesMarkTheirConnectionAndWriteTheUserRow) {
    StoreGlobal("SYSTEM", "VEXASERVICEURLDATA", "http://127.0.0.1/data");
    StoreGlobal("SYSTEM", "VEXASERVICEURLTAX", "http://127.0.0.1/tax");
    TVexaSytemConfig config = Loaded();
    EXPECT_EQ(config.VexaServiceURLData(), "http://127.0.0.1/data");
    // The new object held no addresses, so both loaded ones count as changes: 1 for the data
    // connection and 16 for the tax connection.
    EXPECT_EQ(config.ChangedSCs.Bits(), 1 + 16);
    EXPECT_EQ(Sqlite("SELECT Value FROM SystemConfig WHERE UserID = 1 AND "
                     "Name = 'VEXASERVICEURLDATA'"),
              ""); // nobody logged in: no user row written
    config.ChangedSCs.Exclude(scVSURLData);
    config.LoadGlobalConfig(); // unchanged addresses mark nothing
    // The second load compares with the cached addresses, finds them equal and does not mark the
    // data connection again; the 16 is left over from the first load.
    EXPECT_EQ(config.ChangedSCs.Bits(), 16);

    // From here on a user is logged in, so the setter has a row to write to. The address goes to
    // user 1 and the global row stays empty.
    VexaGlobals->CurrentUserID = 1;
    config.SetVexaServiceURLSecurity("http://127.0.0.1/security");
    EXPECT_TRUE(config.ChangedSCs.Contains(scVSURLSecurity));
    EXPECT_EQ(config.GetUserValue("SYSTEM.VEXASERVICEURLSECURITY"), "http://127.0.0.1/security");
    EXPECT_EQ(config.GetGlobalValue("SYSTEM.VEXASERVICEURLSECURITY"), "");
}

TEST_F(SettingsTest, UserSettingsAndNewUsersCopy) {
    // Set before the setters run, since a user write with nobody logged in is dropped.
    VexaGlobals->CurrentUserID = 1;
    TVexaSytemConfig config;
    config.SetDynaRow(true);
    config.SetTaxUseWizard(true);
    config.LoadUserConfig();
    EXPECT_TRUE(config.DynaRow());
    EXPECT_TRUE(config.TaxUseWizard());
    EXPECT_FALSE(config.QueryCreateAccount());

    // The suffix keeps the copied names apart from those user 1 already has. Together with the 12
    // rows already there, the 28 added ones make 40.
    dm_->Execute("INSERT INTO SystemConfig (UserID, Category, Name, Label, Description, Value, "
                 "DefaultValue, Internal) SELECT 1, Category, Name || '_EXTRA', Label, "
                 "'description', Value, DefaultValue, Internal FROM SystemConfig WHERE "
                 "UserID = 0 LIMIT 28");
    const std::string userOneRows = Sqlite("SELECT COUNT(*) FROM SystemConfig WHERE UserID = 1");
    ASSERT_EQ(userOneRows, "40");
    config.InitSystemConfig(7);
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM SystemConfig WHERE UserID = 7"), "40");
    const std::string columns = "Category, Name, Label, Description, Value, DefaultValue, Internal";
    // EXCEPT lists the rows of user 1 that have no identical row under user 7, so 0 means nothing
    // was lost or altered. It ignores duplicates, which is why the row count is compared as well.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM (SELECT " + columns +
                     " FROM SystemConfig WHERE UserID = 1 EXCEPT SELECT " + columns +
                     " FROM SystemConfig WHERE UserID = 7)"),
              "0");

    VexaGlobals->CurrentUserID = 7;
    config.LoadUserConfig();
    EXPECT_TRUE(config.DynaRow()); // copied from user 1
}

TEST_F(SettingsTest, CategoriesAndCategoryRows) {
    const auto all = config_.SystemConfigCategory("");
    EXPECT_EQ(all.size(), 6u);
    EXPECT_EQ(all.at("PROXY"), "网络代理");
    // The list takes LIKE patterns: "SYS%" finds SYSTEM, and "TAX" matches literally.
    const auto some = config_.SystemConfigCategory("TAX,SYS%");
    ASSERT_EQ(some.size(), 2u);
    EXPECT_TRUE(some.count("TAX") && some.count("SYSTEM"));
    EXPECT_EQ(config_.SystemConfigCategory("UI,,TAX").size(), 1u); // the list ends at ",,"
    config_.SetGlobalValue("NOLABEL.X", "1");
    // The row NOLABEL.X was stored, but a category without a label is left out of the result.
    EXPECT_EQ(config_.SystemConfigCategory("").count("NOLABEL"), 0u);

    // The query comes back by reference, already open on its first row, so the fields can be read
    // at once. That row is PROXYTYPE although HOST would sort earlier, so the rows are not ordered
    // by name.
    dataset::TQuery& rows = config_.SystemConfig(0, "PROXY");
    EXPECT_EQ(rows.RecordCount(), 6);
    EXPECT_EQ(rows.FieldByName("Name").AsString(), "PROXYTYPE");
    EXPECT_EQ(rows.FieldByName("DefaultValue").AsString(), "0");
    EXPECT_TRUE(rows.FieldByName("Internal").AsBoolean());
}

TEST_F(SettingsTest, PasswordsAreStoredProtectedAndReadBack) {
    TVexaSytemConfig config = Loaded();
    config.SetLoginPassword("S3cret-Login");
    config.SetProxyPassword("S3cret-Proxy");
    // Reads the row directly, past the getter that would open the value, to see what is really on
    // disk.
    const std::string stored =
        Sqlite("SELECT Value FROM SystemConfig WHERE UserID = 0 AND Category = 'LOGIN' AND "
               "Name = 'LOGINPASSWORD'");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // value begins with "VXP1:".
    EXPECT_EQ(stored.rfind("VXP1:", 0), 0u);
    // Both passwords contain "S3cret", so one pattern covers the two rows.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM SystemConfig WHERE Value LIKE '%S3cret%'"), "0");

    // A new object opens what another one sealed, so reading does not rely on the first object's
    // cache.
    TVexaSytemConfig reloaded = Loaded();
    EXPECT_EQ(reloaded.LoginPassword(), "S3cret-Login");
    EXPECT_EQ(reloaded.ProxyPassword(), "S3cret-Proxy");

    // A password written before protection is read as plain text and protected when written.
    StoreGlobal("LOGIN", "LOGINPASSWORD", "legacy");
    StoreGlobal("PROXY", "PASSWORD", "nil");
    TVexaSytemConfig legacy = Loaded();
    EXPECT_EQ(legacy.LoginPassword(), "legacy");
    EXPECT_EQ(legacy.ProxyPassword(), "");
    legacy.SetLoginPassword("newer");
    // Neither the old plain text nor the new one may remain in any row after the overwrite.
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM SystemConfig WHERE Value IN ('legacy', 'newer')"), "0");
    EXPECT_EQ(Loaded().LoginPassword(), "newer");

    // A value sealed under a key that is gone cannot be opened: it reads as empty.
    std::filesystem::remove(root_ / "config" / "Vexa" / "protect.key");
    // The getter gives an empty text and not the sealed one, which a caller could otherwise
    // mistake for the password.
    EXPECT_EQ(Loaded().LoginPassword(), "");
}

} // namespace
