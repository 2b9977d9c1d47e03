// The form backup zip with its item list, and its merge back into the database.
#include "core/domain/unitVexaFormBackup.h"

#include "core/database/dmCustomMain.h"
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaAccount.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/service/unitVexaCommonXmlBean.h"
#include "core/service/unitVexaCommonXmlBeanParser.h"
#include "core/utils/unitSystem_Codec.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitSystem_Text.h"
#include "core/utils/unitVexaException.h"
#include "platform/crypto/Base64.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "platform/zip/Zip.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace vexa {

std::function<void(const char*)> RestoreStepObserver;

namespace {

constexpr const char* XmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string DataDir() {
    return VexaGlobals->RootPath + "data/";
}
std::string StagingDir() {
    return DataDir() + "Backup/";
}
std::string BackupZip() {
    return DataDir() + "Backup.zip";
}
// Where a restore unpacks the forms' files before the merge is committed.
std::string RestoreDir() {
    return DataDir() + "BackupRestore/";
}
std::string AccountDir(const std::string& accountID) {
    return DataDir() + accountID + "/";
}

// Runs work(0) .. work(count - 1) on several threads; the first failure is raised once all
// have stopped, and no new item starts after it.
void RunOnThreads(std::size_t count, const std::function<void(std::size_t)>& work) {
    const std::size_t threads =
        std::min<std::size_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto run = [&] {
        for (std::size_t i; !failed && (i = next++) < count;) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(run);
    run();
    for (std::thread& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Removes a working folder of ours with everything in it, hidden files included (which the
// general clearing routine leaves, so that one stray file would block every later run). Its
// files are unlinked on several threads: on a busy disk each unlink waits for the file
// system's journal, and those waits overlap.
void RemoveWorkDir(const std::string& dir) {
    std::error_code ignored;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(dir, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (!it->is_directory(ignored))
            files.push_back(it->path());
    RunOnThreads(files.size(), [&files](std::size_t i) {
        std::error_code error;
        fs::remove(files[i], error);
    });
    fs::remove_all(dir, ignored);
}

// A working folder removed when the scope that made it ends, however it ends.
struct TRemovedOnExit {
    std::string Dir;
    ~TRemovedOnExit() { RemoveWorkDir(Dir); }
};

// Empties a working folder and makes it again.
void ResetDir(const std::string& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
}

// Text usable as the bare name of a file: separators and reserved characters become "_".
std::string SafeFileName(std::string name) {
    for (char& c : name)
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ||
            static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return name;
}

// The last path step of a text that may hold "/" or "\" separators.
std::string BareName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text of an item list in the UTF-8 file form (a mark, then MIME Base64 of UTF-8 text);
// "" when it is not UTF-8.
std::string ItemListText(const std::string& bytes) {
    std::string text = crypto::Base64DecodeMime(bytes);
    return rtl::IsValidUtf8(text) ? text : std::string();
}

// A date-time text of a backup entry; 0 when empty or unreadable.
rtl::TDateTime EntryDate(const std::string& text) {
    rtl::TDateTime value = 0;
    return rtl::TryStrToDateTime(text, value) ? value : 0;
}

// The columns of a table with their declared types.
class TTableColumns {
public:
    explicit TTableColumns(const std::string& table) {
        dataset::TQuery info{VexaDatabaseName};
        info.SetSQL("SELECT name, type FROM pragma_table_info(:t)");
        info.ParamByName("t").SetAsString(table);
        info.Open();
        for (; !info.Eof(); info.Next())
            types_[info.FieldByName("name").AsString()] =
                rtl::UpperCase(info.FieldByName("type").AsString());
    }

    // The table's spelling of a column name (any letter case); "" when it has no such column.
    std::string Find(const std::string& name) const {
        for (const auto& [column, type] : types_)
            if (dataset::SameName(column, name))
                return column;
        return {};
    }

    // True for columns that hold text, where an empty text is a value and not a missing one.
    bool IsText(const std::string& column) const {
        const std::string& type = types_.at(column);
        return type.find("CHAR") != std::string::npos || type.find("TEXT") != std::string::npos;
    }

    // True for date-time columns, which hold day numbers.
    bool IsDateTime(const std::string& column) const {
        const auto found = types_.find(column);
        return found != types_.end() && (found->second.find("DATE") != std::string::npos ||
                                         found->second.find("TIME") != std::string::npos);
    }

private:
    std::map<std::string, std::string> types_;
};

// The text of a column value in the item list: date-time columns as the platform's date-time
// text, which reads back on any installation; everything else as its plain text.
std::string ColumnText(const dataset::TField& field, const TTableColumns& columns) {
    const dataset::TValue& value = field.Value();
    const bool dayNumber =
        std::holds_alternative<double>(value) || std::holds_alternative<std::int64_t>(value);
    return dayNumber && columns.IsDateTime(field.FieldName()) ? rtl::DateTimeToStr(field.AsFloat())
                                                              : field.AsString();
}

// Adds an item under Parent with one property per column of the data set's current row
// (without Skip).
TItem* AddRowItem(TItem& parent, const dataset::TDataSet& row, const TTableColumns& columns,
                  std::string_view skip = {}) {
    TItem* item = parent.AddSubItem("item");
    for (const auto& field : row.Fields())
        if (skip.empty() || !dataset::SameName(field->FieldName(), skip))
            item->AddProperty(field->FieldName(), ColumnText(*field, columns));
    return item;
}

// Tells the tests' observer that a restore reached a step (from any thread).
void Step(const char* step) {
    if (RestoreStepObserver)
        RestoreStepObserver(step);
}

// ---- backup ----------------------------------------------------------------------------------

// Inner archives of one backup kept in memory up to this total; the rest wait in the staging
// folder.
constexpr std::uint64_t InnerArchivesInMemory = std::uint64_t{512} << 20;

// The entries of the backup zip: the item list and the inner archives, by name (the order the
// zip lists them in; a later entry of a name replaces an earlier one). Entries are packed
// (encrypted) as they are added, from any thread.
class TBackupArchive {
public:
    TBackupArchive() : options_{GetDirZipPassword()} {}

    void Add(const std::string& name, std::string bytes) {
        const std::uint64_t size = bytes.size();
        if (inMemory_.fetch_add(size) + size > InnerArchivesInMemory) {
            inMemory_ -= size;
            // Written without a sync: the file only feeds the backup zip, which is synced.
            const std::string path = StagingDir() + name;
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out.flush())
                throw zip::EZipError("Cannot write " + path);
            const std::lock_guard lock(mutex_);
            entries_.insert_or_assign(name, path);
            return;
        }
        zip::TZipEntry entry = zip::PackEntry(name, bytes, options_);
        const std::lock_guard lock(mutex_);
        entries_.insert_or_assign(name, std::move(entry));
    }

    // Writes the backup zip at path.
    void Write(const std::string& path) {
        zip::TZipWriter writer(path, options_);
        for (auto& [name, entry] : entries_) {
            if (auto* packed = std::get_if<zip::TZipEntry>(&entry))
                writer.AddPacked(std::move(*packed));
            else
                writer.AddFile(name, std::get<std::string>(entry));
        }
        entries_.clear();
        writer.Commit();
    }

private:
    zip::TZipWriteOptions options_;
    std::atomic<std::uint64_t> inMemory_{0};
    std::mutex mutex_;
    std::map<std::string, std::variant<zip::TZipEntry, std::string>> entries_;
};

class TBackupWriter {
public:
    TBackupWriter()
        : root_(std::make_shared<TItem>("data")), accounts_(root_->AddSubItem("Account")),
          props_(root_->AddSubItem("AccountProp")), forms_(root_->AddSubItem("Form")),
          accountColumns_("Account"), propColumns_("AccountProp"), formColumns_("Form") {}

    // Adds the account rows of TaxpayerID (all accounts when empty) with their properties.
    void AddAccounts(const std::string& taxpayerID) {
        dataset::TQuery accounts{VexaDatabaseName};
        accounts.SetSQL(taxpayerID.empty()
                            ? "SELECT * FROM Account ORDER BY ID"
                            : "SELECT * FROM Account WHERE TaxPayerID = :tpid ORDER BY ID");
        if (!taxpayerID.empty())
            accounts.ParamByName("tpid").SetAsString(taxpayerID);
        accounts.Open();
        for (; !accounts.Eof(); accounts.Next()) {
            const std::string id = accounts.FieldByName("ID").AsString();
            if (!writtenIDs_.insert(id).second)
                continue; // already written for an earlier entry
            const std::string tpid = accounts.FieldByName("TaxPayerID").AsString();
            AddRowItem(*accounts_, accounts, accountColumns_);
            accountMap_.emplace(tpid, id);
            TItem* group = props_->AddSubItem("item" + id);
            dataset::TQuery props{VexaDatabaseName};
            props.SetSQL("SELECT * FROM AccountProp WHERE AccountID = :aid ORDER BY ID");
            props.ParamByName("aid").SetAsString(id);
            props.Open();
            for (; !props.Eof(); props.Next())
                AddRowItem(*group, props, propColumns_);
        }
    }

    // True when an account of that TaxpayerID was written.
    bool HasAccount(const std::string& taxpayerID) const { return accountMap_.count(taxpayerID); }

    // Adds the forms that an entry names, with their files.
    void AddForms(const TVexaList& entry) {
        const std::string taxpayerID = entry.GetString("TaxpayerID");
        std::vector<std::pair<std::string, std::string>> accounts;
        if (taxpayerID.empty()) {
            accounts.assign(accountMap_.begin(), accountMap_.end());
        } else {
            const auto [first, last] = accountMap_.equal_range(taxpayerID);
            accounts.assign(first, last);
        }
        const std::string contentType = entry.GetString("ContentType");
        for (const auto& [tpid, id] : accounts)
            AddAccountForms(tpid, id, entry.GetString("FormTypeName"),
                            EntryDate(entry.GetString("BizDateBegin")),
                            EntryDate(entry.GetString("BizDateEnd")), contentType == "1");
    }

    // Packs the accounts whose whole folders go into the backup, several at a time, and adds
    // the item list: the backup zip is ready to be written.
    TBackupArchive& Finish() {
        RunOnThreads(wholeAccounts_.size(), [this](std::size_t i) {
            const std::string& id = wholeAccounts_[i];
            if (std::optional<std::string> bytes = OSZipDirToBytes(AccountDir(id), "*.*"))
                archive_.Add(id + ".zip", std::move(*bytes));
        });
        archive_.Add(BackupItemListName,
                     "\xEF\xBB\xBF" +
                         crypto::Base64EncodeMime(XmlDeclaration +
                                                  TVexaXMLBeanParser::GenerateXmlFromItem(*root_)));
        return archive_;
    }

private:
    void AddAccountForms(const std::string& tpid, const std::string& id,
                         const std::string& formType, rtl::TDateTime begin, rtl::TDateTime end,
                         bool inline_) {
        const bool period = !formType.empty() && begin > 0 && end > 0;
        dataset::TQuery forms{VexaDatabaseName};
        forms.SetSQL(std::string("SELECT f.*, t.Description FROM Form f LEFT JOIN FormType "
                                 "t ON t.ID = f.FormType WHERE f.AccountID = :aid") +
                     (formType.empty() ? "" : " AND t.Name = :ftname") +
                     (period ? " AND f.BizDateBegin = :bdate AND f.BizDateEnd = :edate" : "") +
                     " ORDER BY f.ID");
        forms.ParamByName("aid").SetAsString(id);
        if (!formType.empty())
            forms.ParamByName("ftname").SetAsString(formType);
        if (period) {
            forms.ParamByName("bdate").SetAsFloat(begin);
            forms.ParamByName("edate").SetAsFloat(end);
        }
        forms.Open();
        const std::string description =
            forms.IsEmpty() ? "" : forms.FieldByName("Description").AsString();
        TItem* group = forms_->GetSubItem("item" + id);
        if (!group)
            group = forms_->AddSubItem("item" + id);
        for (; !forms.Eof(); forms.Next()) {
            TItem* item = AddRowItem(*group, forms, formColumns_, "Description");
            item->AddProperty("fileContent", formType.empty()
                                                 ? id + ".zip"
                                                 : PackForm(tpid, id, description, forms, inline_));
        }
        if (formType.empty() &&
            std::find(wholeAccounts_.begin(), wholeAccounts_.end(), id) == wholeAccounts_.end())
            wholeAccounts_.push_back(id);
    }

    // Packs one form's files: inline as Base64, or as an inner zip of the backup whose name is
    // returned; "" when the account has no folder.
    std::string PackForm(const std::string& tpid, const std::string& id,
                         const std::string& description, const dataset::TDataSet& row,
                         bool inline_) {
        const std::string stem = ExtractFileNameNoExt(row.FieldByName("URL").AsString());
        std::optional<std::string> archive =
            OSZipDirToBytes(AccountDir(id), "*" + stem + "*.*;" + stem + ".*");
        if (!archive)
            return {};
        if (inline_)
            return OSBase64Encode(*archive);
        const std::string name = SafeFileName(
            tpid + "-" + description + "(" +
            rtl::FormatDateTime("yyyy-mm-dd", row.FieldByName("BizDateBegin").AsFloat()) + "-" +
            rtl::FormatDateTime("yyyy-mm-dd", row.FieldByName("BizDateEnd").AsFloat()) + ").zip");
        archive_.Add(name, std::move(*archive));
        return name;
    }

    std::shared_ptr<TItem> root_;
    TItem* accounts_;
    TItem* props_;
    TItem* forms_;
    TTableColumns accountColumns_, propColumns_, formColumns_;
    // TaxpayerID → account ID; accounts may share a TaxpayerID, each is written once.
    std::multimap<std::string, std::string> accountMap_;
    std::set<std::string> writtenIDs_;
    std::vector<std::string> wholeAccounts_; // accounts whose whole folder is packed
    TBackupArchive archive_;
};

// ---- restore ---------------------------------------------------------------------------------

// One column value of a restored row.
struct TColumnValue {
    std::string Column;
    dataset::TValue Value;
};

class TRestorer {
public:
    TRestorer(const std::vector<std::string>& entries, zip::TExtractBudget& budget)
        : account_("Account"), prop_("AccountProp"), form_("Form"), entries_(entries),
          budget_(budget) {}

    // Merges one item list; false when an existing row could not be updated.
    bool Merge(const TItem& root) {
        idMap_.clear();
        if (const TItem* accounts = root.GetSubItem("Account"))
            for (const TItem* item : SubItems(*accounts))
                if (!MergeAccount(*item))
                    return false;
        for (int i = 0; i < root.SubItemCount(); ++i) {
            const TItem* part = root.GetSubItem(i);
            const bool props = part->NodeName == "AccountProp", forms = part->NodeName == "Form";
            if (!props && !forms)
                continue;
            for (const TItem* group : SubItems(*part))
                if (!(props ? MergeProps(*group) : MergeForms(*group)))
                    return false;
        }
        return true;
    }

    // Unpacks the forms' files of the merged item lists into the restore folder: one account at
    // a time on each of several threads, each account's archives in the order the lists gave.
    void UnpackFiles(const TDirZipArchive& archive) {
        std::vector<const std::pair<const std::string, std::vector<TUnpack>>*> accounts;
        for (const auto& account : unpacks_)
            accounts.push_back(&account);
        RunOnThreads(accounts.size(), [&](std::size_t i) {
            const auto& [account, unpacks] = *accounts[i];
            for (const TUnpack& unpack : unpacks) {
                const std::string target = RestoreDir() + account + "/";
                if (unpack.Inline_)
                    OSUnZipBytes(OSBase64Decode(unpack.Content), account + ".zip", target, budget_);
                else
                    archive.UnpackInner(unpack.Content, target);
            }
            Step("unpacking"); // while other accounts may still be unpacked
        });
    }

    // The accounts whose files wait in the restore folder.
    std::set<std::string> Unpacked() const {
        std::set<std::string> accounts;
        for (const auto& [account, unpacks] : unpacks_)
            accounts.insert(account);
        return accounts;
    }

private:
    // The sub-items of an item (an empty group reads back as a property and has none).
    static std::vector<const TItem*> SubItems(const TItem& item) {
        std::vector<const TItem*> items;
        for (int i = 0; i < item.SubItemCount(); ++i)
            items.push_back(item.GetSubItem(i));
        return items;
    }

    // The new ID of an account of the archive.
    std::string NewAccountID(const TItem& item) const {
        const std::string old = item.GetProperty("AccountID", true);
        const auto found = idMap_.find(old);
        if (found == idMap_.end())
            throw TVexaException("备份数据中的纳税人编号 \"" + old + "\" 不在纳税人列表中。");
        return found->second;
    }

    // The item's properties that name columns of the table, without the skipped columns, as
    // values to bind: AccountID the new account, FormType and CreateUser integers, empty texts
    // of columns that do not hold text NULL, date-times day numbers, everything else text.
    static std::vector<TColumnValue> Values(const TItem& item, const TTableColumns& columns,
                                            const std::set<std::string>& skip,
                                            const std::string& accountID = {}) {
        std::vector<TColumnValue> values;
        for (int i = 0; i < item.PropertyCount(); ++i) {
            const std::string column = columns.Find(item.GetPropName(i));
            if (column.empty() || skip.count(column) ||
                std::any_of(values.begin(), values.end(),
                            [&](const TColumnValue& v) { return v.Column == column; }))
                continue;
            const std::string text = item.GetProperty(i);
            dataset::TValue value = text;
            if (column == "AccountID")
                value = std::int64_t{rtl::StrToInt(accountID)};
            else if (column == "FormType" || column == "CreateUser")
                value = std::int64_t{rtl::StrToInt(text)};
            else if (text.empty() && !columns.IsText(column))
                value = std::monostate{};
            else if (columns.IsDateTime(column))
                value = DayNumber(column, text);
            values.push_back({column, std::move(value)});
        }
        return values;
    }

    // A date-time of the item list as the day number the data modules store: the platform's
    // date-time text, or a day number as older backups wrote it.
    static double DayNumber(const std::string& column, const std::string& text) {
        rtl::TDateTime value = 0;
        bool known = false;
        try {
            value = rtl::StrToFloat(text);
            known = true;
        } catch (const rtl::EConvertError&) {
            known = rtl::TryStrToDateTime(rtl::Trim(text), value);
        }
        // a day number past the calendar (1e300, inf, nan) would be stored and break every
        // date shown or compared later
        if (!known || !std::isfinite(value) || value < FirstDay || value > LastDay)
            throw TVexaException("备份数据中 " + column + " 的日期 \"" + text + "\" 无法识别。");
        return value;
    }
    static constexpr double FirstDay = -693593; // 0001-01-01
    static constexpr double LastDay = 2958465;  // 9999-12-31

    static void Bind(dataset::TQuery& query, const std::vector<TColumnValue>& values) {
        for (std::size_t i = 0; i < values.size(); ++i)
            query.ParamByName("p" + std::to_string(i)).SetValue(values[i].Value);
    }

    static void Insert(const std::string& table, const std::vector<TColumnValue>& values) {
        std::string columns, params;
        for (std::size_t i = 0; i < values.size(); ++i) {
            columns += (i ? ", " : "") + dataset::QuoteIdentifier(values[i].Column);
            params += (i ? ", :p" : ":p") + std::to_string(i);
        }
        dataset::TQuery insert{VexaDatabaseName};
        insert.SetSQL("INSERT INTO " + table + " (" + columns + ") VALUES (" + params + ")");
        Bind(insert, values);
        insert.ExecSQL();
    }

    // Updates the row; true when it changed (or there was nothing to set).
    static bool Update(const std::string& table, std::int64_t id,
                       const std::vector<TColumnValue>& values) {
        if (values.empty())
            return true;
        std::string sets;
        for (std::size_t i = 0; i < values.size(); ++i)
            sets += (i ? ", " : "") + dataset::QuoteIdentifier(values[i].Column) + " = :p" +
                    std::to_string(i);
        dataset::TQuery update{VexaDatabaseName};
        update.SetSQL("UPDATE " + table + " SET " + sets + " WHERE ID = :rowid");
        Bind(update, values);
        update.ParamByName("rowid").SetAsInteger(id);
        return update.ExecSQL() > 0;
    }

    // The ID of the first row that a key query finds; -1 when none.
    static std::int64_t FindRow(const std::string& sql,
                                const std::vector<std::pair<std::string, dataset::TValue>>& key) {
        dataset::TQuery find{VexaDatabaseName};
        find.SetSQL(sql);
        for (const auto& [name, value] : key)
            find.ParamByName(name).SetValue(value);
        find.Open();
        return find.IsEmpty() ? -1 : find.FieldByName("ID").AsLargeInt();
    }

    bool MergeAccount(const TItem& item) {
        const std::string taxpayerID = item.GetProperty("TaxpayerID", true);
        if (taxpayerID.empty())
            throw TVexaException("备份数据中的纳税人缺少纳税人识别号。");
        int id = VexaAccountHelper->QueryAccountIDByTPID(taxpayerID);
        const auto values = Values(item, account_, {"ID"});
        if (id < 0) {
            Insert("Account", values);
            id = VexaAccountHelper->QueryAccountIDByTPID(taxpayerID);
            if (VexaGlobals->CurrentUserID > 0)
                VexaAccountHelper->LinkUserAccount(VexaGlobals->CurrentUserID, id);
        } else if (!Update("Account", id, values)) {
            return false;
        }
        idMap_[item.GetProperty("ID", true)] = std::to_string(id);
        return true;
    }

    bool MergeProps(const TItem& group) {
        for (const TItem* item : SubItems(group)) {
            const std::string account = NewAccountID(*item);
            const std::int64_t row =
                FindRow("SELECT ID FROM AccountProp WHERE AccountID = :a AND Category = :c AND "
                        "SubCategory = :s AND Name = :n ORDER BY ID LIMIT 1",
                        {{"a", std::int64_t{rtl::StrToInt(account)}},
                         {"c", item->GetProperty("Category", true)},
                         {"s", item->GetProperty("SubCategory", true)},
                         {"n", item->GetProperty("Name", true)}});
            if (row < 0)
                Insert("AccountProp", Values(*item, prop_, {"ID"}, account));
            else if (!Update("AccountProp", row,
                             Values(*item, prop_,
                                    {"ID", "AccountID", "Category", "SubCategory", "Name"})))
                return false;
        }
        return true;
    }

    bool MergeForms(const TItem& group) {
        std::string account, lastContent;
        for (const TItem* item : SubItems(group)) {
            account = NewAccountID(*item);
            const auto key = Values(*item, form_, {"ID"}, account);
            auto keyValue = [&key](const char* column) {
                for (const TColumnValue& v : key)
                    if (v.Column == column)
                        return v.Value;
                return dataset::TValue{};
            };
            const std::int64_t row =
                FindRow("SELECT ID FROM Form WHERE AccountID = :a AND FormType IS :t AND "
                        "BizDateBegin IS :b AND BizDateEnd IS :e ORDER BY ID LIMIT 1",
                        {{"a", std::int64_t{rtl::StrToInt(account)}},
                         {"t", keyValue("FormType")},
                         {"b", keyValue("BizDateBegin")},
                         {"e", keyValue("BizDateEnd")}});
            if (row < 0)
                Insert("Form", key);
            else if (!Update("Form", row,
                             Values(*item, form_,
                                    {"ID", "AccountID", "FormType", "BizDateBegin", "BizDateEnd"})))
                return false;
            lastContent = item->GetProperty("fileContent", true);
            if (!lastContent.empty() && !lastContent.ends_with(".zip"))
                UnpackInline(account, lastContent);
        }
        if (lastContent.ends_with(".zip"))
            UnpackInner(account, BareName(lastContent));
        return true;
    }

private:
    // Files to unpack for an account: Base64 of an archive from the item list, or the name of an
    // inner archive of the backup.
    struct TUnpack {
        bool Inline_;
        std::string Content;
    };

    // Notes a form's files carried in the item list.
    void UnpackInline(const std::string& account, const std::string& base64) {
        unpacks_[account].push_back({true, base64});
    }

    // Notes an inner archive of the backup, when the backup holds it.
    void UnpackInner(const std::string& account, const std::string& name) {
        if (name.empty() || std::find(entries_.begin(), entries_.end(), name) == entries_.end())
            return; // the account had no folder when it was backed up
        unpacks_[account].push_back({false, name});
    }

    TTableColumns account_, prop_, form_;
    std::map<std::string, std::string> idMap_;            // old account ID → new account ID
    std::map<std::string, std::vector<TUnpack>> unpacks_; // by new account ID
    const std::vector<std::string>& entries_;             // bare names of the backup's entries
    zip::TExtractBudget& budget_;                         // the limits of the whole restore
};

// ---- placing the files of a restore ------------------------------------------------------------

// Puts the restored files into the accounts' folders so that a crash at any point leaves either
// the folders as they were or the whole restore: before the first file moves, a journal lists
// every file (and whether it replaces one, which is kept in the undo folder) and every folder
// it creates. The database transaction records the journal's token as its last change. Settling
// a journal finishes the restore when its token made it into the database, and otherwise
// undoes every move; it runs on the next restore or backup and when the database opens.
class TRestoreJournal {
public:
    static std::string JournalPath() { return RestoreDir() + "journal"; }
    static std::string UndoDir() { return RestoreDir() + "undo/"; }

    // Writes the journal for the files staged in the restore folder for these accounts.
    explicit TRestoreJournal(const std::set<std::string>& accounts) : token_(GetGUID(false)) {
        for (const std::string& account : accounts)
            if (fs::exists(RestoreDir() + account))
                Collect(account, "");
        std::string text = token_ + "\n";
        for (const std::string& folder : newFolders_)
            text += "D " + folder + "\n";
        for (const auto& [file, replaces] : files_)
            text += std::string(replaces ? "R " : "N ") + file + "\n";
        rtl::WriteFileAtomically(JournalPath(), text);
    }

    // The mark that the restore's transaction stores.
    const std::string& Token() const { return token_; }

    // Moves every staged file into place, the file it replaces into the undo folder first.
    void Place() const {
        for (const std::string& folder : newFolders_)
            fs::create_directory(DataDir() + folder);
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const auto& [file, replaces] = files_[i];
            if (i == files_.size() / 2)
                Step("placing");
            if (replaces) {
                fs::create_directories(fs::path(UndoDir() + file).parent_path());
                fs::rename(DataDir() + file, UndoDir() + file);
            }
            fs::rename(RestoreDir() + file, DataDir() + file);
        }
        SyncDataFolder();
    }

    // Settles a journal that a crash or a failure left: finishes or undoes its restore.
    static void Settle() {
        std::error_code error;
        if (!fs::exists(JournalPath(), error))
            return;
        std::istringstream journal(rtl::ReadFileBytes(JournalPath()));
        std::string token;
        std::getline(journal, token);
        if (!token.empty() && VexaSystemConfig->GetGlobalValue(RestoreMarkKey) != token)
            Undo(journal);
        fs::remove(JournalPath());
    }

    static constexpr const char* RestoreMarkKey = "SYSTEM.RESTOREMARK";

private:
    // Undoes the moves of a journal; safe to repeat after a crash in the middle of it.
    static void Undo(std::istream& journal) {
        std::vector<std::string> folders, files, replaced;
        for (std::string line; std::getline(journal, line);) {
            if (line.size() < 3)
                continue;
            const std::string path = line.substr(2);
            (line[0] == 'D' ? folders : line[0] == 'R' ? replaced : files).push_back(path);
        }
        std::error_code ignored;
        for (const std::string& file : files)
            if (fs::is_regular_file(fs::symlink_status(DataDir() + file, ignored)))
                fs::remove(DataDir() + file, ignored);
        for (const std::string& file : replaced)
            if (fs::exists(UndoDir() + file, ignored))
                fs::rename(UndoDir() + file, DataDir() + file);
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            if (fs::is_directory(fs::symlink_status(DataDir() + *folder, ignored)))
                fs::remove(DataDir() + *folder, ignored); // only when empty
        SyncDataFolder();
    }

    // Notes the staged files of a folder below an account's restore folder.
    void Collect(const std::string& account, const std::string& relative) {
        const std::string here = account + "/" + relative;
        const fs::file_status folder = fs::symlink_status(DataDir() + here);
        if (!fs::exists(folder))
            newFolders_.push_back(here);
        else if (!fs::is_directory(folder))
            throw TVexaException("备份中的文件夹 " + here + " 与已有文件同名，不能恢复。");
        std::vector<fs::directory_entry> entries(fs::directory_iterator(RestoreDir() + here), {});
        std::sort(entries.begin(), entries.end());
        for (const fs::directory_entry& entry : entries) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory())
                Collect(account, relative + name + "/");
            else
                files_.emplace_back(here + name, Replaces(here + name));
        }
    }

    // True when the staged file replaces a file of the account; a folder or link of that name
    // is not replaced.
    static bool Replaces(const std::string& file) {
        const fs::file_status status = fs::symlink_status(DataDir() + file);
        if (fs::exists(status) && !fs::is_regular_file(status))
            throw TVexaException("备份中的文件 " + file + " 与已有文件夹或链接同名，不能恢复。");
        return fs::exists(status);
    }

    static void SyncDataFolder() {
        const int fd = open(DataDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            syncfs(fd);
            close(fd);
        }
    }

    std::string token_;
    std::vector<std::string> newFolders_;             // below data/, parents first
    std::vector<std::pair<std::string, bool>> files_; // below data/; true: replaces a file
};

// The working folder of one restore, private to the user and gone when it ends, however it
// ends: the unpacked files wait there until they are placed.
class TRestoreFolder {
public:
    TRestoreFolder() {
        ResetDir(RestoreDir());
        fs::permissions(RestoreDir(), fs::perms::owner_all);
    }
    ~TRestoreFolder() { RemoveWorkDir(RestoreDir()); }
    TRestoreFolder(const TRestoreFolder&) = delete;
    TRestoreFolder& operator=(const TRestoreFolder&) = delete;
};

} // namespace

void RecoverInterruptedRestore() {
    TRestoreJournal::Settle();
    // what a crash left of the working files: staged files, the item list, the archive's copy
    RemoveWorkDir(RestoreDir());
    RemoveWorkDir(StagingDir());
}

std::string BackUpFormList(std::unique_ptr<TStringList> List) {
    RecoverInterruptedRestore();
    ResetDir(StagingDir());
    fs::permissions(StagingDir(), fs::perms::owner_all);
    // Inner archives that do not fit in memory wait there: the folder never outlives the call.
    const TRemovedOnExit staging{StagingDir()};
    TBackupWriter writer;
    for (const auto& line : List->Entries()) {
        const auto* entry = dynamic_cast<const TVexaList*>(line.Object.get());
        if (!entry)
            continue;
        const std::string taxpayerID = entry->GetString("TaxpayerID");
        if (!taxpayerID.empty() && writer.HasAccount(taxpayerID))
            continue;
        writer.AddAccounts(taxpayerID);
        if (taxpayerID.empty())
            break; // every account is in the list now
    }
    for (const auto& line : List->Entries())
        if (const auto* entry = dynamic_cast<const TVexaList*>(line.Object.get()))
            writer.AddForms(*entry);
    writer.Finish().Write(BackupZip());
    return BackupZip();
}

namespace {

// Merges the item lists of the backup and places the files, all or nothing; false when an
// existing row could not be updated.
bool MergeAndPlace(const TDirZipArchive& archive, const std::vector<std::string>& lists,
                   zip::TExtractBudget& budget) {
    TRestorer restorer(archive.Names(), budget);
    VexaDM->StartTransaction(nullptr);
    try {
        for (const std::string& list : lists) {
            const std::shared_ptr<TItem> root =
                TVexaXMLBeanParser::ParseXmlToItem(ItemListText(archive.Read(list)));
            Step("merged");
            if (root && !restorer.Merge(*root)) {
                VexaDM->Rollback();
                return false;
            }
        }
        restorer.UnpackFiles(archive);
        Step("unpacked");
        const TRestoreJournal journal(restorer.Unpacked());
        Step("journal");
        journal.Place();
        Step("placed");
        VexaSystemConfig->SetGlobalValue(TRestoreJournal::RestoreMarkKey, journal.Token());
        VexaDM->Commit(true);
        Step("committed");
    } catch (...) {
        if (VexaDM->GetInTransaction())
            VexaDM->Rollback();
        RecoverInterruptedRestore();
        throw;
    }
    RecoverInterruptedRestore();
    return true;
}

} // namespace

bool RestoreFormList(const std::string& ZipPath) {
    RecoverInterruptedRestore();
    std::error_code error;
    if (!fs::is_regular_file(ZipPath, error))
        return false;
    const TRestoreFolder folder;
    zip::TExtractBudget budget;
    const TDirZipArchive archive(ZipPath, budget);
    // The item lists, in the same order on every system.
    std::vector<std::string> lists;
    for (const std::string& name : archive.Names())
        if (name.size() >= 3 && name[0] != '.' &&
            rtl::LowerCase(name.substr(name.size() - 3)) == "xml")
            lists.push_back(name);
    if (lists.empty())
        return false;
    std::sort(lists.begin(), lists.end());
    return MergeAndPlace(archive, lists, budget);
}

} // namespace vexa
