// The fuzzing step of the directory-archive reader: any bytes, unpacked into a sandbox with
// small limits, must neither crash nor write anything outside the target folder.
#pragma once

#include "workspace/unitFormDataBackupAndRestore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vexa::worktest {

inline void FuzzArchive(const std::string& bytes) {
    namespace fs = std::filesystem;
    // One sandbox per process, kept between inputs and in memory where the system offers a
    // memory file system: most inputs write nothing, and making and removing files is what
    // costs.
    static const struct Sandbox {
        fs::path path =
            (fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
            ("vexa-archive-fuzz-" + std::to_string(getpid()));
        ~Sandbox() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } box;
    const fs::path& sandbox = box.path;
    const fs::path archive = sandbox / "in" / "a.zsf", out = sandbox / "in" / "out";
    fs::create_directories(out);
    std::ofstream(archive, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<long>(bytes.size()));
    TArchiveLimits limits;
    limits.MaxListBytes = 1 << 16;
    limits.MaxEntryBytes = 1 << 20;
    limits.MaxArchiveBytes = 4 << 20;
    try {
        DirectoryDecompression(out.string(), archive.string(), limits);
    } catch (const std::exception&) {
        // File-system refusals (a name too long, a file where a folder must go) are answers.
    }
    for (const auto& entry : fs::directory_iterator(sandbox))
        if (entry.path().filename() != "in")
            std::abort(); // written outside the target
    for (const auto& entry : fs::directory_iterator(sandbox / "in"))
        if (entry.path() != archive && entry.path() != out)
            std::abort();
    if (!fs::is_empty(out)) {
        fs::remove_all(out);
    }
}

} // namespace vexa::worktest
