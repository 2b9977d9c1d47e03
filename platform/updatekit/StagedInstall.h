// Installing a set of files into a folder of an installation as one step. Files are first
// written into a fresh staging folder inside the installation (so every later move is a
// rename on one file system), then moved into place one by one. Each replaced file keeps a
// hard link in the staging folder until the end, so a failure at any point puts every file
// and folder back as it was. A file is replaced by rename, never rewritten in place: running
// programs and loaded libraries keep the file they opened.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vexa::updatekit {

class TStagedInstall {
public:
    // Writes the content of a staged file into the open descriptor; raises on failure.
    using TContentWriter = std::function<void(int fd)>;

    // Prepares an installation into targetDir, which must lie inside rootDir (both absolute;
    // rootDir must exist). The staging folder is made in <rootDir>update/. Raises
    // EPackageError when targetDir leaves rootDir or the staging folder cannot be made.
    TStagedInstall(const std::string& rootDir, const std::string& targetDir);
    // Removes the staging folder with whatever it still holds.
    ~TStagedInstall();
    TStagedInstall(const TStagedInstall&) = delete;
    TStagedInstall& operator=(const TStagedInstall&) = delete;

    // Stages a folder / a file at a path relative to the target folder, which must already be
    // safe (SafeRelativePath). A later file of the same path replaces an earlier one. The
    // file's permission bits are taken from perm (only its execute bits count; files are
    // readable by all and writable by their owner). Raises EPackageError on failure.
    void AddDirectory(const std::string& relativePath);
    void AddFile(const std::string& relativePath, unsigned perm, const TContentWriter& write);

    // Moves everything staged into the target folder. Folders on the way are created as
    // needed; an existing symbolic link or non-folder on the way, or a folder where a file
    // goes, is refused. On any failure everything moved so far is undone and EPackageError is
    // raised.
    void Commit();

private:
    struct TEntry {
        std::string Path; // relative to the root directory
        bool Directory;
        unsigned Perm;
    };
    // What Commit did to one path, so that it can be undone.
    struct TStep {
        enum TKind { CreatedDirectory, AddedFile, ReplacedFile } Kind;
        std::string Target;
        std::string Backup; // ReplacedFile: the hard link to the previous file
    };

    std::string StagedPath(const TEntry& entry) const;
    void MakeStagedParents(const std::string& relativePath);
    void EnsureDirectories(const std::string& path);
    void MoveFileIntoPlace(const TEntry& entry);
    void Rollback();

    std::string root_;       // canonical, without a trailing "/"
    std::string targetPath_; // the target folder relative to root_ ("" for root_ itself)
    std::string staging_;    // the staging folder
    std::vector<TEntry> entries_;
    std::vector<TStep> steps_;
};

} // namespace vexa::updatekit
