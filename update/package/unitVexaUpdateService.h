// The SOAP facade of the support service's update operations. The update engine uses the
// XML-bean client instead; this facade binds the service anew on every call, so a changed
// support address or proxy takes effect at once.
#pragma once

#include "core/service/unitVexaBaseService.h"
#include "update/package/unitVexaSupportServiceEntry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vexa {

class TVexaUpdateServiceProxy : public TVexaBaseServiceProxy {
public:
    // Binds the support service at its configured address (URL mode), keeps the binding and
    // removes the settings' changed mark of the support address.
    std::shared_ptr<VexaSupportServiceEntry> GetSupportService();

    // Each binds anew and forwards to the operation of the same name; SOAP Faults and failed
    // exchanges reach the caller as the SOAP runtime's exceptions. Results belong to the caller.
    ArrayOfVersion CheckAllUpate(const Principal* Principal);
    std::unique_ptr<PackageContentEntity> getPackageContent(std::int64_t VersionId);
    std::unique_ptr<UpdateEntity> getRecentUpdate(const Principal* Principal,
                                                  const std::string& MainVersionName,
                                                  std::int64_t CurrentVersion);
    std::unique_ptr<UpdatePackage> GetUpdate(const Principal* Principal,
                                             const std::string& ModuleName);
    std::unique_ptr<UpdatePackage> GetUpdate(const Principal* Principal, std::int32_t ModuleID);

    // Sends the current date and time as text to ping: true when exactly that text comes back;
    // any failure gives false.
    bool Ping() override;

private:
    std::mutex mutex_;
    std::shared_ptr<VexaSupportServiceEntry> supportService_; // the binding made last
};

// The facade, created when the update package loads.
extern TVexaUpdateServiceProxy* VexaUpdateServiceProxy;

} // namespace vexa
