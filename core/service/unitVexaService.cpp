/*
 * Routes each facade operation to the binding of its service. The Get...Service methods pick the
 * cached binding under mutex_ and rebuild it when its mark in ChangedSCs is set; the remote call
 * then runs after the lock is released. Core-service calls skip the cache and bind anew each time,
 * since their address comes with the call. Each operation asks for its binding again, so a changed
 * address takes effect at the next call.
 */
#include "core/service/unitVexaService.h"

#include "core/globals/unitVexaSystem.h"
#include "platform/rtl/SysUtils.h"

namespace vexa {

namespace {

TVexaServiceProxy serviceProxyInstance;

// Default arguments are not part of a function pointer's type, so Cached has to pass all three
// values itself.
template <class T>
using TBind = std::shared_ptr<T> (*)(bool, const std::string&, std::shared_ptr<soap::THTTPRIO>);

// The cached binding, made anew when Stale or when there is none.
template <class T>
const std::shared_ptr<T>& Cached(std::shared_ptr<T>& binding, bool stale, TBind<T> bind) {
    // The empty address makes the binder use the configured one, read at this moment; that is how
    // a rebuilt binding picks up the new setting.
    if (stale || binding == nullptr)
        binding = bind(false, {}, nullptr);
    return binding;
}

// True, and the mark removed, when the connection is marked changed.
bool TakeChange(TVexaChangedSC member) {
    if (!VexaSystemConfig->ChangedSCs.Contains(member))
        return false;
    // A mark serves one rebuild: the first caller removes it, and later calls reuse the new
    // binding. Each mark must therefore have a single consumer.
    VexaSystemConfig->ChangedSCs.Exclude(member);
    return true;
}

} // namespace

TVexaServiceProxy* VexaServiceProxy = &serviceProxyInstance;

std::shared_ptr<VexaSecurityServiceEntry> TVexaServiceProxy::GetSecurityService() {
    // The lock covers choosing the binding, not using it. The caller receives its own shared_ptr,
    // so a binding replaced by another thread lives on until the calls using it are done.
    std::lock_guard lock(mutex_);
    return Cached(securityService_, TakeChange(scVSURLSecurity), &GetSecurityServiceEntry);
}

std::shared_ptr<VexaCustomServiceEntry> TVexaServiceProxy::GetCustomService() {
    std::lock_guard lock(mutex_);
    return Cached(customService_, TakeChange(scVSURLData), &GetVexaCustomServiceEntry);
}

std::shared_ptr<VexaMessageServiceEntry> TVexaServiceProxy::GetMessageService() {
    std::lock_guard lock(mutex_);
    const std::string address = VexaSystemConfig->VexaServiceURLSecurity();
    // A first call has no binding and so counts as not moved; Cached still makes one because the
    // pointer is null.
    const bool moved = messageService_ != nullptr && address != messageAddress_;
    // TakeChange stands first so that it runs even when moved is true; the other way round, ||
    // would skip it and the leftover mark would force a second rebuild on the next call.
    Cached(messageService_, TakeChange(scVSURLMessage) || moved, &GetVexaMessageServiceEntry);
    // Recorded after binding: bound at A with the setting now B, this call rebinds and stores B,
    // so the next call finds no difference.
    messageAddress_ = address;
    return messageService_;
}

ArrayOfRegionEntity TVexaServiceProxy::getRegion() {
    // The temporary shared_ptr lives to the end of the full expression, so the binding cannot
    // vanish during the remote call. The other forwarding methods rely on the same rule.
    return GetSecurityService()->getRegion();
}

ArrayOfRegionEntity TVexaServiceProxy::getRegion(const std::string& RootRegionId) {
    return GetSecurityService()->getRegion(RootRegionId);
}

std::unique_ptr<ServiceEntity> TVexaServiceProxy::CheckLoginName(const std::string& LoginName) {
    return GetSecurityService()->checkLoginName(LoginName);
}

std::unique_ptr<ServiceEntity> TVexaServiceProxy::LoginCheck(const std::string& LoginName,
                                                             const std::string& LoginPassword) {
    return GetSecurityService()->loginCheck(LoginName, LoginPassword);
}

// The parameter hides the type Principal inside the body, so the type cannot be named there
// without qualification.
std::unique_ptr<ServiceEntity> TVexaServiceProxy::LoginCheck(const Principal* Principal) {
    return GetSecurityService()->loginCheck(Principal);
}

std::unique_ptr<ServiceEntity> TVexaServiceProxy::ModifyUser(const VexaUser* User) {
    return GetSecurityService()->modifyUser(User);
}

std::unique_ptr<ServiceEntity> TVexaServiceProxy::ModifyPassword(const std::string& LoginName,
                                                                 const std::string& OldPassword,
                                                                 const std::string& NewPassword) {
    return GetSecurityService()->modifyPassword(LoginName, OldPassword, NewPassword);
}

std::unique_ptr<ServiceEntity> TVexaServiceProxy::FetchPassword(const std::string& Email,
                                                                const std::string& Mobile) {
    return GetSecurityService()->fetchPassword(Email, Mobile);
}

std::unique_ptr<ServiceEntity> TVexaServiceProxy::GetUserInfo(const std::string& LoginName,
                                                              const std::string& Password) {
    return GetSecurityService()->getUserInfo(LoginName, Password);
}

std::unique_ptr<ServiceEntity> TVexaServiceProxy::registerCustomer(const Customer* Customer) {
    return GetSecurityService()->registerCustomer(Customer);
}

std::unique_ptr<ServiceEntity>
TVexaServiceProxy::registerCustomer(const Customer* Customer,
                                    const VexaExternalUser* ExternalUser) {
    return GetSecurityService()->registerCustomer(Customer, ExternalUser);
}

std::unique_ptr<ServiceEntity> TVexaServiceProxy::registerUser(const VexaUser* User,
                                                               const std::string& AdminUserEmail) {
    return GetSecurityService()->registerUser(User, AdminUserEmail);
}

std::unique_ptr<ServiceEntity> TVexaServiceProxy::synchUserData(const std::string& Data) {
    return GetSecurityService()->synchUserData(Data);
}

std::unique_ptr<CustomEntity> TVexaServiceProxy::callService(const Principal* Principal,
                                                             const std::string& Sid,
                                                             const CustomEntity* Entity) {
    // Uses the custom binding, which has its own mark, scVSURLData; a change of the security
    // address does not rebuild it.
    return GetCustomService()->callService(Principal, Sid, Entity);
}

ArrayOfMessageEntity TVexaServiceProxy::getMessages(const Principal* Principal,
                                                    const std::string& MessageType) {
    return GetMessageService()->getMessages(Principal, MessageType);
}

ArrayOfMessageEntity TVexaServiceProxy::getMessages(const Principal* Principal) {
    return GetMessageService()->getMessages(Principal);
}

std::string TVexaServiceProxy::InvokeCoreService(const std::string& Xml, const std::string& URL,
                                                 const std::atomic<bool>* Stop) {
    const std::shared_ptr<CoreService> service = GetCoreService(false, URL, nullptr);
    // Set before invoke so that the exchange can see it. The binding is local to this call, so the
    // pointer never reaches a cached one, but the flag must outlive the call.
    service->RIO().Stop = Stop;
    return service->invoke(Xml);
}

std::string TVexaServiceProxy::InvokeCoreService(const std::string& Xml,
                                                 const std::string& EncryptType,
                                                 const std::string& CompressType,
                                                 const std::string& URL,
                                                 const std::atomic<bool>* Stop) {
    // Argument order differs from the short form: URL follows the encryption and compression
    // names. All are strings, so a mix-up compiles.
    const std::shared_ptr<CoreService> service = GetCoreService(false, URL, nullptr);
    service->RIO().Stop = Stop;
    return service->invoke(Xml, EncryptType, CompressType);
}

std::string TVexaServiceProxy::FormatErrorMessage(const SimpleServiceEntity& Entity) {
    // The values fill the two %s in order: code "E1" with message "失败" gives "结果代码：E1；结果信息：失败。".
    return rtl::Format("结果代码：%s；结果信息：%s。", {Entity.errCode, Entity.errMsg});
}

} // namespace vexa
