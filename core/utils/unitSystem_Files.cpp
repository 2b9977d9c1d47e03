// The general routines' file-system side.
#include "core/utils/unitSystem_Files.h"

#include "core/utils/unitSystem_Text.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/SysUtils.h"
#include "platform/zip/Zip.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa {
namespace fs = std::filesystem;

namespace {

std::string Str(std::string_view text) {
    return std::string(text);
}

std::string WithoutTrailingSlash(std::string_view path) {
    if (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return Str(path);
}

// The UTF-8 text split into characters, ASCII letters lower-cased.
std::vector<std::string> Characters(std::string_view text, bool lower) {
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        std::string character(text.substr(i, length));
        characters.push_back(lower ? rtl::LowerCase(character) : character);
        i += length;
    }
    return characters;
}

// The last three characters of a name.
std::string LastThree(std::string_view name) {
    std::vector<std::string> characters = Characters(name, false);
    std::string tail;
    for (std::size_t i = characters.size() > 3 ? characters.size() - 3 : 0; i < characters.size();
         ++i)
        tail += characters[i];
    return tail;
}

// Wildcard matching as the platform's file search does: "*" any run, "?" one character,
// letters without regard to case, "*.*" everything.
bool MatchesMask(std::string_view name, std::string_view mask) {
    if (mask == "*.*")
        mask = "*";
    const std::vector<std::string> n = Characters(name, true);
    const std::vector<std::string> m = Characters(mask, true);
    std::size_t ni = 0, mi = 0, starMask = std::string::npos, starName = 0;
    while (ni < n.size()) {
        if (mi < m.size() && (m[mi] == "?" || m[mi] == n[ni])) {
            ++ni;
            ++mi;
        } else if (mi < m.size() && m[mi] == "*") {
            starMask = mi++;
            starName = ni;
        } else if (starMask != std::string::npos) {
            mi = starMask + 1;
            ni = ++starName;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == "*")
        ++mi;
    return mi == m.size();
}

enum class TEntryKind { File, Directory, Other };

struct TDirEntry {
    std::string Name;
    TEntryKind Kind;
};

// The entries of a directory in listing order, "." and ".." included; symbolic links count
// by what they point to, except that a link to a directory is never a directory to descend.
// False when the directory cannot be listed completely.
bool ListDirectory(const std::string& dir, std::vector<TDirEntry>& entries) {
    DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
    if (!handle)
        return false;
    errno = 0;
    while (dirent* entry = readdir(handle)) {
        std::string name = entry->d_name;
        std::string path = AddDirSuffix(dir) + name;
        struct stat info {};
        TEntryKind kind = TEntryKind::Other;
        if (lstat(path.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                kind = TEntryKind::Directory;
            else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))
                kind = TEntryKind::File;
            if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                kind = TEntryKind::Other;
        }
        entries.push_back({std::move(name), kind});
        errno = 0;
    }
    bool complete = errno == 0;
    closedir(handle);
    return complete;
}

bool IsDotEntry(const std::string& name) {
    return name == "." || name == "..";
}

// Empties a directory tree: files for which shouldDelete holds are deleted and
// subdirectories are handed to clearSubdirectory; with removeDirs the directory itself is
// removed when all of that succeeded. Raises rtl::EInOutError when that removal fails.
bool ClearTree(const std::string& dir, bool removeDirs,
               const std::function<bool(const std::string&)>& shouldDelete,
               const std::function<bool(const std::string&)>& clearSubdirectory) {
    if (!OSDirExists(dir))
        return false;
    const std::string prefix = AddDirSuffix(dir);
    std::vector<TDirEntry> entries;
    const bool listed = ListDirectory(prefix, entries);
    bool result = listed;
    for (const TDirEntry& entry : entries) {
        if (entry.Name[0] == '.')
            continue; // hidden entries are not ours to clear
        const std::string path = prefix + entry.Name;
        if (entry.Kind == TEntryKind::Directory)
            result = clearSubdirectory(path + "/") && result;
        else if (shouldDelete(entry.Name))
            result = unlink(path.c_str()) == 0 && result;
    }
    const std::string self = WithoutTrailingSlash(prefix);
    if (removeDirs && result && !self.empty() && rmdir(self.c_str()) != 0)
        throw rtl::EInOutError("Cannot remove the directory " + self + ": " + std::strerror(errno));
    return result;
}

// --- Version notes ---

constexpr const char* VersionNoteSection = ".note.vexa.version";
constexpr const char VersionNoteOwner[] = "Vexa";
constexpr std::uint32_t VersionNoteType = 1;
constexpr std::uint64_t MaxNoteSize = 1 << 20;

// Reads byte ranges of a file, refusing any range that does not lie inside it.
class TBoundedFile {
public:
    explicit TBoundedFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (fd_ >= 0 && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
            size_ = static_cast<std::uint64_t>(info.st_size);
    }
    ~TBoundedFile() {
        if (fd_ >= 0)
            close(fd_);
    }
    TBoundedFile(const TBoundedFile&) = delete;
    TBoundedFile& operator=(const TBoundedFile&) = delete;

    bool Read(std::uint64_t offset, std::uint64_t length, void* out) const {
        if (offset > size_ || length > size_ - offset)
            return false;
        return pread(fd_, out, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
    }
    bool Read(std::uint64_t offset, std::uint64_t length, std::string& out) const {
        if (length > MaxNoteSize)
            return false;
        out.resize(length);
        return Read(offset, length, out.data());
    }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

// The descriptor of the version note in the note section; false when there is none.
bool FindVersionNote(const std::string& section, std::string& descriptor) {
    std::size_t pos = 0;
    auto align = [](std::uint64_t n) { return (n + 3) / 4 * 4; };
    while (section.size() - pos >= sizeof(Elf64_Nhdr)) {
        Elf64_Nhdr header;
        std::memcpy(&header, section.data() + pos, sizeof header);
        pos += sizeof header;
        const std::uint64_t nameSize = align(header.n_namesz);
        const std::uint64_t descSize = align(header.n_descsz);
        if (nameSize > section.size() - pos || descSize > section.size() - pos - nameSize)
            return false;
        const std::string_view name(section.data() + pos, header.n_namesz);
        if (header.n_type == VersionNoteType &&
            name == std::string_view(VersionNoteOwner, sizeof VersionNoteOwner)) {
            descriptor = section.substr(pos + nameSize, header.n_descsz);
            return true;
        }
        pos += nameSize + descSize;
    }
    return false;
}

// The contents of the version note section of a 64-bit little-endian ELF file.
bool ReadVersionSection(const std::string& path, std::string& section) {
    TBoundedFile file(path);
    Elf64_Ehdr header;
    if (!file.Read(0, sizeof header, &header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shoff == 0)
        return false;
    Elf64_Shdr first;
    if (!file.Read(header.e_shoff, sizeof first, &first))
        return false;
    const std::uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    const std::uint64_t namesIndex =
        header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    if (count == 0 || count > 65536 || namesIndex >= count)
        return false;
    std::vector<Elf64_Shdr> sections(count);
    if (!file.Read(header.e_shoff, count * sizeof(Elf64_Shdr), sections.data()))
        return false;
    std::string names;
    if (!file.Read(sections[namesIndex].sh_offset, sections[namesIndex].sh_size, names))
        return false;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type != SHT_NOTE || s.sh_name >= names.size())
            continue;
        if (std::strcmp(names.c_str() + s.sh_name, VersionNoteSection) != 0)
            continue;
        return file.Read(s.sh_offset, s.sh_size, section);
    }
    return false;
}

// --- Directory zips ---

// True when a stored entry path could reach outside the folder it is extracted into.
bool LeavesTarget(const std::string& entryPath) {
    if (entryPath.empty() || entryPath[0] == '/' || entryPath[0] == '\\')
        return true;
    if (entryPath.size() >= 2 && std::isalpha(static_cast<unsigned char>(entryPath[0])) &&
        entryPath[1] == ':')
        return true;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = entryPath.find_first_of("/\\", start);
        if (entryPath.substr(start, end - start) == "..")
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// The entry's file name alone, any stored directory part dropped.
std::string BareEntryName(const std::string& entryPath) {
    std::size_t slash = entryPath.find_last_of("/\\");
    return slash == std::string::npos ? entryPath : entryPath.substr(slash + 1);
}

// The folder that holds dir (a path ending with "/"), with its trailing "/".
std::string ParentDir(const std::string& dir) {
    return dir.substr(0, dir.rfind('/', dir.size() - 2) + 1);
}

// A private folder (mode 0700) inside a parent folder, where an extraction is assembled before
// anything reaches its target; removed with what it still holds.
class TStagingDir {
public:
    explicit TStagingDir(const std::string& parent) {
        std::string pattern = parent + ".unzip-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw zip::EZipError("Cannot create a staging folder in " + parent + ": " +
                                 std::strerror(errno));
        path_ = pattern + "/";
    }
    ~TStagingDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TStagingDir(const TStagingDir&) = delete;
    TStagingDir& operator=(const TStagingDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

[[noreturn]] void FailEntry(const std::string& what, const std::string& path) {
    throw zip::EZipError(what + " " + path + ": " + std::strerror(errno));
}

// The path under which an entry is written with its folders kept: "/" separated, a folder
// entry without its trailing "/". Raises when a step is empty or "." (the caller refused
// absolute names, drives and ".." already), so that every file has exactly one spelling.
std::string TreeEntryPath(std::string stored, const std::string& zipFile) {
    std::replace(stored.begin(), stored.end(), '\\', '/');
    if (!stored.empty() && stored.back() == '/')
        stored.pop_back();
    for (std::size_t start = 0;;) {
        const std::size_t end = stored.find('/', start);
        const std::string step = stored.substr(start, end - start);
        if (step.empty() || step == ".")
            throw zip::EZipError("The entry \"" + stored + "\" of " + zipFile +
                                 " has an empty or \".\" step");
        if (end == std::string::npos)
            return stored;
        start = end + 1;
    }
}

// The names under which an archive's entries are written, checked as a whole before anything
// is written: no entry may leave the target, and no two files may share a name. Symbolic links
// get an empty name: they are not written (a link is never made, and never a file holding a
// link's text). With keepFolders a name is the entry's path below the target, folder entries
// included; else it is the bare file name, and folder entries get an empty name too.
std::vector<std::string> EntryNames(const zip::TZipReader& reader, const std::string& zipFile,
                                    bool keepFolders = false) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (int i = 0; i < reader.Count(); ++i) {
        const std::string stored = reader.Name(i);
        if (LeavesTarget(stored))
            throw zip::EZipError("The entry \"" + stored + "\" of " + zipFile +
                                 " would be written outside its folder");
        std::string name;
        if (!reader.IsSymlink(i))
            name = keepFolders ? TreeEntryPath(stored, zipFile) : BareEntryName(stored);
        if (IsDotEntry(name))
            name.clear();
        else if (!name.empty() && !reader.IsDirectory(i) && !taken.insert(name).second)
            throw zip::EZipError("The archive " + zipFile + " holds two entries named \"" + name +
                                 "\"");
        names.push_back(std::move(name));
    }
    return names;
}

// Hands the content of one entry to sink piece by piece, counting it against the budget.
void ReadCountedTo(const zip::TZipReader& reader, int index, const std::string& zipFile,
                   zip::TExtractBudget& budget, const std::function<void(std::string_view)>& sink) {
    const std::string entry = reader.Name(index);
    const std::uint64_t stored = reader.StoredSize(index);
    std::uint64_t unpacked = 0;
    reader.ReadTo(index, [&](std::string_view piece) {
        unpacked += piece.size();
        budget.TakeBytes(zipFile, entry, unpacked, stored, piece.size());
        sink(piece);
    });
}

// Streams one entry into a new file of the staging folder, counting it against the budget.
void StageEntry(const zip::TZipReader& reader, int index, const std::string& zipFile,
                const std::string& path, zip::TExtractBudget& budget, mode_t mode = 0600) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        FailEntry("Cannot write", path);
    try {
        ReadCountedTo(reader, index, zipFile, budget, [&](std::string_view piece) {
            for (std::size_t done = 0; done < piece.size();) {
                const ssize_t n = write(fd, piece.data() + done, piece.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    FailEntry("Cannot write", path);
                done += static_cast<std::size_t>(n);
            }
        });
    } catch (...) {
        close(fd);
        throw;
    }
    if (close(fd) != 0)
        FailEntry("Cannot write", path);
}

// Inner archives up to this size are unpacked from memory; larger ones pass through a file.
constexpr std::uint64_t InnerArchiveInMemory = std::uint64_t{64} << 20;

// The content of one entry, counted against the budget.
std::string ReadCounted(const zip::TZipReader& reader, int index, const std::string& zipFile,
                        zip::TExtractBudget& budget) {
    std::string content;
    ReadCountedTo(reader, index, zipFile, budget,
                  [&content](std::string_view piece) { content.append(piece); });
    return content;
}

void MakeStagedFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        FailEntry("Cannot create", folder);
}

// Unpacks an archive into a staging folder under its entries' bare names; with recursive,
// every inner zip becomes a folder of its name beside it (unpacked the same way, one level
// deeper, from memory where it fits) and is not kept.
void StageArchive(const zip::TZipReader& reader, const std::string& zipFile,
                  const std::string& folder, const std::string& password, bool recursive, int depth,
                  zip::TExtractBudget& budget, mode_t mode = 0600) {
    const std::vector<std::string> names = EntryNames(reader, zipFile);
    budget.CheckArchive(reader, zipFile, depth);
    std::vector<std::string> innerFiles;
    for (int i = 0; i < reader.Count(); ++i) {
        if (names[i].empty())
            continue;
        const bool inner = recursive && rtl::LowerCase(ExtractFileExt(names[i])) == ".zip";
        const std::string path = folder + names[i];
        if (inner && reader.DeclaredSize(i) <= InnerArchiveInMemory) {
            const std::string subfolder = folder + ExtractFileNameNoExt(names[i]) + "/";
            MakeStagedFolder(subfolder);
            StageArchive(
                zip::TZipReader::FromBytes(ReadCounted(reader, i, zipFile, budget), path, password),
                path, subfolder, password, true, depth + 1, budget, mode);
            continue;
        }
        StageEntry(reader, i, zipFile, path, budget, mode);
        if (inner)
            innerFiles.push_back(names[i]);
    }
    for (const std::string& name : innerFiles) {
        const std::string subfolder = folder + ExtractFileNameNoExt(name) + "/";
        MakeStagedFolder(subfolder);
        StageArchive(zip::TZipReader(folder + name, password), folder + name, subfolder, password,
                     true, depth + 1, budget, mode);
        unlink((folder + name).c_str());
    }
}

// Makes the folder path below base step by step (mode 0700); an existing step must be a
// folder, so that no file and no link is ever passed through.
void MakeTreeFolders(const std::string& base, const std::string& path) {
    for (std::size_t end = path.find('/');; end = path.find('/', end + 1)) {
        const std::string folder = base + path.substr(0, end);
        struct stat info {};
        if (mkdir(folder.c_str(), 0700) != 0 &&
            !(errno == EEXIST && lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
            FailEntry("Cannot create", folder);
        if (end == std::string::npos)
            return;
    }
}

// Moves a staged tree into its target folder: files replace files of the same name, folders
// are merged. Permissions of what the target already held are the target's own affair; new
// folders and files take the process's default permissions.
void MoveStagedTree(const std::string& staged, const std::string& target, mode_t mode) {
    OSForceDirectories(target);
    if (!OSDirExists(target))
        FailEntry("Cannot create", target);
    std::vector<TDirEntry> entries;
    ListDirectory(staged, entries);
    for (const TDirEntry& entry : entries) {
        if (IsDotEntry(entry.Name))
            continue;
        const std::string from = staged + entry.Name, to = target + entry.Name;
        if (entry.Kind == TEntryKind::Directory) {
            MoveStagedTree(from + "/", to + "/", mode);
            continue;
        }
        fchmodat(AT_FDCWD, from.c_str(), mode, 0);
        if (rename(from.c_str(), to.c_str()) != 0)
            FailEntry("Cannot write", to);
    }
}

// Extracts an archive (and with recursive its inner archives) into targetDir. Every entry list
// is checked and every entry read, verified and counted against the budget in a private
// staging folder before anything reaches targetDir, so a refused archive, a wrong password or a
// broken limit writes nothing there.
void Extract(const zip::TZipReader& reader, const std::string& zipFile,
             const std::string& targetDir, const std::string& password, bool recursive,
             zip::TExtractBudget& budget) {
    EntryNames(reader, zipFile); // refused names make no folder
    const std::string parent = ParentDir(targetDir);
    OSForceDirectories(parent);
    TStagingDir staging(parent);
    StageArchive(reader, zipFile, staging.Path(), password, recursive, 0, budget);
    // No file is synced one by one (an archive of many small entries would take minutes); a
    // caller that needs the files on the disk syncs once, as the restore does.
    MoveStagedTree(staging.Path(), targetDir, rtl::DefaultFileMode());
}

} // namespace

// --- Paths and names ---

std::string OSGetTempDir() {
    std::error_code error;
    std::string dir = fs::temp_directory_path(error).string();
    return AddDirSuffix(dir.empty() ? "/tmp" : dir);
}

std::string OSGetTempFileName(std::string_view Prefix) {
    std::vector<std::string> characters = Characters(Prefix, false);
    characters.resize(std::min<std::size_t>(characters.size(), 3));
    std::string path = OSGetTempDir();
    for (const std::string& c : characters)
        path += c;
    path += "XXXXXX.tmp";
    int fd = mkstemps(path.data(), 4);
    if (fd < 0)
        throw rtl::EInOutError("Cannot create a temporary file " + path + ": " +
                               std::strerror(errno));
    close(fd);
    return path;
}

namespace {
std::string ModuleFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleFile), &info) == 0 || !info.dli_fname)
        return "";
    std::error_code error;
    return fs::weakly_canonical(info.dli_fname, error).string();
}
} // namespace

std::string GetModulePath() {
    return AddDirSuffix(fs::path(ModuleFile()).parent_path().string());
}

bool IsMainApplication() {
    std::error_code error;
    return ModuleFile() == fs::canonical("/proc/self/exe", error).string();
}

std::string ExtractFileExt(std::string_view FileName) {
    std::size_t dot = FileName.find_last_of("./");
    return dot == std::string_view::npos || FileName[dot] != '.' ? "" : Str(FileName.substr(dot));
}

std::string ExtractFileNameNoExt(std::string_view Path) {
    std::size_t slash = Path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? Path : Path.substr(slash + 1);
    return Str(name.substr(0, name.size() - ExtractFileExt(name).size()));
}

std::string AddDirSuffix(std::string_view Dir) {
    std::string dir = rtl::Trim(Dir);
    if (!dir.empty() && dir.back() != '/')
        dir.push_back('/');
    return dir;
}

bool OSPathIsAbsolute(std::string_view Path) {
    if (!Path.empty() && Path[0] == '/')
        return true;
    return Path.size() >= 3 && std::isalpha(static_cast<unsigned char>(Path[0])) &&
           static_cast<unsigned char>(Path[0]) < 0x80 && Path[1] == ':' &&
           (Path[2] == '\\' || Path[2] == '/');
}

bool HasAny(std::string_view Text, std::string_view Chars) {
    for (const std::string& c : Characters(Chars, false))
        if (Text.find(c) != std::string_view::npos)
            return true;
    return false;
}

bool OSValidFileName(std::string_view Name) {
    return !Name.empty() && !HasAny(Name, "<>\"[]|");
}

// --- Files and directories ---

bool OSDirExists(std::string_view Path) {
    struct stat info {};
    return stat(Str(Path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void OSForceDirectories(std::string_view Dir) {
    std::string dir = WithoutTrailingSlash(Dir);
    if (dir.size() <= 2 || OSDirExists(dir))
        return;
    std::error_code ignored;
    fs::create_directories(dir, ignored);
}

std::int64_t OSGetFileSize(std::string_view FileName) {
    struct stat info {};
    if (stat(Str(FileName).c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return -1;
    return info.st_size;
}

rtl::TDateTime OSFileDateTime(std::string_view FileName) {
    struct stat info {};
    if (stat(Str(FileName).c_str(), &info) != 0)
        return 0;
    using namespace std::chrono;
    const auto since = seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec);
    return rtl::LocalDateTime(
        system_clock::time_point(duration_cast<system_clock::duration>(since)));
}

std::unique_ptr<TOSFileVersionInfo> OSFileVersionInfo(std::string_view FileName) {
    std::string section, descriptor;
    if (!ReadVersionSection(Str(FileName), section) || !FindVersionNote(section, descriptor))
        return nullptr;
    auto info = std::make_unique<TOSFileVersionInfo>();
    const std::pair<const char*, std::string*> fields[] = {
        {"ProductName", &info->ProductName},          {"ProductVersion", &info->ProductVersion},
        {"FileDescription", &info->FileDescription},  {"LegalCopyright", &info->LegalCopyright},
        {"FileVersion", &info->FileVersion},          {"CompanyName", &info->CompanyName},
        {"LegalTradeMarks", &info->LegalTradeMarks},  {"InternalName", &info->InternalName},
        {"OriginalFileName", &info->OriginalFileName}};
    for (std::size_t start = 0; start < descriptor.size();) {
        std::size_t end = std::min(descriptor.find('\0', start), descriptor.size());
        std::string_view item(descriptor.data() + start, end - start);
        std::size_t equals = item.find('=');
        for (auto [key, field] : fields)
            if (equals != std::string_view::npos && item.substr(0, equals) == key)
                *field = Str(item.substr(equals + 1));
        start = end + 1;
    }
    return info;
}

void ByteArrayToFIle(const TByteArray& Bytes, std::string_view FileName) {
    rtl::WriteFileAtomically(
        Str(FileName), std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
}

TByteArray FileToByteArray(std::string_view FileName) {
    std::string bytes = rtl::ReadFileBytes(Str(FileName));
    return TByteArray(bytes.begin(), bytes.end());
}

bool CopyFileOrDir(std::string_view From, std::string_view To) {
    const fs::path from = WithoutTrailingSlash(From);
    fs::path to = WithoutTrailingSlash(To);
    std::error_code error;
    if (!fs::exists(from, error))
        return false;
    if (fs::is_directory(to, error))
        to /= from.filename();
    if (fs::is_directory(from, error)) {
        // A folder copied into itself would grow without end.
        const fs::path source = fs::weakly_canonical(from, error);
        const fs::path target = fs::weakly_canonical(to, error);
        auto mismatch = std::mismatch(source.begin(), source.end(), target.begin(), target.end());
        if (mismatch.first == source.end())
            return false;
    }
    fs::copy(from, to,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                 fs::copy_options::copy_symlinks,
             error);
    return !error;
}

std::string ReadIniFile(std::string_view FileName, std::string_view Section, std::string_view Key,
                        std::string_view Default) {
    if (!fs::exists(Str(FileName)))
        return "";
    try {
        return rtl::TIniFile(Str(FileName)).ReadString(Section, Key, Default);
    } catch (const rtl::EInOutError&) {
        return "";
    }
}

std::string IniFileReadString(std::string_view Section, std::string_view Key,
                              std::string_view Default, std::string_view FileName, int Size) {
    std::string value = Str(Default);
    if (fs::exists(Str(FileName))) {
        try {
            value = rtl::TIniFile(Str(FileName)).ReadString(Section, Key, Default);
        } catch (const rtl::EInOutError&) {
        }
    }
    // The buffer holds Size - 1 bytes of 8-bit text and the terminating zero.
    std::string cut;
    std::size_t bytes = 0;
    for (const std::string& c : Characters(value, false)) {
        bytes += rtl::GbkLength(c);
        if (static_cast<int>(bytes) > Size - 1)
            break;
        cut += c;
    }
    return cut;
}

// --- Deleting, clearing and listing ---

bool OSDeleteFiles(std::string_view Pattern) {
    std::size_t slash = Pattern.rfind('/');
    const std::string dir =
        slash == std::string_view::npos ? "" : Str(Pattern.substr(0, slash + 1));
    const std::string_view mask =
        slash == std::string_view::npos ? Pattern : Pattern.substr(slash + 1);
    std::vector<TDirEntry> entries;
    ListDirectory(dir, entries);
    bool matched = false;
    for (const TDirEntry& entry : entries) {
        if (!MatchesMask(entry.Name, mask))
            continue;
        matched = true;
        if (entry.Name[0] == '.' || entry.Kind != TEntryKind::File)
            continue;
        if (unlink((dir + entry.Name).c_str()) != 0)
            return false;
    }
    return matched;
}

void OSDeleteFilesEx(const std::vector<std::string>&) {}

bool OSClearDir(std::string_view Dir, bool RemoveDirs) {
    return ClearTree(
        Str(Dir), RemoveDirs, [](const std::string&) { return true; },
        [RemoveDirs](const std::string& sub) { return OSClearDir(sub, RemoveDirs); });
}

bool OSClearDirByExtName(std::string_view Dir, bool RemoveDirs,
                         const std::vector<std::string>& Exts) {
    try {
        return ClearTree(
            Str(Dir), RemoveDirs,
            [&Exts](const std::string& name) {
                return std::find(Exts.begin(), Exts.end(), LastThree(name)) != Exts.end();
            },
            [RemoveDirs, &Exts](const std::string& sub) {
                return OSClearDirByExtName(sub, RemoveDirs, Exts);
            });
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> FindFileList(std::string_view Dir, std::string_view Mask, bool) {
    const std::string pattern = Str(Dir) + Str(Mask);
    std::size_t slash = pattern.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::vector<TDirEntry> entries;
    ListDirectory(dir, entries);
    std::vector<std::string> names;
    for (const TDirEntry& entry : entries)
        if (MatchesMask(entry.Name, mask))
            names.push_back(entry.Name);
    return names;
}

void FindFilesByExName(std::string_view Dir, const std::vector<std::string>& Exts, bool Recursive,
                       std::vector<std::string>& List, bool FullPath) {
    const std::string prefix = AddDirSuffix(Dir);
    std::vector<TDirEntry> entries;
    ListDirectory(prefix, entries);
    for (const TDirEntry& entry : entries) {
        if (entry.Name[0] == '.')
            continue;
        if (entry.Kind == TEntryKind::Directory) {
            if (Recursive)
                FindFilesByExName(prefix + entry.Name, Exts, Recursive, List, true);
            continue;
        }
        if (entry.Kind != TEntryKind::File)
            continue;
        const std::string tail = rtl::LowerCase(LastThree(entry.Name));
        for (const std::string& ext : Exts) {
            if (rtl::LowerCase(ext) == tail) {
                List.push_back(FullPath ? prefix + entry.Name : entry.Name);
                break;
            }
        }
    }
}

// --- Directory zips ---

namespace {

std::vector<std::string> ZipMasks(std::string_view Mask) {
    std::vector<std::string> masks;
    for (const std::string& m : SplitString(Mask, ';'))
        if (!rtl::Trim(m).empty())
            masks.push_back(rtl::Trim(m));
    return masks;
}

// Adds the files of dir that match a mask to writer, each subfolder first packed the same way
// into a zip of its name, in memory; with keepInner those zips are also written into dir.
void PackDir(zip::TZipWriter& writer, const std::string& dir, const std::vector<std::string>& masks,
             bool keepInner) {
    std::vector<TDirEntry> entries;
    ListDirectory(dir, entries);
    std::map<std::string, std::string> inner; // name of a subfolder's zip → its bytes
    for (const TDirEntry& entry : entries) {
        if (entry.Kind != TEntryKind::Directory || entry.Name[0] == '.')
            continue;
        zip::TZipWriter sub("", writer.Options());
        PackDir(sub, dir + entry.Name + "/", masks, keepInner);
        std::string bytes = sub.CommitToBytes();
        if (keepInner) {
            try {
                rtl::WriteFileAtomically(dir + entry.Name + ".zip", bytes);
            } catch (const std::exception& e) {
                throw zip::EZipError(e.what());
            }
        }
        inner[entry.Name + ".zip"] = std::move(bytes);
    }
    auto matches = [&masks](const std::string& name) {
        return std::any_of(masks.begin(), masks.end(),
                           [&](const std::string& m) { return MatchesMask(name, m); });
    };
    // A subfolder's zip takes the place of a file of the same name.
    std::vector<std::string> files;
    for (const auto& [name, bytes] : inner)
        if (matches(name))
            files.push_back(name);
    for (const TDirEntry& entry : entries)
        if (entry.Kind == TEntryKind::File && entry.Name[0] != '.' && !inner.count(entry.Name) &&
            matches(entry.Name))
            files.push_back(entry.Name);
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
        const auto found = inner.find(name);
        if (found != inner.end())
            writer.AddBytes(name, found->second);
        else
            writer.AddFile(name, dir + name);
    }
}

zip::TZipWriteOptions DirZipOptions() {
    return zip::TZipWriteOptions{GetDirZipPassword()};
}

} // namespace

std::string OSZipDir(std::string_view Dir, std::string_view Mask) {
    const std::string dir = AddDirSuffix(Dir);
    const std::string self = WithoutTrailingSlash(dir);
    if (self.empty() || !OSDirExists(dir))
        return "";
    const std::string zipPath = self + ".zip";
    zip::TZipWriter writer(zipPath, DirZipOptions());
    PackDir(writer, dir, ZipMasks(Mask), true);
    writer.Commit();
    return zipPath;
}

std::optional<std::string> OSZipDirToBytes(std::string_view Dir, std::string_view Mask) {
    const std::string dir = AddDirSuffix(Dir);
    if (WithoutTrailingSlash(dir).empty() || !OSDirExists(dir))
        return std::nullopt;
    zip::TZipWriter writer("", DirZipOptions());
    PackDir(writer, dir, ZipMasks(Mask), false);
    return writer.CommitToBytes();
}

void OSUnZipBytes(std::string Bytes, std::string_view Label, std::string_view TargetDir,
                  zip::TExtractBudget& Budget) {
    const std::string password = GetDirZipPassword(), label = Str(Label);
    const std::string target = AddDirSuffix(TargetDir);
    const zip::TZipReader reader = zip::TZipReader::FromBytes(std::move(Bytes), label, password);
    if (OSDirExists(target)) {
        Extract(reader, label, target, password, true, Budget);
        return;
    }
    // A folder of its own: unpacked in place, files with the process's default permissions,
    // and removed again when the archive is refused.
    EntryNames(reader, label); // refused names make no folder
    OSForceDirectories(target);
    try {
        StageArchive(reader, label, target, password, true, 0, Budget, 0666);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(target, ignored);
        throw;
    }
}

TDirZipArchive::TDirZipArchive(std::string_view ZipFile, zip::TExtractBudget& Budget)
    : path_(ZipFile), budget_(Budget) {
    const zip::TZipReader reader(path_, GetDirZipPassword());
    names_ = EntryNames(reader, path_);
    budget_.CheckArchive(reader, path_, 0);
}

int TDirZipArchive::IndexOf(const std::string& Name) const {
    const auto found = std::find(names_.begin(), names_.end(), Name);
    return Name.empty() || found == names_.end() ? -1 : static_cast<int>(found - names_.begin());
}

std::string TDirZipArchive::Read(const std::string& Name) const {
    const zip::TZipReader reader(path_, GetDirZipPassword());
    return ReadEntry(reader, Name);
}

std::string TDirZipArchive::ReadEntry(const zip::TZipReader& Reader,
                                      const std::string& Name) const {
    const int index = IndexOf(Name);
    // The file is opened again for each read: it must still hold that entry there.
    if (index < 0 || index >= Reader.Count() || BareEntryName(Reader.Name(index)) != Name)
        throw zip::EZipError("The archive " + path_ + " holds no entry " + Name);
    return ReadCounted(Reader, index, path_, budget_);
}

void TDirZipArchive::UnpackInner(const std::string& Name, std::string_view TargetDir) const {
    const zip::TZipReader reader(path_, GetDirZipPassword());
    const int index = IndexOf(Name);
    if (index >= 0 && index < reader.Count() && reader.DeclaredSize(index) > InnerArchiveInMemory) {
        // Too large for memory: through a private file in the target's parent folder.
        const std::string target = AddDirSuffix(TargetDir);
        const std::string parent = ParentDir(target);
        OSForceDirectories(parent);
        TStagingDir staging(parent);
        const std::string file = staging.Path() + Name;
        StageEntry(reader, index, path_, file, budget_);
        const std::string password = GetDirZipPassword();
        Extract(zip::TZipReader(file, password), path_ + "/" + Name, target, password, true,
                budget_);
        return;
    }
    OSUnZipBytes(ReadEntry(reader, Name), path_ + "/" + Name, TargetDir, budget_);
}

std::string OSUnZipDir(std::string_view ZipFile, std::string_view DestDir, bool Recursive,
                       zip::TExtractBudget& Budget) {
    const std::string zipFile = Str(ZipFile);
    struct stat info {};
    if (stat(zipFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return "";
    const std::string target = AddDirSuffix(DestDir) + ExtractFileNameNoExt(zipFile) + "/";
    const std::string password = GetDirZipPassword();
    Extract(zip::TZipReader(zipFile, password), zipFile, target, password, Recursive, Budget);
    if (Recursive)
        unlink(zipFile.c_str());
    return "";
}

std::string OSUnZipDir(std::string_view ZipFile, std::string_view DestDir, bool Recursive) {
    zip::TExtractBudget budget;
    return OSUnZipDir(ZipFile, DestDir, Recursive, budget);
}

void UnZipTree(std::string_view ZipFile, std::string_view DestDir, zip::TExtractBudget& Budget,
               const TUnZipProgress& Progress) {
    const std::string zipFile = Str(ZipFile);
    const std::string folder = AddDirSuffix(DestDir);
    zip::TZipReader reader(zipFile);
    const std::vector<std::string> paths = EntryNames(reader, zipFile, true);
    Budget.CheckArchive(reader, zipFile, 0);
    OSForceDirectories(folder);
    const auto total = static_cast<std::uint64_t>(reader.Count());
    for (int i = 0; i < reader.Count(); ++i) {
        const std::string& path = paths[i];
        if (reader.IsDirectory(i) && !path.empty()) {
            MakeTreeFolders(folder, path);
        } else if (!path.empty()) {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos)
                MakeTreeFolders(folder, path.substr(0, slash));
            StageEntry(reader, i, zipFile, folder + path, Budget);
        }
        if (Progress)
            Progress(static_cast<std::uint64_t>(i) + 1, total);
    }
}

bool UnZipfile(std::string_view ZipFile, std::string_view DestDir) {
    zip::TExtractBudget budget;
    Extract(zip::TZipReader(Str(ZipFile)), Str(ZipFile), AddDirSuffix(DestDir), "", false, budget);
    return true;
}

} // namespace vexa
