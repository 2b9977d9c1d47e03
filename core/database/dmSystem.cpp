// The data module of the settings table: its queries and row operations.
#include "core/database/dmSystem.h"

#include "core/database/dmCustomMain.h"
#include "platform/rtl/SysUtils.h"

namespace vexa {

namespace {

// Reads and writes settings held as SystemConfig rows keyed by user, category and name. Reads by
// key take the first matching row and pass it through EffectiveValue, which chooses between the
// stored value and the default. Writes try an update first and fall back to InsertRow when no row
// was touched. The rows of user 0 supply label, description and default for such an insert, while
// those of user 1 are copied for a new user. The queries are shared members, so parameters stay
// bound between calls and each operation sets all those it needs.
TSystemDM systemDMInstance;

// Closes a filtered query and drops its filter when the operation ends, also on failure.
struct TClosingFiltered {
    // Held by reference, so the query must outlive this object. The handler is dropped as well as
    // the flag, because it may refer to locals of the operation that set it.
    dataset::TQuery& Query;
    ~TClosingFiltered() {
        Query.Close();
        Query.SetFiltered(false);
        Query.OnFilterRecord = nullptr;
    }
};

// The effective value of the first row of an opened Value/DefaultValue query.
std::string FirstEffectiveValue(dataset::TQuery& query) {
    // Declared before Open, so the query is also closed on the early return for an empty result.
    dataset::TCloseGuard closing{query};
    query.Open();
    if (query.IsEmpty())
        return {};
    return EffectiveValue(query.FieldByName("Value").AsString(),
                          query.FieldByName("DefaultValue").AsString());
}

// Works for each statement that names its key :pcat and :pname; the user and the value are bound
// separately by the caller.
void BindKey(dataset::TQuery& query, const std::string& Category, const std::string& Name) {
    query.ParamByName("pcat").SetAsString(Category);
    query.ParamByName("pname").SetAsString(Name);
}

// The items of a comma-separated list up to its first empty item, untrimmed.
std::vector<std::string> PatternList(const std::string& list) {
    std::vector<std::string> items;
    std::size_t from = 0;
    while (from <= list.size()) {
        // The end of the list counts as a last comma: "A,B" gives A and B, and "A,,B" stops after
        // A.
        const std::size_t comma = std::min(list.find(',', from), list.size());
        if (comma == from)
            break;
        items.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return items;
}

} // namespace

TSystemDM* SystemDM = &systemDMInstance;

// A value of blanks only counts as unset, but a kept value is returned untrimmed: "  " with
// default "5" gives "5", while " 7 " stays " 7 ".
std::string EffectiveValue(const std::string& Value, const std::string& DefaultValue) {
    return rtl::Trim(Value).empty() ? DefaultValue : Value;
}

TSystemDM::TSystemDM()
    : qSystemConfigCat(VexaDatabaseName), qSystemConfig(VexaDatabaseName),
      qSystemConfigFromCN(VexaDatabaseName), qUpdateSystemConfig(VexaDatabaseName),
      qInsertSystemConfig(VexaDatabaseName), qInitUserSystemConfig(VexaDatabaseName),
      qUpdateUid(VexaDatabaseName), qSystemConfigConditionCN(VexaDatabaseName) {
    // The inner join leaves out a category that has no 'SYSCAT.' entry in CodeTable. DISTINCT is
    // needed because a category has a row for each setting and user.
    qSystemConfigCat.SetSQL("SELECT DISTINCT s.Category, c.Description FROM SystemConfig s "
                            "JOIN CodeTable c ON c.Name = 'SYSCAT.' || s.Category "
                            "ORDER BY s.Category");
    qSystemConfig.SetSQL("SELECT Category, Name, Label, Description, DefaultValue, Value, "
                         "Internal FROM SystemConfig WHERE UserID = :uid AND Category = :cat "
                         "ORDER BY rowid");
    qSystemConfigFromCN.SetSQL("SELECT Value, DefaultValue FROM SystemConfig WHERE UserID = :uid "
                               "AND Category = :pcat AND Name = :pname ORDER BY rowid");
    qUpdateSystemConfig.SetSQL("UPDATE SystemConfig SET Value = :pvalue WHERE UserID = :uid AND "
                               "Category = :pcat AND Name = :pname");
    // The one-row (SELECT 1) with a LEFT JOIN yields a row even when user 0 has no such setting;
    // label, description and default are then NULL and Internal is 0. LIMIT 1 keeps repeated rows
    // of user 0 from inserting more than one.
    qInsertSystemConfig.SetSQL(
        "INSERT INTO SystemConfig (UserID, Category, Name, Label, Description, Value, "
        "DefaultValue, Internal) SELECT :uid, :pcat, :pname, g.Label, g.Description, :pvalue, "
        "g.DefaultValue, COALESCE(g.Internal, 0) FROM (SELECT 1) LEFT JOIN SystemConfig g ON "
        "g.UserID = 0 AND g.Category = :pcat AND g.Name = :pname LIMIT 1");
    qInitUserSystemConfig.SetSQL(
        "INSERT INTO SystemConfig (UserID, Category, Name, Label, Description, Value, "
        "DefaultValue, Internal) SELECT :uid, Category, Name, Label, Description, Value, "
        "DefaultValue, Internal FROM SystemConfig WHERE UserID = :puid ORDER BY rowid");
    // The row is found by category and name alone, whoever owns it, and UserID is overwritten
    // along with the value.
    qUpdateUid.SetSQL("UPDATE SystemConfig SET Value = :pvalue, UserID = :uid WHERE Category = "
                      ":pcat AND Name = :pname");
    // Ordering by UserID puts the lowest user first: with rows for users 0 and 5, the one of user
    // 0 is read.
    qSystemConfigConditionCN.SetSQL("SELECT Value, DefaultValue FROM SystemConfig WHERE Category "
                                    "= :pcat AND Name = :pname ORDER BY UserID, rowid");
}

std::map<std::string, std::string> TSystemDM::SystemConfigCategory(const std::string& Filter) {
    const std::vector<std::string> patterns = PatternList(Filter);
    // The handler captures patterns by reference. As closing is declared after patterns, it is
    // destroyed first and removes the handler while the list still exists.
    qSystemConfigCat.OnFilterRecord = [&patterns](dataset::TDataSet& row) {
        const std::string category = row.FieldByName("Category").AsString();
        for (const std::string& pattern : patterns)
            if (dataset::LikeMatch(category, pattern))
                return true;
        return false;
    };
    TClosingFiltered closing{qSystemConfigCat};
    // An empty list must switch filtering off, since the handler would reject every row without a
    // pattern to match. Filter "" therefore returns all categories.
    qSystemConfigCat.SetFiltered(!patterns.empty());
    qSystemConfigCat.Open();
    std::map<std::string, std::string> categories;
    for (; !qSystemConfigCat.Eof(); qSystemConfigCat.Next())
        categories.emplace(qSystemConfigCat.FieldByName("Category").AsString(),
                           qSystemConfigCat.FieldByName("Description").AsString());
    return categories;
}

// Returns the shared query still open, so the next call replaces the rows a caller is reading. It
// has to be closed first because the previous call may have left it open.
dataset::TQuery& TSystemDM::SystemConfig(int UserID, const std::string& Category) {
    qSystemConfig.Close();
    qSystemConfig.ParamByName("uid").SetAsInteger(UserID);
    qSystemConfig.ParamByName("cat").SetAsString(Category);
    qSystemConfig.Open();
    return qSystemConfig;
}

// Does not fall back to another user's row: without one for UserID the result is "", even if user
// 0 has a default.
std::string TSystemDM::GetValueByUCN(int UserID, const std::string& Category,
                                     const std::string& Name) {
    qSystemConfigFromCN.ParamByName("uid").SetAsInteger(UserID);
    BindKey(qSystemConfigFromCN, Category, Name);
    return FirstEffectiveValue(qSystemConfigFromCN);
}

void TSystemDM::InsertRow(int UserID, const std::string& Category, const std::string& Name,
                          const std::string& Value) {
    qInsertSystemConfig.ParamByName("uid").SetAsInteger(UserID);
    qInsertSystemConfig.ParamByName("pvalue").SetAsString(Value);
    BindKey(qInsertSystemConfig, Category, Name);
    qInsertSystemConfig.ExecSQL();
}

void TSystemDM::SetValueByUCN(int UserID, const std::string& Category, const std::string& Name,
                              const std::string& Value) {
    qUpdateSystemConfig.ParamByName("pvalue").SetAsString(Value);
    qUpdateSystemConfig.ParamByName("uid").SetAsInteger(UserID);
    BindKey(qUpdateSystemConfig, Category, Name);
    // A count of 0 means this user has no row for the key yet, so one is added with the texts of
    // user 0.
    if (qUpdateSystemConfig.ExecSQL() == 0)
        InsertRow(UserID, Category, Name, Value);
}

void TSystemDM::SetUidValueByCN(int UserID, const std::string& Category, const std::string& Name,
                                const std::string& Value) {
    qUpdateUid.ParamByName("pvalue").SetAsString(Value);
    qUpdateUid.ParamByName("uid").SetAsInteger(UserID);
    BindKey(qUpdateUid, Category, Name);
    // Reached only when no user has the key, user 0 included, so InsertRow finds no texts to copy
    // here.
    if (qUpdateUid.ExecSQL() == 0)
        InsertRow(UserID, Category, Name, Value);
}

void TSystemDM::InitUserSystemConfig(int UserID) {
    qInitUserSystemConfig.ParamByName("uid").SetAsInteger(UserID);
    // The source is user 1, whose values are copied too, unlike InsertRow, which takes only texts
    // and default from user 0.
    qInitUserSystemConfig.ParamByName("puid").SetAsInteger(1);
    qInitUserSystemConfig.ExecSQL();
}

std::string TSystemDM::GetValueByCatName(const std::string& Category, const std::string& Name) {
    BindKey(qSystemConfigConditionCN, Category, Name);
    return FirstEffectiveValue(qSystemConfigConditionCN);
}

} // namespace vexa
