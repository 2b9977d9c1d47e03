// Executable and configuration locations, and the atomic file write the stand-ins share.
#include "platform/system/Paths.h"

#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vexa::sys {

namespace fs = std::filesystem;

// The error_code overload makes a failed read give "" instead of an exception.
std::string ExecutablePath() {
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string ExecutableDir() {
    const std::string path = ExecutablePath();
    const auto slash = path.rfind('/');
    // The slash is kept: "/opt/app/client" gives "/opt/app/". An empty path holds no slash, so a
    // failed ExecutablePath ends as "" here too.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string UserConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string dir;
    // A relative XDG_CONFIG_HOME counts as unset, so the result never depends on the current
    // directory.
    if (xdg != nullptr && xdg[0] == '/') {
        dir = xdg;
    } else {
        const char* home = std::getenv("HOME");
        dir = std::string(home != nullptr ? home : "") + "/.config";
    }
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

namespace {

void MoveLegacyConfigFolder(const fs::path& legacy, const fs::path& folder) {
    std::error_code error;
    // symlink_status does not follow links, so a legacy path that is itself a link to a directory
    // is left alone.
    if (!fs::is_directory(fs::symlink_status(legacy, error)))
        return;
    fs::create_directories(folder, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(legacy, error)) {
        const fs::path target = folder / entry.path().filename();
        // rename would replace an existing file, hence the test first. A dangling link at the
        // target also counts as taken.
        if (!fs::exists(fs::symlink_status(target, error)))
            fs::rename(entry.path(), target, error);
    }
    fs::remove(legacy, error); // only once it is empty
}

} // namespace

std::string UserConfigFolder() {
    const std::string dir = UserConfigDir();
    MoveLegacyConfigFolder(dir + "vexa", dir + "Vexa");
    return dir + "Vexa/";
}

bool SaveFileAtomically(const std::string& path, const std::string& content) {
    std::error_code error;
    const fs::path target(path);
    // A bare file name has no parent part, and there is then no directory to create.
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), error);
    try {
        rtl::WriteFileAtomically(path, content);
        return true;
    } catch (const rtl::EInOutError&) {
        return false;
    }
}

} // namespace vexa::sys
