/*
 * Passes the update engine's package version operations on to VexPackageVersionDM and returns its
 * results unchanged. The facade has no fields, so one static object behind a global pointer serves
 * all callers. VexPackageVersionDM is looked up at each call, so it has to be set before the first
 * operation runs.
 */
#include "update/package/unitVexaPackageVersion.h"

#include "update/package/dmVexaPackageVersion.h"

namespace vexa {

namespace {

TVexaPackageVersionHelper helperInstance;

} // namespace

// Points at a static object, so nobody may delete it.
TVexaPackageVersionHelper* VexaPackageVersionHelper = &helperInstance;

void TVexaPackageVersionHelper::AddPackageVersion(const PackageVersion& Version) {
    VexPackageVersionDM->AddPackageVersion(Version);
}

void TVexaPackageVersionHelper::DeletePackageVersion(const std::string& Name) {
    VexPackageVersionDM->DeletePackageVersion(Name);
}

// The caller owns the record; SavePackageVersions takes nullptr to mean that the name is not
// recorded yet.
std::unique_ptr<PackageVersion>
TVexaPackageVersionHelper::GetPackageVersionByName(const std::string& Name) {
    return VexPackageVersionDM->GetPackageVersionByName(Name);
}

ArrayOfPackageVersion TVexaPackageVersionHelper::GetUnInstalledPackageVersions() {
    return VexPackageVersionDM->GetUnInstalledPackageVersions();
}

ArrayOfPackageVersion TVexaPackageVersionHelper::GetUnDownloadedPackageVersions() {
    return VexPackageVersionDM->GetUnDownloadedPackageVersions();
}

void TVexaPackageVersionHelper::SetPackageVersionInstalled(const std::string& Name, bool Flag) {
    VexPackageVersionDM->SetPackageVersionInstalled(Name, Flag);
}

void TVexaPackageVersionHelper::SetPackageVersionDownloaded(const std::string& Name, bool Flag) {
    VexPackageVersionDM->SetPackageVersionDownloaded(Name, Flag);
}

void TVexaPackageVersionHelper::UpdatePackageVersion(const PackageVersion& Version) {
    VexPackageVersionDM->UpdatePackageVersion(Version);
}

} // namespace vexa
