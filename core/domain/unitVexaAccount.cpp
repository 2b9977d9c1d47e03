// The taxpayer accounts' facade.
#include "core/domain/unitVexaAccount.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaCommonXmlBean.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitVexaException.h"
#include "core/xml/XXmlDom.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

#include <sstream>

namespace vexa {

namespace {

// Gives the rest of the program one entry point for taxpayer accounts and turns tax bureau XML
// into account rows. Most helper calls go straight to the shared AccountDM, which must exist
// before the first call; neither class has data members, so open queries and the account lookup
// live there. On top of that the helper reads property definitions, hashes passwords and builds
// portal tokens. A full import first checks the elements it requires, then writes the account row,
// the definitions' defaults and last the document's values, all through VexaAccountHelper.
TVexaAccountHelper accountHelperInstance;
TVexaAccountImporter accountImporterInstance;

// The parts are joined without a separator, so TAX, INFO and USER_TYPE give "TAXINFOUSER_TYPE".
// Anyone looking up an entry of the list or the map must build the key in the same order.
std::string PropKey(const TVexaAccoutPropDef& def) {
    return def.Category + def.SubCategory + def.Name;
}

// The text is converted to GBK before encoding because Base64 works on bytes: a Chinese character
// takes two bytes in GBK but three in UTF-8, so the token would differ. For "a" and "b" the text
// is "a@b" and the token "YUBi". Two empty strings still give a token, "QA" for the lone "@".
std::string PortalToken(const std::string& loginName, const std::string& password) {
    return OSBase64Encode(rtl::Utf8ToGbk(loginName + "@" + password));
}

} // namespace

// Both pointers hold addresses of static objects, so they are set before any dynamic initializer
// runs. The objects are not heap-allocated and must never be deleted through these pointers.
TVexaAccountHelper* VexaAccountHelper = &accountHelperInstance;
TVexaAccountImporter* VexaAccountImporter = &accountImporterInstance;

// The returned ID is found by TaxPayerID, so with a second row for the same taxpayer it may be the
// older row's ID. ImportGroups therefore looks for an existing account before it calls this.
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

int TVexaAccountHelper::QueryOtherLinkCount(int AccountID, int UserID) {
    return AccountDM->QueryOtherLinkCount(AccountID, UserID);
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

// Call this before RefreshUserAccountLookup, and ReleaseUserAccountLookup when done. The helper
// keeps nothing between the three calls; the open lookup belongs to AccountDM.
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

// The query arrives open and stays the property of the data module, so the caller must not keep
// the reference for later and should close it after reading, as QueryAccountPropsWithDef does with
// its guard.
dataset::TQuery& TVexaAccountHelper::AccountProp(int AccountID, const std::string& Category,
                                                 const std::string& SubCategory) {
    return AccountDM->AccountProp(AccountID, Category, SubCategory);
}

std::unique_ptr<TStringList>
TVexaAccountHelper::QueryAccountPropsWithDef(int AccountID, const std::string& Category,
                                             const std::string& SubCategory) {
    dataset::TQuery& query = AccountProp(AccountID, Category, SubCategory);
    // The guard closes the shared query on every way out, including an exception while a row is
    // being read, so the next user does not find it open.
    dataset::TCloseGuard closing{query};
    auto list = std::make_unique<TStringList>();
    for (; !query.Eof(); query.Next()) {
        std::shared_ptr<TVexaAccoutPropDef> def = DataSetToPropDef(query, nullptr);
        // The key needs its own statement: def is moved in the AddObject call, and the order in
        // which arguments are evaluated is not fixed, so building the key there could read a
        // pointer already emptied.
        std::string key = PropKey(*def);
        list->AddObject(std::move(key), std::move(def));
    }
    return list;
}

// Returns a finished map and leaves the query closed, so callers can write properties while
// walking the result. Iteration follows the key's sort order, not the order of the rows.
TVexaAccoutPropDefMap TVexaAccountHelper::QueryAccountPropDef() {
    dataset::TQuery& query = AccountDM->qAccountPropDef;
    dataset::TCloseGuard closing{query};
    query.Open();
    TVexaAccoutPropDefMap defs;
    for (; !query.Eof(); query.Next()) {
        auto def = DataSetToPropDef(query, nullptr);
        const std::string key = PropKey(*def);
        // emplace leaves an existing entry alone, so when two rows give the same key the first one
        // read wins and the later definition is dropped.
        defs.emplace(key, std::move(def));
    }
    return defs;
}

// Ownership of Def passes in and comes back with the result. Every field is assigned from the row,
// so a reused object keeps nothing of its earlier definition.
std::unique_ptr<TVexaAccoutPropDef>
TVexaAccountHelper::DataSetToPropDef(const dataset::TDataSet& DataSet,
                                     std::unique_ptr<TVexaAccoutPropDef> Def) {
    if (!Def)
        Def = std::make_unique<TVexaAccoutPropDef>();
    auto text = [&DataSet](const char* column) { return DataSet.FieldByName(column).AsString(); };
    auto flag = [&DataSet](const char* column) { return DataSet.FieldByName(column).AsBoolean(); };
    // Text that is not a number, the empty string included, becomes 0. The cast keeps 16 bits, so
    // the column's values have to lie between -32768 and 32767.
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
    // Must come after DefaultValue was read from its own column, because it replaces it. FindField
    // allows for data sets without a Value column, which keep the default. Trim serves only the
    // test: a value of two blanks leaves the default in place, while " 5 " is taken over with its
    // blanks.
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

std::string TVexaAccountHelper::GetDefaultSubCategory(const std::string& Category) {
    return Category == "TAX" ? "INFO" : "";
}

// Reads the row that an import writes for the USER_TYPE child of the INFO group; the result is
// empty when the account has no such row.
std::string TVexaAccountHelper::GetUserType(int AccountID) {
    return QueryPropValueByACSN(AccountID, "TAX", "INFO", "USER_TYPE");
}

// The digest is taken over the GBK bytes, so hashing the UTF-8 text gives a different result for a
// password with non-ASCII characters. The setting is compared exactly: "sha1" in lower case
// matches neither branch and the password comes back as it was. The importer does not call this;
// it hands its Password argument on as given.
std::string TVexaAccountHelper::EncryptPassword(const std::string& Password) {
    const std::string& form = VexaSystemConfig->AccountPwdEncryptType();
    if (form == "SHA1")
        return EncryptWithSHA1(rtl::Utf8ToGbk(Password));
    if (form == "MD5")
        return EncryptWithMD5(rtl::Utf8ToGbk(Password));
    return Password;
}

// The password part is the account's stored column as read. If it was saved as a digest by way of
// EncryptPassword, the token carries the digest and not the typed password.
std::string TVexaAccountHelper::GetTaxPortalSSOToken(int AccountID) {
    return PortalToken(QueryAccountTaxPayerLoginName(AccountID),
                       QueryAccountTaxPayerPWD(AccountID));
}

std::string TVexaAccountHelper::GetZorlaPortalSSOToken(int AccountID) {
    return PortalToken(QueryAccountZorlaLoginName(AccountID), QueryAccountZorlaPWD(AccountID));
}

// Only prepares the request and hands it to the caller, who owns it; nothing is sent here. Action
// is the one part that differs between requests.
std::unique_ptr<TVexaCommonXmlBean>
TVexaAccountHelper::CreateXMLBeanAccount(const std::string& Action) {
    auto bean = std::make_unique<TVexaCommonXmlBean>(true);
    bean->Service->Handler = "Vexa.TaxpayerAccountService";
    bean->Service->Synchronize = true;
    bean->Service->Action = Action;
    return bean;
}

std::string TVexaAccountHelper::GetAccountLists() {
    return AccountDM->GetAccountLists();
}

} // namespace vexa

// ---- taxpayer import -------------------------------------------------------------------------

namespace vexa {

namespace {

// The first direct child element of that name; nullptr when there is none.
const TXmlDNode* ChildElement(const TXmlDNode* parent, const std::string& name) {
    // Accepting null lets RequiredPath pass on the root of an empty document without a check of
    // its own.
    if (!parent)
        return nullptr;
    for (int32_t i = 0; i < parent->ChildNodes->Count(); ++i) {
        const TXmlDNode* child = parent->ChildNodes->Item(i);
        if (child->NodeType == XMLDNODE_ELEMENT && child->NodeName == name)
            return child;
    }
    return nullptr;
}

// The element at a path of names below the document element; raises when a step is missing.
const TXmlDNode& RequiredPath(const TXmlDDocument& doc, std::initializer_list<const char*> path) {
    // The document element may have any name; it only starts the path shown in the message. The
    // missing step is appended before the loop stops, so a document ROOT whose body has no TAX
    // reports "ROOT/body/TAX".
    const TXmlDNode* node = doc.DocumentElement();
    std::string walked = node ? node->NodeName : "";
    for (const char* step : path) {
        node = ChildElement(node, step);
        walked += std::string("/") + step;
        if (!node)
            break;
    }
    if (!node)
        throw TVexaException("纳税人信息中缺少节点 " + walked + "。");
    return *node;
}

// The text of the last direct child element of that name (a later one overrides an earlier
// one); "" when there is none.
std::string LastChildText(const TXmlDNode& parent, const std::string& name) {
    // Searching from the end makes the account's columns agree with its properties: StoreGroup
    // saves repeated elements in document order, so the last one stays. With two NSRMC elements
    // "A" and "B", both places end up with "B".
    for (int32_t i = parent.ChildNodes->Count() - 1; i >= 0; --i) {
        const TXmlDNode* child = parent.ChildNodes->Item(i);
        if (child->NodeType == XMLDNODE_ELEMENT && child->NodeName == name)
            return child->GetText();
    }
    return {};
}

// Stores every child node of a group (elements only with ElementsOnly).
void StoreGroup(int accountID, const TXmlDNode& group, bool elementsOnly) {
    // The group's element name becomes the sub-category, so the child USER_TYPE of INFO is saved
    // as TAX, INFO, USER_TYPE. Only direct children get rows; deeper elements get none of their
    // own.
    for (int32_t i = 0; i < group.ChildNodes->Count(); ++i) {
        const TXmlDNode* node = group.ChildNodes->Item(i);
        if (!elementsOnly || node->NodeType == XMLDNODE_ELEMENT)
            VexaAccountHelper->SaveAccountProp(accountID, "TAX", group.NodeName, node->NodeName,
                                               node->GetText());
    }
}

} // namespace

// Shared last stage of both full imports. Callers have already located Info and Groups, so a
// document lacking a required element fails before the first write. The node pointers are
// borrowed, and the document must outlive the call.
int TVexaAccountImporter::ImportGroups(int AccountID, const std::string& Password,
                                       const std::string& LoginName, const TXmlDNode& Info,
                                       const std::vector<const TXmlDNode*>& Groups, bool IsNew) {
    const std::string taxpayerID = LastChildText(Info, "NSRSBH");
    const std::string fullName = LastChildText(Info, "NSRMC");
    // A new import of a taxpayer that already has an account refreshes that account instead of
    // adding a second row that nothing would find; an update of an account that does not exist
    // stops before it writes properties that no account owns.
    const int existing = IsNew ? VexaAccountHelper->QueryAccountIDByTPID(taxpayerID) : AccountID;
    // A negative lookup result means no account has this taxpayer ID. If the lookup finds account
    // 7, the else branch updates 7 and returns 7, whatever AccountID the caller passed; with IsNew
    // false the caller's AccountID is used as it is.
    if (IsNew && existing < 0) {
        AccountID =
            VexaAccountHelper->InsertAccount(fullName, taxpayerID, Password, LoginName, "0");
    } else {
        AccountID = existing;
        // The count of changed rows doubles as the existence test: with no matching row it is 0,
        // and the exception comes before any property is saved.
        if (VexaAccountHelper->UpdateAccount(AccountID, fullName, taxpayerID, Password, LoginName,
                                             "0") < 1)
            throw TVexaException("纳税人帐户 " + std::to_string(AccountID) + " 不存在。");
    }
    // Has to run before the groups are stored, or the defaults would overwrite the document's
    // values. On an account that already exists it also sets properties the document does not
    // mention back to their defaults.
    for (const auto& [key, def] : VexaAccountHelper->QueryAccountPropDef())
        VexaAccountHelper->SaveAccountProp(AccountID, def->Category, def->SubCategory, def->Name,
                                           def->DefaultValue);
    for (const TXmlDNode* group : Groups)
        StoreGroup(AccountID, *group, false);
    return AccountID;
}

int TVexaAccountImporter::ImportAccountInfoFromXML(int AccountID, const std::string& Password,
                                                   const std::string& LoginName,
                                                   const TXmlDDocument& Doc, bool IsNew) {
    // Both lookups run before anything is written. INFO is needed by itself for the taxpayer ID
    // and name, and is stored as well, because the loop below collects it as one of TAX's child
    // elements.
    const TXmlDNode& tax = RequiredPath(Doc, {"body", "TAX"});
    const TXmlDNode& info = RequiredPath(Doc, {"body", "TAX", "INFO"});
    std::vector<const TXmlDNode*> groups;
    // Groups keep document order, so if an element name occurs twice under TAX, values from the
    // later group replace those of the earlier one. Text and comments between the groups are
    // skipped.
    for (int32_t i = 0; i < tax.ChildNodes->Count(); ++i)
        if (tax.ChildNodes->Item(i)->NodeType == XMLDNODE_ELEMENT)
            groups.push_back(tax.ChildNodes->Item(i));
    return ImportGroups(AccountID, Password, LoginName, info, groups, IsNew);
}

int TVexaAccountImporter::ImportAccountInfoFromStream(int AccountID, const std::string& Password,
                                                      const std::string& LoginName,
                                                      const std::string& Stream, bool IsNew) {
    // The document is a local object that owns the nodes collected below; they stay valid because
    // ImportGroups finishes before it is destroyed.
    TXmlDDocument doc;
    std::istringstream bytes(Stream);
    doc.Load(bytes);
    const TXmlDNode& info = RequiredPath(doc, {"INFO"});
    std::vector<const TXmlDNode*> groups = {&info};
    // This group is optional: without it only INFO is imported and no error is raised. Other
    // children of the document element are ignored, unlike in ImportAccountInfoFromXML, which
    // takes every group it finds.
    if (const TXmlDNode* annual = ChildElement(doc.DocumentElement(), "QYSDSND"))
        groups.push_back(annual);
    return ImportGroups(AccountID, Password, LoginName, info, groups, IsNew);
}

int TVexaAccountImporter::ImportAccountInfo(int AccountID, const std::string& Password,
                                            const std::string& LoginName, const std::string&,
                                            const std::string&, const std::string& FileName,
                                            bool IsNew) {
    return ImportAccountInfoFromStream(AccountID, Password, LoginName, rtl::ReadFileBytes(FileName),
                                       IsNew);
}

// Adds one group to an account without touching the account row or writing defaults, so properties
// missing from the document keep their stored values. The path is resolved before StoreGroup
// starts, so a missing group raises with nothing written. AccountID is not checked here; the
// caller must pass an existing account.
void TVexaAccountImporter::ImportElementGroup(int AccountID, const TXmlDDocument& Doc,
                                              const std::string& Group) {
    StoreGroup(AccountID, RequiredPath(Doc, {"body", "TAX", Group.c_str()}), true);
}

void TVexaAccountImporter::ImportQYSDSNDInfoFromXML(int AccountID, const TXmlDDocument& Doc) {
    ImportElementGroup(AccountID, Doc, "QYSDSND");
}

void TVexaAccountImporter::ImportYwBgInfoFromXML(int AccountID, const TXmlDDocument& Doc) {
    ImportElementGroup(AccountID, Doc, "QYSDSGLJY");
}

void TVexaAccountImporter::ImportXFSInfoFromXML(int AccountID, const TXmlDDocument& Doc) {
    ImportElementGroup(AccountID, Doc, "XFS");
}

} // namespace vexa
