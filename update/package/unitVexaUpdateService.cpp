/*
 * Forwards update operations to the SOAP support service. Each operation first goes through
 * GetSupportService, which makes a new binding, and then calls the service on the binding it got
 * back. The stored binding is only a record of the latest one; the operations here do not read it.
 */
#include "update/package/unitVexaUpdateService.h"

#include "core/globals/unitVexaSystem.h"
#include "platform/rtl/DateTime.h"

namespace vexa {

namespace {

TVexaUpdateServiceProxy updateServiceProxyInstance;

} // namespace

TVexaUpdateServiceProxy* VexaUpdateServiceProxy = &updateServiceProxyInstance;

std::shared_ptr<VexaSupportServiceEntry> TVexaUpdateServiceProxy::GetSupportService() {
    auto service = GetVexaSupportServiceEntry(false);
    VexaSystemConfig->ChangedSCs.Exclude(scVSURLSupport);
    // The lock covers only the stored pointer. Returning the local service keeps a concurrent call
    // from swapping the binding under this caller.
    std::lock_guard lock(mutex_);
    supportService_ = service;
    return service;
}

ArrayOfVersion TVexaUpdateServiceProxy::CheckAllUpate(const Principal* Principal) {
    return GetSupportService()->checkAllUpdate(Principal);
}

std::unique_ptr<PackageContentEntity>
TVexaUpdateServiceProxy::getPackageContent(std::int64_t VersionId) {
    return GetSupportService()->getPackageContent(VersionId);
}

std::unique_ptr<UpdateEntity> TVexaUpdateServiceProxy::getRecentUpdate(
    const Principal* Principal, const std::string& MainVersionName, std::int64_t CurrentVersion) {
    return GetSupportService()->getRecentUpdate(Principal, MainVersionName, CurrentVersion);
}

std::unique_ptr<UpdatePackage> TVexaUpdateServiceProxy::GetUpdate(const Principal* Principal,
                                                                  const std::string& ModuleName) {
    return GetSupportService()->getUpdate(Principal, ModuleName);
}

std::unique_ptr<UpdatePackage> TVexaUpdateServiceProxy::GetUpdate(const Principal* Principal,
                                                                  std::int32_t ModuleID) {
    return GetSupportService()->getUpdate(Principal, ModuleID);
}

bool TVexaUpdateServiceProxy::Ping() {
    try {
        // The text is made once and kept, since formatting the time again for the comparison could
        // give a different second.
        const std::string now = rtl::DateTimeToStr(rtl::Now());
        return GetSupportService()->ping(now) == now;
    } catch (const std::exception&) {
        // A failure to bind lands here too, because GetSupportService is called inside the try.
        return false;
    }
}

} // namespace vexa
