/*
 * Maps each security operation to a SOAP call by its operation name and named arguments. The
 * operations that answer a ServiceEntity pass through Entity, which fixes the reply type in one
 * place; the getRegion pair answers an array and calls the transport directly. No state is kept
 * here beyond the inherited transport, which GetSecurityServiceEntry must bind before any
 * operation is used.
 */
#include "core/service/unitVexaSecurityServiceEntry.h"

#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaBaseService.h"

namespace vexa {

using soap::Arg;

const soap::TInterfaceInfo& VexaSecurityServiceEntry::Info() {
    static const soap::TInterfaceInfo info{"VexaSecurityServiceEntry",
                                           "urn:VexaSecurityServiceEntry"};
    return info;
}

// Operation and the names in Args go into the request as given, so a misspelt name still compiles
// and shows up only when the call is made.
std::unique_ptr<ServiceEntity>
VexaSecurityServiceEntry::Entity(const std::string& Operation,
                                 const std::vector<soap::TSoapArg>& Args) {
    return RIO().Call<std::unique_ptr<ServiceEntity>>(Info(), Operation, Args);
}

ArrayOfRegionEntity VexaSecurityServiceEntry::getRegion() {
    // The empty list sends no argument, while the other overload names a root region under the
    // same operation.
    return RIO().Call<ArrayOfRegionEntity>(Info(), "getRegion", {});
}

ArrayOfRegionEntity VexaSecurityServiceEntry::getRegion(const std::string& RootRegionId) {
    return RIO().Call<ArrayOfRegionEntity>(Info(), "getRegion",
                                           {Arg("RootRegionId", RootRegionId)});
}

std::unique_ptr<ServiceEntity>
VexaSecurityServiceEntry::checkLoginName(const std::string& LoginName) {
    // The argument is "LoginName" here but "loginName" in loginCheck and modifyPassword. The
    // spelling belongs to each operation's request, so do not unify them.
    return Entity("checkLoginName", {Arg("LoginName", LoginName)});
}

std::unique_ptr<ServiceEntity>
VexaSecurityServiceEntry::loginCheck(const std::string& loginName,
                                     const std::string& loginPassword) {
    return Entity("loginCheck", {Arg("loginName", loginName), Arg("loginPassword", loginPassword)});
}

// Shares the operation name "loginCheck" with the name-and-password form; the argument list alone
// tells the two requests apart.
std::unique_ptr<ServiceEntity> VexaSecurityServiceEntry::loginCheck(const Principal* principal) {
    return Entity("loginCheck", {Arg("principal", principal)});
}

std::unique_ptr<ServiceEntity> VexaSecurityServiceEntry::modifyUser(const VexaUser* user) {
    return Entity("modifyUser", {Arg("user", user)});
}

std::unique_ptr<ServiceEntity>
VexaSecurityServiceEntry::modifyPassword(const std::string& loginName,
                                         const std::string& oldLoginPassword,
                                         const std::string& newLoginPassword) {
    // All three values are strings, so the compiler cannot catch a swap of the old and new
    // password; the names paired with them here decide which is which.
    return Entity("modifyPassword",
                  {Arg("loginName", loginName), Arg("oldLoginPassword", oldLoginPassword),
                   Arg("newLoginPassword", newLoginPassword)});
}

std::unique_ptr<ServiceEntity>
VexaSecurityServiceEntry::fetchPassword(const std::string& userEmail,
                                        const std::string& userMobile) {
    return Entity("fetchPassword", {Arg("userEmail", userEmail), Arg("userMobile", userMobile)});
}

std::unique_ptr<ServiceEntity>
VexaSecurityServiceEntry::getUserInfo(const std::string& loginName,
                                      const std::string& loginPassword) {
    // Takes the same two arguments as loginCheck and differs in the operation name.
    return Entity("getUserInfo",
                  {Arg("loginName", loginName), Arg("loginPassword", loginPassword)});
}

std::unique_ptr<ServiceEntity>
VexaSecurityServiceEntry::registerCustomer(const Customer* customer) {
    return Entity("registerCustomer", {Arg("customer", customer)});
}

// Adds externalUser to the one-argument form's request; both use the operation "registerCustomer".
std::unique_ptr<ServiceEntity>
VexaSecurityServiceEntry::registerCustomer(const Customer* customer,
                                           const VexaExternalUser* externalUser) {
    return Entity("registerCustomer",
                  {Arg("customer", customer), Arg("externalUser", externalUser)});
}

std::unique_ptr<ServiceEntity>
VexaSecurityServiceEntry::registerUser(const VexaUser* user, const std::string& AdminUserEmail) {
    // "AdminUserEmail" keeps its capital beside the lower-case "user", as the names are passed on
    // exactly as written.
    return Entity("registerUser", {Arg("user", user), Arg("AdminUserEmail", AdminUserEmail)});
}

std::unique_ptr<ServiceEntity> VexaSecurityServiceEntry::synchUserData(const std::string& data) {
    return Entity("synchUserData", {Arg("data", data)});
}

std::shared_ptr<VexaSecurityServiceEntry>
GetSecurityServiceEntry(bool UseWSDL, const std::string& Addr,
                        std::shared_ptr<soap::THTTPRIO> HTTPRIO) {
    // Passes the configured security address as the fallback. It is read at binding time, so an
    // existing binding does not follow a later change of the setting.
    return std::make_shared<VexaSecurityServiceEntry>(
        BindServicePort("VexaSecurityServiceEntry", VexaSystemConfig->VexaServiceURLSecurity(),
                        UseWSDL, Addr, std::move(HTTPRIO)));
}

} // namespace vexa
