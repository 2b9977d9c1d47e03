// An installation root for the plug-in host's tests: the recording plug-ins copied into its
// bin/ folder (as the libraries that "RecordFull.dll", "RecordNoInactive.dll" and
// "RecordActiveZero.dll" name), and the log they write their calls to.
#pragma once

#include "core/globals/unitConsts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

class PluginTestRoot {
public:
    PluginTestRoot() {
        root_ = std::filesystem::temp_directory_path() /
                ("vexa-plugins-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "bin");
        std::filesystem::create_directories(root_ / "data");
        for (const char* name : {"RecordFull", "RecordNoInactive", "RecordActiveZero"})
            std::filesystem::copy_file(std::string(VEXA_TEST_PLUGIN_DIR) + "lib" + name + ".so",
                                       root_ / "bin" / ("lib" + std::string(name) + ".so"));
        savedRoot_ = vexa::VexaGlobals->RootPath;
        vexa::VexaGlobals->RootPath = Root();
        setenv("VEXA_PLUGIN_LOG", (root_ / "calls.log").c_str(), 1);
    }
    ~PluginTestRoot() {
        unsetenv("VEXA_PLUGIN_LOG");
        vexa::VexaGlobals->RootPath = savedRoot_;
        std::filesystem::remove_all(root_);
    }
    PluginTestRoot(const PluginTestRoot&) = delete;
    PluginTestRoot& operator=(const PluginTestRoot&) = delete;

    // The root directory, ending with "/".
    std::string Root() const { return root_.string() + "/"; }

    // The calls recorded since the last Calls(), one "<plug-in> <call> <arguments>" each.
    std::vector<std::string> Calls() {
        std::ifstream log(root_ / "calls.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        log.close();
        std::filesystem::remove(root_ / "calls.log");
        return lines;
    }

private:
    std::filesystem::path root_;
    std::string savedRoot_;
};
