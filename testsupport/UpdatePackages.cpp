#include "testsupport/UpdatePackages.h"

#include "platform/crypto/Base64.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

// Writes each entry with Unix attributes; a GBK name is written under an ASCII stand-in of the
// same length first (zipfile always flags non-ASCII names as UTF-8) and then put back as
// bytes into the local and the central header.
constexpr const char* ZipScript = R"(
import base64, sys, zipfile
path = sys.argv[1]
entries = [line.split(' ') for line in sys.stdin.read().split('\n') if line]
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
)";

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

} // namespace

void WriteZip(const std::string& path, const std::vector<TZipEntry>& entries) {
    TTempDir scratch;
    const std::string script = scratch.Path() + "zip.py";
    const std::string list = scratch.Path() + "entries";
    WriteBytes(script, ZipScript);
    std::ostringstream lines;
    for (const auto& entry : entries) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%o", entry.Mode);
        lines << crypto::Base64Encode(entry.Name) << ' ' << crypto::Base64Encode(entry.Data) << ' '
              << KindText(entry.Kind) << ' ' << mode << ' ' << (entry.GbkName ? "1" : "0") << '\n';
    }
    WriteBytes(list, lines.str());
    const std::string command =
        std::string(VEXA_PYTHON3) + " '" + script + "' '" + path + "' < '" + list + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("python3 could not write " + path);
}

const updatekit::TEd25519SecretKey& TestSigningKey() {
    static const updatekit::TEd25519SecretKey key = [] {
        updatekit::TEd25519SecretKey secret{};
        for (std::size_t i = 0; i < secret.size(); ++i)
            secret[i] = static_cast<std::uint8_t>(0x5a ^ (i * 7));
        return secret;
    }();
    return key;
}

std::string TestPublicKeyText() {
    return updatekit::KeyText(updatekit::PublicKeyOf(TestSigningKey()));
}

std::string SignPackage(const std::string& path, const std::string& fileName) {
    const auto digest = updatekit::DigestFile(path);
    updatekit::TPackageDescriptor descriptor;
    descriptor.File = fileName;
    descriptor.Size = digest.Size;
    descriptor.Sha256 = digest.Sha256;
    return updatekit::SignatureText(descriptor, TestSigningKey());
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace vexa::test
