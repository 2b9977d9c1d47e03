// The restore of a whole form backup beside 7-Zip extracting the same data, at 2,000 and 8,000
// forms of 64 KiB (100 accounts). Ours merges every row into the database and unpacks every
// inner archive into its account's folder, replacing the files there; 7-Zip unpacks the backup
// zip and then every inner zip into a folder of its name (two runs of the program, all archives
// of the second at once), replacing the files of its previous run. The two take turns in one loop,
// each going first every other time, so that both meet the same machine; the counters give each
// one's minimum and median, the ratios (ours over 7-Zip's), the page faults of a run (ours in this
// process, 7-Zip's in its children) and the load average before and after.
#include "bench/BackupRoot.h"
#include "core/domain/unitVexaFormBackup.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitVexaClasses.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The one-minute load average.
double Load() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

long PageFaults(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One side's runs: their times and the page faults each took.
struct TSamples {
    std::vector<double> Times; // milliseconds
    std::vector<double> Faults;

    template <typename Run> void Measure(int who, Run run) {
        const long faults = PageFaults(who);
        const Clock::time_point start = Clock::now();
        run();
        const Clock::time_point end = Clock::now();
        Faults.push_back(static_cast<double>(PageFaults(who) - faults));
        Times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    double Min() const { return *std::min_element(Times.begin(), Times.end()); }
};

void Run(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) != 0)
        state.SkipWithError(("failed: " + command).c_str());
}

void InterleavedRestore(benchmark::State& state) {
    const int forms = static_cast<int>(state.range(0));
    const vexa::bench::BackupRoot root(forms);
    const std::string base = vexa::VexaGlobals->RootPath;
    auto list = std::make_unique<vexa::TStringList>();
    auto entry = std::make_shared<vexa::TVexaList>(true);
    entry->AddString("ContentType", "0");
    list->AddObject("all", entry);
    const std::string saved = base + "saved.zip";
    fs::copy_file(vexa::BackUpFormList(std::move(list)), saved,
                  fs::copy_options::overwrite_existing);

    const std::string password = vexa::GetDirZipPassword(), out = base + "7z";
    const std::string sevenZip = "7z x -y -aoa -bso0 -bsp0 -p" + password + " ";
    const std::string peer = sevenZip + "-o'" + out + "' '" + saved + "' && cd '" + out + "' && " +
                             sevenZip + "'-o*' '*.zip'";
    // Both replace files that lie on the disk: the accounts' files for ours, the files of an
    // earlier run for 7-Zip's (synced before each of its runs, as ours sync theirs).
    Run(state, peer);
    TSamples ours, theirs;
    const double loadBefore = Load();
    bool oursFirst = true;
    for (auto _ : state) {
        const auto restore = [&] {
            ours.Measure(RUSAGE_SELF, [&] {
                if (!vexa::RestoreFormList(saved))
                    state.SkipWithError("restore failed");
            });
        };
        const auto extract = [&] {
            Run(state, "sync -f '" + out + "'");
            theirs.Measure(RUSAGE_CHILDREN, [&] { Run(state, peer); });
        };
        if (oursFirst) {
            restore();
            extract();
        } else {
            extract();
            restore();
        }
        oursFirst = !oursFirst;
    }
    state.counters["ours_min_ms"] = ours.Min();
    state.counters["ours_median_ms"] = Median(ours.Times);
    state.counters["7z_min_ms"] = theirs.Min();
    state.counters["7z_median_ms"] = Median(theirs.Times);
    state.counters["ratio_min"] = ours.Min() / theirs.Min();
    state.counters["ratio_median"] = Median(ours.Times) / Median(theirs.Times);
    state.counters["ours_faults"] = Median(ours.Faults);
    state.counters["7z_faults"] = Median(theirs.Faults);
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = Load();
}

} // namespace

BENCHMARK(InterleavedRestore)
    ->ArgName("forms")
    ->Arg(2000)
    ->Arg(8000)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
