// The host program run as a process on a private root: what it reports without windows, the
// first window made by class name from a loaded package, and a missing display.
#include "HostRoot.h"

#include <gtest/gtest.h>

using vexa::testsupport::THostRoot;

TEST(HostStartupTest, WithoutWindowClassesItSaysWhatIsNotBuilt) {
    // The root folder's name joins the process ID and this test's name, so tests running side by
    // side don't delete each other's files.
    THostRoot root(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                   VEXA_HOST_PROGRAM, VEXA_CORE_LIBRARY);
    root.SetSettings({{"SYSTEM.LOADBPLPACKAGES", ""},
                      {"UI.MAINFORMCLASSNAME", ""},
                      {"UI.LOGINFORMCLASSNAME", ""}});
    int status = -1;
    // Run blocks until the program ends and merges stderr into the output. A run killed by a
    // signal gives status -1, so it can't pass for a normal exit.
    const std::string output = root.Run("QT_QPA_PLATFORM=offscreen", status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("local database open: " + root.Dir().string() + "/data/VexaDB.db"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("not built yet: the window of UI.MAINFORMCLASSNAME \"\""),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("no window to show yet"), std::string::npos) << output;
}

TEST(HostStartupTest, TheMainWindowOfAPackageIsMadeByClassNameAndShown) {
    THostRoot root(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                   VEXA_HOST_PROGRAM, VEXA_CORE_LIBRARY);
    // The link has to be in bin/ before Run, as the program loads the package while starting.
    root.Link(VEXA_HOST_SHELL_PACKAGE);
    root.SetSettings({{"SYSTEM.LOADBPLPACKAGES", "HostTestShell.bpl"},
                      {"UI.MAINFORMCLASSNAME", " THostTestMainForm "},
                      {"UI.MAINTITLE", "企业所得税申报客户端"}});
    int status = -1;
    const std::string output = root.Run("QT_QPA_PLATFORM=offscreen", status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("UI.MAINFORMCLASSNAME window \" THostTestMainForm \" made"),
              std::string::npos)
        << output;
    // This text comes from the form's first showEvent, so it proves the window was shown, not just
    // made; the same call then quits the application, which lets Run return.
    EXPECT_NE(output.find("application \"Vexa\""), std::string::npos)
        << "the title is the shell's; window managers would append a display name to every "
           "window's own title: "
        << output;
    EXPECT_NE(output.find("not built yet: the window of UI.LOGINFORMCLASSNAME"), std::string::npos)
        << output;
}

TEST(HostStartupTest, WithoutADisplayItStopsWithAClearMessage) {
    // SetSettings is left out here because it would itself create the database whose absence is
    // checked below.
    THostRoot root(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                   VEXA_HOST_PROGRAM, VEXA_CORE_LIBRARY);
    int status = -1;
    // Run puts this string straight after "env", so -u options work as well as assignments.
    const std::string output = root.Run("-u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY", status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("no display to show windows on"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(root.Dir() / "data" / "VexaDB.db"))
        << "nothing is started before the display is known";
}
