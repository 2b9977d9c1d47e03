// The general routines' file-system side: path and name routines, directories, whole files,
// version texts of binaries, INI values and the nested password-protected directory zips.
// Paths are POSIX paths; a directory argument ends with "/" where a routine says so.
#pragma once

#include "core/globals/unitDeploymentKeys.h"
#include "platform/rtl/DateTime.h"
#include "platform/zip/Zip.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

using TByteArray = std::vector<std::uint8_t>;

// The nine version texts of a binary, as the build writes them into its version note.
class TOSFileVersionInfo {
public:
    std::string ProductName;      // product the binary belongs to
    std::string ProductVersion;   // version of that product
    std::string FileDescription;  // what the binary is
    std::string LegalCopyright;   // copyright notice
    std::string FileVersion;      // version of the binary itself ("1.0.0.0")
    std::string CompanyName;      // maker
    std::string LegalTradeMarks;  // trademarks
    std::string InternalName;     // name of the build target
    std::string OriginalFileName; // file name the binary was built as
};

// --- Paths and names ---

// The system's temporary directory, with a trailing "/".
std::string OSGetTempDir();
// Creates a new empty file with a unique name beginning with the first three characters of
// Prefix in the temporary directory and returns its path. Raises rtl::EInOutError on failure.
std::string OSGetTempFileName(std::string_view Prefix);
// Directory, with a trailing "/", of the library file that holds the core.
std::string GetModulePath();
// True when the core's code is part of the running executable itself (not a library).
bool IsMainApplication();
// The file name of Path without directory and without its last extension.
std::string ExtractFileNameNoExt(std::string_view Path);
// The extension of FileName from its last "." on ("" when the name has none).
std::string ExtractFileExt(std::string_view FileName);
// Dir trimmed of blanks with a "/" appended when missing; "" for an empty or blank text.
std::string AddDirSuffix(std::string_view Dir);
// True for a POSIX absolute path ("/...") and for the drive form "X:\" or "X:/".
bool OSPathIsAbsolute(std::string_view Path);
// True when any character of Chars occurs in Text; false for an empty Chars.
bool HasAny(std::string_view Text, std::string_view Chars);
// True when Name is not empty and holds none of < > " [ ] |.
bool OSValidFileName(std::string_view Name);

// --- Files and directories ---

// True when Path exists and is a directory.
bool OSDirExists(std::string_view Path);
// Creates Dir and missing parents; one trailing "/" is ignored; paths of two characters or
// less and existing directories are left alone; failures are not reported.
void OSForceDirectories(std::string_view Dir);
// The size of the file; -1 when it does not exist or is a directory.
std::int64_t OSGetFileSize(std::string_view FileName);
// Last-modified local date and time of the file; 0 when it does not exist.
rtl::TDateTime OSFileDateTime(std::string_view FileName);
// The version texts of a binary; null when it has no version note or cannot be read as ELF.
std::unique_ptr<TOSFileVersionInfo> OSFileVersionInfo(std::string_view FileName);
// Creates or replaces FileName with the bytes (atomically); raises rtl::EInOutError.
void ByteArrayToFIle(const TByteArray& Bytes, std::string_view FileName);
// The whole content of the file; raises rtl::EInOutError when it cannot be read.
TByteArray FileToByteArray(std::string_view FileName);
// Copies a file or a whole directory (into To when To is an existing directory, else as To),
// overwriting existing files, without asking; one trailing "/" of each path is removed
// first. True on success.
bool CopyFileOrDir(std::string_view From, std::string_view To);
// The value of Key in Section of the INI file, Default when absent; "" when the file does
// not exist.
std::string ReadIniFile(std::string_view FileName, std::string_view Section, std::string_view Key,
                        std::string_view Default);
// ReadIniFile cut to fit a buffer of Size bytes (at most Size - 1 bytes of text).
std::string IniFileReadString(std::string_view Section, std::string_view Key,
                              std::string_view Default, std::string_view FileName, int Size);

// --- Deleting, clearing and listing ---

// Deletes every plain file matching the wildcard path Pattern (names beginning with "." are
// skipped); stops at the first failure. True when something matched and nothing failed.
bool OSDeleteFiles(std::string_view Pattern);
// Takes wildcard patterns and does nothing: the routine exists for its callers only.
void OSDeleteFilesEx(const std::vector<std::string>& Patterns);
// Deletes every file of the tree below Dir except those whose names begin with "."; with
// RemoveDirs also the emptied directories and Dir itself (never "/"). False for a missing
// directory or when anything failed. Raises rtl::EInOutError when the final removal of a
// directory fails (a hidden file keeps it).
bool OSClearDir(std::string_view Dir, bool RemoveDirs);
// Deletes the files of the tree whose names end in one of Exts (last three characters,
// case counting); with RemoveDirs also emptied directories. Never raises; false on failure.
bool OSClearDirByExtName(std::string_view Dir, bool RemoveDirs,
                         const std::vector<std::string>& Exts);
// The bare names of the entries of Dir matching Mask ("*" and "?", case ignored, "*.*" is
// everything), directories and "." and ".." included, in listing order. Recursive changes
// nothing.
std::vector<std::string> FindFileList(std::string_view Dir, std::string_view Mask, bool Recursive);
// Appends to List the files of Dir whose last three name characters equal one of Exts
// (ignoring case; longer Exts never match), as full paths when FullPath; with Recursive also
// from subdirectories (always as full paths there).
void FindFilesByExName(std::string_view Dir, const std::vector<std::string>& Exts, bool Recursive,
                       std::vector<std::string>& List, bool FullPath);

// --- Directory zips ---

// Directory zips are written and read under GetDirZipPassword (core/globals/unitDeploymentKeys.h).

// Packs Dir (ending with "/") into Dir's name + ".zip" beside it, each subdirectory first
// into a zip inside Dir, so the tree becomes zips inside zips (the sub-zips stay on disk);
// only files matching Mask (";"-separated masks) are packed. Returns the zip's path; "" when
// Dir does not exist. Raises zip::EZipError when the archive cannot be written.
std::string OSZipDir(std::string_view Dir, std::string_view Mask);
// Unpacks ZipFile into DestDir + the zip's name without extension + "/", each entry under its
// bare file name; with Recursive deletes ZipFile and unpacks every inner zip the same way.
// Raises zip::EZipError when the archive cannot be read, an entry cannot be read (a wrong
// password included), an entry's stored path would leave the target folder, two entries share
// a name, or the extraction breaks a limit of zip::TExtractLimits (size, entry count, nesting,
// compression ratio); then nothing of the archive is written. Symbolic-link entries are
// skipped. A missing ZipFile does nothing. Returns "".
std::string OSUnZipDir(std::string_view ZipFile, std::string_view DestDir, bool Recursive);
// OSUnZipDir counting against a budget that several extractions share (a whole restore).
std::string OSUnZipDir(std::string_view ZipFile, std::string_view DestDir, bool Recursive,
                       zip::TExtractBudget& Budget);
// Progress of an extraction: Done of Total entries.
using TUnZipProgress = std::function<void(std::uint64_t Done, std::uint64_t Total)>;
// Extracts every entry of an unprotected zip into the folder DestDir (made when missing) under
// its stored path, so that a packed tree comes back as it was; Progress hears each entry. The
// entry list is checked first: an entry that would leave DestDir (absolute, drive, "..", an
// empty or "." step; "\" counts as "/"), two files of one path or an archive beyond Budget
// raise zip::EZipError before anything is written. An entry that cannot be read or verified,
// a file below a file or a broken limit raise while writing, and what was written by then
// stays: extract into a private staging folder and drop it on failure. Files are created new
// and readable by the user only; symbolic-link entries are skipped, never made.
void UnZipTree(std::string_view ZipFile, std::string_view DestDir, zip::TExtractBudget& Budget,
               const TUnZipProgress& Progress = {});
// The directory zip that OSZipDir would make of Dir, built in memory: nothing is written to
// the disk, no subfolder zip either. Nothing when Dir does not exist.
std::optional<std::string> OSZipDirToBytes(std::string_view Dir, std::string_view Mask);
// Unpacks the directory zip held in Bytes (named Label in messages) into TargetDir itself, as
// OSUnZipDir with Recursive unpacks into its folder, counting against Budget. A TargetDir that
// does not exist yet is unpacked into directly (it is removed again when the archive is
// refused): meant for folders private to the caller.
void OSUnZipBytes(std::string Bytes, std::string_view Label, std::string_view TargetDir,
                  zip::TExtractBudget& Budget);

// A directory zip whose entries are read one by one, each under its bare name, with the
// refusals and limits of OSUnZipDir: the entry list is checked when the archive is opened,
// every read is counted against the budget. Reads may run on several threads at once.
class TDirZipArchive {
public:
    TDirZipArchive(std::string_view ZipFile, zip::TExtractBudget& Budget);

    // The bare names of the entries, "" for those never unpacked (folders, links).
    const std::vector<std::string>& Names() const { return names_; }
    // The content of the entry of that bare name; raises zip::EZipError when there is none.
    std::string Read(const std::string& Name) const;
    // Unpacks the inner zip of that bare name into TargetDir itself, as OSUnZipBytes does.
    void UnpackInner(const std::string& Name, std::string_view TargetDir) const;

private:
    int IndexOf(const std::string& Name) const;
    std::string ReadEntry(const zip::TZipReader& Reader, const std::string& Name) const;

    std::string path_;
    zip::TExtractBudget& budget_;
    std::vector<std::string> names_;
};

// Extracts every entry of an unprotected zip into DestDir under its bare file name, with the
// same refusals and limits as OSUnZipDir. True; raises zip::EZipError on failure.
bool UnZipfile(std::string_view ZipFile, std::string_view DestDir);

} // namespace vexa
