// The form store at size: 1,000 accounts with 100 forms each (100,000 forms) in a fresh
// database in a temporary root. Figures: the form list of one account (what the form lists
// show) and one form looked up by its file name (what the regional edition runs in qCommon).
#include "core/database/dmFormData.h"
#include "core/database/dmVexa.h"
#include "core/globals/unitConsts.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kAccounts = 1000;
constexpr int kFormsPerAccount = 100;

// A temporary installation root with the database open and filled.
class FormStoreRoot {
public:
    // The process ID in the folder name keeps parallel runs apart. The configuration home and
    // RootPath must point into the temporary root before TVexaDM is made, or the fill could reach
    // a real installation.
    FormStoreRoot()
        : root_(std::filesystem::temp_directory_path() /
                ("vexa-formstore-bench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(root_ / "data");
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        vexa::VexaGlobals->RootPath = root_.string() + "/";
        dm_ = std::make_unique<vexa::TVexaDM>();
        Fill();
    }
    ~FormStoreRoot() {
        // The data module goes before its folder: left to member destruction, it would still be
        // alive while remove_all deletes the files.
        dm_.reset();
        std::filesystem::remove_all(root_);
    }

private:
    void Fill() {
        dm_->StartTransaction(nullptr);
        dm_->Execute("INSERT INTO FormType (Category, SubCategory, Name, Description) VALUES "
                     "('TAX', 'ND', 'TAX_ND', '年度'), ('TAX', 'JD', 'TAX_JD', '季度'), "
                     "('FIN', '', 'FIN_BS', '资产负债表')");
        // The recursion counts i from 0 to 99,999, one form each. Form 1234 gets account 235, type
        // number 2 and the URL F001234_20190101_20190331.vfd. Since 1,000 is not a multiple of 3,
        // an account's forms cycle through all three type numbers; with 999 accounts each would
        // hold a single one.
        dm_->Execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(kAccounts * kFormsPerAccount - 1) +
            ") INSERT INTO Form (GUID, AccountID, FormType, Version, CreateUser, CreateDate, "
            "ModifiedDate, URL, BizDateBegin, BizDateEnd, BizDateType) SELECT "
            "printf('%032d', i), i % " +
            std::to_string(kAccounts) +
            " + 1, i % 3 + 1, '1.0', 1, "
            "45000 + i / 1000.0, 45000 + i / 1000.0, printf('F%06d_20190101_20190331.vfd', i), "
            "43466 + i % 365, 43556 + i % 365, 'Q' FROM n");
        dm_->Commit(true);
    }

    std::filesystem::path root_;
    std::unique_ptr<vexa::TVexaDM> dm_;
};

FormStoreRoot& Root() {
    // Built on the first call and kept until the program exits, so both benchmarks, and the
    // library's repeated calls of each, share one fill. They call Root() ahead of their loops to
    // keep it out of the timing.
    static FormStoreRoot root;
    return root;
}

void BM_FormListOfOneAccount(benchmark::State& state) {
    Root();
    int account = 0;
    for (auto _ : state) {
        // Account numbers start at 1, hence the + 1; each pass asks for the next account and wraps
        // after 1,000.
        vexa::FormDataDM->QueryFormByGather(account % kAccounts + 1, "TAX", "");
        benchmark::DoNotOptimize(vexa::FormDataDM->qFormByGather.RecordCount());
        ++account;
    }
}
BENCHMARK(BM_FormListOfOneAccount)->Unit(benchmark::kMicrosecond);

void BM_FormByUrl(benchmark::State& state) {
    Root();
    vexa::dataset::TQuery& query = vexa::FormDataDM->qCommon;
    query.SetSQL("SELECT * FROM Form WHERE URL = :url");
    int form = 0;
    char url[64];
    for (auto _ : state) {
        std::snprintf(url, sizeof url, "F%06d_20190101_20190331.vfd", form % 100000);
        query.Close();
        query.ParamByName("url").SetAsString(url);
        query.Open();
        benchmark::DoNotOptimize(query.RecordCount());
        // 7919 shares no factor with 100,000, so the lookups jump about the table (0, 7919, 15838,
        // ...) and reach each form before one repeats.
        form += 7919;
    }
    query.Close();
}
BENCHMARK(BM_FormByUrl)->Unit(benchmark::kMicrosecond);

} // namespace
