// The form editor's speed aims: a 20-sheet form opened into the edit window until its first
// sheet is painted (decrypt, .xls load, Init, the frame's load) under 150 ms, and saved
// (encrypt, the two XML copies, the automatic export) under 100 ms; beside them, in the same
// rounds, the same workbook opened and saved by the .xls layer alone (load from the file,
// save to the file through the atomic write), for the ratio (aim: at most 2). The rounds
// interleave ours and the peer's; the figures are the minimum and median of each and the
// ratios of both, with the page faults of each operation.
#include "EditorFigures.h"
#include "EditorRoot.h"
#include "core/windows/unitVexaCommon.h"
#include "engine/tools/SampleTemplates.h"
#include "platform/rtl/FileIO.h"
#include "platform/sheetview/SheetView.h"
#include "platform/xls/Xls.h"
#include "workspace/formVexaEdit.h"
#include "workspace/frameEdit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace vexa;
using namespace vexa::benchfigures;

namespace {

constexpr int Rounds = 15;

// The 20-sheet form of the sample's type, which keeps its XML copies and exports its XML on
// every save.
TEditorRoot TwentySheetRoot() {
    return TEditorRoot("editor",
                       {"SAMPLE_A", "10000001100", "BENCH.vfd", rtl::EncodeDate(2024, 4, 1),
                        rtl::EncodeDate(2024, 6, 30)},
                       [] {
                           auto book = samples::MakeLargeForm(20, 100);
                           // The export goes to the file FORM.ExportFileNamePattern names: the
                           // sample's main sheet, flagged for export, has no XML of its own.
                           book->FindSheet("控制")->SetString(9, 24, "0");
                           return xls::SaveXls(*book);
                       });
}

void BM_OpenAndSaveATwentySheetFormBesideTheXlsLayer(benchmark::State& state) {
    TEditorRoot root = TwentySheetRoot();
    TCountingPresenter boxes;
    TVexaEditForm window;
    window.setWindowState(Qt::WindowNoState);
    window.resize(1280, 800);
    TSeries open, save, peerOpen, peerSave;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            open.Costs.push_back(Measure([&] {
                window.SetFrame(new TVexaEditFrame());
                window.FormID = root.FormID;
                window.ShowForm();
                window.Frame->ssMain->viewport()->repaint();
            }));
            std::unique_ptr<sheet::TWorkbook> book;
            peerOpen.Costs.push_back(Measure([&] { book = xls::LoadXlsFile(root.PlainFile); }));
            window.Frame->SetIsModified(true);
            save.Costs.push_back(Measure([&] { window.SaveWorkbook(true); }));
            peerSave.Costs.push_back(Measure([&] { xls::SaveXlsFile(*book, root.PlainFile); }));
            window.close();
        }
    }
    state.counters["open_ms_min"] = open.Min();
    state.counters["open_ms_median"] = open.Median();
    state.counters["xls_open_ms_min"] = peerOpen.Min();
    state.counters["xls_open_ms_median"] = peerOpen.Median();
    state.counters["open_ratio_min"] = open.Min() / peerOpen.Min();
    state.counters["open_ratio_median"] = open.Median() / peerOpen.Median();
    state.counters["save_ms_min"] = save.Min();
    state.counters["save_ms_median"] = save.Median();
    state.counters["xls_save_ms_min"] = peerSave.Min();
    state.counters["xls_save_ms_median"] = peerSave.Median();
    state.counters["save_ratio_min"] = save.Min() / peerSave.Min();
    state.counters["save_ratio_median"] = save.Median() / peerSave.Median();
    state.counters["open_faults"] = open.Faults();
    state.counters["xls_open_faults"] = peerOpen.Faults();
    state.counters["save_faults"] = save.Faults();
    state.counters["xls_save_faults"] = peerSave.Faults();
    state.counters["message_boxes"] = boxes.Shown;
}
BENCHMARK(BM_OpenAndSaveATwentySheetFormBesideTheXlsLayer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
