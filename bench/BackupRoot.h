// A temporary installation root for the backup benchmarks: 100 accounts with a number of
// forms spread over them, each form a 64 KiB data file of incompressible bytes (as encrypted
// form data is), on a fresh database.
#pragma once

#include "core/database/dmVexa.h"
#include "core/globals/unitConsts.h"
#include "platform/rtl/FileIO.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace vexa::bench {

// Account IDs and the folders under data both run from 1 to this value, and the Info-ZIP scripts
// loop over the same range.
constexpr int kAccounts = 100;
constexpr std::size_t kFileSize = 64 * 1024;

class BackupRoot {
public:
    explicit BackupRoot(int forms)
        : root_(std::filesystem::temp_directory_path() /
                ("vexa-backup-bench-" + std::to_string(getpid()) + "-" + std::to_string(forms))) {
        std::filesystem::create_directories(root_ / "data");
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // The globals are process-wide and are set before the data module is constructed, so that
        // it finds this root. The trailing slash is needed because callers append file names
        // straight to RootPath.
        vexa::VexaGlobals->RootPath = root_.string() + "/";
        vexa::VexaGlobals->CurrentUserID = 1;
        dm_ = std::make_unique<vexa::TVexaDM>();
        Fill(forms);
    }
    ~BackupRoot() {
        // Members outlive the destructor's body, so without this reset the data module would still
        // exist while its folder is removed.
        dm_.reset();
        std::filesystem::remove_all(root_);
    }
    BackupRoot(const BackupRoot&) = delete;
    BackupRoot& operator=(const BackupRoot&) = delete;

private:
    // Rows and files are made separately and must agree on account and name. Form 257, for
    // instance, gets a row for account 257 % 100 + 1 = 58 with URL F00257.vfd, and the loop below
    // writes data/58/F00257.vfd.
    void Fill(int forms) {
        dm_->StartTransaction(nullptr);
        dm_->Execute(
            "INSERT INTO FormType (ID, Name, Description) VALUES (901, 'BENCH_JD', '季度')");
        dm_->Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(kAccounts) +
                     ") INSERT INTO Account (ID, FullName, TaxPayerID, AccountType) SELECT i, "
                     "'企业' || i, printf('T%05d', i), '0' FROM n");
        dm_->Execute("INSERT INTO AccountProp (AccountID, Category, SubCategory, Name, Value) "
                     "SELECT ID, 'TAX', 'INFO', 'NSRMC', FullName FROM Account");
        // Counts i from 0 to forms - 1. The seed row is emitted before the limit is tested, so
        // forms must be at least 1. Both dates grow with i, so no two forms share a period.
        dm_->Execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(forms - 1) +
                     ") INSERT INTO Form (AccountID, FormType, CreateUser, URL, BizDateBegin, "
                     "BizDateEnd) SELECT i % " +
                     std::to_string(kAccounts) +
                     " + 1, 901, 1, printf('F%05d.vfd', i), 43466 + i, 43556 + i FROM n");
        dm_->Commit(true);
        // The seed must not be zero, or xorshift would yield only zeros. The state runs on from
        // file to file, so their contents differ, yet each run gets the same bytes.
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        std::string bytes(kFileSize, '\0');
        for (int form = 0; form < forms; ++form) {
            for (char& byte : bytes) { // xorshift: bytes that do not compress
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                byte = static_cast<char>(state);
            }
            const auto dir = root_ / "data" / std::to_string(form % kAccounts + 1);
            std::filesystem::create_directories(dir);
            char name[32];
            std::snprintf(name, sizeof name, "F%05d.vfd", form);
            vexa::rtl::WriteFileAtomically((dir / name).string(), bytes);
        }
    }

    std::filesystem::path root_;
    std::unique_ptr<vexa::TVexaDM> dm_;
};

} // namespace vexa::bench
