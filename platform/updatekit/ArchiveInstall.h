// Installing an archive package (zip or RAR) or a plain file: every entry is checked and staged
// before anything in the installation changes (TStagedInstall), so a package with one refused entry
// changes nothing. Refused: names that are absolute, start with a drive or climb out with "..",
// symbolic and hard links, and entries that are neither files nor folders.
#pragma once

#include <string>
#include <vector>

namespace vexa::updatekit {

enum class TArchiveFormat { Zip, Rar };

// Extracts the archive at archivePath (of that format) into targetDir like InstallZipPackage
// and returns the paths it installed (files and folders, relative to targetDir, "/"-joined).
std::vector<std::string> InstallArchivePackage(const std::string& archivePath,
                                               TArchiveFormat format, const std::string& rootDir,
                                               const std::string& targetDir);

// Copies the file at sourcePath into targetDir as fileName (a plain file name), replacing a
// file of that name by rename; on failure the old file stays. Raises EPackageError.
void InstallFilePackage(const std::string& sourcePath, const std::string& fileName,
                        const std::string& rootDir, const std::string& targetDir);

// Extracts the zip archive at archivePath into targetDir, which must lie inside rootDir,
// restoring stored paths and overwriting files of the same path. Entry names that are not
// UTF-8 are read as GBK. Raises EPackageError with the reason when the archive is damaged, an
// entry is refused or the installation fails; the installation is then as it was.
void InstallZipPackage(const std::string& archivePath, const std::string& rootDir,
                       const std::string& targetDir);

} // namespace vexa::updatekit
