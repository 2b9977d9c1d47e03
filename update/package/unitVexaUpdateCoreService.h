// The XML-bean client of the update service, which the update engine uses: the newest updates
// for a main version, and the content of one package version. Requests go to the support
// service's address (SYSTEM.VEXASERVICEURLSUPPORT) under the handler "vexa.updateService".
#pragma once

#include "core/service/unitVexaBaseService.h"
#include "core/service/unitVexaCommonXmlBean.h"
#include "update/package/unitVexaUpdateServiceType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vexa {

class TVexaUpdateCoreServiceProxy : public TVexaBaseServiceProxy {
public:
    // A new request bean with that handler and action, synchronize set.
    std::unique_ptr<TVexaCommonXmlBean> CreateXMLBean(const std::string& Handler,
                                                      const std::string& Action);
    // The content of the version (Base64 bytes, MD5 and signature of the reply item
    // "packageContent"); nullptr unless the reply's code is "0".
    std::unique_ptr<PackageContentEntity> getPackageContent(std::int64_t VersionId);
    // The updates newer than CurrentVersion; nullptr unless the reply's code is "0". The
    // principal's item goes out only when one is given.
    std::unique_ptr<UpdateEntity> getRecentUpdate(const Principal* ThePrincipal,
                                                  const std::string& MainVersionName,
                                                  std::int64_t CurrentVersion);

private:
    // Sends the bean on the calling thread; when the reply's code is "0", Read gets the reply
    // and the result is true.
    bool Invoke(const TVexaCommonXmlBean& Request,
                const std::function<void(const TVexaCommonXmlBean&)>& Read);
};

// Reads an update answer out of a reply bean whose code is "0".
std::unique_ptr<UpdateEntity> ReadUpdateEntity(const TVexaCommonXmlBean& Reply);

// The client, created when the update package loads.
extern TVexaUpdateCoreServiceProxy* VexaUpdateCoreServiceProxy;

} // namespace vexa
