/*
 * Keeps the PackageVersion table in the local database and converts its rows to PackageVersion
 * records and back. Lookups, lists, inserts, rewrites and deletes share one table data set, which
 * each public operation opens and moves under its own close guard, so the current row means
 * something only within one call. The two marks are set through separate update queries that do
 * not touch that data set. Writing a record into a row clears both marks, so a mark has to be set
 * after the row is written.
 */
#include "update/package/dmVexaPackageVersion.h"

#include "core/database/dmCustomMain.h"

namespace vexa {

namespace {

TVexPackageVersionDM packageVersionDMInstance;

} // namespace

// Points at a static object in this file, so users of the pointer do not own it and must not
// delete it.
TVexPackageVersionDM* VexPackageVersionDM = &packageVersionDMInstance;

TVexPackageVersionDM::TVexPackageVersionDM()
    : tabPackageVersion(VexaDatabaseName), qSetInstalled(VexaDatabaseName),
      qSetDownloaded(VexaDatabaseName) {
    tabPackageVersion.SetTableName("PackageVersion");
    // SetFlag fills :PackageName itself and gets the name of the other parameter from its caller,
    // so a parameter renamed here must also be renamed there.
    qSetInstalled.SetSQL(
        "update PackageVersion set INSTALLED = :Installed where PACKAGE_NAME = :PackageName");
    qSetDownloaded.SetSQL(
        "update PackageVersion set DOWNLOADED = :DownLoaded where PACKAGE_NAME = :PackageName");
}

std::unique_ptr<PackageVersion>
TVexPackageVersionDM::DataSetToPackageVersion(dataset::TDataSet& DataSet,
                                              std::unique_ptr<PackageVersion> Record) {
    // Ownership of a given record passes in and out again. Fields that are not read below, such as
    // deleted, keep what the record already held.
    if (Record == nullptr)
        Record = std::make_unique<PackageVersion>();
    auto text = [&](const char* column) { return DataSet.FieldByName(column).AsString(); };
    // Read as a 64-bit number: a version of 4294967301 cut to 32 bits would come back as 5.
    auto number = [&](const char* column) { return DataSet.FieldByName(column).AsLargeInt(); };
    Record->versionId = number("VERSION_ID");
    Record->mainVersion = text("MAIN_VERSION");
    Record->packageName = text("PACKAGE_NAME");
    Record->displayName = text("DISPLAY_NAME");
    Record->packageType = text("PACKAGE_TYPE");
    Record->versionNo = text("VERSION_NO");
    Record->buildNo = text("BUILD_NO");
    Record->dependVersion = number("DEPEND_VERSION");
    Record->fileUrl = text("FILE_URL");
    Record->fileName = text("FILE_NAME");
    Record->fileSize = number("FILE_SIZE");
    Record->fileMD5 = text("FILE_MD5");
    Record->compressMode = text("COMPRESS_MODE");
    Record->localPath = text("LOCAL_PATH");
    Record->downloadMode = DataSet.FieldByName("DOWNLOAD_MODE").AsInteger();
    Record->summary = text("SUMMARY");
    Record->version = number("VERSION");
    Record->needRestart = DataSet.FieldByName("NEED_RESTART").AsBoolean();
    Record->shellCommand = text("SHELL_COMMAND");
    Record->sqlCommand = text("SQL_COMMAND");
    return Record;
}

// Posts nothing and leaves INSTALLED and DOWNLOADED alone; PostUnmarked adds both steps.
void TVexPackageVersionDM::PackageVersionToDataSet(const PackageVersion& Record,
                                                   dataset::TDataSet& DataSet) {
    auto set = [&](const char* column, dataset::TValue value) {
        DataSet.FieldByName(column).SetValue(std::move(value));
    };
    set("VERSION_ID", Record.versionId);
    set("MAIN_VERSION", Record.mainVersion);
    set("PACKAGE_NAME", Record.packageName);
    set("DISPLAY_NAME", Record.displayName);
    set("PACKAGE_TYPE", Record.packageType);
    set("VERSION_NO", Record.versionNo);
    set("BUILD_NO", Record.buildNo);
    set("DEPEND_VERSION", Record.dependVersion);
    set("FILE_URL", Record.fileUrl);
    set("FILE_NAME", Record.fileName);
    set("FILE_SIZE", Record.fileSize);
    set("FILE_MD5", Record.fileMD5);
    set("COMPRESS_MODE", Record.compressMode);
    set("LOCAL_PATH", Record.localPath);
    set("DOWNLOAD_MODE", std::int64_t{Record.downloadMode});
    set("SUMMARY", Record.summary);
    set("VERSION", Record.version);
    DataSet.FieldByName("NEED_RESTART").SetAsBoolean(Record.needRestart);
    set("SHELL_COMMAND", Record.shellCommand);
    set("SQL_COMMAND", Record.sqlCommand);
}

void TVexPackageVersionDM::PostUnmarked(const PackageVersion& Version) {
    // The caller must have called Append or Edit first, because this writes into whichever row is
    // then open for writing.
    PackageVersionToDataSet(Version, tabPackageVersion);
    tabPackageVersion.FieldByName("INSTALLED").SetAsBoolean(false);
    tabPackageVersion.FieldByName("DOWNLOADED").SetAsBoolean(false);
    tabPackageVersion.Post();
}

// Makes no search for a row of the same name; replacing an existing row is the work of
// UpdatePackageVersion.
void TVexPackageVersionDM::AddPackageVersion(const PackageVersion& Version) {
    const auto closing = dataset::TCloseGuard::Fresh(tabPackageVersion);
    tabPackageVersion.Open();
    tabPackageVersion.Append();
    PostUnmarked(Version);
}

// Walks the table from its first row and stops on the first match, leaving the table open there so
// that the caller can read, edit or delete the current row. The caller holds the close guard. An
// empty table is at its end at once and gives false.
bool TVexPackageVersionDM::LocateByName(const std::string& Name) {
    // The name is compared as a value, so quotes in it need no care.
    tabPackageVersion.Open();
    for (tabPackageVersion.First(); !tabPackageVersion.Eof(); tabPackageVersion.Next())
        if (tabPackageVersion.FieldByName("PACKAGE_NAME").AsString() == Name)
            return true;
    return false;
}

std::unique_ptr<PackageVersion>
TVexPackageVersionDM::GetPackageVersionByName(const std::string& Name) {
    // Declared before the search so that it covers the early return too; the record is filled from
    // the row before the guard goes out of scope.
    const auto closing = dataset::TCloseGuard::Fresh(tabPackageVersion);
    if (!LocateByName(Name))
        return nullptr;
    return DataSetToPackageVersion(tabPackageVersion);
}

ArrayOfPackageVersion TVexPackageVersionDM::Records(const char* FlagColumn) {
    const auto closing = dataset::TCloseGuard::Fresh(tabPackageVersion);
    tabPackageVersion.Open();
    ArrayOfPackageVersion records;
    // The null test comes first, so no field is looked up when every row is wanted. With one row
    // marked installed and one not, "INSTALLED" yields only the second.
    for (tabPackageVersion.First(); !tabPackageVersion.Eof(); tabPackageVersion.Next())
        if (FlagColumn == nullptr || !tabPackageVersion.FieldByName(FlagColumn).AsBoolean())
            records.push_back(DataSetToPackageVersion(tabPackageVersion));
    return records;
}

ArrayOfPackageVersion TVexPackageVersionDM::GetAllPackageVersions() {
    return Records(nullptr);
}

ArrayOfPackageVersion TVexPackageVersionDM::GetUnInstalledPackageVersions() {
    return Records("INSTALLED");
}

ArrayOfPackageVersion TVexPackageVersionDM::GetUnDownloadedPackageVersions() {
    return Records("DOWNLOADED");
}

void TVexPackageVersionDM::SetFlag(dataset::TQuery& Query, const char* Param,
                                   const std::string& Name, bool Flag) {
    const auto closing = dataset::TCloseGuard::Fresh(Query);
    // Both parameters must be set before the statement runs. The name travels as a value, so
    // quotes in it do not disturb the SQL, and a name without a row changes nothing.
    Query.ParamByName(Param).SetAsBoolean(Flag);
    Query.ParamByName("PackageName").SetAsString(Name);
    Query.ExecSQL();
}

void TVexPackageVersionDM::SetPackageVersionInstalled(const std::string& Name, bool Flag) {
    SetFlag(qSetInstalled, "Installed", Name, Flag);
}

void TVexPackageVersionDM::SetPackageVersionDownloaded(const std::string& Name, bool Flag) {
    SetFlag(qSetDownloaded, "DownLoaded", Name, Flag);
}

void TVexPackageVersionDM::UpdatePackageVersion(const PackageVersion& Version) {
    const auto closing = dataset::TCloseGuard::Fresh(tabPackageVersion);
    // The row is found by the name in the new record, so a record that carries a changed name does
    // not reach its old row.
    if (!LocateByName(Version.packageName))
        return;
    // Decided before Edit, so a row about to be deleted is never opened for writing.
    if (Version.deleted) {
        tabPackageVersion.Delete();
        return;
    }
    tabPackageVersion.Edit();
    PostUnmarked(Version);
}

void TVexPackageVersionDM::DeletePackageVersion(const std::string& Name) {
    const auto closing = dataset::TCloseGuard::Fresh(tabPackageVersion);
    if (LocateByName(Name))
        tabPackageVersion.Delete();
}

} // namespace vexa
