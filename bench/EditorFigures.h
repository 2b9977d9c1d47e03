// What the benchmarks of windows share: the time and minor page faults of one call, a series
// of them with its minimum, median and mean faults, a message-box presenter that answers
// every box with its default button and counts them instead of waiting for a click, and the
// main that runs a program's benchmarks beside a QApplication.
#pragma once

#include "core/windows/unitVexaCommon.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace vexa::benchfigures {

struct TCost {
    double Ms = 0;
    long Faults = 0;
};

inline TCost Measure(const std::function<void()>& call) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto end = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &after);
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            after.ru_minflt - before.ru_minflt};
}

struct TSeries {
    std::vector<TCost> Costs;
    // Measures one call and keeps its cost.
    void Add(const std::function<void()>& call) { Costs.push_back(Measure(call)); }
    double Min() const {
        return std::min_element(Costs.begin(), Costs.end(),
                                [](const TCost& a, const TCost& b) { return a.Ms < b.Ms; })
            ->Ms;
    }
    double Median() const {
        std::vector<double> ms;
        for (const TCost& c : Costs)
            ms.push_back(c.Ms);
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }
    double Faults() const {
        double sum = 0;
        for (const TCost& c : Costs)
            sum += static_cast<double>(c.Faults);
        return sum / static_cast<double>(Costs.size());
    }
};

class TCountingPresenter : public TMessageBoxPresenter {
public:
    TCountingPresenter() : previous_(SetMessageBoxPresenter(this)) {}
    ~TCountingPresenter() override { SetMessageBoxPresenter(previous_); }
    int Show(const TMessageBoxRequest& Request) override {
        ++Shown;
        return MessageBoxDefaultButton(Request.Flags);
    }
    int Shown = 0;

private:
    TMessageBoxPresenter* previous_;
};

// Runs the benchmarks the command line picks with a QApplication, which windows need; on the
// offscreen platform unless QT_QPA_PLATFORM names another.
inline int RunWindowBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace vexa::benchfigures
