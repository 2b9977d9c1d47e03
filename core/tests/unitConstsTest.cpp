// Global state: the root directory from the executable, the main program's version texts,
// the form-data file type.
#include "core/globals/unitConsts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vexa;

TEST(TVexaGlobals, RootIsTheParentOfTheExecutablesFolder) {
    // The last two parts of the path go and the slash before them stays: "/opt/vexa/bin/Vexa"
    // loses "bin/Vexa". With fewer parts, as in "/Vexa", the result stops at "/".
    const std::pair<const char*, const char*> cases[] = {
        {"/A/B/bin/Vexa", "/A/B/"},
        {"/opt/vexa/bin/Vexa", "/opt/vexa/"},
        {"/bin/Vexa", "/"},
        {"/Vexa", "/"},
    };
    for (auto [exe, root] : cases)
        EXPECT_EQ(RootPathOf(exe), root) << exe;
}

TEST(TVexaGlobals, StartsLoggedOutFromTheRunningExecutable) {
    // On Linux this link names the running executable, here the test program itself, so the
    // expected root follows from wherever it was built.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(VexaGlobals->RootPath, RootPathOf(exe));
    EXPECT_EQ(VexaGlobals->RootPath.back(), '/');
    EXPECT_EQ(VexaGlobals->TempDir.back(), '/');
    EXPECT_FALSE(VexaGlobals->LoggedIn);
    // The ids start at -1 and not at 0.
    EXPECT_EQ(VexaGlobals->CurrentUserID, -1);
    EXPECT_EQ(VexaGlobals->CurrentAccountID, -1);
    EXPECT_EQ(VexaGlobals->TaxLoginState, -1);
    EXPECT_EQ(VexaGlobals->LoginType, 0);
    EXPECT_EQ(VexaCodeTables, nullptr);
}

TEST(TVexaGlobals, MainProgramVersionComesFromTheStagedHostProgram) {
    const char* stage = std::getenv("VEXA_STAGE_DIR");
    // Stops here if the variable is not set, since a std::string must not be built from a null
    // pointer.
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(MainProgramVersionOf(std::string(stage) + "/"), "1.0.0.0");
    // A root without the program gives an empty text, not an exception.
    EXPECT_EQ(MainProgramVersionOf("/nonexistent-root/"), "");
}

TEST(VexaFileType, OnlyTheExactLowerCaseExtensionIsVFD) {
    EXPECT_EQ(VexaFileDefaultType(), "VFD");
    EXPECT_EQ(VexaFileDefaultExt(), ".vfd");
    // Everything but an exact ".vfd" at the end falls back to XLS: "a.VFD" differs in case,
    // "a.vfd.bak" ends in another extension, and in "dir.vfd/a" the dot belongs to the folder.
    const std::pair<const char*, const char*> cases[] = {
        {"/x/a.vfd", "VFD"}, {"a.VFD", "XLS"},     {"a.xls", "XLS"},
        {"a", "XLS"},        {"a.vfd.bak", "XLS"}, {"dir.vfd/a", "XLS"},
    };
    for (auto [name, type] : cases)
        EXPECT_EQ(VexaFileType(name), type) << name;
}
