// The data module of the taxpayer accounts: the tables Account, AccountProp, AccountPropDef and
// UserAccount, the data sets the account windows bind to, and the row operations of the
// account facade.
#pragma once

#include "core/database/dmCustom.h"
#include "platform/dataset/DataSet.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexa {

// Account IDs.
using TAccountIDs = std::vector<std::int32_t>;

// The columns that QueryAccountString reads (any other name is refused).
inline constexpr const char* AccountStringColumns[] = {
    "FullName",    "TaxPayerID",     "TaxPayerPWD", "TaxPayerLoginName",
    "AccountType", "ZorlaLoginName", "ZorlaPWD"};

// Owner of the account tables' SQL and data sets. Every value passes as a named parameter.
class TAccountDM : public TCustomDM {
public:
    // Creates the data sets on the database "VexaDB" (which need not be open yet).
    TAccountDM();

    // ID, TaxpayerID, FullName, TaxpayerLoginName, AccountType of the accounts linked to user
    // :userid whose AccountType is :atype, ordered by TaxpayerID.
    dataset::TQuery qUserAccount;
    // The Account table; positioned on the lookup's current account.
    dataset::TTable tabAccount;
    // The columns and parameters of qUserAccount, unordered.
    dataset::TQuery qUserAccountForBackup;
    // The tables AccountProp, UserAccount and AccountPropDef.
    dataset::TTable tabAccountProp;
    dataset::TTable tabUserAccount;
    dataset::TTable tabAccountPropDef;
    // Every AccountPropDef column plus the account's Value, for one account and category.
    dataset::TQuery qAccountPropWithDef;
    // The IDs of one user's accounts of one type.
    dataset::TQuery qAccountByUidUType;
    // Every definition (for the defaults).
    dataset::TQuery qAccountPropDef;
    // Category or sub-category labels.
    dataset::TQuery qAccountPropCategory;
    dataset::TQuery qAccountPropSubCategory;
    // Reads of one value (statements built per call from fixed texts).
    dataset::TQuery qCommon;

    // Inserts an Account row; returns QueryAccountIDByTPID of TaxPayerID.
    int InsertAccount(const std::string& FullName, const std::string& TaxPayerID,
                      const std::string& TaxPayerPWD, const std::string& TaxPayerLoginName,
                      const std::string& AccountType);
    // Overwrites the five columns of row ID; returns the rows changed.
    int UpdateAccount(int ID, const std::string& FullName, const std::string& TaxPayerID,
                      const std::string& TaxPayerPWD, const std::string& TaxPayerLoginName,
                      const std::string& AccountType);
    // Sets TaxPayerPWD of row ID; returns the rows changed.
    int UpdateAccountPassword(int ID, const std::string& Password);
    // Sets TaxPayerID, TaxPayerLoginName and TaxPayerPWD of row ID; returns the rows changed.
    int UpdateWtdzAccount(int ID, const std::string& TaxPayerID,
                          const std::string& TaxpayerLoginName, const std::string& TaxpayerPWD);
    // Removes the logged-in user's link to the account, the account and its properties; with
    // InTransaction all in one transaction, rolled back (and not reported) on failure.
    void DeleteAccount(int AccountID, bool InTransaction);
    // Removes the account's properties; with InTransaction in one transaction, rolled back
    // (and not reported) on failure.
    void DeleteAccountProp(int AccountID, bool InTransaction);
    // Inserts the link row.
    void LinkUserAccount(int UserID, int AccountID);
    // Deletes the link row.
    void UnlinkUserAccount(int UserID, int AccountID);
    // The IDs of the accounts linked to the user, in row order; empty when a read fails.
    TAccountIDs QueryLinkAccountIDsByUserID(int UserID);
    // The user of the account's first link; -1 when none.
    int QueryUserIDByAccountID(int AccountID);
    // The number of links of the account to users other than UserID.
    int QueryOtherLinkCount(int AccountID, int UserID);
    // True when the Account row exists.
    bool AccountExists(int AccountID);
    // The first account with that TaxPayerID; -1 when none.
    int QueryAccountIDByTPID(const std::string& TaxPayerID);
    // The first account with both values; -1 when none.
    int QueryAccountIDByTLoginName(const std::string& TaxpayerLoginName,
                                   const std::string& AccountType);
    // One of AccountStringColumns of row ID; "" when there is no row. Any other column name
    // raises dataset::EDatabaseError.
    std::string QueryAccountString(int ID, const std::string& ColumnName);
    // QueryAccountString of the column of the same name.
    std::string QueryAccountFullName(int ID) { return QueryAccountString(ID, "FullName"); }
    std::string QueryAccountTaxPayerID(int ID) { return QueryAccountString(ID, "TaxPayerID"); }
    std::string QueryAccountTaxPayerLoginName(int ID) {
        return QueryAccountString(ID, "TaxPayerLoginName");
    }
    std::string QueryAccountTaxPayerPWD(int ID) { return QueryAccountString(ID, "TaxPayerPWD"); }
    std::string QueryAccountZorlaLoginName(int ID) {
        return QueryAccountString(ID, "ZorlaLoginName");
    }
    std::string QueryAccountZorlaPWD(int ID) { return QueryAccountString(ID, "ZorlaPWD"); }

    // Opens qUserAccount for the user and AccountType "0" and syncs tabAccount; returns the
    // number of accounts (0 leaves tabAccount closed).
    int PrepareUserAccountLookup(int UserID);
    // Re-opens qUserAccount with the last parameters and syncs tabAccount; returns the count
    // (0 when no lookup was prepared).
    int RefreshUserAccountLookup();
    // Closes qUserAccount and tabAccount.
    void ReleaseUserAccountLookup();
    // Re-opens tabAccount on the row of the lookup's current account (nearest by ID); closes
    // it when the lookup is empty. Returns the lookup's count.
    int SyncAccountTableWithLookup();
    // Opens and returns qAccountByUidUType on the user's account IDs of that type.
    dataset::TQuery& QeuryAccountByUidUType(int UserID, const std::string& AccountType);

    // The property's Value; "" when there is no row.
    std::string QueryPropValueByACSN(int AccountID, const std::string& Category,
                                     const std::string& SubCategory, const std::string& Name);
    // Inserts a property row.
    void InsertAccountProp(int AccountID, const std::string& Category,
                           const std::string& SubCategory, const std::string& Name,
                           const std::string& Value);
    // Sets Value of the property's row; returns the rows changed.
    int UpdateAccountProp(int AccountID, const std::string& Category,
                          const std::string& SubCategory, const std::string& Name,
                          const std::string& Value);
    // UpdateAccountProp, and InsertAccountProp when no row changed.
    void SaveAccountProp(int AccountID, const std::string& Category, const std::string& SubCategory,
                         const std::string& Name, const std::string& Value);
    // Opens and returns qAccountPropWithDef: the visible definitions of the category and
    // sub-category in ID order with the account's Value (empty when it has none).
    dataset::TQuery& AccountProp(int AccountID, const std::string& Category,
                                 const std::string& SubCategory);
    // Category → label of the categories with a "CAT." code-table label; a non-blank Filter
    // is a comma list of LIKE patterns of which a category must match one.
    std::map<std::string, std::string> AccountPropCategory(const std::string& Filter);
    // The same for the sub-categories of one category.
    std::map<std::string, std::string> AccountPropSubCategory(const std::string& Category,
                                                              const std::string& Filter);
    // The account list text: "已经录入的企业列表： " followed by one entry per account.
    std::string GetAccountLists();

private:
    std::string QueryText(const std::string& Sql, const char* Column);
    void RunInTransaction(const std::vector<std::string>& Tables, void (TAccountDM::*Work)(int),
                          int AccountID, bool InTransaction);
    void DeleteAccountRows(int AccountID);
    void DeleteAccountPropRows(int AccountID);
    std::map<std::string, std::string> LabelMap(dataset::TQuery& Query, const char* Column,
                                                const std::string& Filter);

    bool lookupPrepared_ = false;
};

// The accounts' data module, created when the core loads.
extern TAccountDM* AccountDM;

} // namespace vexa
