// The facade of the product's security, custom, message and core services. It keeps one
// binding per service and makes a new one when the service's address or the proxy settings
// changed since (the settings mark the connections they change in ChangedSCs). Operations pass
// SOAP Faults and transport errors to the caller as the SOAP runtime's exceptions.
#pragma once

#include "core/service/unitVexaBaseService.h"
#include "core/service/unitVexaCoreService.h"
#include "core/service/unitVexaCustomServiceEntry.h"
#include "core/service/unitVexaMessageServiceEntry.h"
#include "core/service/unitVexaSecurityServiceEntry.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace vexa {

class TVexaServiceProxy : public TVexaBaseServiceProxy {
public:
    // The cached bindings, made anew when their connection is marked changed (the mark is
    // then removed) and made on first use. The message service's address follows the security
    // address: it is rebound when scVSURLMessage is marked or that address differs from the
    // one it was bound to; only scVSURLMessage is removed, so the security binding still sees
    // its own change.
    std::shared_ptr<VexaSecurityServiceEntry> GetSecurityService();
    std::shared_ptr<VexaCustomServiceEntry> GetCustomService();
    std::shared_ptr<VexaMessageServiceEntry> GetMessageService();

    ArrayOfRegionEntity getRegion();
    ArrayOfRegionEntity getRegion(const std::string& RootRegionId);
    std::unique_ptr<ServiceEntity> CheckLoginName(const std::string& LoginName);
    std::unique_ptr<ServiceEntity> LoginCheck(const std::string& LoginName,
                                              const std::string& LoginPassword);
    std::unique_ptr<ServiceEntity> LoginCheck(const Principal* Principal);
    std::unique_ptr<ServiceEntity> ModifyUser(const VexaUser* User);
    std::unique_ptr<ServiceEntity> ModifyPassword(const std::string& LoginName,
                                                  const std::string& OldPassword,
                                                  const std::string& NewPassword);
    std::unique_ptr<ServiceEntity> FetchPassword(const std::string& Email,
                                                 const std::string& Mobile);
    std::unique_ptr<ServiceEntity> GetUserInfo(const std::string& LoginName,
                                               const std::string& Password);
    std::unique_ptr<ServiceEntity> registerCustomer(const Customer* Customer);
    std::unique_ptr<ServiceEntity> registerCustomer(const Customer* Customer,
                                                    const VexaExternalUser* ExternalUser);
    std::unique_ptr<ServiceEntity> registerUser(const VexaUser* User,
                                                const std::string& AdminUserEmail);
    std::unique_ptr<ServiceEntity> synchUserData(const std::string& Data);
    // The custom service's callService; the result belongs to the caller.
    std::unique_ptr<CustomEntity> callService(const Principal* Principal, const std::string& Sid,
                                              const CustomEntity* Entity);
    ArrayOfMessageEntity getMessages(const Principal* Principal, const std::string& MessageType);
    ArrayOfMessageEntity getMessages(const Principal* Principal);

    // Binds the core service at URL for this call only and returns invoke(Xml). Stop, when
    // given, ends the exchange at once when it is set.
    std::string InvokeCoreService(const std::string& Xml, const std::string& URL,
                                  const std::atomic<bool>* Stop = nullptr);
    std::string InvokeCoreService(const std::string& Xml, const std::string& EncryptType,
                                  const std::string& CompressType, const std::string& URL,
                                  const std::atomic<bool>* Stop = nullptr);

    // "结果代码：<errCode>；结果信息：<errMsg>。".
    static std::string FormatErrorMessage(const SimpleServiceEntity& Entity);

private:
    std::mutex mutex_; // the custom binding is also used from the custom-service thread
    std::shared_ptr<VexaSecurityServiceEntry> securityService_;
    std::shared_ptr<VexaCustomServiceEntry> customService_;
    std::shared_ptr<VexaMessageServiceEntry> messageService_;
    std::string messageAddress_; // the security address the message binding was made for
};

// The service facade of the process.
extern TVexaServiceProxy* VexaServiceProxy;

} // namespace vexa
