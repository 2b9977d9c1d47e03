// Start-up on a real display (not pass/fail): the staged client from process start to its login
// window viewable on the X display, beside a bare Qt program that shows one dialog, started the
// same way on the same display, the two interleaved run by run. Prints the minimum and median
// of each, their ratios, the page faults of each program at its first window, and the
// machine's load.
//
//   bench_DesktopStartupBench [runs]   (default 15)
#include "ProcessFigures.h"
#include "testsupport/DesktopSession.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace vexa::testsupport;
using namespace vexa::benchfigures;

namespace {

struct TRun {
    double Ms = 0;
    long Faults = 0;
};

// From Start() to a viewable window of the started process whose title is Title.
TRun TimeToWindow(TVirtualDisplay& Display, const std::function<pid_t()>& Start,
                  const std::string& Title) {
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = Start();
    TRun run;
    const auto end = begin + DesktopTimeout;
    while (std::chrono::steady_clock::now() < end) {
        for (const TDesktopWindow& window : Display.Windows())
            if (window.Viewable && window.Pid == pid && window.Title == Title) {
                run.Ms = std::chrono::duration<double, std::milli>(
                             std::chrono::steady_clock::now() - begin)
                             .count();
                run.Faults = PageFaults(pid);
                return run;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.Ms = -1;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    ::setenv("VEXA_STAGE_DIR", VEXA_STAGED_ROOT, 0);
    TVirtualDisplay display;
    if (!display.Started()) {
        std::fprintf(stderr, "no virtual display: %s\n", display.Problem().c_str());
        return 1;
    }
    std::printf("load before: %s\n", LoadAverages().c_str());
    std::vector<double> ours, peer, ratios;
    std::vector<long> ourFaults, peerFaults;
    for (int i = 0; i < runs + 1; ++i) {
        TStagedClient client("startup-bench");
        const TRun mine = TimeToWindow(
            display, [&] { return client.Start(display); }, "维克萨 - 用户登录");
        client.Signal(SIGKILL);
        client.WaitForExit();
        pid_t peerPid = -1;
        const TRun bare = TimeToWindow(
            display,
            [&] {
                peerPid = StartOnDisplay(display, {VEXA_QT_DESKTOP_PEER});
                return peerPid;
            },
            "企业所得税申报");
        ::kill(peerPid, SIGKILL);
        ::waitpid(peerPid, nullptr, 0);
        if (i == 0 || mine.Ms < 0 || bare.Ms < 0)
            continue; // the first pair warms the caches
        ours.push_back(mine.Ms);
        peer.push_back(bare.Ms);
        ratios.push_back(mine.Ms / bare.Ms);
        ourFaults.push_back(mine.Faults);
        peerFaults.push_back(bare.Faults);
    }
    if (ours.empty()) {
        std::fprintf(stderr, "no run showed both windows\n");
        return 1;
    }
    auto minOf = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("runs: %zu pairs, interleaved\n", ours.size());
    std::printf("client to login window: min %.1f ms, median %.1f ms\n", minOf(ours), Median(ours));
    std::printf("bare Qt to its dialog:  min %.1f ms, median %.1f ms\n", minOf(peer), Median(peer));
    std::printf("ratio of minima %.2f, of medians %.2f, median of pair ratios %.2f\n",
                minOf(ours) / minOf(peer), Median(ours) / Median(peer), Median(ratios));
    std::sort(ourFaults.begin(), ourFaults.end());
    std::sort(peerFaults.begin(), peerFaults.end());
    std::printf("page faults at the first window: client median %ld, bare Qt median %ld\n",
                ourFaults[ourFaults.size() / 2], peerFaults[peerFaults.size() / 2]);
    std::printf("load after: %s\n", LoadAverages().c_str());
    return 0;
}
