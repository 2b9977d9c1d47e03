// What the start-up figures share: the time from starting a program to the "first window shown
// at <ns>" line it prints (on the system-wide monotonic clock), and the bare Qt program that
// shows one dialog as the peer.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace vexa::bench {

inline long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs Command and returns the seconds from its start to the line; a run without that line
// stops the benchmark.
inline double SecondsToFirstWindow(benchmark::State& state, const std::string& command) {
    const long long start = NowNs();
    FILE* pipe = popen(command.c_str(), "r");
    long long shown = 0;
    char line[4096];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        long long value = 0;
        if (shown == 0 && std::sscanf(line, "first window shown at %lld", &value) == 1)
            shown = value;
    }
    if (pipe != nullptr)
        pclose(pipe);
    if (shown == 0)
        state.SkipWithError(("no window shown by: " + command).c_str());
    return static_cast<double>(shown - start) / 1e9;
}

// The peer: the bare Qt program, offscreen.
inline void PeerQtToFirstWindow(benchmark::State& state, const std::string& program) {
    const std::string command = "QT_QPA_PLATFORM=offscreen '" + program + "' 2>/dev/null";
    for (auto _ : state)
        state.SetIterationTime(SecondsToFirstWindow(state, command));
}

} // namespace vexa::bench
