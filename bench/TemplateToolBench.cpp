// Start-up of the command-line template tool (not pass/fail): from process start to exit for
// one small step (the control ranges of a sample template), beside a bare C++ program that
// prints a line, run in turn in the same loop. Reports the minimum and the median of both, their
// ratios, the page faults of a run and the machine's load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct TRunFigures {
    double Milliseconds = 0;
    long MinorFaults = 0;
};

// Runs a program with its output thrown away and waits for it.
TRunFigures RunOnce(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        return {};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_minflt};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_TemplateToolBesideBareProgram(benchmark::State& state) {
    const std::vector<std::string> tool = {VEXA_TEMPLATE_TOOL, VEXA_SAMPLE_TEMPLATE, "ranges"};
    const std::vector<std::string> bare = {VEXA_BARE_PROGRAM};
    std::vector<double> toolTimes, bareTimes;
    long toolFaults = 0, bareFaults = 0;
    RunOnce(tool); // the files in the page cache
    RunOnce(bare);
    for (auto _ : state) {
        const TRunFigures t = RunOnce(tool), b = RunOnce(bare);
        toolTimes.push_back(t.Milliseconds);
        bareTimes.push_back(b.Milliseconds);
        toolFaults = t.MinorFaults;
        bareFaults = b.MinorFaults;
    }
    const double toolMin = *std::min_element(toolTimes.begin(), toolTimes.end());
    const double bareMin = *std::min_element(bareTimes.begin(), bareTimes.end());
    state.counters["tool_min_ms"] = toolMin;
    state.counters["tool_median_ms"] = Median(toolTimes);
    state.counters["bare_min_ms"] = bareMin;
    state.counters["bare_median_ms"] = Median(bareTimes);
    state.counters["ratio_min"] = toolMin / bareMin;
    state.counters["ratio_median"] = Median(toolTimes) / Median(bareTimes);
    state.counters["tool_faults"] = static_cast<double>(toolFaults);
    state.counters["bare_faults"] = static_cast<double>(bareFaults);
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        state.counters["load_1min"] = load[0];
}
BENCHMARK(BM_TemplateToolBesideBareProgram)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
