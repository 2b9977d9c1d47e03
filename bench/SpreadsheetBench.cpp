// Speed and size of the workbook model and formula engine: full recalculation, recalculation
// after one edit, row insertion under many formulas, SUMPRODUCT over long ranges, a 3-D SUM
// over 20 pages, and memory per numeric cell. (LibreOffice beside the same workbooks: XlsBench.)
#include "platform/spreadsheet/Workbook.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace vexa::sheet;

namespace {

std::string Row(int r) {
    return std::to_string(r + 1);
}

// 10,000 formulas over 2,000 rows of five numbers on page "数据": per row a chain to the row
// above, a sum over the row, a sum over a 10-row window; and on page "汇总" two formulas per
// row reading "数据".
void BuildRecalcBook(TWorkbook& book) {
    TSheet& data = book.AddSheet("数据");
    TSheet& summary = book.AddSheet("汇总");
    book.BeginUpdate();
    for (int r = 0; r < 2000; ++r) {
        for (int c = 0; c < 5; ++c)
            data.SetNumber(c, r, r * 5 + c);
        data.SetText(5, r, r == 0 ? "=A1" : "=F" + Row(r - 1) + "+A" + Row(r));
        data.SetText(6, r, "=SUM(A" + Row(r) + ":E" + Row(r) + ")");
        data.SetText(7, r, "=SUM(B" + Row(std::max(0, r - 9)) + ":B" + Row(r) + ")");
        summary.SetText(0, r, "=数据!G" + Row(r) + "*2");
        summary.SetText(1, r, "=IF(数据!F" + Row(r) + ">1000,ROUND(A" + Row(r) + "/3,2),0)");
    }
    book.EndUpdate();
}

void BM_FullRecalculation10kFormulas(benchmark::State& state) {
    TWorkbook book;
    BuildRecalcBook(book);
    for (auto _ : state)
        book.Recalculate();
    state.counters["formulas"] = static_cast<double>(book.LastRecalculatedCount());
}
BENCHMARK(BM_FullRecalculation10kFormulas)->Unit(benchmark::kMillisecond);

void BM_OneEditRecalculatesItsDependents(benchmark::State& state) {
    TWorkbook book;
    BuildRecalcBook(book);
    TSheet& data = book.GetSheet(0);
    double n = 0;
    for (auto _ : state)
        data.SetNumber(2, 1500, ++n); // C1501: its row sum, five windows and two summaries
    state.counters["recalculated"] = static_cast<double>(book.LastRecalculatedCount());
}
BENCHMARK(BM_OneEditRecalculatesItsDependents)->Unit(benchmark::kMicrosecond);

// 1,000 rows of 50 cells: 45 numbers and 5 formulas per row.
void BuildInsertBook(TWorkbook& book) {
    TSheet& s = book.AddSheet("表");
    book.BeginUpdate();
    for (int r = 0; r < 1000; ++r) {
        for (int c = 0; c < 45; ++c)
            s.SetNumber(c, r, r + c);
        s.SetText(45, r, "=SUM(A" + Row(r) + ":AS" + Row(r) + ")");
        s.SetText(46, r, "=AT" + Row(r) + "*2");
        s.SetText(47, r, r == 0 ? "=A1" : "=AV" + Row(r - 1) + "+A" + Row(r));
        s.SetText(48, r, "=SUM($A$1:A" + Row(r) + ")");
        s.SetText(49, r, "=ROUND(AU" + Row(r) + "/7,2)");
    }
    book.EndUpdate();
}

void BM_InsertRowUnder5kFormulas(benchmark::State& state) {
    TWorkbook book;
    BuildInsertBook(book);
    TSheet& s = book.GetSheet(0);
    for (auto _ : state) {
        s.InsertRows(500, 1);
        state.PauseTiming();
        s.DeleteRows(500, 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertRowUnder5kFormulas)->Unit(benchmark::kMillisecond);

// Two columns of 10,000 numbers and two SUMPRODUCTs over them: the plain product sum, and one
// whose condition makes it evaluate in array mode.
void BM_SumProductOverTwo10kRanges(benchmark::State& state) {
    TWorkbook book;
    TSheet& s = book.AddSheet("S");
    book.BeginUpdate();
    for (int r = 0; r < 10000; ++r) {
        s.SetNumber(0, r, r % 97);
        s.SetNumber(1, r, r * 0.5);
    }
    s.SetText(2, 0, "=SUMPRODUCT(A1:A10000,B1:B10000)");
    s.SetText(2, 1, "=SUMPRODUCT((A1:A10000>48)*B1:B10000)");
    book.EndUpdate();
    for (auto _ : state)
        book.Recalculate();
    state.counters["cells"] = 20000;
}
BENCHMARK(BM_SumProductOverTwo10kRanges)->Unit(benchmark::kMillisecond);

// 20 pages of 100 numbers and a summary page of 100 SUMs each over the same cell of all 20.
void BM_ThreeDSumOver20Sheets(benchmark::State& state) {
    TWorkbook book;
    book.BeginUpdate();
    for (int p = 0; p < 20; ++p) {
        TSheet& page = book.AddSheet("表" + std::to_string(p + 1));
        for (int r = 0; r < 100; ++r)
            page.SetNumber(0, r, p * 100 + r);
    }
    TSheet& summary = book.AddSheet("汇总");
    for (int r = 0; r < 100; ++r)
        summary.SetText(0, r, "=SUM(表1:表20!A" + Row(r) + ")");
    book.EndUpdate();
    for (auto _ : state)
        book.Recalculate();
    state.counters["formulas"] = 100;
}
BENCHMARK(BM_ThreeDSumOver20Sheets)->Unit(benchmark::kMicrosecond);

void BM_MemoryPerNumericCell(benchmark::State& state) {
    constexpr int kRows = 10000, kCols = 100;
    for (auto _ : state) {
        size_t before = mallinfo2().uordblks;
        {
            TWorkbook book;
            TSheet& s = book.AddSheet("S");
            book.BeginUpdate();
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kCols; ++c)
                    s.SetNumber(c, r, r * 0.5 + c);
            size_t after = mallinfo2().uordblks;
            state.counters["bytes_per_cell"] =
                static_cast<double>(after - before) / (kRows * kCols);
            book.EndUpdate();
        }
    }
}
BENCHMARK(BM_MemoryPerNumericCell)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
