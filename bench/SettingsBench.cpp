// Reading settings: the cached typed fields (what the program consults often) beside a read
// of one key from the settings table, on a fresh database in a temporary root.
#include "core/database/dmVexa.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

// A temporary installation root with the database open and the global settings loaded.
class SettingsRoot {
public:
    SettingsRoot()
        : root_(std::filesystem::temp_directory_path() /
                ("vexa-settings-bench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(root_ / "data");
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        vexa::VexaGlobals->RootPath = root_.string() + "/";
        dm_ = std::make_unique<vexa::TVexaDM>();
        vexa::VexaSystemConfig->LoadGlobalConfig();
    }
    ~SettingsRoot() {
        dm_.reset();
        std::filesystem::remove_all(root_);
    }

private:
    std::filesystem::path root_;
    std::unique_ptr<vexa::TVexaDM> dm_;
};

SettingsRoot& Root() {
    static SettingsRoot root;
    return root;
}

void BM_CachedIntegerSetting(benchmark::State& state) {
    Root();
    for (auto _ : state)
        benchmark::DoNotOptimize(vexa::VexaSystemConfig->SimpleStyleFHeight());
}
BENCHMARK(BM_CachedIntegerSetting);

void BM_CachedTextSetting(benchmark::State& state) {
    Root();
    for (auto _ : state) {
        const std::string& text = vexa::VexaSystemConfig->VexaServiceURLSecurity();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_CachedTextSetting);

void BM_CachedFlagSetting(benchmark::State& state) {
    Root();
    for (auto _ : state)
        benchmark::DoNotOptimize(vexa::VexaSystemConfig->SimpleStyle());
}
BENCHMARK(BM_CachedFlagSetting);

// For comparison: one key read from the table (what the cache saves).
void BM_SettingFromTable(benchmark::State& state) {
    Root();
    for (auto _ : state)
        benchmark::DoNotOptimize(vexa::VexaSystemConfig->GetGlobalValue("UI.SIMPLESTYLEHEIGHT"));
}
BENCHMARK(BM_SettingFromTable);

} // namespace
