// libarchive, opened when the first package is extracted (see platform/system/LazyLibrary.h):
// it brings its XML, ACL and compression libraries, and most starts install no package. When
// the library cannot be opened, no reader is made and every call fails with the reason.
#include "platform/system/LazyLibrary.h"

#include <archive.h>
#include <archive_entry.h>

namespace {

// The local static is set up once, on the first call, even with several threads calling; its value
// is kept for the life of the process, so a failed open is not tried again.
void* ArchiveLibrary() {
    static void* const library = vexa::sys::OpenLazyLibrary("libarchive.so.13");
    return library;
}

#define VEXA_ARCHIVE_ENTRY(name) VEXA_LAZY_ENTRY(ArchiveLibrary, name)

} // namespace

extern "C" {

archive* archive_read_new(void) {
    VEXA_ARCHIVE_ENTRY(archive_read_new);
    return real != nullptr ? real() : nullptr;
}

// Without the library no reader was made, so there is nothing to free and ARCHIVE_OK is the
// fitting answer.
int archive_read_free(archive* reader) {
    VEXA_ARCHIVE_ENTRY(archive_read_free);
    return real != nullptr ? real(reader) : ARCHIVE_OK;
}

int archive_read_support_format_zip_seekable(archive* reader) {
    VEXA_ARCHIVE_ENTRY(archive_read_support_format_zip_seekable);
    return real != nullptr ? real(reader) : ARCHIVE_FATAL;
}

int archive_read_support_format_rar(archive* reader) {
    VEXA_ARCHIVE_ENTRY(archive_read_support_format_rar);
    return real != nullptr ? real(reader) : ARCHIVE_FATAL;
}

int archive_read_support_format_rar5(archive* reader) {
    VEXA_ARCHIVE_ENTRY(archive_read_support_format_rar5);
    return real != nullptr ? real(reader) : ARCHIVE_FATAL;
}

int archive_read_open_filename(archive* reader, const char* fileName, size_t blockSize) {
    VEXA_ARCHIVE_ENTRY(archive_read_open_filename);
    return real != nullptr ? real(reader, fileName, blockSize) : ARCHIVE_FATAL;
}

// The fallback must not be ARCHIVE_EOF: InstallArchivePackage would take that for the end of the
// archive and commit.
int archive_read_next_header(archive* reader, archive_entry** entry) {
    VEXA_ARCHIVE_ENTRY(archive_read_next_header);
    return real != nullptr ? real(reader, entry) : ARCHIVE_FATAL;
}

// ARCHIVE_EOF here would make CopyEntryData accept a file cut short, so the fallback is
// ARCHIVE_FATAL.
int archive_read_data_block(archive* reader, const void** buffer, size_t* size,
                            la_int64_t* offset) {
    VEXA_ARCHIVE_ENTRY(archive_read_data_block);
    return real != nullptr ? real(reader, buffer, size, offset) : ARCHIVE_FATAL;
}

const char* archive_error_string(archive* reader) {
    VEXA_ARCHIVE_ENTRY(archive_error_string);
    return real != nullptr ? real(reader) : "libarchive cannot be loaded";
}

const char* archive_entry_pathname(archive_entry* entry) {
    VEXA_ARCHIVE_ENTRY(archive_entry_pathname);
    return real != nullptr ? real(entry) : nullptr;
}

const char* archive_entry_hardlink(archive_entry* entry) {
    VEXA_ARCHIVE_ENTRY(archive_entry_hardlink);
    return real != nullptr ? real(entry) : nullptr;
}

// Zero equals neither AE_IFREG nor AE_IFDIR, so InstallArchivePackage refuses such an entry.
mode_t archive_entry_filetype(archive_entry* entry) {
    VEXA_ARCHIVE_ENTRY(archive_entry_filetype);
    return real != nullptr ? real(entry) : 0;
}

mode_t archive_entry_perm(archive_entry* entry) {
    VEXA_ARCHIVE_ENTRY(archive_entry_perm);
    return real != nullptr ? real(entry) : 0;
}

} // extern "C"
