// The data module of the local users' table: its queries, password forms and log-in check.
#include "core/database/dmUser.h"

#include "core/database/dmCustomMain.h"
#include "core/domain/unitVexaUser.h"
#include "core/globals/unitDeploymentKeys.h"
#include "core/utils/unitSystem_Codec.h"
#include "platform/crypto/Des.h"
#include "platform/crypto/Lmd.h"
#include "platform/rtl/Encoding.h"

#include <array>

namespace vexa {

namespace {

// Keeps the SQL of the User table and turns it into user operations: creating, updating and
// looking up users, and checking passwords. A call binds its values to a prepared query, runs it,
// and copies what it needs out of the row before a close guard ends the result. Lookups by ID
// share one query, and profile lookups meet in a single helper that maps the first row to a new
// object. Profile tax numbers are GBK in memory and UTF-8 in the table, so they are converted in
// both directions. Plain passwords are turned into a stored form here, while profiles carry that
// form unchanged.
TUserDM userDMInstance;

// The index in this array is the log-in kind, so the order is part of the contract with callers:
// swapping two entries would make existing kinds search another column.
constexpr std::array<const char*, 4> LoginColumns = {"UserName", "Email", "MobilePhone",
                                                     "TaxPayerID"};

// Binds the profile columns that the insert from a profile and the profile update share.
void BindProfileColumns(dataset::TQuery& query, const TVexaUserProfile& profile) {
    // Both statements that use this helper must contain all of these parameter names. What only
    // one of them needs, such as pPassword or pID, is bound by its caller.
    query.ParamByName("pUserName").SetAsString(profile.userName);
    query.ParamByName("pName").SetAsString(profile.name);
    query.ParamByName("pUserType").SetAsString(profile.userType);
    query.ParamByName("pRegion").SetAsString(profile.region);
    query.ParamByName("pEmail").SetAsString(profile.email);
    query.ParamByName("pMobilePhone").SetAsString(profile.mobile);
    query.ParamByName("pWorkPhone").SetAsString(profile.workPhone);
    query.ParamByName("pCompany").SetAsString(profile.company);
    query.ParamByName("pAddress").SetAsString(profile.address);
    query.ParamByName("pPostCode").SetAsString(profile.postCode);
    query.ParamByName("pFax").SetAsString(profile.fax);
    // The profile holds both tax numbers as GBK bytes while the other texts are bound as they are.
    // GetUserProfileFromQuery makes the reverse conversion, so a profile that is read and written
    // back keeps its numbers.
    query.ParamByName("pTaxPayerID").SetAsString(rtl::GbkToUtf8(profile.taxNO));
    query.ParamByName("pNtaxPayerID").SetAsString(rtl::GbkToUtf8(profile.ntaxNO));
    query.ParamByName("pRegInServ").SetAsBoolean(profile.RegInServ);
}

// Compares two texts in time that depends on their lengths only, so that a password check
// does not tell how much of a stored form was guessed right.
bool SameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // Differences are gathered with OR, so a bit once set stays set and the loop has no early
    // exit. For "ab" against "bb" the first pair gives 0x61 ^ 0x62 = 0x03, the second gives 0, and
    // the result stays 3, meaning unequal. Two empty texts compare as equal, which is why Login
    // tests for an empty stored text separately.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Text with the LIKE wildcards and the escape character escaped by "\".
std::string EscapeLike(const std::string& text) {
    std::string escaped;
    // Working byte by byte is enough for UTF-8, as the bytes of multi-byte characters are 0x80 or
    // above and cannot equal one of the three ASCII characters. The text a_b% becomes a\_b\%, and
    // a single backslash becomes two.
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

// The pointer is set to a constant address, so it is non-null even before the instance's
// constructor has run. Static initialisers in other source files must therefore not call through
// it.
TUserDM* UserDM = &userDMInstance;

const char* LoginColumn(int LoginType) {
    // The negative test has to come before the cast, since -1 as std::size_t would be a huge
    // index. Kinds 0 to 3 pass; 4 already yields nullptr, which callers must check before building
    // SQL.
    if (LoginType < 0 || LoginType >= static_cast<int>(LoginColumns.size()))
        return nullptr;
    return LoginColumns[static_cast<std::size_t>(LoginType)];
}

// The queries get their fixed SQL once and are reused with new parameter values. qLogonCheck and
// qUserInfo get none here because their WHERE column depends on the log-in kind, so Login and
// GetUserInfo set it on each call.
TUserDM::TUserDM()
    : qInsertUser(VexaDatabaseName), qInsertUserEx(VexaDatabaseName), qLogonCheck(VexaDatabaseName),
      qCheckPassword(VexaDatabaseName), qChangePassword(VexaDatabaseName), qUser(VexaDatabaseName),
      qUpdateUser(VexaDatabaseName), qUpdateUserSAM(VexaDatabaseName),
      qUpdateWithUserEntity(VexaDatabaseName), qMaxUserID(VexaDatabaseName),
      qUserExists(VexaDatabaseName), qUserInfo(VexaDatabaseName),
      qUserInfoByTaxPayerID(VexaDatabaseName) {
    // Enabled and Supervisor are literals here, so this statement cannot create a disabled user or
    // a supervisor; qInsertUserEx takes both as parameters.
    qInsertUser.SetSQL("INSERT INTO \"User\" (UserName, Password, Enabled, Name, Email, "
                       "Supervisor) VALUES (:pUserName, :pPassword, 1, :pName, :pEmail, 0)");
    qInsertUserEx.SetSQL(
        "INSERT INTO \"User\" (UserName, Name, Password, UserType, Enabled, Region, Email, "
        "MobilePhone, WorkPhone, Company, Address, PostCode, Fax, Industry, TaxPayerID, "
        "NtaxPayerID, RegInServ, Supervisor) VALUES (:pUserName, :pName, :pPassword, "
        ":pUserType, :pEnabled, :pRegion, :pEmail, :pMobilePhone, :pWorkPhone, :pCompany, "
        ":pAddress, :pPostCode, :pFax, '', :pTaxPayerID, :pNtaxPayerID, :pRegInServ, "
        ":pSupervisor)");
    qCheckPassword.SetSQL("SELECT Password FROM \"User\" WHERE ID = :pID");
    qChangePassword.SetSQL("UPDATE \"User\" SET Password = :pPassword WHERE ID = :pID");
    qUser.SetSQL("SELECT * FROM \"User\" WHERE ID = :pID");
    qUpdateUser.SetSQL("UPDATE \"User\" SET Name = :pName, Email = :pEmail, WorkPhone = "
                       ":pWorkPhone, MobilePhone = :pMobilePhone, Address = :pAddress, Region = "
                       ":pRegion, Fax = :pFax, Industry = :pIndustry, PostCode = :pPostCode, "
                       "RegInServ = :pRegInServ, Password = :pPassword, UserName = :pUserName "
                       "WHERE ID = :pID");
    qUpdateUserSAM.SetSQL("UPDATE \"User\" SET UserName = :pUserName, Password = :pPassword, "
                          "Name = :pName, Email = :pEmail WHERE ID = :pID");
    // Industry is written as a literal empty text, so this update also clears a value that
    // qUpdateUser stored there. Password, Enabled and Supervisor are absent and keep their values.
    qUpdateWithUserEntity.SetSQL(
        "UPDATE \"User\" SET UserName = :pUserName, Name = :pName, UserType = :pUserType, "
        "Region = :pRegion, Email = :pEmail, MobilePhone = :pMobilePhone, WorkPhone = "
        ":pWorkPhone, Company = :pCompany, Address = :pAddress, PostCode = :pPostCode, Fax = "
        ":pFax, Industry = '', TaxPayerID = :pTaxPayerID, NtaxPayerID = :pNtaxPayerID, "
        "RegInServ = :pRegInServ WHERE ID = :pID");
    qMaxUserID.SetSQL("SELECT MAX(ID) AS MaxID FROM \"User\"");
    // The escape character in the SQL is a single backslash and must stay the one that EscapeLike
    // inserts. LIKE is used instead of = because SQLite's LIKE by default ignores the case of
    // ASCII letters.
    qUserExists.SetSQL("SELECT ID FROM \"User\" WHERE UserName LIKE :pText ESCAPE '\\'");
    qUserInfoByTaxPayerID.SetSQL(
        "SELECT * FROM \"User\" WHERE TaxPayerID = :pTaxPayerID ORDER BY ID");
}

std::string TUserDM::EncryptPassword(const std::string& Text) {
    // The digest depends on the encoding: the character U+4E2D is three bytes in UTF-8 but two in
    // GBK, and hashing the UTF-8 bytes would no longer match stored passwords. Pure ASCII
    // passwords are the same in both.
    return EncryptWithMD5(rtl::Utf8ToGbk(Text));
}

std::string TUserDM::EncryptPasswordLMD(const std::string& Text) {
    // The key is derived anew on each call. Changing the passphrase or the GBK conversion would
    // stop Login from recognising passwords stored in this form.
    const crypto::TKey64 key = PassphraseKey(LegacyPasswordPassphrase());
    return crypto::DESEncryptStringEx(rtl::Utf8ToGbk(Text), key, true);
}

int TUserDM::CreateUser(const std::string& UserName, const std::string& Password,
                        const std::string& Name, const std::string& Email) {
    qInsertUser.ParamByName("pUserName").SetAsString(UserName);
    qInsertUser.ParamByName("pPassword").SetAsString(EncryptPassword(Password));
    qInsertUser.ParamByName("pName").SetAsString(Name);
    qInsertUser.ParamByName("pEmail").SetAsString(Email);
    qInsertUser.ExecSQL();
    return QueryMaxUserID();
}

int TUserDM::CreateUser(const TVexaUserProfile& Profile) {
    BindProfileColumns(qInsertUserEx, Profile);
    // The profile's password is written unchanged, so it must already be in a stored form. A plain
    // text put there would not match when Login hashes what the user typed.
    qInsertUserEx.ParamByName("pPassword").SetAsString(Profile.password);
    qInsertUserEx.ParamByName("pEnabled").SetAsBoolean(Profile.enabled);
    qInsertUserEx.ParamByName("pSupervisor").SetAsBoolean(Profile.Supervisor);
    qInsertUserEx.ExecSQL();
    return QueryMaxUserID();
}

void TUserDM::UpdateUserSAM(int ID, const std::string& UserName, const std::string& Password,
                            const std::string& Name, const std::string& Email) {
    qUpdateUserSAM.ParamByName("pUserName").SetAsString(UserName);
    // The password is hashed here, so callers pass plain text; a text already in MD5 form would be
    // hashed a second time.
    qUpdateUserSAM.ParamByName("pPassword").SetAsString(EncryptPassword(Password));
    qUpdateUserSAM.ParamByName("pName").SetAsString(Name);
    qUpdateUserSAM.ParamByName("pEmail").SetAsString(Email);
    qUpdateUserSAM.ParamByName("pID").SetAsInteger(ID);
    qUpdateUserSAM.ExecSQL();
}

int TUserDM::QueryMaxUserID() {
    dataset::TCloseGuard closing{qMaxUserID};
    qMaxUserID.Open();
    // MAX over an empty table still returns one row, holding NULL, so the IsNull test is what
    // gives -1 when there are no users.
    if (qMaxUserID.IsEmpty() || qMaxUserID.FieldByName("MaxID").IsNull())
        return -1;
    return qMaxUserID.FieldByName("MaxID").AsInteger();
}

bool TUserDM::Login(const std::string& Name, const std::string& Password, int& UserID, bool Hashed,
                    int LoginType) {
    const char* column = LoginColumn(LoginType);
    if (!column)
        return false;
    // A column name cannot be bound as a parameter, so it is joined into the SQL, and it comes
    // only from the fixed LoginColumns table. The searched text itself is bound. Sorting by ID
    // makes the result definite when several users share a value: with IDs 4 and 9 on one e-mail,
    // user 4 is checked.
    qLogonCheck.SetSQL(std::string("SELECT ID, Password, Enabled FROM \"User\" WHERE ") + column +
                       " = :pName ORDER BY ID");
    qLogonCheck.ParamByName("pName").SetAsString(Name);
    dataset::TCloseGuard closing{qLogonCheck};
    qLogonCheck.Open();
    if (qLogonCheck.IsEmpty() || !qLogonCheck.FieldByName("Enabled").AsBoolean())
        return false;
    const std::string stored = qLogonCheck.FieldByName("Password").AsString();
    // With Hashed, the caller's text is compared directly, and an empty stored password is refused
    // because it would equal an empty argument. Otherwise the MD5 form is tried first and the
    // legacy form is computed only if that fails.
    const bool matches = Hashed ? !stored.empty() && SameSecret(stored, Password)
                                : SameSecret(stored, EncryptPassword(Password)) ||
                                      SameSecret(stored, EncryptPasswordLMD(Password));
    // UserID is left untouched on every failing path, so callers must look at the returned flag
    // before using it.
    if (matches)
        UserID = qLogonCheck.FieldByName("ID").AsInteger();
    return matches;
}

bool TUserDM::UserExists(const std::string& Text) {
    qUserExists.ParamByName("pText").SetAsString(EscapeLike(Text));
    dataset::TCloseGuard closing{qUserExists};
    qUserExists.Open();
    return !qUserExists.IsEmpty();
}

bool TUserDM::CheckPassword(int ID, const std::string& Password) {
    qCheckPassword.ParamByName("pID").SetAsInteger(ID);
    dataset::TCloseGuard closing{qCheckPassword};
    qCheckPassword.Open();
    return !qCheckPassword.IsEmpty() &&
           SameSecret(qCheckPassword.FieldByName("Password").AsString(), EncryptPassword(Password));
}

void TUserDM::ChangePassword(int ID, const std::string& Password, bool Hashed) {
    // With Hashed false the argument is plain text and is converted; with true it is stored as
    // given, so it must already be in a form that Login can compare.
    qChangePassword.ParamByName("pPassword")
        .SetAsString(Hashed ? Password : EncryptPassword(Password));
    qChangePassword.ParamByName("pID").SetAsInteger(ID);
    qChangePassword.ExecSQL();
}

std::unique_ptr<TVexaUserProfile> TUserDM::FirstProfile(dataset::TQuery& Query) {
    // The caller must have set the SQL and bound the parameters before this call. The guard closes
    // the query on each way out, and the profile stays valid afterwards because it holds its own
    // copies.
    dataset::TCloseGuard closing{Query};
    Query.Open();
    if (Query.IsEmpty())
        return nullptr;
    return GetUserProfileFromQuery(Query);
}

std::unique_ptr<TVexaUserProfile> TUserDM::GetUserProfile(int ID) {
    qUser.ParamByName("pID").SetAsInteger(ID);
    return FirstProfile(qUser);
}

std::unique_ptr<TVexaUserProfile> TUserDM::GetUserInfo(const std::string& LoginText,
                                                       int LoginType) {
    const char* column = LoginColumn(LoginType);
    if (!column)
        return nullptr;
    qUserInfo.SetSQL(std::string("SELECT * FROM \"User\" WHERE ") + column +
                     " = :pLoginText ORDER BY ID");
    qUserInfo.ParamByName("pLoginText").SetAsString(LoginText);
    return FirstProfile(qUserInfo);
}

std::unique_ptr<TVexaUserProfile> TUserDM::GetUserInfoByTaxPayerID(const std::string& TaxPayerID) {
    // The value is bound without conversion, so it must be in the column's UTF-8 form, unlike the
    // GBK taxNO of a profile.
    qUserInfoByTaxPayerID.ParamByName("pTaxPayerID").SetAsString(TaxPayerID);
    return FirstProfile(qUserInfoByTaxPayerID);
}

std::unique_ptr<TVexaUserProfile> TUserDM::GetUserProfileFromQuery(dataset::TDataSet& Query) {
    // Only the current row is read: the cursor is not moved and the query is not closed, which
    // leaves both to the caller.
    auto text = [&Query](const char* column) { return Query.FieldByName(column).AsString(); };
    auto profile = std::make_unique<TVexaUserProfile>();
    profile->userId = Query.FieldByName("ID").AsInteger();
    profile->userName = text("UserName");
    profile->name = text("Name");
    // This is the stored form, not the plain password. CreateUser from a profile writes it back
    // unchanged, so a copied user keeps the same password.
    profile->password = text("Password");
    profile->userType = text("UserType");
    profile->enabled = Query.FieldByName("Enabled").AsBoolean();
    profile->region = text("Region");
    profile->email = text("Email");
    profile->mobile = text("MobilePhone");
    profile->workPhone = text("WorkPhone");
    profile->company = text("Company");
    profile->address = text("Address");
    profile->postCode = text("PostCode");
    profile->fax = text("Fax");
    profile->taxNO = rtl::Utf8ToGbk(text("TaxPayerID"));
    profile->ntaxNO = rtl::Utf8ToGbk(text("NtaxPayerID"));
    profile->RegInServ = Query.FieldByName("RegInServ").AsBoolean();
    profile->Supervisor = Query.FieldByName("Supervisor").AsBoolean();
    return profile;
}

void TUserDM::UpdateUserProfile(int ID, const TVexaUserProfile& Profile) {
    BindProfileColumns(qUpdateWithUserEntity, Profile);
    qUpdateWithUserEntity.ParamByName("pID").SetAsInteger(ID);
    qUpdateWithUserEntity.ExecSQL();
}

bool TUserDM::UserIsSupervisor(int ID) {
    // The ID is bound again before each opening because qUser is shared with GetUserProfile and
    // QueryUserString and still holds the value of the last call.
    qUser.ParamByName("pID").SetAsInteger(ID);
    dataset::TCloseGuard closing{qUser};
    qUser.Open();
    return !qUser.IsEmpty() && qUser.FieldByName("Supervisor").AsBoolean();
}

void TUserDM::UpdateUser(int ID, bool RegInServ, const UserEntity& Entity) {
    qUpdateUser.ParamByName("pName").SetAsString(Entity.name);
    qUpdateUser.ParamByName("pEmail").SetAsString(Entity.email);
    qUpdateUser.ParamByName("pWorkPhone").SetAsString(Entity.workPhone);
    qUpdateUser.ParamByName("pMobilePhone").SetAsString(Entity.mobile);
    qUpdateUser.ParamByName("pAddress").SetAsString(Entity.address);
    qUpdateUser.ParamByName("pRegion").SetAsString(Entity.region);
    qUpdateUser.ParamByName("pFax").SetAsString(Entity.fax);
    qUpdateUser.ParamByName("pIndustry").SetAsString(Entity.industry);
    qUpdateUser.ParamByName("pPostCode").SetAsString(Entity.postCode);
    qUpdateUser.ParamByName("pRegInServ").SetAsBoolean(RegInServ);
    // The entity's password is always hashed and written, so it must be the plain text on every
    // call, even when only other columns are meant to change.
    qUpdateUser.ParamByName("pPassword").SetAsString(EncryptPassword(Entity.password));
    qUpdateUser.ParamByName("pUserName").SetAsString(Entity.userName);
    qUpdateUser.ParamByName("pID").SetAsInteger(ID);
    qUpdateUser.ExecSQL();
}

std::string TUserDM::QueryUserString(int ID, const std::string& ColumnName) {
    qUser.ParamByName("pID").SetAsInteger(ID);
    dataset::TCloseGuard closing{qUser};
    qUser.Open();
    // FindField is asked only when a row exists, and its nullptr for an unknown column is handled
    // below. A missing user, a missing column and an empty value thus all give an empty text.
    const dataset::TField* field = qUser.IsEmpty() ? nullptr : qUser.FindField(ColumnName);
    return field ? field->AsString() : std::string();
}

} // namespace vexa
