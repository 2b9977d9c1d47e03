// The taxpayer accounts' facade.
#include "core/unitVexaAccount.h"

#include "core/unitSystem_Codec.h"
#include "core/unitVexaSystem.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

namespace vexa {

namespace {

// Puts one object in front of the account data module, AccountDM. Account, link, property and
// lookup calls go straight through to it, while the code here does the work that needs no database
// statement: turning query rows into property definitions, hashing passwords and building portal
// tokens. Both property readers walk a query owned by the data module, convert each row through
// DataSetToPropDef and file it under the key from PropKey. Because those queries are shared and
// have a single cursor, a reading must finish before the same query is used again.
TVexaAccountHelper accountHelperInstance;

// Closes a query when the operation that opened it ends, also on failure.
struct TClosing {
    // Only a reference is held, so the query has to outlive the guard. It does here, since both
    // guarded queries belong to the data module and not to the reading method.
    dataset::TQuery& query;
    ~TClosing() { query.Close(); }
};

// The three parts are joined without a separator, so TAX, INFO and USER_TYPE give
// "TAXINFOUSER_TYPE". Both property readers build their keys here, which lets a caller match an
// entry of one result with an entry of the other.
std::string PropKey(const TVexaAccoutPropDef& def) {
    return def.Category + def.SubCategory + def.Name;
}

// The name and password are joined first and then converted as one text, so the Base64 form covers
// GBK bytes. Login "a" with password "b" is encoded from "a@b".
std::string PortalToken(const std::string& loginName, const std::string& password) {
    return OSBase64Encode(rtl::Utf8ToGbk(loginName + "@" + password));
}

} // namespace

// Points at the static instance above, so callers must not delete it.
TVexaAccountHelper* VexaAccountHelper = &accountHelperInstance;

// AccountDM is dereferenced without a check, here and in the other forwarding methods, so it has
// to be set before the first call.
int TVexaAccountHelper::InsertAccount(const std::string& FullName, const std::string& TaxPayerID,
                                      const std::string& TaxPayerPWD,
                                      const std::string& TaxPayerLoginName,
                                      const std::string& AccountType) {
    return AccountDM->InsertAccount(FullName, TaxPayerID, TaxPayerPWD, TaxPayerLoginName,
                                    AccountType);
}

int TVexaAccountHelper::UpdateAccount(int ID, const std::string& FullName,
                                      const std::string& TaxPayerID, const std::string& TaxPayerPWD,
                                      const std::string& TaxPayerLoginName,
                                      const std::string& AccountType) {
    return AccountDM->UpdateAccount(ID, FullName, TaxPayerID, TaxPayerPWD, TaxPayerLoginName,
                                    AccountType);
}

// The password is handed on exactly as given; EncryptPassword is not applied at this level.
int TVexaAccountHelper::UpdateAccountPassword(int ID, const std::string& Password) {
    return AccountDM->UpdateAccountPassword(ID, Password);
}

void TVexaAccountHelper::DeleteAccount(int AccountID, bool InTransaction) {
    AccountDM->DeleteAccount(AccountID, InTransaction);
}

void TVexaAccountHelper::DeleteAccountProp(int AccountID, bool InTransaction) {
    AccountDM->DeleteAccountProp(AccountID, InTransaction);
}

void TVexaAccountHelper::LinkUserAccount(int UserID, int AccountID) {
    AccountDM->LinkUserAccount(UserID, AccountID);
}

void TVexaAccountHelper::UnlinkUserAccount(int UserID, int AccountID) {
    AccountDM->UnlinkUserAccount(UserID, AccountID);
}

TAccountIDs TVexaAccountHelper::QueryLinkAccountIDsByUserID(int UserID) {
    return AccountDM->QueryLinkAccountIDsByUserID(UserID);
}

int TVexaAccountHelper::QueryUserIDByAccountID(int AccountID) {
    return AccountDM->QueryUserIDByAccountID(AccountID);
}

int TVexaAccountHelper::QueryLinkCount(int AccountID) {
    return AccountDM->QueryLinkCount(AccountID);
}

int TVexaAccountHelper::QueryAccountIDByTPID(const std::string& TaxPayerID) {
    return AccountDM->QueryAccountIDByTPID(TaxPayerID);
}

int TVexaAccountHelper::QueryAccountIDByTLoginName(const std::string& TaxpayerLoginName,
                                                   const std::string& AccountType) {
    return AccountDM->QueryAccountIDByTLoginName(TaxpayerLoginName, AccountType);
}

std::string TVexaAccountHelper::QueryAccountString(int ID, const std::string& ColumnName) {
    return AccountDM->QueryAccountString(ID, ColumnName);
}

std::string TVexaAccountHelper::QueryAccountFullName(int ID) {
    return AccountDM->QueryAccountFullName(ID);
}

std::string TVexaAccountHelper::QueryAccountTaxPayerID(int ID) {
    return AccountDM->QueryAccountTaxPayerID(ID);
}

std::string TVexaAccountHelper::QueryAccountTaxPayerLoginName(int ID) {
    return AccountDM->QueryAccountTaxPayerLoginName(ID);
}

std::string TVexaAccountHelper::QueryAccountTaxPayerPWD(int ID) {
    return AccountDM->QueryAccountTaxPayerPWD(ID);
}

std::string TVexaAccountHelper::QueryAccountZorlaLoginName(int ID) {
    return AccountDM->QueryAccountZorlaLoginName(ID);
}

std::string TVexaAccountHelper::QueryAccountZorlaPWD(int ID) {
    return AccountDM->QueryAccountZorlaPWD(ID);
}

int TVexaAccountHelper::PrepareUserAccountLookup(int UserID) {
    return AccountDM->PrepareUserAccountLookup(UserID);
}

int TVexaAccountHelper::RefreshUserAccountLookup() {
    return AccountDM->RefreshUserAccountLookup();
}

void TVexaAccountHelper::ReleaseUserAccountLookup() {
    AccountDM->ReleaseUserAccountLookup();
}

std::string TVexaAccountHelper::QueryPropValueByACSN(int AccountID, const std::string& Category,
                                                     const std::string& SubCategory,
                                                     const std::string& Name) {
    return AccountDM->QueryPropValueByACSN(AccountID, Category, SubCategory, Name);
}

void TVexaAccountHelper::InsertAccountProp(int AccountID, const std::string& Category,
                                           const std::string& SubCategory, const std::string& Name,
                                           const std::string& Value) {
    AccountDM->InsertAccountProp(AccountID, Category, SubCategory, Name, Value);
}

int TVexaAccountHelper::UpdateAccountProp(int AccountID, const std::string& Category,
                                          const std::string& SubCategory, const std::string& Name,
                                          const std::string& Value) {
    return AccountDM->UpdateAccountProp(AccountID, Category, SubCategory, Name, Value);
}

void TVexaAccountHelper::SaveAccountProp(int AccountID, const std::string& Category,
                                         const std::string& SubCategory, const std::string& Name,
                                         const std::string& Value) {
    AccountDM->SaveAccountProp(AccountID, Category, SubCategory, Name, Value);
}

// Returns a reference to the data module's own query, not a copy. The caller reads it from the
// current row and closes it afterwards, as QueryAccountPropsWithDef does.
dataset::TQuery& TVexaAccountHelper::AccountProp(int AccountID, const std::string& Category,
                                                 const std::string& SubCategory) {
    return AccountDM->AccountProp(AccountID, Category, SubCategory);
}

// Reads the properties of one account into a list whose entries pair the key text with a
// definition object. The field texts are copied out of the rows, so the list stays usable after
// the query is closed.
std::unique_ptr<TStringList>
TVexaAccountHelper::QueryAccountPropsWithDef(int AccountID, const std::string& Category,
                                             const std::string& SubCategory) {
    // The query arrives already opened, which is why the loop below starts without an Open call.
    dataset::TQuery& query = AccountProp(AccountID, Category, SubCategory);
    TClosing closing{query};
    auto list = std::make_unique<TStringList>();
    for (; !query.Eof(); query.Next()) {
        // Passing nullptr makes the converter create a new object for each row; the unique pointer
        // then becomes a shared one, the form in which the list takes it.
        std::shared_ptr<TVexaAccoutPropDef> def = DataSetToPropDef(query, nullptr);
        // The key must be built before the next statement moves the definition away.
        std::string key = PropKey(*def);
        list->AddObject(std::move(key), std::move(def));
    }
    return list;
}

TVexaAccoutPropDefMap TVexaAccountHelper::QueryAccountPropDef() {
    dataset::TQuery& query = AccountDM->qAccountPropDef;
    // The guard stands before Open, so the query is also closed when opening it fails.
    TClosing closing{query};
    query.Open();
    TVexaAccoutPropDefMap defs;
    for (; !query.Eof(); query.Next()) {
        auto def = DataSetToPropDef(query, nullptr);
        // Kept as a separate step because the definition is moved in the next call, and reading it
        // within that same argument list would depend on evaluation order.
        const std::string key = PropKey(*def);
        defs.emplace(key, std::move(def));
    }
    return defs;
}

// Copies the current row into Def and returns ownership of it; the cursor is not moved, so the
// caller's loop does that. A passed object is reused with its listed fields overwritten, and a
// null one is replaced by a new object.
std::unique_ptr<TVexaAccoutPropDef>
TVexaAccountHelper::DataSetToPropDef(const dataset::TDataSet& DataSet,
                                     std::unique_ptr<TVexaAccoutPropDef> Def) {
    if (!Def)
        Def = std::make_unique<TVexaAccoutPropDef>();
    auto text = [&DataSet](const char* column) { return DataSet.FieldByName(column).AsString(); };
    auto flag = [&DataSet](const char* column) { return DataSet.FieldByName(column).AsBoolean(); };
    // Numbers are read through their text so that an empty or non-numeric column becomes 0. The
    // result is stored in 16 bits, so the columns must hold values from -32768 to 32767.
    auto number = [&](const char* column) {
        return static_cast<std::int16_t>(rtl::StrToIntDef(text(column), 0));
    };
    Def->Category = text("Category");
    Def->SubCategory = text("SubCategory");
    Def->Name = text("Name");
    Def->Label = text("Label");
    Def->DefaultValue = text("DefaultValue");
    Def->Description = text("Description");
    Def->Editable = flag("Editable");
    Def->Visible = flag("Visible");
    Def->CodeTable = text("CodeTable");
    Def->FormEditable = flag("FormEditable");
    Def->EditType = number("EditType");
    Def->Required = flag("Required");
    Def->DataType = number("DataType");
    Def->DataFormat = text("DataFormat");
    // The Value column is optional, hence FindField with a null test. A non-blank value replaces
    // the default: default "0" with value "1" gives "1", while a value of blanks leaves "0".
    // Trimming serves only the test, and the stored text keeps its blanks. This step has to follow
    // the assignment of DefaultValue above, which would otherwise overwrite it.
    if (const dataset::TField* value = DataSet.FindField("Value");
        value && !rtl::Trim(value->AsString()).empty())
        Def->DefaultValue = value->AsString();
    return Def;
}

std::map<std::string, std::string>
TVexaAccountHelper::AccountPropCategory(const std::string& Filter) {
    return AccountDM->AccountPropCategory(Filter);
}

std::map<std::string, std::string>
TVexaAccountHelper::AccountPropSubCategory(const std::string& Category, const std::string& Filter) {
    return AccountDM->AccountPropSubCategory(Category, Filter);
}

// Only the exact, case-sensitive text "TAX" has a default; other categories give an empty text.
std::string TVexaAccountHelper::GetDefaultSubCategory(const std::string& Category) {
    return Category == "TAX" ? "INFO" : "";
}

std::string TVexaAccountHelper::GetUserType(int AccountID) {
    return QueryPropValueByACSN(AccountID, "TAX", "INFO", "USER_TYPE");
}

// Brings a password into the form chosen by the system configuration. The names are compared
// exactly, so a setting other than "SHA1" or "MD5", including a lower-case spelling, returns the
// password unchanged and still in UTF-8.
std::string TVexaAccountHelper::EncryptPassword(const std::string& Password) {
    // Binding to a const reference is valid whether the configuration returns a reference or a
    // temporary, whose life it would extend to the end of the method.
    const std::string& form = VexaSystemConfig->AccountPwdEncryptType();
    // A digest depends on bytes, so the conversion to GBK must come first. Plain ASCII passwords
    // hash the same either way, but a common Chinese character has three bytes in UTF-8 and two in
    // GBK.
    if (form == "SHA1")
        return EncryptWithSHA1(rtl::Utf8ToGbk(Password));
    if (form == "MD5")
        return EncryptWithMD5(rtl::Utf8ToGbk(Password));
    return Password;
}

// Login name and password come from two separate lookups whose order C++ leaves open, so neither
// may depend on the other having run.
std::string TVexaAccountHelper::GetTaxPortalSSOToken(int AccountID) {
    return PortalToken(QueryAccountTaxPayerLoginName(AccountID),
                       QueryAccountTaxPayerPWD(AccountID));
}

// Uses the same token layout as GetTaxPortalSSOToken but the account's second pair of credentials,
// so a change in PortalToken affects both portals.
std::string TVexaAccountHelper::GetZorlaPortalSSOToken(int AccountID) {
    return PortalToken(QueryAccountZorlaLoginName(AccountID), QueryAccountZorlaPWD(AccountID));
}

std::string TVexaAccountHelper::GetAccountLists() {
    return AccountDM->GetAccountLists();
}

} // namespace vexa
