// What the editor's benchmarks share: the time and minor page faults of one call, a series of
// them with its minimum, median and mean faults, and a message-box presenter that answers
// every box with its default button and counts them instead of waiting for a click.
#pragma once

#include "core/windows/unitVexaCommon.h"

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

} // namespace vexa::benchfigures
