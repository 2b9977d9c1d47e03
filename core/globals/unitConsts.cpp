// The process-wide state of the running client.
#include "core/globals/unitConsts.h"

#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitVexaClasses.h"

#include <filesystem>
#include <sys/stat.h>

namespace vexa {
namespace {

std::string ExecutablePath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// Constructed before the core's other static objects, so that their start-up can read it.
__attribute__((init_priority(101))) TVexaGlobals globalsInstance;

} // namespace

TVexaGlobals* VexaGlobals = &globalsInstance;

std::string RootPathOf(std::string_view executablePath) {
    std::string path(executablePath);
    std::string dir = path.substr(0, path.rfind('/') + 1); // up to and including the last "/"
    if (!dir.empty())
        dir.pop_back();
    dir = dir.substr(0, dir.rfind('/') + 1); // the executable's own folder dropped
    if (dir.empty() || dir.back() != '/')
        dir.push_back('/');
    return dir;
}

std::string MainProgramVersionOf(std::string_view rootPath) {
    const std::string program = std::string(rootPath) + "bin/Vexa";
    struct stat info {};
    if (stat(program.c_str(), &info) != 0)
        return "";
    std::unique_ptr<TOSFileVersionInfo> version = OSFileVersionInfo(program);
    return version ? version->FileVersion : "";
}

TVexaGlobals::TVexaGlobals() : RootPath(RootPathOf(ExecutablePath())), TempDir(OSGetTempDir()) {
    MainProgramVersion = MainProgramVersionOf(RootPath);
}

std::string VexaFileDefaultType() {
    return "VFD";
}

std::string VexaFileDefaultExt() {
    return ".vfd";
}

std::string VexaFileType(std::string_view FileName) {
    return ExtractFileExt(FileName) == VexaFileDefaultExt() ? VexaFileDefaultType() : "XLS";
}

} // namespace vexa
