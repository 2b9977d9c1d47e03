// The local users' facade: the profile record, the input checks with their messages, the
// cached profile of the logged-in user and the removal of what belongs to a user.
#pragma once

#include "core/service/unitVexaServiceType.h"

#include <functional>
#include <memory>
#include <string>

namespace vexa {

// One local user: the service's user record plus the two local flags.
class TVexaUserProfile : public VexaUser {
public:
    // An empty profile of an enabled user: a user made from it can log in.
    TVexaUserProfile() { enabled = true; }
    // A profile from a service user record: its fields without birthday, customerCode,
    // gender and admin; Supervisor and RegInServ false.
    explicit TVexaUserProfile(const VexaUser& User);

    bool Supervisor = false; // the user is a supervisor
    bool RegInServ = false;  // the user is registered with the online service
};

// The facade over UserDM. Checks return false at their first failing step and leave that
// step's message in ErrorMessage (a passing check leaves it unchanged); a failing database
// raises EPlatformError (dataset::EDatabaseError).
class TVexaUserHelper {
public:
    // The message of the last failed check.
    std::string ErrorMessage;
    // Asks a Yes/No question (text, caption) in a box owned by the application window; true
    // for Yes. Unassigned, every question is answered No.
    std::function<bool(const std::string& Text, const std::string& Caption)> OnAskQuestion;

    // TUserDM::CheckPassword; false sets "旧密码不正确，密码未修改。".
    bool CheckPassword(int ID, const std::string& Password);
    // Stores Password itself when Hashed, else its MD5 form.
    void ChangePassword(int ID, const std::string& Password, bool Hashed);
    // Creates the user; a user whose ID is above 1 receives a copy of user 1's settings.
    int CreateUser(const std::string& UserName, const std::string& Password,
                   const std::string& Name, const std::string& Email);
    // The same from a profile (password as the profile holds it).
    int CreateUser(const TVexaUserProfile& Profile);
    // Overwrites UserName, Password (MD5 form), Name and Email of the user.
    void UpdateUserSAM(int ID, const std::string& UserName, const std::string& Password,
                       const std::string& Name, const std::string& Email);

    // Not blank.
    bool NameValid(const std::string& Text);
    // Not blank and an e-mail address.
    bool EmailValid(const std::string& Text);
    // Not blank and exactly 11 GBK bytes.
    bool MobileValid(const std::string& Text);
    // Not blank, at most 10 GBK bytes, no byte of 0x80 or above.
    bool UserNameValid(const std::string& Text);
    // Not blank, 4 to 20 GBK bytes, no byte of 0x80 or above, not an existing user name.
    bool LoginNameValid(const std::string& Text);
    // Both texts equal; two empty texts only when the user confirms clearing the password.
    bool PasswordValid(const std::string& Password, const std::string& Confirmation);

    // TUserDM::Login.
    bool Login(const std::string& Name, const std::string& Password, int& UserID, bool Hashed,
               int LoginType);
    // TUserDM::UserExists.
    bool UserExists(const std::string& Text);
    // A new profile of the user; nullptr when there is none.
    std::unique_ptr<TVexaUserProfile> GetUserProfile(int ID);
    // A new profile of the user with the highest ID; nullptr when that ID is below 1.
    std::unique_ptr<TVexaUserProfile> GetDefaultUserProfile();
    // Sets the user's profile columns.
    void UpdateUserProfile(int ID, const TVexaUserProfile& Profile);
    // False for a negative ID, else whether the user is a supervisor.
    bool UserIsSupervisor(int ID);
    // The user's Name; "" when there is no such user.
    std::string QueryUserName(int ID);
    // The highest user ID; -1 when there is none.
    int QueryMaxUserID();
    // Removes the user's link to each linked account, and each account (row, properties,
    // forms and data files) that no other user still links to. The User row stays.
    void DeleteUserRelatedInfo(int UserID, bool InTransaction);
    // A new profile of the first user found by login text and kind; nullptr when none.
    std::unique_ptr<TVexaUserProfile> GetUserInfo(const std::string& LoginText, int LoginType);
    // A new profile of the first user with that TaxPayerID; nullptr when none.
    std::unique_ptr<TVexaUserProfile> GetUserInfoByTaxPayerID(const std::string& TaxPayerID);
    // The named column of the user as text; "" when there is no such user or column.
    std::string QueryUserString(int ID, const std::string& ColumnName);
    // The cached profile of the logged-in user (loaded when missing or of another user);
    // nullptr when nobody is logged in or the row is missing. The facade keeps ownership.
    TVexaUserProfile* GetCurrentUserProfile();
    // Replaces the cached profile (nullptr clears it); the facade takes ownership.
    void SetCurrentUserProfile(std::unique_ptr<TVexaUserProfile> Profile);

private:
    bool Fail(const char* Message);

    std::unique_ptr<TVexaUserProfile> currentProfile_;
};

// The users' facade, created when the core loads.
extern TVexaUserHelper* VexaUserHelper;

} // namespace vexa
