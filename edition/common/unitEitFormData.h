// What the regional editor puts into a form besides the user's input: the account's initial
// data copied into a new annual return, and the carry-over cells that FORM.SAVETOLOCAL names,
// kept in the table FormDataList when a form is saved and written into next year's new return.
#pragma once

#include "core/xml/XXmlDom.h"

#include <string>
#include <vector>

namespace vexa {

class TVexaTemplate;

// Writes the initial data's values into a new form of the form type ID: the prepaid tax into
// sheet 0 by type (1 → G39, 2 → I21, 3 → F28, 4 → G49), and for type 1 the branch shares,
// the advertising carry-forward (sheet 12) and the loss table (sheet 8). Empty values and year
// elements without KSYLE write nothing. True when any cell was written.
bool ApplyInitialData(TVexaTemplate& Template, int FormTypeID, const TXmlDDocument& Document);

// One carry-over item of FORM.SAVETOLOCAL: a source cell whose value is kept and the target
// cell that next year's form receives it in, on a sheet.
struct TCarryOverItem {
    int Sheet = -1;
    std::string SheetCaption;
    std::string CellName; // "<source>|<target>", the key in FormDataList
    std::string Source, Target;
};

// The items of the live FORM.SAVETOLOCAL (entries separated by ";", each a comma list: a sheet
// caption, where a trailing "%" matches any ending, then "<source>|<target>" items); entries
// whose sheet is not found are left out.
std::vector<TCarryOverItem> CarryOverItems(const TVexaTemplate& Template);

// Keeps the value of every source cell for the account, form type and Year.
void SaveCarryOver(TVexaTemplate& Template, int AccountID, const std::string& FormTypeName,
                   int Year);
// Writes the values kept for Year into their target cells; true when any was written.
bool LoadCarryOver(TVexaTemplate& Template, int AccountID, const std::string& FormTypeName,
                   int Year);

} // namespace vexa
