// The Excel export's patch of a declaration template of 30 sheets: reading the file, writing
// 300 cells across the sheets (formula results refreshed) and saving it, beside LibreOffice
// opening and saving the same file, which is the work an office program would do for it.
#include "platform/spreadsheet/Workbook.h"
#include "platform/xls/Xls.h"
#include "platform/xls/XlsPatcher.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kSheets = 30;
constexpr int kRows = 40;

// A template of 30 sheets: labels, a bordered input area and a sum formula per row.
const std::string& Template() {
    static const std::string bytes = [] {
        vexa::sheet::TWorkbook book;
        for (int s = 0; s < kSheets; ++s) {
            vexa::sheet::TSheet& sheet = book.AddSheet("A" + std::to_string(100000 + s * 1000));
            sheet.ChangeStyle(vexa::sheet::TRect{1, 1, 8, kRows}, [](vexa::sheet::TStyle& style) {
                style.Left.Style = style.Right.Style = style.Top.Style = style.Bottom.Style =
                    vexa::sheet::TBorderStyle::Thin;
            });
            for (int row = 1; row <= kRows; ++row) {
                sheet.SetString(0, row, "第" + std::to_string(row) + "行项目");
                sheet.SetFormula(9, row,
                                 "=SUM(B" + std::to_string(row + 1) + ":I" +
                                     std::to_string(row + 1) + ")");
            }
        }
        return vexa::xls::SaveXls(book);
    }();
    return bytes;
}

void BM_PatchTemplate(benchmark::State& state) {
    for (auto _ : state) {
        vexa::xls::TXlsPatcher patcher(Template());
        for (int s = 0; s < kSheets; ++s)
            for (int row = 1; row <= 10; ++row)
                patcher.SetCellText(s, 1 + row % 8, row, std::to_string(row * 100 + s));
        benchmark::DoNotOptimize(patcher.Save());
    }
}
BENCHMARK(BM_PatchTemplate)->Unit(benchmark::kMillisecond);

void BM_LibreOfficeOpenAndSave(benchmark::State& state) {
    const fs::path dir =
        fs::temp_directory_path() / ("vexa-patch-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "in");
    std::ofstream(dir / "in" / "template.xls", std::ios::binary) << Template();
    const std::string command =
        "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
        " --headless --convert-to xls --outdir '" + (dir / "out").string() + "' '" +
        (dir / "in" / "template.xls").string() + "' >/dev/null 2>&1";
    std::system(command.c_str()); // the first start makes the profile
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("LibreOffice failed");
    fs::remove_all(dir);
}
BENCHMARK(BM_LibreOfficeOpenAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
