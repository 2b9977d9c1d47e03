// The directory archive at the size of a large backup: 2,000 files, 130 MB in 100 account
// folders, most of them form-data files (encrypted, so incompressible) and the rest XML text.
// Packing and unpacking run beside `tar czf` and `tar xzf` on the same folder, in the same
// run, so that the ratio holds whatever the machine.
#include "workspace/unitFormDataBackupAndRestore.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
// Equals 136,314,880 bytes. Divided by 2,000 files, it gives 68,157 bytes each, with the remainder
// of 880 dropped.
constexpr std::size_t kTotalBytes = 130u << 20;

// The tree, made once per process and removed at exit.
class Tree {
public:
    // Builds the source files first, then one archive and one tarball from them, so the unpacking
    // benchmarks have their input even when a filter leaves the packing ones out.
    Tree() : root_(fs::temp_directory_path() / ("vexa-archive-bench-" + std::to_string(getpid()))) {
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        const std::size_t size = kTotalBytes / kFiles;
        for (int i = 0; i < kFiles; ++i) {
            // Each folder gets 20 files of a single kind, because i % 100 also fixes i % 10:
            // folder 8 holds files 7, 107 and so on up to 1907, all XML. In total 1,400 files are
            // form data and 600 are XML.
            fs::path dir = root_ / "src" / std::to_string(i % 100 + 1);
            fs::create_directories(dir);
            std::string bytes;
            if (i % 10 < 7) { // form data: incompressible
                bytes.resize(size);
                for (char& c : bytes) {
                    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                    c = static_cast<char>(state);
                }
            } else { // data packets: XML rows
                while (bytes.size() < size)
                    bytes += "<ROW ID=\"" + std::to_string(bytes.size() % 9973) +
                             "\" FullName=\"企业名称\" TaxPayerID=\"91110000" + std::to_string(i) +
                             "\" Value=\"" + std::to_string(state++ % 100000) + ".00\"/>\n";
                // The loop stops at or past the size, so this cuts the last row short to keep all
                // files equally long. The archivers treat the text as plain bytes.
                bytes.resize(size);
            }
            // The temporary stream closes at the end of the statement, so each file is complete
            // before the packing below reads it.
            std::ofstream(dir / ("F" + std::to_string(i) + (i % 10 < 7 ? ".vfd" : ".xml")),
                          std::ios::binary)
                .write(bytes.data(), static_cast<long>(bytes.size()));
        }
        vexa::DirectoryCompression(Source(), Archive());
        Run("tar czf " + Tarball() + " -C " + Source() + " .");
    }
    ~Tree() { fs::remove_all(root_); }

    // The outputs lie beside src, not inside it, so no archive can pack itself or an earlier
    // result.
    std::string Source() const { return (root_ / "src").string(); }
    std::string Archive() const { return (root_ / "backup.zip").string(); }
    std::string Tarball() const { return (root_ / "backup.tar.gz").string(); }
    std::string Target() const { return (root_ / "out").string(); }
    std::string Scratch() const { return (root_ / "scratch").string(); }

    // A failed command ends the program, since its short run would otherwise count as a fast
    // result.
    static void Run(const std::string& command) {
        if (std::system(command.c_str()) != 0)
            std::abort();
    }

private:
    fs::path root_;
};

// The tree is built on the first call. Benchmarks call this before their timed loop, which keeps
// the set-up out of the figures.
Tree& TheTree() {
    static Tree tree;
    return tree;
}

void BM_ArchivePack(benchmark::State& state) {
    Tree& tree = TheTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(vexa::DirectoryCompression(tree.Source(), tree.Scratch()));
    // Throughput counts the unpacked size on both sides, so a better compression ratio does not
    // alter it.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTotalBytes));
}
BENCHMARK(BM_ArchivePack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TarCzf(benchmark::State& state) {
    Tree& tree = TheTree();
    for (auto _ : state)
        Tree::Run("tar czf " + tree.Scratch() + " -C " + tree.Source() + " .");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTotalBytes));
}
// Wall time is needed here because tar works in a child process, whose CPU time is not charged to
// this one.
BENCHMARK(BM_TarCzf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchiveUnpack(benchmark::State& state) {
    Tree& tree = TheTree();
    for (auto _ : state) {
        state.PauseTiming();
        // Removing the last output is left out of the timing, and does nothing on the first pass,
        // when no target exists yet.
        fs::remove_all(tree.Target());
        state.ResumeTiming();
        benchmark::DoNotOptimize(vexa::DirectoryDecompression(tree.Target(), tree.Archive()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTotalBytes));
}
BENCHMARK(BM_ArchiveUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TarXzf(benchmark::State& state) {
    Tree& tree = TheTree();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(tree.Target());
        // tar's -C option needs an existing folder, so it is made while the clock is paused.
        fs::create_directories(tree.Target());
        state.ResumeTiming();
        Tree::Run("tar xzf " + tree.Tarball() + " -C " + tree.Target());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kTotalBytes));
}
BENCHMARK(BM_TarXzf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
