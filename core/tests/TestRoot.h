// A private installation root for tests and fuzz targets: a data folder, a config folder for
// the protection key, and the global state pointed at them; put back as it was on leaving.
#pragma once

#include "core/globals/unitConsts.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vexa::coretest {

class TTestRoot {
public:
    // Makes root (emptied first) with data/ and config/ and points the globals at it.
    explicit TTestRoot(std::filesystem::path root) : path_(std::move(root)) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_ / "data");
        std::filesystem::create_directories(path_ / "config");
        savedRoot_ = VexaGlobals->RootPath;
        const char* config = std::getenv("XDG_CONFIG_HOME");
        savedConfig_ = config ? config : "";
        setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
        VexaGlobals->RootPath = path_.string() + "/";
        VexaGlobals->CurrentUserID = -1;
    }
    ~TTestRoot() {
        VexaGlobals->RootPath = savedRoot_;
        VexaGlobals->CurrentUserID = -1;
        setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TTestRoot(const TTestRoot&) = delete;
    TTestRoot& operator=(const TTestRoot&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string savedRoot_, savedConfig_;
};

} // namespace vexa::coretest
