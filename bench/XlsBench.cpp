// Excel 97-2003 files of a 20-sheet workbook with 20,000 cells, 3,000 of them formulas: load
// plus full recalculation, and save (aim: under 30 ms each); and of a workbook of array
// arguments and 3-D references (SUMPRODUCT over two 10,000-cell ranges, 100 SUMs over 20
// pages): load, full recalculation and save. Beside them LibreOffice's headless load-and-save
// of the same files, for the ratio.
#include "platform/spreadsheet/Workbook.h"
#include "platform/xls/Xls.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kSheets = 20;
constexpr int kRows = 50;
constexpr int kColumns = 20; // 1,000 cells a sheet

// Columns 0-16 hold values (every fourth column text), 17-19 formulas: 150 a sheet.
std::unique_ptr<vexa::sheet::TWorkbook> BuildWorkbook() {
    auto book = std::make_unique<vexa::sheet::TWorkbook>();
    book->BeginUpdate();
    for (int s = 0; s < kSheets; ++s) {
        vexa::sheet::TSheet& sheet = book->AddSheet("表" + std::to_string(s + 1));
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < 17; ++c) {
                if (c % 4 == 3)
                    sheet.SetString(c, r, "项目" + std::to_string(r * 17 + c));
                else
                    sheet.SetNumber(c, r, (r + 1) * 1.5 + c);
            }
            std::string row = std::to_string(r + 1);
            sheet.SetFormula(17, r, "=SUM(A" + row + ":C" + row + ")*2");
            sheet.SetFormula(18, r, "=IF(R" + row + ">100,ROUND(R" + row + "/3,2),E" + row + ")");
            sheet.SetFormula(19, r,
                             s == 0 ? "=S" + row + "+F" + row
                                    : "='表" + std::to_string(s) + "'!T" + row + "+S" + row);
        }
    }
    book->EndUpdate();
    book->Recalculate();
    return book;
}

const std::string& FileBytes() {
    static const std::string bytes = vexa::xls::SaveXls(*BuildWorkbook());
    return bytes;
}

// Page "数据" with two columns of 10,000 numbers and SUMPRODUCTs over them, 20 pages of 100
// numbers, and a page of 100 SUMs over all 20.
std::unique_ptr<vexa::sheet::TWorkbook> BuildArrayWorkbook() {
    auto book = std::make_unique<vexa::sheet::TWorkbook>();
    book->BeginUpdate();
    vexa::sheet::TSheet& data = book->AddSheet("数据");
    for (int r = 0; r < 10000; ++r) {
        data.SetNumber(0, r, r % 97);
        data.SetNumber(1, r, r * 0.5);
    }
    data.SetFormula(2, 0, "=SUMPRODUCT(A1:A10000,B1:B10000)");
    data.SetFormula(2, 1, "=SUMPRODUCT((A1:A10000>48)*B1:B10000)");
    for (int p = 0; p < kSheets; ++p) {
        vexa::sheet::TSheet& page = book->AddSheet("表" + std::to_string(p + 1));
        for (int r = 0; r < 100; ++r)
            page.SetNumber(0, r, p * 100 + r);
    }
    vexa::sheet::TSheet& summary = book->AddSheet("汇总");
    for (int r = 0; r < 100; ++r)
        summary.SetFormula(0, r, "=SUM(表1:表20!A" + std::to_string(r + 1) + ")");
    book->EndUpdate();
    book->Recalculate();
    return book;
}

const std::string& ArrayFileBytes() {
    static const std::string bytes = vexa::xls::SaveXls(*BuildArrayWorkbook());
    return bytes;
}

void BM_XlsLoadAndRecalculate(benchmark::State& state) {
    const std::string& bytes = FileBytes();
    for (auto _ : state) {
        auto book = vexa::xls::LoadXls(bytes);
        book->Recalculate();
        benchmark::DoNotOptimize(book.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_XlsLoadAndRecalculate)->Unit(benchmark::kMillisecond);

void BM_XlsSave(benchmark::State& state) {
    auto book = vexa::xls::LoadXls(FileBytes());
    for (auto _ : state) {
        std::string bytes = vexa::xls::SaveXls(*book);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_XlsSave)->Unit(benchmark::kMillisecond);

void BM_XlsArraysLoadRecalculateAndSave(benchmark::State& state) {
    const std::string& bytes = ArrayFileBytes();
    for (auto _ : state) {
        auto book = vexa::xls::LoadXls(bytes);
        book->Recalculate();
        std::string saved = vexa::xls::SaveXls(*book);
        benchmark::DoNotOptimize(saved.data());
    }
}
BENCHMARK(BM_XlsArraysLoadRecalculateAndSave)->Unit(benchmark::kMillisecond);

// LibreOffice headless loading a file and saving it again as .xls, start-up included (its
// profile is made before the timing). Skipped when soffice is missing.
void LibreOfficeLoadAndSave(benchmark::State& state, const std::string& bytes) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "vexa-xls-bench";
    fs::create_directories(dir / "out");
    std::ofstream(dir / "book.xls", std::ios::binary) << bytes;
    std::string command = "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                          " --headless --convert-to xls --outdir " + (dir / "out").string() + " " +
                          (dir / "book.xls").string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("soffice is not available");
        return;
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int status = std::system(command.c_str());
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        if (status != 0)
            state.SkipWithError("soffice failed");
        state.SetIterationTime(seconds.count());
    }
    fs::remove_all(dir);
}

void BM_LibreOfficeLoadAndSave(benchmark::State& state) {
    LibreOfficeLoadAndSave(state, FileBytes());
}
BENCHMARK(BM_LibreOfficeLoadAndSave)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_LibreOfficeArraysLoadAndSave(benchmark::State& state) {
    LibreOfficeLoadAndSave(state, ArrayFileBytes());
}
BENCHMARK(BM_LibreOfficeArraysLoadAndSave)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
