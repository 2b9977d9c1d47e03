// The PackageVersion table through its facade: rows found by names with quotes, refreshes
// that start a row over, deletions, and versions beyond 32 bits kept whole (sqlite3 reads the
// file beside us).
#include "update/package/dmVexaPackageVersion.h"
#include "update/package/tests/UpdateFixture.h"
#include "update/package/unitVexaPackageVersion.h"

using namespace vexa;

using PackageVersionTable = UpdateFixture;

TEST_F(PackageVersionTable, RowsByNameMarksAndRefresh) {
    auto quoted = Version("模板'季报\"A", 7);
    quoted->sqlCommand = "UPDATE FormType SET Version = 2\nUPDATE FormType SET Build = 3";
    VexaPackageVersionHelper->AddPackageVersion(*quoted);
    VexaPackageVersionHelper->AddPackageVersion(*Version("other"));

    auto found = VexaPackageVersionHelper->GetPackageVersionByName("模板'季报\"A");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->version, 7);
    EXPECT_EQ(found->sqlCommand, quoted->sqlCommand);
    EXPECT_EQ(found->displayName, "增值税申报表模板");
    EXPECT_EQ(VexaPackageVersionHelper->GetPackageVersionByName("模板"), nullptr);

    VexaPackageVersionHelper->SetPackageVersionDownloaded("模板'季报\"A", true);
    VexaPackageVersionHelper->SetPackageVersionInstalled("模板'季报\"A", true);
    EXPECT_EQ(VexaPackageVersionHelper->GetUnInstalledPackageVersions().size(), 1u);
    EXPECT_EQ(VexaPackageVersionHelper->GetUnDownloadedPackageVersions().size(), 1u);

    // a refresh starts the row over as neither downloaded nor installed
    quoted->version = 8;
    VexaPackageVersionHelper->UpdatePackageVersion(*quoted);
    EXPECT_EQ(Sqlite("SELECT VERSION, INSTALLED, DOWNLOADED FROM PackageVersion WHERE "
                     "VERSION_ID = 70"),
              "8|0|0");
    // a refresh of a name without a row adds nothing
    VexaPackageVersionHelper->UpdatePackageVersion(*Version("absent"));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM PackageVersion"), "2");
    // a record marked deleted removes its row
    quoted->deleted = true;
    VexaPackageVersionHelper->UpdatePackageVersion(*quoted);
    VexaPackageVersionHelper->DeletePackageVersion("other");
    VexaPackageVersionHelper->DeletePackageVersion("never there");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM PackageVersion"), "0");
}

TEST_F(PackageVersionTable, VersionsBeyond32BitsAreKeptWhole) {
    auto big = Version("big", 4294967296LL + 5);
    big->versionId = 9876543210LL;
    big->dependVersion = -4294967297LL;
    big->fileSize = 5'000'000'000LL;
    VexaPackageVersionHelper->AddPackageVersion(*big);
    EXPECT_EQ(Sqlite("SELECT VERSION, VERSION_ID, DEPEND_VERSION, FILE_SIZE FROM PackageVersion"),
              "4294967301|9876543210|-4294967297|5000000000");
    auto read = VexaPackageVersionHelper->GetPackageVersionByName("big");
    EXPECT_EQ(read->version, 4294967301LL);
    EXPECT_EQ(read->dependVersion, -4294967297LL);
    EXPECT_EQ(TVexaUpdateEngine::GetPackageFileLocalPath(*read),
              Root() + "update/4294967301_big_big.zip");
}
