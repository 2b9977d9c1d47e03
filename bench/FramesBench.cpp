// Whole-data backup and restore of a data folder of forms, beside Info-ZIP's zip and unzip on
// the same tree in the same run. The default tree is small so that the program finishes
// quickly; "--full" builds the full-size one (2,000 forms, 500 MB).
#include "modules/unitDataFolderArchive.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TTreeSize {
    // With the default 50 MiB each form gets 262,144 bytes; "--full" scales both numbers by ten,
    // so the file size stays the same and only the count grows.
    int Forms = 200;
    std::size_t Bytes = std::size_t{50} << 20;
};
TTreeSize treeSize;
fs::path workDir;

// One form file: half incompressible, half repeated cell text, as filled forms compress.
std::string FormBytes(std::mt19937_64& random, std::size_t size) {
    std::string bytes;
    bytes.reserve(size);
    // Appends eight bytes at a time; the cell text then overshoots too, and the final resize cuts
    // it to the exact size.
    while (bytes.size() < size / 2) {
        const std::uint64_t value = random();
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    static const std::string cells = "A100000|营业收入|12345678.90|营业成本|2345678.12|";
    while (bytes.size() < size)
        bytes += cells;
    bytes.resize(size);
    return bytes;
}

void BuildDataFolder(const fs::path& data) {
    // A fixed seed gives the same tree on every run, while the one generator running on through
    // the files keeps their contents different.
    std::mt19937_64 random(20261217);
    fs::create_directories(data);
    // The 4 MiB database comes on top of treeSize.Bytes and is not in the reported "bytes".
    std::ofstream(data / "VexaDB.db", std::ios::binary) << FormBytes(random, 4 << 20);
    const std::size_t each = treeSize.Bytes / treeSize.Forms;
    for (int form = 0; form < treeSize.Forms; ++form) {
        const fs::path account = data / ("9111010800000" + std::to_string(form % 40));
        fs::create_directories(account);
        std::ofstream(account / ("企业所得税年报-" + std::to_string(form) + ".dat"),
                      std::ios::binary)
            << FormBytes(random, each);
    }
}

fs::path Data() {
    return workDir / "data";
}
std::string OursZip() {
    return (workDir / "ours.zip").string();
}
std::string PeerZip() {
    return (workDir / "peer.zip").string();
}

void Shell(const std::string& command) {
    // Any non-zero status stops the program, as a failed zip or unzip would otherwise pass for a
    // fast one.
    if (std::system(command.c_str()) != 0)
        std::abort();
}

void BM_BackupOurs(benchmark::State& state) {
    for (auto _ : state)
        vexa::BackupDataFolder(Data().string() + "/", OursZip());
}

void BM_BackupInfoZip(benchmark::State& state) {
    for (auto _ : state) {
        // zip updates an archive that exists, so without this the second pass would time an update
        // instead of a full backup.
        fs::remove(PeerZip());
        Shell("cd '" + Data().string() + "' && zip -q -r '" + PeerZip() + "' .");
    }
}

void BM_RestoreOurs(benchmark::State& state) {
    // Reads the archive BM_BackupOurs left and restores over the live data folder.
    for (auto _ : state)
        vexa::RestoreDataFolder(OursZip(), Data().string() + "/");
}

void BM_RestoreInfoZip(benchmark::State& state) {
    const fs::path target = workDir / "peer-data";
    for (auto _ : state) {
        // unzip asks before overwriting, so the target must be gone; the removal is part of the
        // measured time.
        fs::remove_all(target);
        Shell("unzip -q '" + PeerZip() + "' -d '" + target.string() + "'");
    }
}

} // namespace

// Registration order is run order, and each restore needs its backup's archive, so a filter must
// select both. Real time is used because the peer works in child processes, whose CPU time is not
// counted here.
BENCHMARK(BM_BackupOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BackupInfoZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RestoreOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RestoreInfoZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--full") == 0) {
            treeSize = {2000, std::size_t{500} << 20};
            // Takes "--full" out before the library parses the arguments: the last argument fills
            // its slot and i steps back so that one is checked too. With "--full --x", slot 1
            // becomes "--x", argc drops from 3 to 2 and slot 1 is read again.
            argv[i--] = argv[--argc];
        }
    workDir = fs::temp_directory_path() / ("vexa-frames-bench-" + std::to_string(getpid()));
    BuildDataFolder(Data());
    benchmark::AddCustomContext("forms", std::to_string(treeSize.Forms));
    benchmark::AddCustomContext("bytes", std::to_string(treeSize.Bytes));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(workDir);
    return 0;
}
