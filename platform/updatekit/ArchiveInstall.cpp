/*
 * Unpacks an archive, or copies one plain file, into a target folder by way of a TStagedInstall.
 * The archive reader is a forward cursor: a header is read, its name and type are checked, and
 * then its data blocks are streamed into the descriptor that AddFile passes to the callback.
 * Refusals found on the way leave as EPackageError before Commit, which comes after the last entry
 * has been accepted. The returned list of relative paths grows in archive order.
 */
#include "platform/updatekit/ArchiveInstall.h"

#include "platform/rtl/Encoding.h"
#include "platform/updatekit/PackageError.h"
#include "platform/updatekit/SafePath.h"
#include "platform/updatekit/StagedInstall.h"
#include "platform/updatekit/WriteAll.h"

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace vexa::updatekit {
namespace {

using TArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;

// libarchive's text can be null, for instance when CopyEntryData refuses an offset although the
// library itself saw no error, and a std::string cannot be joined with a null pointer.
[[noreturn]] void Damaged(archive* reader) {
    const char* reason = archive_error_string(reader);
    throw EPackageError(std::string("升级包已损坏: ") + (reason != nullptr ? reason : ""));
}

// Entry names of archives made on Chinese Windows are GBK; the zip format marks UTF-8 ones.
std::string EntryName(archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw != nullptr ? raw : "";
    // Plain ASCII is valid UTF-8 too and passes unchanged; the GBK conversion is the fallback for
    // bytes that do not form UTF-8.
    return rtl::IsValidUtf8(name) ? name : rtl::GbkToUtf8(name);
}

void CopyEntryData(archive* reader, int fd) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    while (true) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            return;
        if (status != ARCHIVE_OK)
            Damaged(reader);
        // Zip entries have no holes: every block follows the one before.
        if (offset != written)
            Damaged(reader);
        if (!WriteAll(fd, static_cast<const char*>(block), size))
            throw EPackageError(std::string("无法写入临时文件: ") + std::strerror(errno));
        // The next block must start here: 65536 bytes at offset 0 make 65536 the one offset
        // accepted next.
        written = offset + static_cast<la_int64_t>(size);
    }
}

} // namespace

void InstallZipPackage(const std::string& archivePath, const std::string& rootDir,
                       const std::string& targetDir) {
    InstallArchivePackage(archivePath, TArchiveFormat::Zip, rootDir, targetDir);
}

std::vector<std::string> InstallArchivePackage(const std::string& archivePath,
                                               TArchiveFormat format, const std::string& rootDir,
                                               const std::string& targetDir) {
    TArchive reader(archive_read_new(), &archive_read_free);
    if (format == TArchiveFormat::Zip) {
        archive_read_support_format_zip_seekable(reader.get());
    } else {
        // The older RAR format and RAR 5 have a reader each in libarchive, so both are enabled.
        archive_read_support_format_rar(reader.get());
        archive_read_support_format_rar5(reader.get());
    }
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
        Damaged(reader.get());
    TStagedInstall install(rootDir, targetDir);
    std::vector<std::string> installed;
    archive_entry* entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            Damaged(reader.get());
        const std::string name = EntryName(entry);
        const auto relative = SafeRelativePath(name);
        if (!relative)
            throw EPackageError("升级包中的路径无效: " + name);
        const auto type = archive_entry_filetype(entry);
        // A hard link is not a file type of its own and can look like a regular file, so it needs
        // its own test.
        if (type == AE_IFLNK || archive_entry_hardlink(entry) != nullptr)
            throw EPackageError("升级包中含有链接: " + name);
        if (type == AE_IFDIR) {
            install.AddDirectory(*relative);
        } else if (type == AE_IFREG && !relative->empty()) {
            // The callback reads from the reader's current entry, so it has to run before the next
            // header is read.
            install.AddFile(*relative, archive_entry_perm(entry),
                            [&](int fd) { CopyEntryData(reader.get(), fd); });
        } else {
            throw EPackageError("升级包中的条目无法安装: " + name);
        }
        installed.push_back(*relative);
    }
    install.Commit();
    return installed;
}

void InstallFilePackage(const std::string& sourcePath, const std::string& fileName,
                        const std::string& rootDir, const std::string& targetDir) {
    if (!IsPlainFileName(fileName))
        throw EPackageError("升级包的文件名无效: " + fileName);
    TStagedInstall install(rootDir, targetDir);
    install.AddFile(fileName, 0644, [&](int fd) {
        const int source = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (source < 0)
            throw EPackageError("无法读取文件 " + sourcePath);
        std::vector<char> buffer(1 << 16);
        ssize_t n = 0;
        while ((n = ::read(source, buffer.data(), buffer.size())) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            // The sign is tested first, so a failed read of -1 is not turned into a huge size. The
            // source is a bare descriptor and must be closed before the throw.
            if (n < 0 || !WriteAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
                ::close(source);
                throw EPackageError("无法复制文件 " + sourcePath);
            }
        }
        ::close(source);
    });
    install.Commit();
}

} // namespace vexa::updatekit
