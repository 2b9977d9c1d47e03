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

// Runs LibreOffice headless with its own profile in dir (so that parallel runs do not meet),
// converting the inputs by the filter into outdir.
inline void Soffice(const fs::path& dir, const std::string& filter,
                    const std::vector<fs::path>& inputs, const fs::path& outdir) {
    std::string command = "timeout 600 soffice -env:UserInstallation=file://" +
                          (dir / "profile").string() + " --headless --convert-to '" + filter +
                          "' --outdir '" + outdir.string() + "'";
    for (const fs::path& input : inputs)
        command += " '" + input.string() + "'";
    RunCommand(command + " 2>&1");
}

// The same for one input, written into dir.
inline void Soffice(const fs::path& dir, const std::string& filter, const fs::path& input) {
    Soffice(dir, filter, std::vector<fs::path>{input}, dir);
}

} // namespace vexa::xls::peers
