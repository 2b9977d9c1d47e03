// Update packages for tests: zip archives written by a real peer (Python's zipfile), with
// hostile entries on request, and signatures made with the test signing key, whose public
// half the tests put into an installation's bin/deployment.ini.
#pragma once

#include "platform/updatekit/Ed25519.h"
#include "platform/updatekit/PackageSignature.h"
#include "testsupport/TestFiles.h"

#include <string>
#include <vector>

namespace vexa::test {

struct TZipEntry {
    enum class TKind { File, Directory, Symlink };
    std::string Name; // the stored name, "/" kept as given
    std::string Data; // the content; for a link, its target
    TKind Kind = TKind::File;
    unsigned Mode = 0644; // permission bits stored for files
    bool GbkName = false; // store the name as GBK bytes without the UTF-8 flag
};

// Writes the zip archive (deflated entries, Unix attributes) with python3's zipfile.
void WriteZip(const std::string& path, const std::vector<TZipEntry>& entries);

// The test signing key and its public key as Base64 text.
const updatekit::TEd25519SecretKey& TestSigningKey();
std::string TestPublicKeyText();

// The signature file text of the file at path, naming it fileName, signed with the test key.
std::string SignPackage(const std::string& path, const std::string& fileName);

// Whole files as bytes.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

} // namespace vexa::test
