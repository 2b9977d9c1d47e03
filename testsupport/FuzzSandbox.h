// A scratch folder for a fuzz target's files: one per target and process, in memory where the
// system offers a memory file system (making and removing files is most of what a file-based
// fuzz step costs), removed when the process ends.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

namespace vexa::testsupport {

class TFuzzSandbox {
public:
    explicit TFuzzSandbox(const std::string& name)
        : path_((std::filesystem::is_directory("/dev/shm")
                     ? std::filesystem::path("/dev/shm")
                     : std::filesystem::temp_directory_path()) /
                ("vexa-fuzz-" + name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TFuzzSandbox() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TFuzzSandbox(const TFuzzSandbox&) = delete;
    TFuzzSandbox& operator=(const TFuzzSandbox&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace vexa::testsupport
