// The taxpayer accounts' facade: accounts, links to users, account properties and their
// definitions, the stored form of taxpayer passwords and the portal tokens.
#pragma once

#include "core/database/dmAccount.h"
#include "core/utils/unitVexaClasses.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexa {

class TVexaCommonXmlBean;
class TXmlDDocument;
class TXmlDNode;

// One property definition; DefaultValue carries the account's value where one is stored.
class TVexaAccoutPropDef : public TObject {
public:
    std::string Category, SubCategory, Name, Label, DefaultValue, Description;
    bool Editable = false, Visible = false;
    std::string CodeTable;
    bool FormEditable = false;
    std::int16_t EditType = 0;
    bool Required = false;
    std::int16_t DataType = 0;
    std::string DataFormat;
};

// Property definitions keyed by Category + SubCategory + Name.
using TVexaAccoutPropDefMap = std::map<std::string, std::unique_ptr<TVexaAccoutPropDef>>;

// The facade over AccountDM that the other subsystems call. "Not found" is "", -1 or false;
// failures raise EPlatformError (dataset::EDatabaseError, rtl::EInOutError for account folders)
// and, for imported taxpayer documents, TVexaException (EXmlError when the text does not parse).
class TVexaAccountHelper {
public:
    // Inserts an account; returns the ID of the first account with that TaxPayerID.
    int InsertAccount(const std::string& FullName, const std::string& TaxPayerID,
                      const std::string& TaxPayerPWD, const std::string& TaxPayerLoginName,
                      const std::string& AccountType);
    // Overwrites the five columns of the account; returns the rows changed.
    int UpdateAccount(int ID, const std::string& FullName, const std::string& TaxPayerID,
                      const std::string& TaxPayerPWD, const std::string& TaxPayerLoginName,
                      const std::string& AccountType);
    // Sets the stored taxpayer password; returns the rows changed.
    int UpdateAccountPassword(int ID, const std::string& Password);
    // Removes the logged-in user's link, the account and its properties.
    void DeleteAccount(int AccountID, bool InTransaction);
    // Removes the account's properties.
    void DeleteAccountProp(int AccountID, bool InTransaction);
    // Inserts the link row.
    void LinkUserAccount(int UserID, int AccountID);
    // Deletes the link row.
    void UnlinkUserAccount(int UserID, int AccountID);
    // The IDs of the user's accounts; empty when a read fails.
    TAccountIDs QueryLinkAccountIDsByUserID(int UserID);
    // The user of the account's first link; -1 when none.
    int QueryUserIDByAccountID(int AccountID);
    // The number of links of the account to users other than UserID.
    int QueryOtherLinkCount(int AccountID, int UserID);
    // The first account with that TaxPayerID; -1 when none.
    int QueryAccountIDByTPID(const std::string& TaxPayerID);
    // The first account with that login name and type; -1 when none.
    int QueryAccountIDByTLoginName(const std::string& TaxpayerLoginName,
                                   const std::string& AccountType);
    // One column of the account as text (see TAccountDM::QueryAccountString).
    std::string QueryAccountString(int ID, const std::string& ColumnName);
    std::string QueryAccountFullName(int ID);
    std::string QueryAccountTaxPayerID(int ID);
    std::string QueryAccountTaxPayerLoginName(int ID);
    std::string QueryAccountTaxPayerPWD(int ID);
    std::string QueryAccountZorlaLoginName(int ID);
    std::string QueryAccountZorlaPWD(int ID);
    // Opens the user's account lookup; returns the number of accounts.
    int PrepareUserAccountLookup(int UserID);
    // Re-opens the lookup; returns the number of accounts.
    int RefreshUserAccountLookup();
    // Closes the lookup.
    void ReleaseUserAccountLookup();
    // The property's value; "" when there is no row.
    std::string QueryPropValueByACSN(int AccountID, const std::string& Category,
                                     const std::string& SubCategory, const std::string& Name);
    // Inserts a property row.
    void InsertAccountProp(int AccountID, const std::string& Category,
                           const std::string& SubCategory, const std::string& Name,
                           const std::string& Value);
    // Sets a property's value; returns the rows changed.
    int UpdateAccountProp(int AccountID, const std::string& Category,
                          const std::string& SubCategory, const std::string& Name,
                          const std::string& Value);
    // Updates the property, inserting it when it has no row.
    void SaveAccountProp(int AccountID, const std::string& Category, const std::string& SubCategory,
                         const std::string& Name, const std::string& Value);
    // The open definition-and-value query (kept by the data module).
    dataset::TQuery& AccountProp(int AccountID, const std::string& Category,
                                 const std::string& SubCategory);
    // A new list of the visible definitions of the category and sub-category in definition
    // order, keyed Category + SubCategory + Name, each object a TVexaAccoutPropDef whose
    // DefaultValue is the account's non-blank value or else the definition's default.
    std::unique_ptr<TStringList> QueryAccountPropsWithDef(int AccountID,
                                                          const std::string& Category,
                                                          const std::string& SubCategory);
    // Every definition with a default value, keyed Category + SubCategory + Name.
    TVexaAccoutPropDefMap QueryAccountPropDef();
    // Fills Def (a new one when null) from the data set's current definition row.
    static std::unique_ptr<TVexaAccoutPropDef>
    DataSetToPropDef(const dataset::TDataSet& DataSet, std::unique_ptr<TVexaAccoutPropDef> Def);
    // Category → label (see TAccountDM::AccountPropCategory).
    std::map<std::string, std::string> AccountPropCategory(const std::string& Filter);
    // Sub-category → label of one category.
    std::map<std::string, std::string> AccountPropSubCategory(const std::string& Category,
                                                              const std::string& Filter);
    // "INFO" for exactly "TAX", else "".
    static std::string GetDefaultSubCategory(const std::string& Category);
    // The property (TAX, INFO, USER_TYPE) of the account.
    std::string GetUserType(int AccountID);
    // The stored form of a taxpayer password under SYSTEM.ACCOUNTPWDENCRYPTTYPE: "SHA1" the
    // SHA-1 text, "MD5" the MD5 text, anything else the password unchanged.
    static std::string EncryptPassword(const std::string& Password);
    // Unpadded Base64 of the GBK text TaxPayerLoginName + "@" + TaxPayerPWD.
    std::string GetTaxPortalSSOToken(int AccountID);
    // Unpadded Base64 of the GBK text ZorlaLoginName + "@" + ZorlaPWD.
    std::string GetZorlaPortalSSOToken(int AccountID);
    // A new XML-bean request of the taxpayer account service for Action (handler
    // "Vexa.TaxpayerAccountService", synchronize true).
    static std::unique_ptr<TVexaCommonXmlBean> CreateXMLBeanAccount(const std::string& Action);
    // The account list text.
    std::string GetAccountLists();
};

// Turns the tax bureau's taxpayer XML into an account with its properties (Category "TAX",
// SubCategory the group's element name, Name the node's name, Value its text). Definitions'
// defaults are written first, so the document's values override them. A document without
// the groups it must have raises TVexaException before anything is written.
class TVexaAccountImporter {
public:
    // Imports a service reply (document element / body / TAX / INFO and every group of TAX):
    // with IsNew inserts the account (type "0"), else overwrites account AccountID; returns
    // the account's ID.
    int ImportAccountInfoFromXML(int AccountID, const std::string& Password,
                                 const std::string& LoginName, const TXmlDDocument& Doc,
                                 bool IsNew);
    // Imports a file-shaped document (document element / INFO and QYSDSND) from its bytes.
    int ImportAccountInfoFromStream(int AccountID, const std::string& Password,
                                    const std::string& LoginName, const std::string& Stream,
                                    bool IsNew);
    // ImportAccountInfoFromStream over the file's bytes (the two texts are not used).
    int ImportAccountInfo(int AccountID, const std::string& Password, const std::string& LoginName,
                          const std::string& Unused1, const std::string& Unused2,
                          const std::string& FileName, bool IsNew);
    // Stores the element children of body / TAX / QYSDSND as (TAX, QYSDSND, name, text).
    void ImportQYSDSNDInfoFromXML(int AccountID, const TXmlDDocument& Doc);
    // The same for the group QYSDSGLJY.
    void ImportYwBgInfoFromXML(int AccountID, const TXmlDDocument& Doc);
    // The same for the group XFS.
    void ImportXFSInfoFromXML(int AccountID, const TXmlDDocument& Doc);

private:
    int ImportGroups(int AccountID, const std::string& Password, const std::string& LoginName,
                     const TXmlDNode& Info, const std::vector<const TXmlDNode*>& Groups,
                     bool IsNew);
    void ImportElementGroup(int AccountID, const TXmlDDocument& Doc, const std::string& Group);
};

// The taxpayer importer, created when the core loads.
extern TVexaAccountImporter* VexaAccountImporter;

// The accounts' facade, created when the core loads.
extern TVexaAccountHelper* VexaAccountHelper;

} // namespace vexa
