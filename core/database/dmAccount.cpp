// The data module of the taxpayer accounts: data sets, SQL and row operations.
#include "core/database/dmAccount.h"

#include "core/database/dmCustomMain.h"
#include "core/database/dmVexa.h"
#include "core/globals/unitConsts.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <functional>

namespace vexa {

namespace {

TAccountDM accountDMInstance;

// Sets the SQL of the shared query and binds its parameters.
dataset::TQuery& Prepare(dataset::TQuery& query, const std::string& sql,
                         const std::function<void(dataset::TQuery&)>& bind) {
    // The SQL is set first because the bind step looks up its parameters by the names in that
    // text. Callers pass the shared qCommon, so a result must be read out completely before
    // another method that prepares a statement is called.
    query.SetSQL(sql);
    bind(query);
    return query;
}

// The first row's column as an integer; -1 when there is no row.
int FirstInt(dataset::TQuery& query, const char* column) {
    // The guard stands before Open so that it also covers an exception thrown there. The return
    // value is computed before the guard's destructor runs, so the field is still readable at that
    // point.
    dataset::TCloseGuard closing{query};
    query.Open();
    return query.IsEmpty() ? -1 : query.FieldByName(column).AsInteger();
}

// The first row's column as text; "" when there is no row.
std::string FirstText(dataset::TQuery& query, const char* column) {
    // A row whose column is empty gives the same "" as a missing row; a caller that must tell them
    // apart needs a separate check such as AccountExists.
    dataset::TCloseGuard closing{query};
    query.Open();
    return query.IsEmpty() ? std::string() : query.FieldByName(column).AsString();
}

// Account, category, sub-category and name together identify a property. A statement that uses
// this helper must contain all four placeholders under exactly these names.
void BindProp(dataset::TQuery& query, int accountID, const std::string& category,
              const std::string& subCategory, const std::string& name) {
    query.ParamByName("pAccountID").SetAsInteger(accountID);
    query.ParamByName("pCategory").SetAsString(category);
    query.ParamByName("pSubCategory").SetAsString(subCategory);
    query.ParamByName("pName").SetAsString(name);
}

// The LIKE patterns of a category filter: the items of the comma-separated list up to its
// first empty item, untrimmed (as the code tables' category filter reads it).
std::vector<std::string> FilterPatterns(const std::string& filter) {
    std::vector<std::string> patterns;
    // A blank filter gives no patterns, which LabelMap takes as "admit everything".
    if (rtl::Trim(filter).empty())
        return patterns;
    std::size_t from = 0;
    while (from <= filter.size()) {
        // Without a further comma the end of the string closes the item. For "A%,B" the first pass
        // takes "A%" and moves from to 3; the second finds no comma, takes "B" up to 4 and sets
        // from to 5, which ends the loop. "A,,B" gives only "A", and "A, B" keeps the blank in "
        // B".
        const std::size_t comma = std::min(filter.find(',', from), filter.size());
        if (comma == from)
            break;
        patterns.push_back(filter.substr(from, comma - from));
        from = comma + 1;
    }
    return patterns;
}

// Shared by qUserAccount, which appends its ORDER BY, and qUserAccountForBackup, which uses it as
// it is. The text must therefore end in the WHERE clause, and a changed column or parameter name
// affects both queries.
constexpr const char* UserAccountColumns =
    "SELECT a.ID, a.TaxPayerID AS TaxpayerID, a.FullName, a.TaxPayerLoginName AS "
    "TaxpayerLoginName, a.AccountType FROM Account a JOIN UserAccount u ON u.AccountID = a.ID "
    "WHERE u.UserID = :userid AND a.AccountType = :atype";

// The tables that each delete writes to, handed to StartTransaction by address. A table added to
// DeleteAccountRows or DeleteAccountPropRows belongs in the matching list too.
const std::vector<std::string> AccountTables = {"Account", "AccountProp", "UserAccount"};
const std::vector<std::string> AccountPropTables = {"AccountProp"};

} // namespace

TAccountDM* AccountDM = &accountDMInstance;

TAccountDM::TAccountDM()
    : qUserAccount(VexaDatabaseName), tabAccount(VexaDatabaseName),
      qUserAccountForBackup(VexaDatabaseName), tabAccountProp(VexaDatabaseName),
      tabUserAccount(VexaDatabaseName), tabAccountPropDef(VexaDatabaseName),
      qAccountPropWithDef(VexaDatabaseName), qAccountByUidUType(VexaDatabaseName),
      qAccountPropDef(VexaDatabaseName), qAccountPropCategory(VexaDatabaseName),
      qAccountPropSubCategory(VexaDatabaseName), qCommon(VexaDatabaseName) {
    qUserAccount.SetSQL(std::string(UserAccountColumns) + " ORDER BY a.TaxPayerID");
    qUserAccountForBackup.SetSQL(UserAccountColumns);
    tabAccount.SetTableName("Account");
    tabAccountProp.SetTableName("AccountProp");
    tabUserAccount.SetTableName("UserAccount");
    tabAccountPropDef.SetTableName("AccountPropDef");
    // The conditions on p belong to the join, not to WHERE: there they would drop the definitions
    // for which the account has no value yet. GROUP BY d.ID keeps one row per definition even when
    // the account holds several rows for the same property.
    qAccountPropWithDef.SetSQL(
        "SELECT d.*, p.Value FROM AccountPropDef d LEFT JOIN AccountProp p ON p.AccountID = "
        ":pAccountID AND p.Category = d.Category AND p.SubCategory = d.SubCategory AND p.Name = "
        "d.Name WHERE d.Category = :pCategory AND d.SubCategory = :pSubCategory AND d.Visible "
        "<> 0 GROUP BY d.ID ORDER BY d.ID");
    qAccountByUidUType.SetSQL("SELECT a.ID FROM Account a JOIN UserAccount u ON u.AccountID = "
                              "a.ID WHERE u.UserID = :userid AND a.AccountType = :atype");
    // Definitions whose DefaultValue is NULL are left out, while an empty string counts as a
    // default and stays in.
    qAccountPropDef.SetSQL("SELECT * FROM AccountPropDef WHERE DefaultValue IS NOT NULL ORDER BY "
                           "ID");
    // The label of category "X" is the code-table row named "CAT.X". This is an inner join, so a
    // category without such a row does not appear at all.
    qAccountPropCategory.SetSQL(
        "SELECT DISTINCT d.Category, c.Description FROM AccountPropDef d JOIN CodeTable c ON "
        "c.Name = 'CAT.' || d.Category ORDER BY d.Category");
    qAccountPropSubCategory.SetSQL(
        "SELECT DISTINCT d.SubCategory, c.Description FROM AccountPropDef d JOIN CodeTable c ON "
        "c.Name = 'CAT.' || d.SubCategory WHERE d.Category = :pCategory ORDER BY d.SubCategory");
}

namespace {

// The account columns that insert and update both write.
void BindAccountFields(dataset::TQuery& q, const std::string& FullName,
                       const std::string& TaxPayerID, const std::string& TaxPayerPWD,
                       const std::string& TaxPayerLoginName, const std::string& AccountType) {
    // Both statements that use this helper must name their placeholders exactly like this. A new
    // account column has to be added here and in the SQL of InsertAccount and UpdateAccount
    // together.
    q.ParamByName("pFullName").SetAsString(FullName);
    q.ParamByName("pTaxPayerID").SetAsString(TaxPayerID);
    q.ParamByName("pTaxPayerPWD").SetAsString(TaxPayerPWD);
    q.ParamByName("pTaxPayerLoginName").SetAsString(TaxPayerLoginName);
    q.ParamByName("pAccountType").SetAsString(AccountType);
}

} // namespace

int TAccountDM::InsertAccount(const std::string& FullName, const std::string& TaxPayerID,
                              const std::string& TaxPayerPWD, const std::string& TaxPayerLoginName,
                              const std::string& AccountType) {
    Prepare(qCommon,
            "INSERT INTO Account (FullName, TaxPayerID, TaxPayerPWD, TaxPayerLoginName, "
            "AccountType) VALUES (:pFullName, :pTaxPayerID, :pTaxPayerPWD, :pTaxPayerLoginName, "
            ":pAccountType)",
            [&](dataset::TQuery& q) {
                BindAccountFields(q, FullName, TaxPayerID, TaxPayerPWD, TaxPayerLoginName,
                                  AccountType);
            })
        .ExecSQL();
    // The ID comes from a second statement that searches by TaxPayerID. It replaces the INSERT in
    // qCommon, which has finished by then.
    return QueryAccountIDByTPID(TaxPayerID);
}

// All five columns are written, so a caller that wants to change one of them must pass the current
// values of the others. The result is 0 when no row has this ID; that is not raised as an error.
int TAccountDM::UpdateAccount(int ID, const std::string& FullName, const std::string& TaxPayerID,
                              const std::string& TaxPayerPWD, const std::string& TaxPayerLoginName,
                              const std::string& AccountType) {
    return static_cast<int>(
        Prepare(qCommon,
                "UPDATE Account SET FullName = :pFullName, TaxPayerID = :pTaxPayerID, "
                "TaxPayerPWD = :pTaxPayerPWD, TaxPayerLoginName = :pTaxPayerLoginName, "
                "AccountType = :pAccountType WHERE ID = :pID",
                [&](dataset::TQuery& q) {
                    BindAccountFields(q, FullName, TaxPayerID, TaxPayerPWD, TaxPayerLoginName,
                                      AccountType);
                    q.ParamByName("pID").SetAsInteger(ID);
                })
            .ExecSQL());
}

int TAccountDM::UpdateAccountPassword(int ID, const std::string& Password) {
    return static_cast<int>(Prepare(qCommon,
                                    "UPDATE Account SET TaxPayerPWD = :pPassword WHERE ID = :pID",
                                    [&](dataset::TQuery& q) {
                                        q.ParamByName("pPassword").SetAsString(Password);
                                        q.ParamByName("pID").SetAsInteger(ID);
                                    })
                                .ExecSQL());
}

// FullName and AccountType keep their values, unlike in UpdateAccount, so the caller need not know
// them.
int TAccountDM::UpdateWtdzAccount(int ID, const std::string& TaxPayerID,
                                  const std::string& TaxpayerLoginName,
                                  const std::string& TaxpayerPWD) {
    return static_cast<int>(
        Prepare(qCommon,
                "UPDATE Account SET TaxPayerID = :pTaxPayerID, TaxPayerLoginName = "
                ":pTaxPayerLoginName, TaxPayerPWD = :pTaxPayerPWD WHERE ID = :pID",
                [&](dataset::TQuery& q) {
                    q.ParamByName("pTaxPayerID").SetAsString(TaxPayerID);
                    q.ParamByName("pTaxPayerLoginName").SetAsString(TaxpayerLoginName);
                    q.ParamByName("pTaxPayerPWD").SetAsString(TaxpayerPWD);
                    q.ParamByName("pID").SetAsInteger(ID);
                })
            .ExecSQL());
}

void TAccountDM::RunInTransaction(const std::vector<std::string>& Tables,
                                  void (TAccountDM::*Work)(int), int AccountID,
                                  bool InTransaction) {
    // Without a transaction of its own the work runs directly: an exception reaches the caller,
    // and this method does not undo statements that had already run. A caller that needs to learn
    // of a failure has to use this path.
    if (!InTransaction) {
        (this->*Work)(AccountID);
        return;
    }
    try {
        // The start lies outside the inner try, so a transaction that failed to start is not
        // rolled back.
        VexaDM->StartTransaction(&Tables);
        try {
            (this->*Work)(AccountID);
            // Commit is inside the inner try, so a failing commit is rolled back just like failing
            // work. The rethrow then leads to the outer handler, which swallows exceptions derived
            // from std::exception and lets other types through.
            VexaDM->Commit(true);
        } catch (...) {
            VexaDM->Rollback();
            throw;
        }
    } catch (const std::exception&) {
        // the caller is told nothing: the tables are as they were before the call
    }
}

void TAccountDM::DeleteAccountRows(int AccountID) {
    // Without a logged-in user (ID 0 or less) there is no link to remove. Links of other users are
    // not touched here; QueryOtherLinkCount tells a caller whether there are some.
    if (VexaGlobals->CurrentUserID > 0)
        UnlinkUserAccount(VexaGlobals->CurrentUserID, AccountID);
    Prepare(qCommon, "DELETE FROM Account WHERE ID = :pID", [&](dataset::TQuery& q) {
        q.ParamByName("pID").SetAsInteger(AccountID);
    }).ExecSQL();
    // Calls the row helper rather than DeleteAccountProp, so that the properties go within the
    // transaction that RunInTransaction may already have opened for this account.
    DeleteAccountPropRows(AccountID);
}

void TAccountDM::DeleteAccountPropRows(int AccountID) {
    Prepare(qCommon, "DELETE FROM AccountProp WHERE AccountID = :pID", [&](dataset::TQuery& q) {
        q.ParamByName("pID").SetAsInteger(AccountID);
    }).ExecSQL();
}

void TAccountDM::DeleteAccount(int AccountID, bool InTransaction) {
    RunInTransaction(AccountTables, &TAccountDM::DeleteAccountRows, AccountID, InTransaction);
}

void TAccountDM::DeleteAccountProp(int AccountID, bool InTransaction) {
    RunInTransaction(AccountPropTables, &TAccountDM::DeleteAccountPropRows, AccountID,
                     InTransaction);
}

void TAccountDM::LinkUserAccount(int UserID, int AccountID) {
    Prepare(qCommon, "INSERT INTO UserAccount (UserID, AccountID) VALUES (:pUserID, :pAccountID)",
            [&](dataset::TQuery& q) {
                q.ParamByName("pUserID").SetAsInteger(UserID);
                q.ParamByName("pAccountID").SetAsInteger(AccountID);
            })
        .ExecSQL();
}

void TAccountDM::UnlinkUserAccount(int UserID, int AccountID) {
    Prepare(qCommon, "DELETE FROM UserAccount WHERE UserID = :pUserID AND AccountID = :pAccountID",
            [&](dataset::TQuery& q) {
                q.ParamByName("pUserID").SetAsInteger(UserID);
                q.ParamByName("pAccountID").SetAsInteger(AccountID);
            })
        .ExecSQL();
}

TAccountIDs TAccountDM::QueryLinkAccountIDsByUserID(int UserID) {
    Prepare(qCommon, "SELECT AccountID FROM UserAccount WHERE UserID = :pUserID ORDER BY rowid",
            [&](dataset::TQuery& q) { q.ParamByName("pUserID").SetAsInteger(UserID); });
    // Closes qCommon on each way out, including the early return from the handler below.
    dataset::TCloseGuard closing{qCommon};
    TAccountIDs ids;
    try {
        qCommon.Open();
        for (; !qCommon.Eof(); qCommon.Next())
            ids.push_back(qCommon.FieldByName("AccountID").AsInteger());
    } catch (const dataset::EDatabaseError&) {
        // IDs collected before the failure are dropped, so the caller gets the full list or an
        // empty one, not a part. An empty result can thus mean no links or a failed read. Errors
        // raised by Prepare are outside the try and still reach the caller.
        return {};
    }
    return ids;
}

int TAccountDM::QueryUserIDByAccountID(int AccountID) {
    return FirstInt(
        Prepare(qCommon,
                "SELECT UserID FROM UserAccount WHERE AccountID = :pAccountID ORDER "
                "BY rowid LIMIT 1",
                [&](dataset::TQuery& q) { q.ParamByName("pAccountID").SetAsInteger(AccountID); }),
        "UserID");
}

// COUNT(*) yields a row even when nothing matches, so the result is 0 and not FirstInt's -1. An
// account linked to users 1, 2 and 3 gives 2 when UserID is 2.
int TAccountDM::QueryOtherLinkCount(int AccountID, int UserID) {
    return FirstInt(
        Prepare(qCommon,
                "SELECT COUNT(*) AS Links FROM UserAccount WHERE AccountID = :pAccountID AND "
                "UserID <> :pUserID",
                [&](dataset::TQuery& q) {
                    q.ParamByName("pAccountID").SetAsInteger(AccountID);
                    q.ParamByName("pUserID").SetAsInteger(UserID);
                }),
        "Links");
}

// Relies on FirstInt's -1 for a missing row: ID 7 gives 7 >= 0 and so true, no row gives false.
// This holds as long as account IDs are not negative.
bool TAccountDM::AccountExists(int AccountID) {
    return FirstInt(
               Prepare(qCommon, "SELECT ID FROM Account WHERE ID = :pID",
                       [&](dataset::TQuery& q) { q.ParamByName("pID").SetAsInteger(AccountID); }),
               "ID") >= 0;
}

int TAccountDM::QueryAccountIDByTPID(const std::string& TaxPayerID) {
    return FirstInt(
        Prepare(qCommon,
                "SELECT ID FROM Account WHERE TaxPayerID = :pTaxPayerID ORDER BY ID "
                "LIMIT 1",
                [&](dataset::TQuery& q) { q.ParamByName("pTaxPayerID").SetAsString(TaxPayerID); }),
        "ID");
}

// The login name alone need not be unique, as accounts of different types may share it, so both
// values must match. Among several matches the lowest ID wins.
int TAccountDM::QueryAccountIDByTLoginName(const std::string& TaxpayerLoginName,
                                           const std::string& AccountType) {
    return FirstInt(Prepare(qCommon,
                            "SELECT ID FROM Account WHERE TaxPayerLoginName = :pLoginName AND "
                            "AccountType = :pAccountType ORDER BY ID LIMIT 1",
                            [&](dataset::TQuery& q) {
                                q.ParamByName("pLoginName").SetAsString(TaxpayerLoginName);
                                q.ParamByName("pAccountType").SetAsString(AccountType);
                            }),
                    "ID");
}

std::string TAccountDM::QueryAccountString(int ID, const std::string& ColumnName) {
    // A column name cannot be bound as a parameter and has to become part of the SQL text, so it
    // must match the fixed list first. The comparison ignores case: "fullname" finds "FullName".
    const auto known =
        std::find_if(std::begin(AccountStringColumns), std::end(AccountStringColumns),
                     [&](const char* column) { return rtl::SameText(column, ColumnName); });
    // Raised before qCommon is touched, so a refused name leaves the shared query as it was.
    if (known == std::end(AccountStringColumns))
        throw dataset::EDatabaseError("Field '" + ColumnName + "' not found");
    // The text uses the list's own spelling, not the caller's string; nothing from the caller
    // enters the SQL except the bound ID.
    return FirstText(Prepare(qCommon,
                             std::string("SELECT ") + *known + " FROM Account WHERE ID = :pID",
                             [&](dataset::TQuery& q) { q.ParamByName("pID").SetAsInteger(ID); }),
                     *known);
}

int TAccountDM::PrepareUserAccountLookup(int UserID) {
    // The query is closed first so that the new parameters take effect with the Open below.
    qUserAccount.Close();
    qUserAccount.ParamByName("userid").SetAsInteger(UserID);
    qUserAccount.ParamByName("atype").SetAsString("0");
    qUserAccount.Open();
    // Set only after Open succeeded: if the first lookup fails, RefreshUserAccountLookup keeps
    // returning 0 instead of running a query that never worked.
    lookupPrepared_ = true;
    return SyncAccountTableWithLookup();
}

int TAccountDM::RefreshUserAccountLookup() {
    if (!lookupPrepared_)
        return 0;
    // Closing and opening runs the query again with the parameters still bound from
    // PrepareUserAccountLookup, which is how added, changed or deleted accounts become visible.
    qUserAccount.Close();
    qUserAccount.Open();
    return SyncAccountTableWithLookup();
}

// lookupPrepared_ stays set, so a later RefreshUserAccountLookup opens both data sets again for
// the last user.
void TAccountDM::ReleaseUserAccountLookup() {
    qUserAccount.Close();
    tabAccount.Close();
}

int TAccountDM::SyncAccountTableWithLookup() {
    tabAccount.Close();
    tabAccount.Open();
    // With no current account there is no row to stand on, so the table is closed again and does
    // not show an unrelated account.
    if (qUserAccount.IsEmpty()) {
        tabAccount.Close();
        return 0;
    }
    const std::int64_t key = qUserAccount.FieldByName("ID").AsLargeInt();
    // Stops at the first ID that is not below the key, which relies on the table delivering its
    // rows in ascending ID order. With IDs 3, 7 and 9, key 7 stops at 7 and key 8 at 9.
    for (tabAccount.First(); !tabAccount.Eof(); tabAccount.Next())
        if (tabAccount.FieldByName("ID").AsLargeInt() >= key)
            break;
    // All IDs were below the key, so the last row is the nearest: with IDs 3, 7 and 9, key 10 ends
    // on 9.
    if (tabAccount.Eof())
        tabAccount.Last();
    return qUserAccount.RecordCount();
}

// The result is the member data set itself, left open. The next call closes it and opens it with
// other parameters, so a caller must finish reading first and must not keep the reference as a
// snapshot.
dataset::TQuery& TAccountDM::QeuryAccountByUidUType(int UserID, const std::string& AccountType) {
    qAccountByUidUType.Close();
    qAccountByUidUType.ParamByName("userid").SetAsInteger(UserID);
    qAccountByUidUType.ParamByName("atype").SetAsString(AccountType);
    qAccountByUidUType.Open();
    return qAccountByUidUType;
}

// When the property is stored more than once, the row with the lowest ID supplies the value. A
// stored empty value and a missing row both give "".
std::string TAccountDM::QueryPropValueByACSN(int AccountID, const std::string& Category,
                                             const std::string& SubCategory,
                                             const std::string& Name) {
    return FirstText(
        Prepare(qCommon,
                "SELECT Value FROM AccountProp WHERE AccountID = :pAccountID AND "
                "Category = :pCategory AND SubCategory = :pSubCategory AND Name = "
                ":pName ORDER BY ID LIMIT 1",
                [&](dataset::TQuery& q) { BindProp(q, AccountID, Category, SubCategory, Name); }),
        "Value");
}

void TAccountDM::InsertAccountProp(int AccountID, const std::string& Category,
                                   const std::string& SubCategory, const std::string& Name,
                                   const std::string& Value) {
    Prepare(qCommon,
            "INSERT INTO AccountProp (AccountID, Category, SubCategory, Name, Value) VALUES "
            "(:pAccountID, :pCategory, :pSubCategory, :pName, :pValue)",
            [&](dataset::TQuery& q) {
                BindProp(q, AccountID, Category, SubCategory, Name);
                q.ParamByName("pValue").SetAsString(Value);
            })
        .ExecSQL();
}

// Writes to every row that matches the four key values, so duplicates all receive the new value
// and the result can exceed 1.
int TAccountDM::UpdateAccountProp(int AccountID, const std::string& Category,
                                  const std::string& SubCategory, const std::string& Name,
                                  const std::string& Value) {
    return static_cast<int>(
        Prepare(qCommon,
                "UPDATE AccountProp SET Value = :pValue WHERE AccountID = :pAccountID AND "
                "Category = :pCategory AND SubCategory = :pSubCategory AND Name = :pName",
                [&](dataset::TQuery& q) {
                    BindProp(q, AccountID, Category, SubCategory, Name);
                    q.ParamByName("pValue").SetAsString(Value);
                })
            .ExecSQL());
}

void TAccountDM::SaveAccountProp(int AccountID, const std::string& Category,
                                 const std::string& SubCategory, const std::string& Name,
                                 const std::string& Value) {
    // The update doubles as the existence test: 0 changed rows means the property is not stored
    // yet. The two statements are not wrapped in a transaction here.
    if (UpdateAccountProp(AccountID, Category, SubCategory, Name, Value) < 1)
        InsertAccountProp(AccountID, Category, SubCategory, Name, Value);
}

dataset::TQuery& TAccountDM::AccountProp(int AccountID, const std::string& Category,
                                         const std::string& SubCategory) {
    // As with QeuryAccountByUidUType, the returned data set is shared and stays open until the
    // next call, which replaces its rows.
    qAccountPropWithDef.Close();
    qAccountPropWithDef.ParamByName("pAccountID").SetAsInteger(AccountID);
    qAccountPropWithDef.ParamByName("pCategory").SetAsString(Category);
    qAccountPropWithDef.ParamByName("pSubCategory").SetAsString(SubCategory);
    qAccountPropWithDef.Open();
    return qAccountPropWithDef;
}

std::map<std::string, std::string> TAccountDM::LabelMap(dataset::TQuery& Query, const char* Column,
                                                        const std::string& Filter) {
    // Each pattern is an alternative, and no patterns admit every key. For the filter "A%,B" the
    // key "A1" passes by the first, "B" by the second, and "C" is skipped.
    const std::vector<std::string> patterns = FilterPatterns(Filter);
    dataset::TCloseGuard closing{Query};
    Query.Open();
    std::map<std::string, std::string> labels;
    for (; !Query.Eof(); Query.Next()) {
        const std::string key = Query.FieldByName(Column).AsString();
        const bool admitted =
            patterns.empty() || std::any_of(patterns.begin(), patterns.end(), [&](auto& pattern) {
                return dataset::LikeMatch(key, pattern);
            });
        // emplace keeps the first label when a key comes up again, which happens when the code
        // table has several descriptions for it.
        if (admitted)
            labels.emplace(key, Query.FieldByName("Description").AsString());
    }
    return labels;
}

std::map<std::string, std::string> TAccountDM::AccountPropCategory(const std::string& Filter) {
    return LabelMap(qAccountPropCategory, "Category", Filter);
}

std::map<std::string, std::string> TAccountDM::AccountPropSubCategory(const std::string& Category,
                                                                      const std::string& Filter) {
    // The category must be bound before LabelMap opens the query. Nothing needs closing first,
    // because LabelMap's guard closes the query at the end of each call.
    qAccountPropSubCategory.ParamByName("pCategory").SetAsString(Category);
    return LabelMap(qAccountPropSubCategory, "SubCategory", Filter);
}

std::string TAccountDM::GetAccountLists() {
    // The statement has no parameters, so the bind step is empty. It lists the accounts of all
    // users, not just those linked to the current one.
    Prepare(qCommon, "SELECT TaxPayerID, FullName FROM Account ORDER BY ID",
            [](dataset::TQuery&) {});
    dataset::TCloseGuard closing{qCommon};
    qCommon.Open();
    std::string list;
    // Entries are numbered from 1 in ID order and each begins with a carriage return. An account
    // with TaxPayerID 123 and name N becomes "\r1: 纳税人识别号: 123; 纳税人名称: \rN;  ". Without accounts
    // only the heading is returned.
    for (int n = 1; !qCommon.Eof(); qCommon.Next(), ++n)
        list += "\r" + std::to_string(n) +
                ": 纳税人识别号: " + qCommon.FieldByName("TaxPayerID").AsString() +
                "; 纳税人名称: \r" + qCommon.FieldByName("FullName").AsString() + ";  ";
    return "已经录入的企业列表： " + list;
}

} // namespace vexa
