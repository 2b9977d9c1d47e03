// The data module of the local users' table User: its named queries, the two stored password
// forms and the log-in check.
#pragma once

#include "core/database/dmCustom.h"
#include "platform/dataset/DataSet.h"

#include <memory>
#include <string>
#include <string_view>

namespace vexa {

class TVexaUserProfile;
class UserEntity;

// The column that a log-in kind searches: 0 UserName, 1 Email, 2 MobilePhone, 3 TaxPayerID;
// nullptr for any other kind.
const char* LoginColumn(int LoginType);

// Owner of the User table's SQL. Every value passes as a named parameter; no query stays open
// between calls.
class TUserDM : public TCustomDM {
public:
    // Creates the queries on the database "VexaDB" (which need not be open yet).
    TUserDM();

    dataset::TQuery qInsertUser;           // a user from name, password, name and e-mail
    dataset::TQuery qInsertUserEx;         // a user from every profile column
    dataset::TQuery qLogonCheck;           // ID, Password, Enabled by one log-in column
    dataset::TQuery qCheckPassword;        // Password of one user
    dataset::TQuery qChangePassword;       // sets Password of one user
    dataset::TQuery qUser;                 // every column of one user
    dataset::TQuery qUpdateUser;           // sets the columns of a service user entity
    dataset::TQuery qUpdateUserSAM;        // sets UserName, Password, Name, Email
    dataset::TQuery qUpdateWithUserEntity; // sets the profile columns
    dataset::TQuery qMaxUserID;            // MAX(ID)
    dataset::TQuery qUserExists;           // users whose UserName equals a text, any case
    dataset::TQuery qUserInfo;             // every column of the users found by a log-in column
    dataset::TQuery qUserInfoByTaxPayerID; // every column of the users with a TaxPayerID

    // The MD5 form: the MD5 text of the password's GBK bytes.
    static std::string EncryptPassword(const std::string& Text);
    // The legacy form: the DES string form of the password's GBK bytes under the key derived
    // from the legacy passphrase.
    static std::string EncryptPasswordLMD(const std::string& Text);

    // Inserts an enabled, non-supervisor user with the MD5 form of Password; returns the new
    // highest ID.
    int CreateUser(const std::string& UserName, const std::string& Password,
                   const std::string& Name, const std::string& Email);
    // Inserts a user from the profile (password as the profile holds it); returns the new
    // highest ID.
    int CreateUser(const TVexaUserProfile& Profile);
    // Sets UserName, Password (MD5 form), Name and Email of the user.
    void UpdateUserSAM(int ID, const std::string& UserName, const std::string& Password,
                       const std::string& Name, const std::string& Email);
    // The highest user ID; -1 when there is no user.
    int QueryMaxUserID();
    // True when an enabled user found by the log-in kind's column has that password: with
    // Hashed the stored text itself (never an empty one), else its MD5 or legacy form. Sets
    // UserID on success only. Only the first row found is checked.
    bool Login(const std::string& Name, const std::string& Password, int& UserID, bool Hashed,
               int LoginType);
    // True when a user's UserName equals Text, letters compared without regard to case
    // (wildcard characters in Text match only themselves).
    bool UserExists(const std::string& Text);
    // True when the user exists and holds the MD5 form of Password.
    bool CheckPassword(int ID, const std::string& Password);
    // Stores Password itself when Hashed, else its MD5 form.
    void ChangePassword(int ID, const std::string& Password, bool Hashed);
    // A new profile of the user; nullptr when there is none.
    std::unique_ptr<TVexaUserProfile> GetUserProfile(int ID);
    // A new profile of the first user whose log-in kind's column equals LoginText; nullptr
    // when there is none or the kind is unknown.
    std::unique_ptr<TVexaUserProfile> GetUserInfo(const std::string& LoginText, int LoginType);
    // A new profile of the first user with that TaxPayerID; nullptr when there is none.
    std::unique_ptr<TVexaUserProfile> GetUserInfoByTaxPayerID(const std::string& TaxPayerID);
    // A new profile from the current row of an open query over User.
    static std::unique_ptr<TVexaUserProfile> GetUserProfileFromQuery(dataset::TDataSet& Query);
    // Sets the profile columns of the user (not the password, Enabled or Supervisor).
    void UpdateUserProfile(int ID, const TVexaUserProfile& Profile);
    // True when the user exists and is a supervisor.
    bool UserIsSupervisor(int ID);
    // Sets the user's columns from a service user entity, RegInServ from the argument and the
    // password to the MD5 form of the entity's password.
    void UpdateUser(int ID, bool RegInServ, const UserEntity& Entity);
    // The named column of the user as text; "" when there is no such user or column.
    std::string QueryUserString(int ID, const std::string& ColumnName);

private:
    std::unique_ptr<TVexaUserProfile> FirstProfile(dataset::TQuery& Query);
};

// The users' data module, created when the core loads.
extern TUserDM* UserDM;

} // namespace vexa
