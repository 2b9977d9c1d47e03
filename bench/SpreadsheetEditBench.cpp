// What one edit outside an update bracket costs as the workbook grows: a formula written and
// a number written among 300, 3,000 and 30,000 formulas, beside the same formula written after
// the dependency index was dropped (a page renamed to its own caption), which is what every
// formula edit cost while the index was rebuilt for it. And the 20-page sample form built
// with 100, 200 and 400 rows a page, edit by edit, where the time per row must stay flat.
// Each figure is the minimum and median of its rounds, ours and the rebuild interleaved, with
// the machine's load average beside it.
#include "EditorFigures.h"
#include "engine/tools/SampleTemplates.h"
#include "platform/spreadsheet/Workbook.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

using namespace vexa::sheet;
using namespace vexa::benchfigures;

namespace {

std::string Row(int r) {
    return std::to_string(r + 1);
}

// Rows of two numbers and three formulas: a sum of the two, twice that, and the row's total;
// edits go to rows picked at random.
class TFormulaPage {
public:
    explicit TFormulaPage(int formulas)
        : page_(book_.AddSheet("表")), anyRow_(0, formulas / 3 - 1) {
        book_.BeginUpdate();
        for (int r = 0; r < formulas / 3; ++r) {
            page_.SetNumber(0, r, r);
            page_.SetNumber(1, r, r * 0.5);
            page_.SetFormula(2, r, "=A" + Row(r) + "+B" + Row(r));
            page_.SetFormula(3, r, "=C" + Row(r) + "*2");
            page_.SetFormula(4, r, "=SUM(A" + Row(r) + ":D" + Row(r) + ")");
        }
        book_.EndUpdate();
    }
    TWorkbook& Book() { return book_; }
    TSheet& Page() { return page_; }
    int AnyRow() { return anyRow_(random_); }

private:
    TWorkbook book_;
    TSheet& page_;
    std::mt19937 random_{7};
    std::uniform_int_distribution<int> anyRow_;
};

void SetLoad(benchmark::State& state) {
    double load[1] = {0};
    getloadavg(load, 1);
    state.counters["load1"] = load[0];
}

void SetFigures(benchmark::State& state, const std::string& name, const TSeries& series) {
    state.counters[name + "_us_min"] = series.Min() * 1000;
    state.counters[name + "_us_median"] = series.Median() * 1000;
}

// A formula rewritten in a random row: ours keeps the index, the rebuild drops it first.
void BM_SetFormulaBesideARebuiltIndex(benchmark::State& state) {
    const int formulas = static_cast<int>(state.range(0));
    TFormulaPage book(formulas);
    TSheet& page = book.Page();
    int factor = 2;
    auto rewrite = [&] {
        const int r = book.AnyRow();
        page.SetFormula(3, r, "=C" + Row(r) + "*" + std::to_string(++factor % 9 + 1));
    };
    const int rounds = formulas >= 30000 ? 15 : 60;
    TSeries ours, rebuilt;
    for (auto _ : state)
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < 20; ++i)
                ours.Costs.push_back(Measure(rewrite));
            rebuilt.Costs.push_back(Measure([&] {
                page.SetCaption(page.Caption());
                rewrite();
            }));
        }
    SetFigures(state, "ours", ours);
    SetFigures(state, "rebuild", rebuilt);
    state.counters["ratio_min"] = ours.Min() / rebuilt.Min();
    state.counters["ratio_median"] = ours.Median() / rebuilt.Median();
    state.counters["recalculated"] = static_cast<double>(book.Book().LastRecalculatedCount());
    SetLoad(state);
}
BENCHMARK(BM_SetFormulaBesideARebuiltIndex)
    ->Arg(300)
    ->Arg(3000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A number written in a random row: its three formulas are recalculated.
void BM_SetNumber(benchmark::State& state) {
    TFormulaPage book(static_cast<int>(state.range(0)));
    TSeries ours;
    double n = 0;
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            ours.Costs.push_back(Measure([&] { book.Page().SetNumber(0, book.AnyRow(), ++n); }));
    SetFigures(state, "ours", ours);
    state.counters["recalculated"] = static_cast<double>(book.Book().LastRecalculatedCount());
    SetLoad(state);
}
BENCHMARK(BM_SetNumber)
    ->Arg(300)
    ->Arg(3000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The sample's 20-page form with 100, 200 and 400 rows a page, sizes interleaved round by
// round; per size the time, the time per page row (flat when building is linear) and the page
// faults of one build.
void BM_BuildTwentyPageForms(benchmark::State& state) {
    constexpr int Sizes[] = {100, 200, 400};
    TSeries series[3];
    for (auto _ : state)
        for (int round = 0; round < 5; ++round)
            for (int i = 0; i < 3; ++i)
                series[i].Costs.push_back(Measure(
                    [&] { benchmark::DoNotOptimize(vexa::samples::MakeLargeForm(20, Sizes[i])); }));
    for (int i = 0; i < 3; ++i) {
        const std::string rows = std::to_string(Sizes[i]);
        state.counters["rows" + rows + "_ms_min"] = series[i].Min();
        state.counters["rows" + rows + "_ms_median"] = series[i].Median();
        state.counters["rows" + rows + "_us_per_row"] = series[i].Median() * 1000 / (20 * Sizes[i]);
        state.counters["rows" + rows + "_faults"] = series[i].Faults();
    }
    state.counters["ratio_400_to_100_median"] = series[2].Median() / series[0].Median();
    SetLoad(state);
}
BENCHMARK(BM_BuildTwentyPageForms)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
