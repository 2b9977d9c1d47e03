// Running the peers the tests open our files with: LibreOffice headless and python3-xlrd, in
// private folders.
#pragma once

#include "testsupport/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vexa::xls::peers {

namespace fs = std::filesystem;

// A private folder, removed afterwards.
using test::ReadFile;

struct TempDir : test::TTempDir {
    fs::path path{Path()};
};

// What the peer printed; a peer that fails fails the test.
inline std::string RunCommand(const std::string& command) {
    int exitCode = -1;
    std::string output = test::RunCommand(command, &exitCode);
    EXPECT_EQ(exitCode, 0) << command << "\n" << output;
    return output;
}

// A private LibreOffice profile in dir (so that parallel runs do not meet), as the
// "-env:UserInstallation" option that selects it. The profile records a last version above any
// real one: otherwise each start of the office, headless too, counts as the first after an upgrade
// and runs the office's own drawing self-test first, most of the seconds a start costs.
inline std::string OfficeProfile(const fs::path& dir) {
    const fs::path user = dir / "profile" / "user";
    fs::create_directories(user);
    std::ofstream(user / "registrymodifications.xcu")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\">\n"
           "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
           "oor:op=\"fuse\"><value>99.0</value></prop></item>\n"
           "</oor:items>\n";
    return "-env:UserInstallation=file://" + (dir / "profile").string();
}

// Runs LibreOffice headless with its own profile in dir, converting the inputs by the filter
// into outdir.
inline void Soffice(const fs::path& dir, const std::string& filter,
                    const std::vector<fs::path>& inputs, const fs::path& outdir) {
    std::string command = "timeout 600 soffice " + OfficeProfile(dir) +
                          " --headless --convert-to '" + filter + "' --outdir '" + outdir.string() +
                          "'";
    for (const fs::path& input : inputs)
        command += " '" + input.string() + "'";
    RunCommand(command + " 2>&1");
}

// The same for one input, written into dir.
inline void Soffice(const fs::path& dir, const std::string& filter, const fs::path& input) {
    Soffice(dir, filter, std::vector<fs::path>{input}, dir);
}

} // namespace vexa::xls::peers
