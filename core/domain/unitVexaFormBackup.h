// The form backup: taxpayer accounts, their properties and their forms with the forms' data
// files written into one password-protected zip with an item list, and such a zip merged back
// into the local database and the accounts' folders.
#pragma once

#include "core/utils/unitVexaClasses.h"

#include <memory>
#include <string>

namespace vexa {

// The item list inside a backup zip.
inline constexpr const char* BackupItemListName = "formdata.xml";

// Writes <root>data/Backup.zip from List, a string list whose objects are TVexaList entries
// with the keys TaxpayerID (empty: all accounts, and the last entry read for accounts),
// FormTypeName (empty: all forms of the account), BizDateBegin and BizDateEnd (with a form
// type: only the form of exactly that period) and ContentType ("1": form files inline in the
// item list, else as zips beside it). Returns the zip's path. The list is consumed.
std::string BackUpFormList(std::unique_ptr<TStringList> List);

// Merges a zip that BackUpFormList wrote into the database (accounts by TaxPayerID, properties
// by their address, forms by account, type and period) and unpacks the forms' files into the
// accounts' folders. All or nothing: a failure rolls every row back and writes no file into
// the accounts' folders. False when the zip holds no item list or an existing row cannot be
// updated; other failures raise.
bool RestoreFormList(const std::string& ZipPath);

} // namespace vexa
