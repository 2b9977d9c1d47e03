// The whole data folder as one zip file: the backup that writes it and the restore and system
// reset that put such a file's content in the folder's place. A restore never touches the
// folder until the archive was read completely into a staging folder beside it; only then are
// the two swapped, so a missing, damaged or hostile archive leaves every byte as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace vexa {

class TVexaUserProfile;

// Raised when a backup or a restore cannot be completed; the data folder is then unchanged.
class EDataArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Progress of a backup or restore: Done of Total steps.
using TDataArchiveProgress = std::function<void(std::uint64_t Done, std::uint64_t Total)>;

// Writes a new archive of every file and folder under DataDir (entries relative to it,
// without password) and replaces ZipFile only once the archive is complete: entries an older
// file held do not survive. The archive holds the users' password hashes, so it is readable
// by its owner only. Links are not followed; the archive itself is left out when it lies
// inside DataDir.
void BackupDataFolder(const std::string& DataDir, const std::string& ZipFile,
                      const TDataArchiveProgress& Progress = {});

// Puts the content of ZipFile in the place of DataDir: every entry is checked (no absolute
// path, no "..", no drive) and extracted within the limits of one extraction into a private
// staging folder beside DataDir; then the staging folder becomes DataDir and the old tree is
// deleted last. Any failure before the swap raises EDataArchiveError and leaves DataDir as it
// was.
void RestoreDataFolder(const std::string& ZipFile, const std::string& DataDir,
                       const TDataArchiveProgress& Progress = {});

// Whether the user may replace everyone's data (restore, system reset): the built-in local
// administrator "sa" or a supervisor.
bool MayReplaceAllData(const TVexaUserProfile* User);

// The text shown to a user who may not replace everyone's data.
inline constexpr const char* ReplaceDataRefused =
    "只有系统管理员才能恢复或重置全部数据，请使用管理员帐户登录后再试。";

} // namespace vexa
