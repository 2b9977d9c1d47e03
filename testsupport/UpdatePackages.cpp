/*
 * Builds zip archives, signs files with a fixed test key, and reads and writes whole files for
 * tests. The archives come from one python3 child, started by the first WriteZip call and then fed
 * requests over a pipe, with one answer line for each archive. SignPackage digests the file on
 * disk, so an archive must be complete before it is signed. Failures of the child or of the file
 * helpers are thrown as std::runtime_error.
 */
#include "testsupport/UpdatePackages.h"

#include "platform/crypto/Base64.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

// The script matches "dir" and "link" by these exact words; anything else takes its last branch,
// the one that uses the mode.
const char* KindText(TZipEntry::TKind kind) {
    switch (kind) {
    case TZipEntry::TKind::Directory:
        return "dir";
    case TZipEntry::TKind::Symlink:
        return "link";
    default:
        return "file";
    }
}

// Writes zip archives as asked on standard input, answering "ok" or the error on a line of its
// own: a header line with the path (Base64) and the number of entries, then a line an entry.
// Each entry is written with Unix attributes; a GBK name is written under an ASCII stand-in of
// the same length first (zipfile always flags non-ASCII names as UTF-8) and then put back as
// bytes into the local and the central header.
constexpr const char* ZipScript = R"(
import base64, sys, zipfile

def write(path, entries):
    swaps = []
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as archive:
        for index, (name, data, kind, mode, gbk) in enumerate(entries):
            name = base64.b64decode(name)
            data = base64.b64decode(data)
            if gbk == '1':
                stand_in = (b'%08d' % index).ljust(len(name), b'_')[:len(name)]
                swaps.append((stand_in, name))
                name = stand_in
            info = zipfile.ZipInfo(name.decode('utf-8'), date_time=(2024, 1, 2, 3, 4, 6))
            info.create_system = 3
            info.compress_type = zipfile.ZIP_DEFLATED
            if kind == 'dir':
                info.external_attr = (0o40755 << 16) | 0x10
            elif kind == 'link':
                info.external_attr = 0o120777 << 16
            else:
                info.external_attr = (0o100000 | int(mode, 8)) << 16
            archive.writestr(info, data)
    content = open(path, 'rb').read()
    for stand_in, name in swaps:
        content = content.replace(stand_in, name)
    open(path, 'wb').write(content)

while True:
    header = sys.stdin.readline()
    if not header:
        break
    path, count = header.split()
    entries = [sys.stdin.readline().rstrip('\n').split(' ') for _ in range(int(count))]
    try:
        write(base64.b64decode(path).decode('utf-8'), entries)
        print('ok', flush=True)
    except Exception as error:
        print('error', repr(error), flush=True)
)";

// One python3 for all the archives of a test program: a start of python3 costs more than the
// archives it writes. It ends when its input closes, with the test program.
class TZipWriter {
public:
    TZipWriter() {
        int input[2], output[2];
        // Close-on-exec keeps the parent's pipe ends out of the child: holding a copy of input[1],
        // it would never see the end of its own input. The copies made by dup2 lose the flag, so
        // descriptors 0 and 1 survive the exec.
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe for python3");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // The script travels as the -c argument, which leaves standard input free for requests.
        // argv needs writable char pointers, hence the local strings.
        std::string program = VEXA_PYTHON3, option = "-c", script = ZipScript;
        char* argv[] = {program.data(), option.data(), script.data(), nullptr};
        const int failed = ::posix_spawn(&pid_, VEXA_PYTHON3, &actions, nullptr, argv, environ);
        // The parent then drops the child's two ends; with output[1] still open here, a read after
        // the child's death would block instead of reporting the end.
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        requests_ = ::fdopen(input[1], "w");
        answers_ = ::fdopen(output[0], "r");
        if (failed != 0)
            throw std::runtime_error("python3 could not start");
    }
    // The request stream has to close before the wait: the end of input is what ends the script's
    // loop, and waitpid returns only after that.
    ~TZipWriter() {
        std::fclose(requests_);
        std::fclose(answers_);
        ::waitpid(pid_, nullptr, 0);
    }
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    void Write(const std::string& path, const std::vector<TZipEntry>& entries) {
        std::ostringstream request;
        // The child keeps the working directory it was started in, so a relative path is resolved
        // here, at the time of the call.
        request << crypto::Base64Encode(fs::absolute(path).string()) << ' ' << entries.size()
                << '\n';
        // Five fields separated by single spaces. Empty data leaves an empty field, which the
        // script's split(' ') keeps. Mode 0644 is sent as "644" and read back as octal.
        for (const auto& entry : entries) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%o", entry.Mode);
            request << crypto::Base64Encode(entry.Name) << ' ' << crypto::Base64Encode(entry.Data)
                    << ' ' << KindText(entry.Kind) << ' ' << mode << ' '
                    << (entry.GbkName ? "1" : "0") << '\n';
        }
        const std::string text = request.str();
        // Held from the request to its answer, so that concurrent callers neither mix their lines
        // nor take each other's answer.
        std::lock_guard<std::mutex> lock(mutex_);
        char answer[4096] = "";
        // Without the flush the request could stay in the stdio buffer while both sides wait. An
        // "error" line from the script ends up in the exception text.
        if (std::fwrite(text.data(), 1, text.size(), requests_) != text.size() ||
            std::fflush(requests_) != 0 || std::fgets(answer, sizeof answer, answers_) == nullptr ||
            std::string(answer) != "ok\n")
            throw std::runtime_error("python3 could not write " + path + ": " + answer);
    }

private:
    pid_t pid_ = -1;
    std::FILE* requests_ = nullptr;
    std::FILE* answers_ = nullptr;
    std::mutex mutex_;
};

} // namespace

void WriteZip(const std::string& path, const std::vector<TZipEntry>& entries) {
    // Initialised once even with several threads calling; if the start throws, the next call tries
    // again.
    static TZipWriter writer;
    writer.Write(path, entries);
}

const updatekit::TEd25519SecretKey& TestSigningKey() {
    static const updatekit::TEd25519SecretKey key = [] {
        updatekit::TEd25519SecretKey secret{};
        // Byte 0 is 0x5a, byte 1 is 0x5a ^ 0x07 = 0x5d; the same key in every run.
        for (std::size_t i = 0; i < secret.size(); ++i)
            secret[i] = static_cast<std::uint8_t>(0x5a ^ (i * 7));
        return secret;
    }();
    return key;
}

std::string TestPublicKeyText() {
    return updatekit::KeyText(updatekit::PublicKeyOf(TestSigningKey()));
}

// The descriptor takes its name from fileName, not from path, so the two may differ.
std::string SignPackage(const std::string& path, const std::string& fileName) {
    const auto digest = updatekit::DigestFile(path);
    updatekit::TPackageDescriptor descriptor;
    descriptor.File = fileName;
    descriptor.Size = digest.Size;
    descriptor.Sha256 = digest.Sha256;
    return updatekit::SignatureText(descriptor, TestSigningKey());
}

// Unlike ReadFile, throws when the file cannot be opened, so a missing file is not mistaken for an
// empty one.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the parent folders first and replaces any earlier content.
void WriteBytes(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace vexa::test
