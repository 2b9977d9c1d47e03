// The form backup at size: 100 accounts with 2,000 forms, each form a 64 KiB data file of
// incompressible bytes (as encrypted form data is). Figures: a whole backup of every account
// into the password zip, and the restore of that zip (every row found and updated, every
// file unpacked into its account's folder), each beside Info-ZIP doing the same nested job (zip
// and unzip, one account after another). Then the extraction of a directory zip of 20,000
// one-byte entries, by the core and by Info-ZIP's unzip in the same run.
#include "bench/BackupRoot.h"
#include "core/domain/unitVexaFormBackup.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitVexaClasses.h"
#include "platform/zip/Zip.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kForms = 2000;
using vexa::bench::BackupRoot;
using vexa::bench::kAccounts;

BackupRoot& Root() {
    static BackupRoot root(kForms);
    return root;
}

// The list of a whole backup: one entry for all accounts and forms.
std::unique_ptr<vexa::TStringList> WholeBackupList() {
    auto list = std::make_unique<vexa::TStringList>();
    auto entry = std::make_shared<vexa::TVexaList>(true);
    entry->AddString("ContentType", "0");
    list->AddObject("all", entry);
    return list;
}

void BM_BackUpAllAccounts(benchmark::State& state) {
    Root();
    for (auto _ : state)
        benchmark::DoNotOptimize(vexa::BackUpFormList(WholeBackupList()));
}
BENCHMARK(BM_BackUpAllAccounts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreAllAccounts(benchmark::State& state) {
    Root();
    const std::string saved = vexa::VexaGlobals->RootPath + "saved.zip";
    std::filesystem::copy_file(vexa::BackUpFormList(WholeBackupList()), saved,
                               std::filesystem::copy_options::overwrite_existing);
    for (auto _ : state)
        benchmark::DoNotOptimize(vexa::RestoreFormList(saved));
}
BENCHMARK(BM_RestoreAllAccounts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same nested job by Info-ZIP: one password zip per account folder, then the password zip
// of those zips; and back: the outer zip unpacked, then every inner zip into its folder.
std::string InfoZipBackupScript() {
    const std::string root = vexa::VexaGlobals->RootPath, password = vexa::GetDirZipPassword();
    return "set -e; rm -rf '" + root + "peer'; mkdir -p '" + root +
           "peer/stage'; for id in $(seq 1 " + std::to_string(kAccounts) + "); do (cd '" + root +
           "data/'$id && zip -q -1 -P " + password + " '" + root +
           "peer/stage/'$id.zip *); done; cd '" + root + "peer/stage' && zip -q -P " + password +
           " ../Backup.zip *.zip";
}

std::string InfoZipRestoreScript() {
    const std::string root = vexa::VexaGlobals->RootPath, password = vexa::GetDirZipPassword();
    return "set -e; rm -rf '" + root + "peer/out'; unzip -qq -P " + password + " '" + root +
           "peer/Backup.zip' -d '" + root + "peer/out'; cd '" + root +
           "peer/out'; for id in $(seq 1 " + std::to_string(kAccounts) + "); do unzip -qq -P " +
           password + " $id.zip -d $id; rm $id.zip; done";
}

void RunScript(benchmark::State& state, const std::string& script) {
    if (std::system(script.c_str()) != 0)
        state.SkipWithError("Info-ZIP failed");
}

void BM_BackUpAllAccountsInfoZip(benchmark::State& state) {
    Root();
    for (auto _ : state)
        RunScript(state, InfoZipBackupScript());
}
BENCHMARK(BM_BackUpAllAccountsInfoZip)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreAllAccountsInfoZip(benchmark::State& state) {
    Root();
    RunScript(state, InfoZipBackupScript());
    for (auto _ : state)
        RunScript(state, InfoZipRestoreScript());
}
BENCHMARK(BM_RestoreAllAccountsInfoZip)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kSmallEntries = 20000;

// A directory zip of many one-byte entries (many small files is what costs in extraction).
const std::string& SmallEntriesZip() {
    static const std::string path = [] {
        const std::string zip = vexa::VexaGlobals->RootPath + "small.zip";
        vexa::zip::TZipWriter writer(zip, vexa::GetDirZipPassword());
        for (int i = 0; i < kSmallEntries; ++i)
            writer.AddBytes("e" + std::to_string(i) + ".txt", "x");
        writer.Commit();
        return zip;
    }();
    return path;
}

void BM_UnzipManySmallEntries(benchmark::State& state) {
    Root();
    const std::string out = vexa::VexaGlobals->RootPath + "out/";
    for (auto _ : state) {
        vexa::OSUnZipDir(SmallEntriesZip(), out, false);
        state.PauseTiming();
        std::filesystem::remove_all(out);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UnzipManySmallEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnzipManySmallEntriesInfoZip(benchmark::State& state) {
    Root();
    const std::string out = vexa::VexaGlobals->RootPath + "out/";
    const std::string command = "unzip -qq -o -P " + vexa::GetDirZipPassword() + " '" +
                                SmallEntriesZip() + "' -d '" + out + "small'";
    for (auto _ : state) {
        std::filesystem::create_directories(out);
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("unzip failed");
        state.PauseTiming();
        std::filesystem::remove_all(out);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UnzipManySmallEntriesInfoZip)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
