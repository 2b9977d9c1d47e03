// The data module of table PackageVersion: one row per update package that the update service
// announced, with what it is, where it comes from, how it is installed and whether it has been
// downloaded and installed. Versions keep all 64 bits.
#pragma once

#include "core/database/dmCustom.h"
#include "platform/dataset/DataSet.h"
#include "update/package/unitVexaUpdateServiceType.h"

#include <memory>
#include <string>

namespace vexa {

class TVexPackageVersionDM : public TCustomDM {
public:
    // Creates the data sets on the database "VexaDB" (which need not be open yet).
    TVexPackageVersionDM();

    // Appends a row with every column from the record, INSTALLED and DOWNLOADED false.
    void AddPackageVersion(const PackageVersion& Version);
    // A new record of the row named Name; nullptr when there is none.
    std::unique_ptr<PackageVersion> GetPackageVersionByName(const std::string& Name);
    // New records of every row / of the rows not installed / not downloaded, in table order.
    ArrayOfPackageVersion GetAllPackageVersions();
    ArrayOfPackageVersion GetUnInstalledPackageVersions();
    ArrayOfPackageVersion GetUnDownloadedPackageVersions();
    // Sets INSTALLED / DOWNLOADED of the row named Name.
    void SetPackageVersionInstalled(const std::string& Name, bool Flag);
    void SetPackageVersionDownloaded(const std::string& Name, bool Flag);
    // The row named after the record's packageName: deleted when the record is marked deleted,
    // else rewritten from the record with both marks false. Nothing when there is no row.
    void UpdatePackageVersion(const PackageVersion& Version);
    // Deletes the row named Name, if any.
    void DeletePackageVersion(const std::string& Name);

    // Fills Record (a new one when null) from the current row and returns it.
    static std::unique_ptr<PackageVersion>
    DataSetToPackageVersion(dataset::TDataSet& DataSet,
                            std::unique_ptr<PackageVersion> Record = nullptr);
    // Writes every column of the current row (being edited or inserted) from Record.
    static void PackageVersionToDataSet(const PackageVersion& Record, dataset::TDataSet& DataSet);

    dataset::TTable tabPackageVersion;
    dataset::TQuery qSetInstalled;  // INSTALLED of one row
    dataset::TQuery qSetDownloaded; // DOWNLOADED of one row

private:
    // New records of the rows whose FlagColumn is false (every row for nullptr).
    ArrayOfPackageVersion Records(const char* FlagColumn);
    // Opens the table and goes to the row named Name; false when there is none.
    bool LocateByName(const std::string& Name);
    void SetFlag(dataset::TQuery& Query, const char* Param, const std::string& Name, bool Flag);
    // Writes the record into the row being appended or edited, neither downloaded nor installed,
    // and posts it.
    void PostUnmarked(const PackageVersion& Version);
};

// The data module, created when the update package loads.
extern TVexPackageVersionDM* VexPackageVersionDM;

} // namespace vexa
