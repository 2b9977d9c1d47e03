// The backup and restore of taxpayer accounts and forms, without its window: the tree of
// accounts and forms to choose from, the backup of the chosen ones into a directory archive of
// data packets and data files, and the restore of a chosen part of such an archive.
//
// Archive content: "Account.xml", "AccountProp.xml", "Form.xml", "FormDataList.xml" (when the
// database keeps cell values) and each chosen form's data file under its own name; a second
// form of another account with the same file name goes under "<account ID>/<name>" instead.
// Passwords enter the archive only in a digest form: a taxpayer password stored in the clear
// is left out, and so is the portal password.
//
// A restore runs in one transaction: an account found under the same taxpayer ID but linked
// to another user is left alone, form rows are replaced only within the account restored
// into, and the data files move to their places only after the commit, so that a failed or
// interrupted restore changes nothing. The duplicate questions and the notices of what a
// restore left out go through the message-box presenter (caption "数据恢复").
#pragma once

#include "workspace/unitDataPacket.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexa {

// The rows of a packet by the text of one column.
using TRowGroups = std::unordered_map<std::string, std::vector<std::size_t>>;

// What a node of the tree stands for.
struct TDBObj {
    std::string Kind;    // "Account" or "Form"
    std::string ID;      // Account.ID or Form.ID (in the database or in the backup)
    std::string URL;     // a form's data file name
    std::string Caption; // an account's FullName; a form's type description and period
};

// One node of the tree: an account (level 0) or one of its forms (level 1).
struct TBackupNode {
    int Level = 0;
    std::string Text; // "企业： <name> <<number>>" or "报表： <caption>"
    TDBObj Obj;
    bool Ticked = false;
    int Parent = -1; // the account node of a form
};

class TTaxBackup {
public:
    // A private working folder is made for each backup and restore and removed afterwards.
    TTaxBackup();
    ~TTaxBackup();
    TTaxBackup(const TTaxBackup&) = delete;
    TTaxBackup& operator=(const TTaxBackup&) = delete;

    // The tree, accounts each followed by their forms.
    std::vector<TBackupNode> Nodes;
    // Ticks or unticks a node: an account passes its state to its forms; ticking a form ticks
    // its account too.
    void SetTicked(std::size_t Index, bool Ticked);
    // "全选" / "全清".
    void TickAll(bool Ticked);
    // True when at least one node is ticked.
    bool AnyTicked() const;

    // The tree of the logged-in user's accounts of type "0" with their forms of category
    // "TAX", newest first; all ticked.
    void LoadDataFromDB();
    // The name the save dialog proposes: "系统数据备份_" + the date + ".zip".
    static std::string DefaultBackupFileName(double Today);
    // Writes the ticked accounts and forms into the archive File. False on failure, with the
    // reason in LastError; the previous File then stays.
    bool SaveToFile(const std::string& File);
    // Reads the archive File into the tree (all ticked). False when the archive cannot be
    // read ("备份文件读取失败！"), with the tree left empty.
    bool LoadDataFromFile(const std::string& File);
    // Restores the ticked accounts and forms of the loaded archive. True when committed (the
    // tree is then empty); false with LastError when nothing was restored.
    bool RestoreData();
    // What the last committed restore wrote: accounts added or overwritten, forms added or
    // replaced.
    int RestoredAccounts = 0;
    int RestoredForms = 0;

    // The reason of the last failure.
    std::string LastError;

private:
    struct TStagedFile {
        std::string Staged, Final;
    };

    void ResetWorkDir();
    void RemoveWorkDir();
    void AddAccountNode(const std::string& ID, const std::string& FullName,
                        const std::string& TaxPayerID);
    void AddFormNode(const std::string& ID, const std::string& URL, const std::string& Caption);
    std::vector<int> TickedIDs(const char* Kind) const;
    void WriteBackupFiles();
    int RestoreAccount(const TBackupNode& Node, int& BackupAccountID);
    void UpdateAccountPropData(int BackupAccountID, int AccountID);
    void RestoreForm(const TBackupNode& Node, int BackupAccountID, int AccountID,
                     std::vector<TStagedFile>& Staged);
    void RestoreCellValues(std::size_t FormRow, int BackupAccountID, int AccountID);
    std::string BackupFileOf(int BackupAccountID, const std::string& URL) const;

    std::string workDir_;
    TDataPacket accounts_, props_, forms_;
    std::optional<TDataPacket> dataList_;
    // Accounts and forms by ID, properties and cell values by account ID.
    TRowGroups accountRows_, formRows_, propRows_, dataListRows_;
};

} // namespace vexa
