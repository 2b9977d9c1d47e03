// libarchive is opened by the first extraction, not with the program: most starts install no
// package and need none of its format and compression libraries.
#include "platform/updatekit/ArchiveInstall.h"
#include "testsupport/LoadedLibraries.h"
#include "testsupport/UpdatePackages.h"

#include <gtest/gtest.h>

namespace vexa::updatekit {
namespace {

// Taken before any test runs: what the program's own start loaded.
const bool archiveLoadedAtStart = testsupport::LibraryLoaded("libarchive");

TEST(ArchiveLoading, TheFirstExtractionOpensTheLibrary) {
    EXPECT_FALSE(archiveLoadedAtStart);
    test::TTempDir dir;
    const std::string zip = dir.Path() + "pkg.zip";
    test::WriteZip(zip, {{"bin/a.txt", "新"}});
    InstallZipPackage(zip, dir.Path(), dir.Path());
    EXPECT_EQ(test::ReadBytes(dir.Path() + "bin/a.txt"), "新");
    EXPECT_TRUE(testsupport::LibraryLoaded("libarchive"));
}

} // namespace
} // namespace vexa::updatekit
