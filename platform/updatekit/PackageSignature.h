// Signed descriptions of update packages. A release signs a descriptor, not the package bytes
// themselves: the descriptor binds the package's file name, length and SHA-256 digest, and,
// for the client's update engine, the package's name, version, install folder, compression
// mode and the SQL and commands it carries. Whoever changes any of them, or the file, breaks
// the signature.
//
// The signature file ("<file>.sig" beside the package) is UTF-8 text, one "key=value" per line
// after the header line, the signature last:
//
//   vexa-package-signature 1
//   file=client_20240101.zip
//   size=52428800
//   sha256=<64 lower-case hexadecimal digits>
//   package=...            (optional, like version, folder, mode, sql, command)
//   signature=<Base64 of the 64-byte Ed25519 signature over every byte above this line>
//
// Values escape "%", CR, LF and the other control bytes as "%XX", so SQL of many lines fits.
#pragma once

#include "platform/updatekit/Ed25519.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::updatekit {

struct TPackageDescriptor {
    std::string File;       // the package's plain file name
    std::uint64_t Size = 0; // its length in bytes
    std::string Sha256;     // lower-case hexadecimal SHA-256 of its bytes
    // What the client's update engine binds as well; empty when the package has none.
    std::string Package;  // the package's identity
    std::string Version;  // its version number in decimal
    std::string Folder;   // its install folder as the server names it
    std::string Mode;     // its compression mode
    std::string Sql;      // the SQL statements it runs after installation
    std::string Commands; // the command lines it starts after installation
};

// The name of a package's signature file.
std::string SignatureFileName(std::string_view packageFileName);

// The signature file text of the descriptor, signed with the secret key.
std::string SignatureText(const TPackageDescriptor& descriptor, const TEd25519SecretKey& secret);

// The descriptor of a signature file text whose signature the key verifies. Raises
// EPackageError when the text is malformed or the signature does not verify.
TPackageDescriptor ReadSignature(std::string_view text, const TEd25519PublicKey& key);

// Length and lower-case hexadecimal SHA-256 of a file's bytes, read in one pass.
struct TFileDigest {
    std::uint64_t Size = 0;
    std::string Sha256;
};
// Raises EPackageError when the file cannot be read.
TFileDigest DigestFile(const std::string& path);

// The whole check of a package file before it counts as ready or is installed: the signature
// text verifies under the key, names the package file by expectedName, and the file at path
// has exactly the signed length and digest. Returns the descriptor; raises EPackageError with
// the reason otherwise.
TPackageDescriptor VerifyPackage(const std::string& path, std::string_view expectedName,
                                 std::string_view signatureText, const TEd25519PublicKey& key);

} // namespace vexa::updatekit
