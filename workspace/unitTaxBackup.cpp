// The account and form backup: data packets of the chosen rows and the forms' data files in a
// private working folder, packed into a directory archive; and the restore of an unpacked
// archive into the local database in one transaction.
#include "workspace/unitTaxBackup.h"

#include "core/database/dmAccount.h"
#include "core/database/dmFormData.h"
#include "core/database/dmVexa.h"
#include "core/domain/unitVexaAccount.h"
#include "core/domain/unitVexaForm.h"
#include "core/globals/unitConsts.h"
#include "core/globals/unitVexaSystem.h"
#include "core/utils/unitSystem_Files.h"
#include "core/utils/unitVexaException.h"
#include "core/windows/unitVexaCommon.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "workspace/unitFormDataBackupAndRestore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vexa {

namespace {

// The names are shared by WriteBackupFiles and LoadDataFromFile, so changing one makes existing
// backups unreadable. Only the cell value list is optional: it is written when its table exists,
// and its presence is checked before loading.
constexpr const char* AccountFile = "Account.xml";
constexpr const char* AccountPropFile = "AccountProp.xml";
constexpr const char* FormFile = "Form.xml";
constexpr const char* FormDataListFile = "FormDataList.xml";

// "(-1,3,5)": the IDs come from the database as integers; -1 keeps an empty list valid.
std::string IdList(const std::vector<int>& ids) {
    std::string list = "(-1";
    for (int id : ids)
        list += "," + std::to_string(id);
    return list + ")";
}

// The rows of a select as a packet (through the query the backup shares with its window).
TDataPacket Select(const std::string& sql) {
    // The rows are copied into the packet before the second Close, so the shared query is left
    // closed for its next user.
    dataset::TQuery& query = FormDataDM->qSaveXml;
    query.Close();
    query.SetSQL(sql);
    query.Open();
    TDataPacket packet = DataSetToPacket(query);
    query.Close();
    return packet;
}

// The comparison is exact: any other setting, "sha1" included, counts as no digest, and
// WriteBackupFiles then empties the password column.
bool PasswordsStoredAsDigest() {
    const std::string& form = VexaSystemConfig->AccountPwdEncryptType();
    return form == "SHA1" || form == "MD5";
}

// Sets the values to NULL but keeps the column, so the packet's layout stays the same and
// RestoreAccount can tell a password left out from an empty one. A packet without the column is
// left as it is.
void ClearColumn(TDataPacket& packet, const char* name) {
    int index = packet.FieldIndex(name);
    if (index >= 0)
        for (auto& row : packet.Rows)
            row[static_cast<std::size_t>(index)] = std::monostate{};
}

std::string DateText(double value) {
    return rtl::DateToStr(value);
}

// The rows of the packet by the text of the column, rows where it is NULL left out.
TRowGroups GroupRows(const TDataPacket& packet, const char* column) {
    // The groups hold row numbers in ascending order, not copies, so they are valid only while the
    // packet is unchanged. An AccountID column of 7, 9, 7 gives "7" rows 0 and 2, and "9" row 1. A
    // packet without the column gives no groups.
    TRowGroups groups;
    const int index = packet.FieldIndex(column);
    if (index < 0)
        return groups;
    for (std::size_t row = 0; row < packet.Rows.size(); ++row) {
        const dataset::TValue& value = packet.Rows[row][static_cast<std::size_t>(index)];
        if (!dataset::IsNull(value))
            groups[dataset::ValueToString(value)].push_back(row);
    }
    return groups;
}

// The rows of a group, none when there is no such group.
const std::vector<std::size_t>& RowsOf(const TRowGroups& groups, const std::string& key) {
    // The empty vector is static because a reference to it is returned; a local one would be gone
    // by the time the caller reads it.
    static const std::vector<std::size_t> none;
    auto found = groups.find(key);
    return found == groups.end() ? none : found->second;
}

// The first row whose column (grouped in groups) holds the integer, if any.
std::optional<std::size_t> FindRow(const TRowGroups& groups, int id) {
    // The key is the plain decimal text of the number, so a column value of "007" is not found for
    // 7. When several rows carry the same ID, the first one in the packet wins.
    const std::vector<std::size_t>& rows = RowsOf(groups, std::to_string(id));
    return rows.empty() ? std::nullopt : std::optional<std::size_t>(rows.front());
}

int IntOf(const TDataPacket& packet, std::size_t row, const char* column) {
    return dataset::ValueToInt32(packet.Value(row, column));
}

double DateOf(const TDataPacket& packet, std::size_t row, const char* column) {
    return dataset::ValueToDouble(packet.Value(row, column));
}

// True for a finite day number from 0001-01-01 to the end of 9999-12-31, the dates that the
// calendar routines decode.
bool InCalendar(double value) {
    // Both bounds are exclusive: 2958465.9, late on the last day, passes and 2958466 does not.
    constexpr double DayBeforeYear1 = -693594, DayAfterYear9999 = 2958466;
    return std::isfinite(value) && value > DayBeforeYear1 && value < DayAfterYear9999;
}

// Every date of the packet's date columns must lie in the calendar; the error names the row.
void CheckDates(const TDataPacket& packet, const char* file) {
    // NULL dates pass, and the row number in the message counts from 1. LoadDataFromFile calls
    // this before a date is turned into text for a caption, and RestoreCellValues later relies on
    // it when it decodes BizDateBegin.
    for (const char* column : {"CreateDate", "ModifiedDate", "BizDateBegin", "BizDateEnd"})
        for (std::size_t row = 0; row < packet.Rows.size(); ++row)
            if (!dataset::IsNull(packet.Value(row, column)) &&
                !InCalendar(DateOf(packet, row, column)))
                throw EDataPacketError(std::string(file) + " 第 " + std::to_string(row + 1) +
                                       " 行的 " + column + " 不是有效的日期：" +
                                       packet.Text(row, column));
}

// Runs a statement of the restore with its parameters.
int Run(const std::string& sql, const std::map<std::string, dataset::TValue>& params) {
    // Returns the count that ExecSQL reports; RestoreCellValues takes 0 to mean that no row
    // matched. The statement goes through qQuery, the same query RestoreForm reads from, so a
    // result still needed there must be fetched before this is called.
    dataset::TQuery& query = FormDataDM->qQuery;
    query.Close();
    query.SetSQL(sql);
    for (const auto& [name, value] : params)
        query.ParamByName(name).SetValue(value);
    return static_cast<int>(query.ExecSQL());
}

constexpr const char* RestoreCaption = "数据恢复";

// The duplicate question: OK overwrites.
bool AskOverwrite(const std::string& what) {
    // Any answer other than OK, closing the box included, counts as a refusal.
    return MessageBoxPresenter().Show({RestoreCaption, what + "发现有重复，请确认是否要覆盖！",
                                       MB_OKCANCEL | MB_ICONQUESTION}) == IDOK;
}

void Notice(const std::string& text) {
    MessageBoxPresenter().Show({RestoreCaption, text, MB_OK | MB_ICONWARNING});
}

// A data set that is closed stays closed; an open one is run again so that it shows the restored
// rows.
void Reopen(dataset::TDataSet& dataSet) {
    if (dataSet.Active()) {
        dataSet.Close();
        dataSet.Open();
    }
}

} // namespace

TTaxBackup::TTaxBackup() = default;

// A loaded backup keeps its unpacked files until it is restored, so an object dropped before that
// still has a folder to delete.
TTaxBackup::~TTaxBackup() {
    RemoveWorkDir();
}

// An object has at most one working folder, so the previous one goes first. mkdtemp writes the
// chosen name over the X's in place, which is why the pattern is a modifiable string, and it
// creates the folder for the current user only. The "/" at the end lets the other methods append
// file names directly.
void TTaxBackup::ResetWorkDir() {
    RemoveWorkDir();
    std::string pattern = (fs::temp_directory_path() / "vexa-backup-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw rtl::EInOutError("Cannot create a working folder in " +
                               fs::temp_directory_path().string());
    workDir_ = pattern + "/";
}

// The check keeps DelDirectory from being called with an empty path, and clearing the member makes
// a second call do nothing. Error paths and the destructor can therefore call this without knowing
// whether a folder exists.
void TTaxBackup::RemoveWorkDir() {
    if (!workDir_.empty())
        DelDirectory(workDir_);
    workDir_.clear();
}

// ---- the tree --------------------------------------------------------------------------------

void TTaxBackup::SetTicked(std::size_t Index, bool Ticked) {
    // Keeps the rule that a ticked form has a ticked account: an account passes its state to its
    // forms, and ticking a form ticks its account. Unticking a form leaves the account ticked, so
    // an account can be saved without forms. RestoreData needs the rule, because it passes over
    // unticked accounts and would put their forms under the account handled before.
    TBackupNode& node = Nodes.at(Index);
    node.Ticked = Ticked;
    if (node.Level == 0) {
        for (TBackupNode& form : Nodes)
            if (form.Parent == static_cast<int>(Index))
                form.Ticked = Ticked;
    } else if (Ticked) {
        Nodes.at(static_cast<std::size_t>(node.Parent)).Ticked = true;
    }
}

void TTaxBackup::TickAll(bool Ticked) {
    for (TBackupNode& node : Nodes)
        node.Ticked = Ticked;
}

bool TTaxBackup::AnyTicked() const {
    return std::any_of(Nodes.begin(), Nodes.end(), [](const TBackupNode& n) { return n.Ticked; });
}

// Nodes start ticked, so everything is chosen until the user unticks something. The prefixed text
// is for display; Obj carries the plain ID and name that the later steps and messages use.
void TTaxBackup::AddAccountNode(const std::string& ID, const std::string& FullName,
                                const std::string& TaxPayerID) {
    Nodes.push_back({0,
                     "企业： " + FullName + " <" + TaxPayerID + ">",
                     {"Account", ID, "", FullName},
                     true,
                     -1});
}

void TTaxBackup::AddFormNode(const std::string& ID, const std::string& URL,
                             const std::string& Caption) {
    // The form belongs to the nearest account above it, so its account must be added first. With
    // an account at 0 and forms at 1 and 2, the search for the next form starts at 2 and stops at
    // 0.
    int parent = static_cast<int>(Nodes.size()) - 1;
    while (parent >= 0 && Nodes[static_cast<std::size_t>(parent)].Level != 0)
        --parent;
    Nodes.push_back({1, "报表： " + Caption, {"Form", ID, URL, Caption}, true, parent});
}

// Converting the IDs to integers also means that IdList can put nothing but numbers into the SQL
// text.
std::vector<int> TTaxBackup::TickedIDs(const char* Kind) const {
    std::vector<int> ids;
    for (const TBackupNode& node : Nodes)
        if (node.Ticked && node.Obj.Kind == Kind)
            ids.push_back(rtl::StrToInt(node.Obj.ID));
    return ids;
}

void TTaxBackup::LoadDataFromDB() {
    // Accounts and forms need two queries, since the form query is closed and reopened for each
    // account while the account query is still being stepped through.
    Nodes.clear();
    dataset::TQuery& accounts = AccountDM->qUserAccountForBackup;
    accounts.Close();
    accounts.ParamByName("userid").SetAsInteger(VexaGlobals->CurrentUserID);
    accounts.ParamByName("atype").SetAsString("0");
    accounts.Open();
    dataset::TQuery& forms = FormDataDM->qQuery2;
    for (accounts.First(); !accounts.Eof(); accounts.Next()) {
        const int id = accounts.FieldByName("ID").AsInteger();
        AddAccountNode(std::to_string(id), accounts.FieldByName("FullName").AsString(),
                       VexaAccountHelper->QueryAccountTaxPayerID(id));
        forms.Close();
        // The inner join leaves out a form whose type has no row in FormType.
        forms.SetSQL("SELECT f.ID, f.URL, f.BizDateBegin, f.BizDateEnd, t.Description FROM Form f "
                     "JOIN FormType t ON t.ID = f.FormType WHERE f.AccountID = :aid AND "
                     "t.Category = 'TAX' ORDER BY f.ID DESC");
        forms.ParamByName("aid").SetAsInteger(id);
        for (forms.Open(); !forms.Eof(); forms.Next())
            AddFormNode(forms.FieldByName("ID").AsString(), forms.FieldByName("URL").AsString(),
                        forms.FieldByName("Description").AsString() + "(" +
                            DateText(forms.FieldByName("BizDateBegin").AsFloat()) + "_" +
                            DateText(forms.FieldByName("BizDateEnd").AsFloat()) + ")");
        forms.Close();
    }
    accounts.Close();
}

// ---- backup ----------------------------------------------------------------------------------

std::string TTaxBackup::DefaultBackupFileName(double Today) {
    return "系统数据备份_" + rtl::DateToStr(Today) + ".zip";
}

// An exception from any step ends in LastError and False, and the working folder is removed either
// way. It is the same folder that LoadDataFromFile fills, so a backup loaded earlier must be
// loaded again before it can be restored.
bool TTaxBackup::SaveToFile(const std::string& File) {
    LastError.clear();
    try {
        ResetWorkDir();
        WriteBackupFiles();
        DirectoryCompression(workDir_, File);
        RemoveWorkDir();
        return true;
    } catch (const std::exception& e) {
        LastError = e.what();
        RemoveWorkDir();
        return false;
    }
}

void TTaxBackup::WriteBackupFiles() {
    const std::vector<int> accountIDs = TickedIDs("Account"), formIDs = TickedIDs("Form");
    // Each chosen form's file, flat under its name; a name already taken by another account's
    // form goes into a folder of that account so that neither file is lost.
    std::set<std::string> taken;
    for (const TBackupNode& node : Nodes) {
        if (!node.Ticked || node.Obj.Kind != "Form" || !IsBareFileName(node.Obj.URL))
            continue;
        const std::string& account = Nodes.at(static_cast<std::size_t>(node.Parent)).Obj.ID;
        const std::string source = VexaFormDataDir(rtl::StrToInt(account)) + node.Obj.URL;
        // The row of a form without a file still goes into Form.xml; RestoreForm reports it on
        // restore and leaves it out.
        if (!fs::exists(source))
            continue;
        std::string target = node.Obj.URL;
        // insert reports False for a name already used. If accounts 3 and 5 both have "a.xml", the
        // first is stored as "a.xml" and the second as "5/a.xml", which is the order BackupFileOf
        // relies on.
        if (!taken.insert(target).second) {
            fs::create_directories(workDir_ + account);
            target = account + "/" + node.Obj.URL;
        }
        // Several forms of one account may name the same file and so reach the same target in the
        // account's folder; without overwriting, copy_file would fail there.
        fs::copy_file(source, workDir_ + target, fs::copy_options::overwrite_existing);
    }
    // Takes the cell values whose account, type and year match a ticked form; DISTINCT is needed
    // because two forms of one type and year match the same rows. Adding 2415018.5 turns the
    // stored day number into the Julian day strftime expects: 43831 becomes 2458849.5, which is
    // 2020-01-01, so the year is 2020.
    if (VexaDM->dbMain.TableExists("FormDataList"))
        SaveDataPacket(
            Select("SELECT DISTINCT d.* FROM FormDataList d JOIN Form f ON f.AccountID = "
                   "d.AccountID JOIN FormType t ON t.ID = f.FormType AND t.Name = "
                   "d.FormTypeName WHERE d.AccountID IN " +
                   IdList(accountIDs) + " AND f.ID IN " + IdList(formIDs) +
                   " AND CAST(d.DateRanges AS INTEGER) = "
                   "CAST(strftime('%Y', f.BizDateBegin + 2415018.5) AS INTEGER)"),
            workDir_ + FormDataListFile);
    TDataPacket accounts = Select("SELECT * FROM Account WHERE ID IN " + IdList(accountIDs));
    // A password goes into the file only in a digest form; the portal password never.
    if (!PasswordsStoredAsDigest())
        ClearColumn(accounts, "TaxPayerPWD");
    ClearColumn(accounts, "ZorlaPWD");
    SaveDataPacket(accounts, workDir_ + AccountFile);
    SaveDataPacket(Select("SELECT * FROM AccountProp WHERE AccountID IN " + IdList(accountIDs)),
                   workDir_ + AccountPropFile);
    SaveDataPacket(Select("SELECT * FROM Form WHERE ID IN " + IdList(formIDs)),
                   workDir_ + FormFile);
}

// ---- reading a backup ------------------------------------------------------------------------

bool TTaxBackup::LoadDataFromFile(const std::string& File) {
    // All packets are read and checked before the first node is added, so a failed load leaves an
    // empty tree and no working folder. After success the folder stays, because RestoreForm copies
    // the data files out of it.
    Nodes.clear();
    LastError.clear();
    dataList_.reset();
    try {
        ResetWorkDir();
        // Covers a missing or empty archive (0) as well as the negative codes for a wrong or
        // damaged one.
        if (DirectoryDecompression(workDir_, File) <= 0) {
            LastError = "备份文件读取失败！";
            RemoveWorkDir();
            return false;
        }
        accounts_ = LoadDataPacket(workDir_ + AccountFile);
        props_ = LoadDataPacket(workDir_ + AccountPropFile);
        forms_ = LoadDataPacket(workDir_ + FormFile);
        CheckDates(forms_, FormFile);
        if (fs::exists(workDir_ + FormDataListFile))
            dataList_ = LoadDataPacket(workDir_ + FormDataListFile);
    } catch (const std::exception& e) {
        LastError = std::string("备份文件读取失败！") + e.what();
        RemoveWorkDir();
        return false;
    }
    // These groups index the packets just loaded and must be rebuilt whenever a packet is
    // replaced. RestoreData looks rows up through them instead of scanning the packets for every
    // node.
    accountRows_ = GroupRows(accounts_, "ID");
    formRows_ = GroupRows(forms_, "ID");
    propRows_ = GroupRows(props_, "AccountID");
    dataListRows_ = dataList_ ? GroupRows(*dataList_, "AccountID") : TRowGroups();
    const TRowGroups formsOfAccount = GroupRows(forms_, "AccountID");
    for (std::size_t a = 0; a < accounts_.Rows.size(); ++a) {
        const std::string id = accounts_.Text(a, "ID");
        AddAccountNode(id, accounts_.Text(a, "FullName"), accounts_.Text(a, "TaxPayerID"));
        for (std::size_t f : RowsOf(formsOfAccount, id)) {
            // A file name that is not a bare name would lead out of the account's folder.
            if (!IsBareFileName(forms_.Text(f, "URL")))
                continue;
            const std::string caption =
                VexaFormHelper->QueryFormTypeDescription(IntOf(forms_, f, "FormType")) + "(" +
                DateText(DateOf(forms_, f, "BizDateBegin")) + "_" +
                DateText(DateOf(forms_, f, "BizDateEnd")) + ")";
            AddFormNode(forms_.Text(f, "ID"), forms_.Text(f, "URL"), caption);
        }
    }
    return true;
}

// The account's folder must be tried first. With "a.xml" from account 3 and "5/a.xml" from account
// 5, account 5 finds its own copy, while account 3 has no folder entry and falls back to the flat
// file; the other order would give account 5 the file of account 3.
std::string TTaxBackup::BackupFileOf(int BackupAccountID, const std::string& URL) const {
    const std::string inFolder = workDir_ + std::to_string(BackupAccountID) + "/" + URL;
    return fs::exists(inFolder) ? inFolder : workDir_ + URL;
}

// ---- restore ---------------------------------------------------------------------------------

bool TTaxBackup::RestoreData() {
    // Rows and files change in two stages: the rows inside one transaction, the files as staged
    // copies that are renamed only after the commit. When an exception interrupts the first stage,
    // the rows are rolled back and the staged copies deleted, while the tree and working folder
    // stay, so the restore can be tried again.
    LastError.clear();
    RestoredAccounts = RestoredForms = 0;
    std::vector<TStagedFile> staged;
    try {
        VexaDM->StartTransaction(nullptr);
        int backupAccountID = -1, accountID = -1;
        // The order of Nodes matters: an account sets both IDs, and the forms after it use them
        // until the next account. An account left out returns -1, which skips its forms.
        for (const TBackupNode& node : Nodes) {
            if (!node.Ticked)
                continue;
            if (node.Level == 0)
                accountID = RestoreAccount(node, backupAccountID);
            else if (accountID > 0)
                RestoreForm(node, backupAccountID, accountID, staged);
        }
        VexaDM->Commit(true);
    } catch (const std::exception& e) {
        LastError = e.what();
        RestoredAccounts = RestoredForms = 0;
        // StartTransaction itself may be what failed, and then there is nothing to roll back.
        if (VexaDM->GetInTransaction())
            VexaDM->Rollback();
        for (const TStagedFile& file : staged)
            unlink(file.Staged.c_str());
        return false;
    }
    // The rows are committed; the files take their places.
    for (const TStagedFile& file : staged)
        if (rename(file.Staged.c_str(), file.Final.c_str()) != 0 && LastError.empty())
            LastError = "Cannot replace " + file.Final;
    Nodes.clear();
    RemoveWorkDir();
    Reopen(AccountDM->qUserAccount);
    Reopen(FormDataDM->qFormByGather);
    return LastError.empty();
}

// Restores one account; returns the local account's ID, or -1 when the account is left out
// (its forms then too).
int TTaxBackup::RestoreAccount(const TBackupNode& Node, int& BackupAccountID) {
    // The backup's ID serves only to find rows and files inside the backup; whatever is written
    // locally uses the returned ID.
    BackupAccountID = rtl::StrToInt(Node.Obj.ID);
    std::optional<std::size_t> row = FindRow(accountRows_, BackupAccountID);
    if (!row)
        return -1;
    const std::string fullName = accounts_.Text(*row, "FullName");
    const std::string taxPayerID = accounts_.Text(*row, "TaxPayerID");
    const std::string loginName = accounts_.Text(*row, "TaxPayerLoginName");
    const std::string type = accounts_.Text(*row, "AccountType");
    // NULL means that the backup carries no password, and an update then keeps the local one; an
    // empty text counts as a password and replaces it.
    const bool hasPassword = !dataset::IsNull(accounts_.Value(*row, "TaxPayerPWD"));
    const std::string password = accounts_.Text(*row, "TaxPayerPWD");

    // The tax payer ID identifies the account, since the numeric ID of another database may belong
    // to a different account here.
    int id = AccountDM->QueryAccountIDByTPID(taxPayerID);
    if (id < 0) {
        id = AccountDM->InsertAccount(fullName, taxPayerID, password, loginName, type);
        AccountDM->LinkUserAccount(VexaGlobals->CurrentUserID, id);
        ++RestoredAccounts;
    } else {
        // An account that exists but is not linked to the current user is neither changed nor
        // given forms.
        TAccountIDs mine = AccountDM->QueryLinkAccountIDsByUserID(VexaGlobals->CurrentUserID);
        if (std::find(mine.begin(), mine.end(), id) == mine.end()) {
            Notice("企业：<" + Node.Obj.Caption + "> 属于其他用户，未恢复。");
            return -1;
        }
        if (!AskOverwrite("企业：<" + Node.Obj.Caption + "> "))
            return id; // the account stays as it is; its forms go under it
        AccountDM->UpdateAccount(id, fullName, taxPayerID,
                                 hasPassword ? password : AccountDM->QueryAccountTaxPayerPWD(id),
                                 loginName, type);
        ++RestoredAccounts;
    }
    // Reached for a new or overwritten account; when the user declines, the return above leaves
    // the properties alone too.
    UpdateAccountPropData(BackupAccountID, id);
    return id;
}

// A database error ends the loop, so the properties after it are not stored either, but the
// account and its forms go on. Exceptions of other types reach RestoreData and undo the whole
// restore.
void TTaxBackup::UpdateAccountPropData(int BackupAccountID, int AccountID) {
    try {
        for (std::size_t p : RowsOf(propRows_, std::to_string(BackupAccountID)))
            VexaAccountHelper->SaveAccountProp(AccountID, props_.Text(p, "Category"),
                                               props_.Text(p, "SubCategory"),
                                               props_.Text(p, "Name"), props_.Text(p, "Value"));
        // Must come after the loop: the flag describes this installation, so the value from the
        // local .ini file has to replace one that came with the backup. Only "2" gives "1"; a
        // missing file or key gives "0".
        if (AccountID >= 1) {
            const bool plus = ReadIniFile(VexaGlobals->RootPath + "bin/BrancheVer.ini", "SYSTEM",
                                          "KORVANPLUSFUNC", "") == "2";
            VexaAccountHelper->SaveAccountProp(AccountID, "TAX", "QYSDSND", "KORVANPLUSFUNC",
                                               plus ? "1" : "0");
        }
    } catch (const dataset::EDatabaseError&) {
        // A property that cannot be stored does not stop the restore of the account.
    }
}

void TTaxBackup::RestoreForm(const TBackupNode& Node, int BackupAccountID, int AccountID,
                             std::vector<TStagedFile>& Staged) {
    std::optional<std::size_t> row = FindRow(formRows_, rtl::StrToInt(Node.Obj.ID));
    // The account is compared as well because FindRow returns the first row with this ID, which in
    // a backup with repeated IDs could belong to another account.
    if (!row || forms_.Text(*row, "AccountID") != std::to_string(BackupAccountID))
        return;
    const std::string url = forms_.Text(*row, "URL");
    const std::string source = BackupFileOf(BackupAccountID, url);
    if (!IsBareFileName(url) || !fs::is_regular_file(source)) {
        Notice("报表：<" + Node.Obj.Caption + "> 的数据文件不在备份中，未恢复。");
        return;
    }
    // Only the account restored into counts: another account's form of the same file name
    // lives in its own folder and stays.
    dataset::TQuery& query = FormDataDM->qQuery;
    query.Close();
    query.SetSQL("SELECT COUNT(*) AS N FROM Form WHERE URL = :url AND AccountID = :aid");
    query.ParamByName("url").SetAsString(url);
    query.ParamByName("aid").SetAsInteger(AccountID);
    query.Open();
    // The count is taken out and the query closed here because Run uses the same query object.
    const bool duplicate = query.FieldByName("N").AsInteger() > 0;
    query.Close();
    if (duplicate) {
        if (!AskOverwrite("报表：<" + Node.Obj.Caption + "> "))
            return;
        // Removes every row of this account with the file name, so one row remains after the
        // insert. The old data file is not touched yet; the rename after the commit replaces it,
        // and a rollback therefore finds it intact.
        Run("DELETE FROM Form WHERE URL = :url AND AccountID = :aid",
            {{"url", url}, {"aid", std::int64_t{AccountID}}});
    }
    // The row is inserted under the local account and without the form's ID from the backup, which
    // may already stand for another form here.
    FormDataDM->InsertForm(AccountID, IntOf(forms_, *row, "FormType"), forms_.Text(*row, "Version"),
                           forms_.Text(*row, "Build"), IntOf(forms_, *row, "CreateUser"),
                           DateOf(forms_, *row, "CreateDate"), DateOf(forms_, *row, "ModifiedDate"),
                           url, DateOf(forms_, *row, "BizDateBegin"),
                           DateOf(forms_, *row, "BizDateEnd"), forms_.Text(*row, "BizDateType"),
                           "");
    // The file waits beside its place under a hidden name until the rows are committed.
    const std::string dir = VexaFormDataDir(AccountID);
    // mkstemp does not create folders, and a newly inserted account may not have one yet.
    OSForceDirectories(dir);
    // For "a.xml" the pattern is ".a.xml.restore-XXXXXX", and mkstemp replaces the X's with
    // characters that make the name unique.
    std::string stagedName = dir + "." + url + ".restore-XXXXXX";
    int fd = mkstemp(stagedName.data());
    if (fd < 0)
        throw rtl::EInOutError("Cannot create a file in " + dir);
    close(fd);
    // Recorded before the copy starts, so that RestoreData also deletes the staged file when the
    // copy fails halfway.
    Staged.push_back({stagedName, dir + url});
    // mkstemp has already created the file empty, so the copy must be allowed to overwrite it.
    fs::copy_file(source, stagedName, fs::copy_options::overwrite_existing);
    RestoreCellValues(*row, BackupAccountID, AccountID);
    ++RestoredForms;
}

// Brings over the cell values of one form, selected by the backup account, the type name and the
// year in which the form's period begins. It does nothing when the backup has no such list or the
// local database lacks the table. The type name is looked up here by the number in the backup, so
// type numbers must mean the same in both databases.
void TTaxBackup::RestoreCellValues(std::size_t FormRow, int BackupAccountID, int AccountID) {
    if (!dataList_ || !VexaDM->dbMain.TableExists("FormDataList"))
        return;
    const std::string typeName =
        FormDataDM->QueryFormTypeNameByID(IntOf(forms_, FormRow, "FormType"));
    const std::string year =
        std::to_string(rtl::DecodeDateTime(DateOf(forms_, FormRow, "BizDateBegin")).Year);
    for (std::size_t r : RowsOf(dataListRows_, std::to_string(BackupAccountID))) {
        if (dataList_->Text(r, "FormTypeName") != typeName ||
            dataList_->Text(r, "DateRanges") != year)
            continue;
        const std::map<std::string, dataset::TValue> params = {
            {"aid", std::int64_t{AccountID}},
            {"ftn", typeName},
            {"fsn", dataList_->Text(r, "FormSheetName")},
            {"cn", dataList_->Text(r, "CellName")},
            {"dr", year},
            {"v", dataList_->Value(r, "Value")}};
        // Updates first and inserts only when no row matched, so restoring the same backup twice
        // does not double the values. Both statements use all six parameters, which lets them
        // share one map.
        if (Run("UPDATE FormDataList SET Value = :v WHERE FormTypeName = :ftn AND FormSheetName = "
                ":fsn AND CellName = :cn AND DateRanges = :dr AND AccountID = :aid",
                params) == 0)
            Run("INSERT INTO FormDataList (AccountID, FormTypeName, FormSheetName, CellName, "
                "DateRanges, Value) VALUES (:aid, :ftn, :fsn, :cn, :dr, :v)",
                params);
    }
}

} // namespace vexa
