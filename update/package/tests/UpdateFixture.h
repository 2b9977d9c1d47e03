// What the update package's tests share: a test installation with a fresh database, the test
// signing key as the installation's update key, package versions and signed package files.
#pragma once

#include "core/tests/VexaDBFixture.h"
#include "platform/updatekit/PackageSignature.h"
#include "testsupport/UpdatePackages.h"
#include "update/package/tests/RarWriter.h"
#include "update/package/unitVexaUpdate.h"
#include "update/package/unitVexaUpdateServiceType.h"

#include <clocale>
#include <filesystem>
#include <memory>
#include <string>

class UpdateFixture : public VexaDBFixture {
protected:
    void SetUp() override {
        // Archive entry names are read in the locale, as in the client (Qt sets it).
        std::setlocale(LC_ALL, "");
        VexaDBFixture::SetUp();
        std::filesystem::create_directories(root_ / "bin");
        std::filesystem::create_directories(root_ / "update");
        vexa::test::WriteBytes(Root() + "bin/deployment.ini",
                               "[Keys]\nUpdatePublicKey=" + vexa::test::TestPublicKeyText() + "\n");
    }

    std::string Root() const { return vexa::VexaGlobals->RootPath; }

    // A version of an archive package ("ZIP" or "RAR") installed into template/.
    static std::unique_ptr<vexa::PackageVersion>
    Version(const std::string& name, std::int64_t version = 1, const std::string& mode = "ZIP") {
        auto v = std::make_unique<vexa::PackageVersion>();
        v->packageName = name;
        v->version = version;
        v->versionId = version * 10;
        v->fileName = name + (mode == "RAR" ? ".rar" : ".zip");
        v->compressMode = mode;
        v->localPath = "template";
        v->packageType = "TEMPLATE";
        v->displayName = "增值税申报表模板";
        v->downloadMode = 1;
        return v;
    }

    // The signature text of the file at path for the version, as a release signs it.
    static std::string SignFor(const std::string& path, const vexa::PackageVersion& v) {
        vexa::updatekit::TPackageDescriptor descriptor;
        const auto digest = vexa::updatekit::DigestFile(path);
        descriptor.File = v.fileName;
        descriptor.Size = digest.Size;
        descriptor.Sha256 = digest.Sha256;
        descriptor.Package = v.packageName;
        descriptor.Version = std::to_string(v.version);
        descriptor.Folder = v.localPath;
        descriptor.Mode = v.compressMode;
        descriptor.Sql = v.sqlCommand;
        descriptor.Commands = v.shellCommand;
        return vexa::updatekit::SignatureText(descriptor, vexa::test::TestSigningKey());
    }

    // Writes the archive (RAR when the version's mode says so, else zip) as the version's
    // downloaded package file with its signature.
    std::string PlaceDownloaded(const vexa::PackageVersion& v,
                                const std::vector<vexa::test::TZipEntry>& entries) {
        const std::string local = vexa::TVexaUpdateEngine::GetPackageFileLocalPath(v);
        if (v.compressMode == "RAR")
            vexa::test::WriteBytes(local, vexa::test::Rar5Archive(entries));
        else
            vexa::test::WriteZip(local, entries);
        vexa::test::WriteBytes(local + ".sig", SignFor(local, v));
        return local;
    }
};
