// A private installation root for running the host program: bin/ holds a copy of the program
// (the root is the parent of the program's real folder) and links to the core library, the
// update package and the packages, data/ the database that the settings are written into before the
// run.
#pragma once

#include "core/database/dmVexa.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

namespace vexa::testsupport {

class THostRoot {
public:
    // A fresh root under the temporary folder with the program, the core library and the
    // update package.
    THostRoot(const std::string& name, const std::string& program, const std::string& coreLibrary)
        : dir_(std::filesystem::temp_directory_path() /
               ("vexa-host-" + std::to_string(getpid()) + "-" + name)) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "bin");
        std::filesystem::create_directories(dir_ / "data");
        std::filesystem::copy_file(program, dir_ / "bin" / "Vexa");
        Link(coreLibrary);
        // The program also links the update package, built beside the core library.
        Link((std::filesystem::path(coreLibrary).parent_path() / "libvexa_update.so").string());
    }
    ~THostRoot() { std::filesystem::remove_all(dir_); }
    THostRoot(const THostRoot&) = delete;
    THostRoot& operator=(const THostRoot&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }

    // Makes a library of the build visible in bin/ under its own file name.
    void Link(const std::string& library) {
        const std::filesystem::path target(library);
        std::filesystem::create_symlink(target, dir_ / "bin" / target.filename());
    }

    // Writes global settings (key "CATEGORY.NAME" → value) into the root's database, creating
    // it as the program would.
    void SetSettings(const std::map<std::string, std::string>& settings) {
        const std::string saved = VexaGlobals->RootPath;
        VexaGlobals->RootPath = dir_.string() + "/";
        {
            TVexaDM dm;
            for (const auto& [key, value] : settings)
                VexaSystemConfig->SetGlobalValue(key, value);
        }
        VexaGlobals->RootPath = saved;
    }

    // Runs the program with the extra environment assignments ("A=1 B=2"); returns what it
    // printed (stdout and stderr) and sets Status to its exit status.
    std::string Run(const std::string& environment, int& Status) const {
        const std::string command =
            "cd '" + dir_.string() + "' && env " + environment + " ./bin/Vexa 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        std::array<char, 4096> buffer;
        while (pipe != nullptr && std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
            output += buffer.data();
        const int raw = pipe != nullptr ? pclose(pipe) : -1;
        Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return output;
    }

private:
    std::filesystem::path dir_;
};

} // namespace vexa::testsupport
