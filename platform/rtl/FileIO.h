// Whole-file reads and writes. A write goes to a private temporary file beside the target that
// is renamed over it only when complete and on the disk, so a failed or interrupted save never
// destroys the previous file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vexa::rtl {

// The whole content of the file; raises EInOutError when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Where the bytes of an atomic write go: written through a fixed-size buffer, so that a large
// file never needs a second copy of itself in memory.
class TFileSink {
public:
    // Appends the bytes; raises EInOutError when they cannot be written.
    void Write(std::string_view bytes);

private:
    friend class TAtomicFile;
    TFileSink(int fd, const std::string& target) : fd_(fd), target_(target) {}
    void Flush();
    void WriteAll(std::string_view bytes);

    int fd_;
    const std::string& target_;
    std::string buffer_;
};

// Replaces (or creates) the file with what produce writes into the sink, atomically; raises
// EInOutError on failure (produce's own exceptions pass through), leaving any previous file as
// it was.
// - A target that is a symbolic link is written through: the file it leads to is replaced and
//   the link stays.
// - A replaced file keeps its permissions, owner and group (a group that cannot be kept takes
//   its rights with it); a new file gets 0666 less the process's umask. While being written the
//   temporary file is readable by its owner only.
// - The file and then its folder are synced before the call returns.
// - Temporary files that killed saves of the same target left behind are removed first; a
//   save in progress (in this or another process) keeps a lock on its temporary file and is
//   never disturbed.
void WriteFileAtomically(const std::string& path, const std::function<void(TFileSink&)>& produce);

// WriteFileAtomically of the bytes.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// WriteFileAtomically of the file source's bytes, read block by block; raises EInOutError
// when source cannot be read, leaving the target as it was.
void CopyFileAtomically(const std::string& source, const std::string& target);

// The permission bits a new file gets in this process: 0666 less the umask (read without
// changing it).
unsigned DefaultFileMode();

// The name prefix of the temporary files that saves of the file Name (a bare name) use in its
// folder; a temporary file's name is the prefix followed by six characters.
std::string TemporaryFilePrefix(std::string_view name);

} // namespace vexa::rtl
