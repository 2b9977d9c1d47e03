// The release signing tool: makes the signing key of a release line and signs update packages
// with it. The secret key stays with whoever signs releases; installations hold only the
// public key (built in, or UpdatePublicKey in bin/deployment.ini).
//
//   vexa_sign keygen <secret-key-file>
//       writes a new secret key (readable by its owner only; an existing file is never
//       replaced) and prints the public key
//   vexa_sign public <secret-key-file>
//       prints the public key of a secret key
//   vexa_sign sign <secret-key-file> <package-file> [--name <file name>] [--package <name>]
//             [--version <number>] [--folder <install folder>] [--mode <ZIP|RAR|...>]
//             [--sql-file <file>] [--command <command lines>]
//       writes <package-file>.sig; the file name signed is the package's own unless --name
//       gives the one the server publishes it under
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "platform/updatekit/Ed25519.h"
#include "platform/updatekit/PackageError.h"
#include "platform/updatekit/PackageSignature.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace vexa;
using namespace vexa::updatekit;

constexpr const char* Usage =
    "usage: vexa_sign keygen <secret-key-file>\n"
    "       vexa_sign public <secret-key-file>\n"
    "       vexa_sign sign <secret-key-file> <package-file> [--name N] [--package P]\n"
    "                 [--version V] [--folder F] [--mode M] [--sql-file F] [--command C]\n";

class EUsage : public std::runtime_error {
public:
    EUsage() : std::runtime_error(Usage) {}
};

TEd25519SecretKey ReadSecretKey(const std::string& path) {
    return ParseKeyText<32>(rtl::Trim(rtl::ReadFileBytes(path)));
}

void WriteNewSecretKey(const std::string& path, const TEd25519SecretKey& secret) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    const std::string text = KeyText(secret) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(path.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The --option value pairs after the positional arguments.
std::map<std::string, std::string> Options(const std::vector<std::string>& arguments,
                                           std::size_t first) {
    static const std::vector<std::string> known = {"--name", "--package",  "--version", "--folder",
                                                   "--mode", "--sql-file", "--command"};
    std::map<std::string, std::string> options;
    for (std::size_t i = first; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size() ||
            std::find(known.begin(), known.end(), arguments[i]) == known.end() ||
            options.count(arguments[i]) != 0)
            throw EUsage();
        options[arguments[i]] = arguments[i + 1];
    }
    return options;
}

void SignPackageFile(const std::vector<std::string>& arguments) {
    if (arguments.size() < 4)
        throw EUsage();
    const TEd25519SecretKey secret = ReadSecretKey(arguments[2]);
    const std::string& packagePath = arguments[3];
    auto options = Options(arguments, 4);
    const TFileDigest digest = DigestFile(packagePath);
    TPackageDescriptor descriptor;
    descriptor.File = options.count("--name") ? options["--name"] : BaseName(packagePath);
    descriptor.Size = digest.Size;
    descriptor.Sha256 = digest.Sha256;
    descriptor.Package = options["--package"];
    descriptor.Version = options["--version"];
    descriptor.Folder = options["--folder"];
    descriptor.Mode = options["--mode"];
    descriptor.Commands = options["--command"];
    if (options.count("--sql-file"))
        descriptor.Sql = rtl::ReadFileBytes(options["--sql-file"]);
    const std::string signaturePath = packagePath + ".sig";
    rtl::WriteFileAtomically(signaturePath, SignatureText(descriptor, secret));
    std::printf("%s\n", signaturePath.c_str());
}

void Run(const std::vector<std::string>& arguments) {
    const std::string command = arguments.size() > 1 ? arguments[1] : "";
    if (command == "keygen" && arguments.size() == 3) {
        const TEd25519SecretKey secret = GenerateSecretKey();
        WriteNewSecretKey(arguments[2], secret);
        std::printf("%s\n", KeyText(PublicKeyOf(secret)).c_str());
    } else if (command == "public" && arguments.size() == 3) {
        std::printf("%s\n", KeyText(PublicKeyOf(ReadSecretKey(arguments[2]))).c_str());
    } else if (command == "sign") {
        SignPackageFile(arguments);
    } else {
        throw EUsage();
    }
}

} // namespace

int main(int argc, char** argv) {
    try {
        Run(std::vector<std::string>(argv, argv + argc));
        return 0;
    } catch (const EUsage& e) {
        std::fputs(e.what(), stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vexa_sign: %s\n", e.what());
        return 1;
    }
}
