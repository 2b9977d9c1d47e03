// The edit window's own cost over the template engine: a related-party form whose row block
// holds 500 rows is validated (every rule, the pane filled), grown by 100 rows through the
// row command and exported as declaration XML through the window's export; beside it, in the
// same rounds, the engine does the same alone (ValidateData, DRAddRow, GetXMLStream and the
// file write) on its own copy of the form. Aim: the window adds at most 20 percent. The
// figures are the minimum and median of each and their ratios, with the page faults.
#include "EditorFigures.h"
#include "EditorRoot.h"
#include "core/windows/unitVexaCommon.h"
#include "engine/tools/SampleTemplates.h"
#include "engine/unitVexaTemplate.h"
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

constexpr int Rounds = 10;
constexpr int BlockRows = 500;
constexpr int AddedRows = 100;

// The related-party sample with its party block grown to BlockRows filled rows, exporting
// one file of the whole form.
std::string BlockForm() {
    TTemplateBook component;
    component.LoadFromBytes(xls::SaveXls(*samples::MakeTemplateB()));
    sheet::TWorkbook& book = component.Book();
    book.FindSheet("控制")->SetString(9, 8, "0"); // the party sheet exports no file of its own
    const std::string seed = (std::filesystem::temp_directory_path() /
                              ("vexa-editor-window-seed-" + std::to_string(getpid()) + ".xls"))
                                 .string();
    xls::SaveXlsFile(book, seed);
    TVexaTemplate form(component, seed, nullptr);
    form.Init(false);
    form.ActiveDR = "DR_1";
    form.DRAddAllRows(0, BlockRows - 1);
    int page = -1;
    TRect block;
    form.GetDRInfo("DR_1", page, block);
    sheet::TSheet& parties = component.Book().GetSheet(0);
    for (int row = block.Top; row <= block.Bottom; ++row) {
        if (row % 10 != 0) // every tenth party lacks its name: the pane lists 50 errors
            parties.SetString(1, row, "关联方" + std::to_string(row));
        parties.SetString(2, row, "11010519491231002X");
        parties.SetNumber(5, row, row * 10.5);
    }
    component.Book().Recalculate();
    std::filesystem::remove(seed);
    return component.SaveToBytes();
}

// The last row of a block now.
int LastRow(TVexaTemplate& form, const std::string& name) {
    int page = -1;
    TRect block;
    form.GetDRInfo(name, page, block);
    return block.Bottom;
}

void BM_ValidateGrowAndExportBesideTheEngine(benchmark::State& state) {
    TEditorRoot root(
        "editor-window",
        {"SAMPLE_B", "1", "BLOCK.vfd", rtl::EncodeDate(2024, 1, 1), rtl::EncodeDate(2024, 12, 31)},
        BlockForm);
    TCountingPresenter boxes;
    TVexaEditForm window;
    window.setWindowState(Qt::WindowNoState);
    window.resize(1280, 800);
    window.SetFrame(new TVexaEditFrame());
    window.FormID = root.FormID;
    window.ShowForm();
    const std::string target = root.Out + "/window.xml";
    window.FileDialogs.Save = [&](const std::string&, std::string& name) {
        name = target;
        return true;
    };
    TSeries ours, engine;
    int problems = 0;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            window.Frame->FormLoad();
            ours.Costs.push_back(Measure([&] {
                window.actFormValidate->trigger();
                TVexaEditFrame& frame = *window.Frame;
                for (int i = 0; i < AddedRows; ++i) {
                    frame.ssMain->SetActiveCell(1, LastRow(*frame.Template, "DR_1"));
                    frame.menuSSMainPopup();
                    frame.cmdFormAddRow->trigger();
                }
                window.ExportAsXML();
            }));
            problems = window.Frame->Validations ? window.Frame->Validations->Count() : 0;

            TTemplateBook component;
            TVexaTemplate form(component, root.PlainFile, nullptr);
            form.Init(false);
            form.UpdateDRInActiveSheet(0); // as the editor does when it shows the sheet
            engine.Costs.push_back(Measure([&] {
                const std::unique_ptr<TStringList> found = form.ValidateData(-1);
                benchmark::DoNotOptimize(found->Count());
                for (int i = 0; i < AddedRows; ++i) {
                    const int last = LastRow(form, "DR_1");
                    bool canAdd = false;
                    bool canDelete = false;
                    form.IsDynamicRow(0, 1, last, canAdd, canDelete);
                    form.DRAddRow(0, last);
                }
                rtl::WriteFileAtomically(root.Out + "/engine.xml", form.GetXMLStream(-1));
            }));
        }
    }
    state.counters["window_ms_min"] = ours.Min();
    state.counters["window_ms_median"] = ours.Median();
    state.counters["engine_ms_min"] = engine.Min();
    state.counters["engine_ms_median"] = engine.Median();
    state.counters["ratio_min"] = ours.Min() / engine.Min();
    state.counters["ratio_median"] = ours.Median() / engine.Median();
    state.counters["window_faults"] = ours.Faults();
    state.counters["engine_faults"] = engine.Faults();
    state.counters["problems"] = problems;
    state.counters["rows_after"] = LastRow(*window.Frame->Template, "DR_1");
    state.counters["message_boxes"] = boxes.Shown;
}
BENCHMARK(BM_ValidateGrowAndExportBesideTheEngine)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv);
}
