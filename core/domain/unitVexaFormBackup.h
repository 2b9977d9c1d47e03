// The form backup: taxpayer accounts, their properties and their forms with the forms' data
// files written into one password-protected zip with an item list, and such a zip merged back
// into the local database and the accounts' folders.
#pragma once

#include "core/utils/unitVexaClasses.h"

#include <functional>
#include <memory>
#include <string>

namespace vexa {

// The item list inside a backup zip.
inline constexpr const char* BackupItemListName = "formdata.xml";

// Writes <root>data/Backup.zip from List, a string list whose objects are TVexaList entries
// with the keys TaxpayerID (empty: all accounts, and the last entry read for accounts),
// FormTypeName (empty: all forms of the account), BizDateBegin and BizDateEnd (with a form
// type: only the form of exactly that period) and ContentType ("1": form files inline in the
// item list, else as zips beside it). Returns the zip's path. The list is consumed. The item
// list's folder is the user's alone and is removed when the call ends.
std::string BackUpFormList(std::unique_ptr<TStringList> List);

// Merges a zip that BackUpFormList wrote into the database (accounts by TaxPayerID, properties
// by their address, forms by account, type and period) and unpacks the forms' files into the
// accounts' folders. All or nothing, also when the process dies half-way: a failure rolls
// every row back and leaves the accounts' folders as they were. The archive is unpacked within
// the limits of zip::TExtractLimits, for all its inner archives together. Its working files
// are readable by the user only and are removed when the call ends. False when the zip holds
// no item list or an existing row cannot be updated; other failures raise.
bool RestoreFormList(const std::string& ZipPath);

// Finishes or undoes a restore that the process did not live to complete (see RestoreFormList):
// run when the database opens and before every backup and restore.
void RecoverInterruptedRestore();

// Called with the name of each step of a restore at which a crash must leave a whole state
// ("merged", "unpacking" while the files are unpacked, "unpacked", "journal", "placing" halfway
// through the moves, "placed", "committed"); tests end the process there. Called from the
// unpacking threads too.
extern std::function<void(const char*)> RestoreStepObserver;

} // namespace vexa
