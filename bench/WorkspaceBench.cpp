// Workspace figures (not pass/fail): the form list of an account with 5,000 forms, shown again
// after a form is deleted from it (the delete command with its file, the list's refresh and the
// grid painted, offscreen), beside the same delete and query through the data-set layer alone.
// Both run in each round, in turn; the counters give the minimum and median of each and their
// ratios, and the minor page faults of a round of ours.
#include "EditorFigures.h"
#include "core/database/dmFormData.h"
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaForm.h"
#include "core/domain/unitVexaModule.h"
#include "core/globals/unitConsts.h"
#include "core/windows/unitVexaCommon.h"
#include "workspace/frameList.h"

#include <benchmark/benchmark.h>

#include <QTableView>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kForms = 5000;
constexpr int kAccount = 1;

// Every question is answered Yes and every notice taken, without a window.
class TAnswerYes : public vexa::TMessageBoxPresenter {
public:
    int Show(const vexa::TMessageBoxRequest& Request) override {
        const std::vector<int> buttons = vexa::MessageBoxButtons(Request.Flags);
        return std::find(buttons.begin(), buttons.end(), vexa::IDYES) != buttons.end()
                   ? vexa::IDYES
                   : buttons.front();
    }
};

// A temporary root with the account's forms (and another account's) and their files.
class TListRoot {
public:
    TListRoot()
        : root_(std::filesystem::temp_directory_path() /
                ("vexa-list-bench-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "data" / std::to_string(kAccount));
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        vexa::VexaGlobals->RootPath = root_.string() + "/";
        vexa::VexaGlobals->CurrentAccountID = kAccount;
        dm_ = std::make_unique<vexa::TVexaDM>();
        dm_->StartTransaction(nullptr);
        dm_->Execute("DELETE FROM FormType");
        dm_->Execute(
            "INSERT INTO FormType (ID, Category, SubCategory, Name, Description) VALUES "
            "(1, 'TAX', 'QYSDSJD', 'TAX_QYSDSJD_A', '企业所得税月（季）度预缴纳税申报表'), "
            "(2, 'TAX', 'QYSDSND', 'TAX_QYSDSND_A', '企业所得税年度纳税申报表')");
        dm_->Execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(2 * kForms - 1) +
                     ") INSERT INTO Form (GUID, AccountID, FormType, Version, CreateUser, "
                     "CreateDate, ModifiedDate, URL, BizDateBegin, BizDateEnd, BizDateType, SBBH) "
                     "SELECT printf('%032d', i), 1 + i % 2, 1, '2018', 1, 45000 + i / 100.0, "
                     "45001 + i / 100.0, printf('TAX_QYSDSJD_A_%06d.vfd', i), 43466 + i % 365, "
                     "43556 + i % 365, '2', printf('SB%08d', i) FROM n");
        dm_->Commit(true);
        module_.SetDisplayName("企业所得税季度预缴申报");
        module_.BizCategory = "TAX";
        module_.ModuleName = "QYSDSJD";
    }
    ~TListRoot() {
        dm_.reset();
        std::filesystem::remove_all(root_);
    }

    // A new form with its file in place of a deleted one, so that the list keeps its size.
    void AddForm() {
        const std::string url = "TAX_QYSDSJD_A_new" + std::to_string(++added_) + ".vfd";
        vexa::VexaFormHelper->InsertForm(kAccount, 1, "2018", "3", 1, 45500, 45500, url, 43466,
                                         43556, "2");
        std::ofstream(root_ / "data" / std::to_string(kAccount) / url) << "form data";
    }
    // The newest form of the account: the one the list shows first.
    int NewestForm() {
        vexa::dataset::TQuery& query = vexa::FormDataDM->qCommon;
        query.Close();
        query.SetSQL("SELECT MAX(ID) AS ID FROM Form WHERE AccountID = 1");
        query.Open();
        const int id = query.FieldByName("ID").AsInteger();
        query.Close();
        return id;
    }

    vexa::TVexaModule module_;

private:
    std::filesystem::path root_;
    std::unique_ptr<vexa::TVexaDM> dm_;
    int added_ = 0;
};

double Elapsed(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
        .count();
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double Median(std::vector<double> Values) {
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

void BM_FormListAfterDelete(benchmark::State& state) {
    TListRoot root;
    TAnswerYes yes;
    vexa::TMessageBoxPresenter* saved = vexa::SetMessageBoxPresenter(&yes);
    vexa::TVexaListFrame frame;
    frame.SetModule(&root.module_);
    frame.resize(900, 600);
    frame.show();
    frame.DoRefresh();
    std::vector<double> ours, bare;
    long faults = 0;
    for (auto _ : state) {
        // The data-set layer alone: the row deleted, the same list query opened.
        root.AddForm();
        auto start = std::chrono::steady_clock::now();
        vexa::VexaFormHelper->DeleteForm(root.NewestForm());
        vexa::VexaFormHelper->QueryFormByGather(kAccount, "TAX", "QYSDSJD");
        benchmark::DoNotOptimize(vexa::FormDataDM->qFormByGather.RecordCount());
        bare.push_back(Elapsed(start));

        // Ours: the delete command on the focused (newest) form, the list shown again.
        root.AddForm();
        frame.DoRefresh();
        const long before = MinorFaults();
        start = std::chrono::steady_clock::now();
        frame.DoDelete();
        benchmark::DoNotOptimize(frame.gridMain->viewport()->grab());
        const double elapsed = Elapsed(start);
        faults += MinorFaults() - before;
        ours.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    vexa::SetMessageBoxPresenter(saved);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size(); ++i)
        ratios.push_back(ours[i] / bare[i]);
    state.counters["rows"] = frame.gridMain->model()->rowCount();
    state.counters["ours_min_ms"] = *std::min_element(ours.begin(), ours.end());
    state.counters["ours_median_ms"] = Median(ours);
    state.counters["bare_min_ms"] = *std::min_element(bare.begin(), bare.end());
    state.counters["bare_median_ms"] = Median(bare);
    state.counters["ratio_of_min"] = state.counters["ours_min_ms"] / state.counters["bare_min_ms"];
    state.counters["ratio_median"] = Median(ratios);
    state.counters["minflt_per_round"] = static_cast<double>(faults) / ours.size();
}
BENCHMARK(BM_FormListAfterDelete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char** argv) {
    return vexa::benchfigures::RunWindowBenchmarks(argc, argv);
}
