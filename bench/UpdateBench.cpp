// Update figures. A 50 MiB package (ten files of incompressible bytes, deflated by Python's
// zipfile) checked against its signature and installed through the staging folder, beside
// Info-ZIP's unzip and coreutils' sha256sum doing the digest and the extraction without any
// check or rollback. And the updater's whole run over a list of 100 packages that are all
// installed already: the list fetched from a loopback server, the marks carried over from the
// state list, the window hidden throughout.
#include "platform/qtui/QtDispatcher.h"
#include "platform/updatekit/ArchiveInstall.h"
#include "platform/updatekit/PackageSignature.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/UpdatePackages.h"
#include "update/updater/unitUpdateEx.h"

#include <QApplication>
#include <QSignalSpy>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;
using namespace vexa;

constexpr int kFiles = 10;
constexpr std::size_t kFileSize = 5 << 20;
constexpr int kListEntries = 100;

// The signed package and a root to install it into, made once for the whole run.
struct Package {
    Package() {
        std::mt19937_64 random(42);
        std::vector<test::TZipEntry> entries;
        for (int i = 0; i < kFiles; ++i) {
            std::string bytes(kFileSize, '\0');
            for (std::size_t at = 0; at < bytes.size(); at += 8) {
                const std::uint64_t value = random();
                std::memcpy(bytes.data() + at, &value, 8);
            }
            entries.push_back({"template/form" + std::to_string(i) + ".xls", std::move(bytes)});
        }
        path = dir.Path() + "package.zip";
        test::WriteZip(path, entries);
        signature = test::SignPackage(path, "package.zip");
        fs::create_directories(root + "update");
    }

    test::TTempDir dir;
    std::string path;
    std::string signature;
    const std::string root = dir.Path() + "root/";
    const updatekit::TEd25519PublicKey key = updatekit::PublicKeyOf(test::TestSigningKey());
};

Package& ThePackage() {
    static Package package;
    return package;
}

void BM_VerifyAndInstall50MiBPackage(benchmark::State& state) {
    Package& package = ThePackage();
    for (auto _ : state) {
        updatekit::VerifyPackage(package.path, "package.zip", package.signature, package.key);
        updatekit::InstallZipPackage(package.path, package.root, package.root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(package.path)));
}
BENCHMARK(BM_VerifyAndInstall50MiBPackage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Peer_Sha256sumAndUnzip50MiBPackage(benchmark::State& state) {
    Package& package = ThePackage();
    const std::string command = "sha256sum '" + package.path + "' > /dev/null && unzip -qo '" +
                                package.path + "' -d '" + package.dir.Path() + "peer'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sha256sum or unzip failed");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(package.path)));
}
BENCHMARK(BM_Peer_Sha256sumAndUnzip50MiBPackage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdaterRunOver100CurrentPackages(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "bench_UpdateBench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
    qtui::TQtMainThreadDispatcher dispatcher(&application);
    test::TTempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    test::TLoopbackHttpServer server;
    test::TTempDir dir;
    const std::string root = dir.Path() + "root/";
    std::string list;
    std::string stateList;
    for (int i = 0; i < kListEntries; ++i) {
        const std::string section = "[package" + std::to_string(i) + "]\n";
        const std::string file = "FILENAME=package" + std::to_string(i) + ".zip\n";
        list += section + file;
        stateList += section + file + "FILEUPDATED=1\nFILEDOWNLOADED=1\n";
    }
    server.Serve("/client/update2.txt", test::THttpReply::Ok(list));
    test::WriteBytes(root + "bin/deployment.ini",
                     "[Keys]\nUpdatePublicKey=" + test::TestPublicKeyText() +
                         "\n[Update]\nServerUrl=" + server.Url("/client/") + "\n");
    test::WriteBytes(root + "update/update20.txt", stateList);
    for (auto _ : state) {
        TformUpdateEx form(LoadUpdaterSettings(root));
        QSignalSpy finished(&form, &TformUpdateEx::Finished);
        if (!finished.wait(10000))
            state.SkipWithError("the updater did not finish");
    }
}
BENCHMARK(BM_UpdaterRunOver100CurrentPackages)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
