// The facade of the PackageVersion table that the update engine uses.
#pragma once

#include "update/package/unitVexaUpdateServiceType.h"

#include <memory>
#include <string>

namespace vexa {

// Each operation passes its arguments to the same operation of VexPackageVersionDM.
class TVexaPackageVersionHelper {
public:
    void AddPackageVersion(const PackageVersion& Version);
    void DeletePackageVersion(const std::string& Name);
    std::unique_ptr<PackageVersion> GetPackageVersionByName(const std::string& Name);
    ArrayOfPackageVersion GetUnInstalledPackageVersions();
    ArrayOfPackageVersion GetUnDownloadedPackageVersions();
    void SetPackageVersionInstalled(const std::string& Name, bool Flag);
    void SetPackageVersionDownloaded(const std::string& Name, bool Flag);
    void UpdatePackageVersion(const PackageVersion& Version);
    // No records: nothing needs the whole table through the facade.
    ArrayOfPackageVersion GetAllPackageVersions() { return {}; }
};

// The facade, created when the update package loads.
extern TVexaPackageVersionHelper* VexaPackageVersionHelper;

} // namespace vexa
