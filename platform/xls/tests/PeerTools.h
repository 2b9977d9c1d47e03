// Running the peers the tests open our files with: LibreOffice headless and python3-xlrd, in
// private folders.
#pragma once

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
struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vexa-xls-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

inline std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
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

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace vexa::xls::peers
