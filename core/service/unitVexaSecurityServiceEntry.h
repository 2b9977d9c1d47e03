// The security service: regions, login names and login checks, users and customers.
#pragma once

#include "core/service/unitVexaServiceType.h"
#include "platform/soap/HTTPRIO.h"

#include <memory>
#include <string>

namespace vexa {

// Every result belongs to the caller.
class VexaSecurityServiceEntry : public soap::TInvokable {
public:
    using soap::TInvokable::TInvokable;
    // Namespace "urn:VexaSecurityServiceEntry", encoding "UTF-8", empty SOAP action.
    static const soap::TInterfaceInfo& Info();

    // Returns the array by value, unlike the operations below, which return a ServiceEntity
    // through a unique_ptr.
    ArrayOfRegionEntity getRegion();
    ArrayOfRegionEntity getRegion(const std::string& RootRegionId);
    std::unique_ptr<ServiceEntity> checkLoginName(const std::string& LoginName);
    // The two loginCheck overloads reach the same remote operation. This one sends the name and
    // password as separate strings, the next one a single principal object.
    std::unique_ptr<ServiceEntity> loginCheck(const std::string& loginName,
                                              const std::string& loginPassword);
    std::unique_ptr<ServiceEntity> loginCheck(const Principal* principal);
    // The object is passed as a pointer to const: the call does not take ownership, and the caller
    // must keep it alive until the call returns.
    std::unique_ptr<ServiceEntity> modifyUser(const VexaUser* user);
    // The order is login name, old password, new password; all are strings, so a wrong order
    // compiles without complaint.
    std::unique_ptr<ServiceEntity> modifyPassword(const std::string& loginName,
                                                  const std::string& oldLoginPassword,
                                                  const std::string& newLoginPassword);
    // Email comes first and mobile second, and both are put in the request even when one is empty.
    std::unique_ptr<ServiceEntity> fetchPassword(const std::string& userEmail,
                                                 const std::string& userMobile);
    std::unique_ptr<ServiceEntity> getUserInfo(const std::string& loginName,
                                               const std::string& loginPassword);
    std::unique_ptr<ServiceEntity> registerCustomer(const Customer* customer);
    // A separate overload rather than a default argument, so the one-argument form leaves
    // externalUser out of the request instead of sending a null.
    std::unique_ptr<ServiceEntity> registerCustomer(const Customer* customer,
                                                    const VexaExternalUser* externalUser);
    std::unique_ptr<ServiceEntity> registerUser(const VexaUser* user,
                                                const std::string& AdminUserEmail);
    std::unique_ptr<ServiceEntity> synchUserData(const std::string& data);

private:
    // The shared path of the operations that answer a ServiceEntity. A new operation with that
    // reply needs only its name and arguments; one with another reply type must call the transport
    // itself, as getRegion does.
    std::unique_ptr<ServiceEntity> Entity(const std::string& Operation,
                                          const std::vector<soap::TSoapArg>& Args);
};

// Binds the security service (port "VexaSecurityServiceEntry") at Addr, or at
// SYSTEM.VEXASERVICEURLSECURITY when Addr is empty.
std::shared_ptr<VexaSecurityServiceEntry>
GetSecurityServiceEntry(bool UseWSDL = false, const std::string& Addr = {},
                        std::shared_ptr<soap::THTTPRIO> HTTPRIO = nullptr);

} // namespace vexa
