// Installing a zip package: every entry is checked and staged before anything in the
// installation changes (TStagedInstall), so a package with one refused entry changes nothing.
// Refused: names that are absolute, start with a drive or climb out with "..", symbolic and
// hard links, and entries that are neither files nor folders.
#pragma once

#include <string>

namespace vexa::updatekit {

// Extracts the zip archive at archivePath into targetDir, which must lie inside rootDir,
// restoring stored paths and overwriting files of the same path. Entry names that are not
// UTF-8 are read as GBK. Raises EPackageError with the reason when the archive is damaged, an
// entry is refused or the installation fails; the installation is then as it was.
void InstallZipPackage(const std::string& archivePath, const std::string& rootDir,
                       const std::string& targetDir);

} // namespace vexa::updatekit
