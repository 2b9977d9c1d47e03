// The file boundary of formulas: BIFF8 tokens to the workbook model's formula tokens and back.
// Both are reverse-Polish lists; what differs is how sheets, names and functions are numbered,
// and that the file's tokens carry the class (reference, value, array) Excel evaluates them by.
#pragma once

#include "platform/spreadsheet/Formula.h"
#include "platform/spreadsheet/FormulaClasses.h"
#include "platform/xls/BiffFormula.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexa::xls {

// A NAME record as formulas see it.
struct TNameLink {
    std::string Name; // the name ("Print_Area" for the built-in name)
    int Scope = -1;   // the model sheet of a sheet-local name, or -1
};

// The sheets of an EXTERNSHEET entry for sheets of this workbook that were deleted: their
// references give #REF!.
constexpr int DeletedSheets = -2;

// What a file's tokens refer to by number.
struct TFormulaLinks {
    // The model sheets each EXTERNSHEET entry spans (first, last); (-1, -1) when it is not
    // this workbook's sheets, (DeletedSheets, DeletedSheets) when they were deleted.
    std::vector<std::pair<int, int>> SheetsOfXti;
    std::vector<std::vector<std::string>> ExternNamesOfXti; // EXTERNNAMEs behind each entry
    std::vector<TNameLink> Names;                           // NAME records in file order
};

// The model's formula for file tokens of a formula on a model sheet (-1 for a workbook-wide
// name's); nothing when the model cannot hold what they say (references to other workbooks,
// macro functions). EXlsError when the tokens are malformed (no single expression, a missing
// name).
std::optional<sheet::TFormula> ToModelFormula(const std::vector<TPtg>& ptgs,
                                              const TFormulaLinks& links, int formulaSheet);

// The model's error code of a file error byte (#NULL! ... #N/A); EXlsError for any other byte.
sheet::TErrorCode ModelError(std::uint8_t code);

// The numbers a writer gives what formulas refer to.
struct TFormulaNumbering {
    // The 1-based NAME index of a defined name as a formula sees it (qualifiedSheet: the sheet
    // of "Sheet1!name", or OwnSheet).
    std::function<std::uint16_t(const std::string& name, int qualifiedSheet)> Name;
    // The 1-based NAME index under which a function is called by name.
    std::function<std::uint16_t(const std::string& function)> Function;
    // The EXTERNSHEET entry of a span of model sheets (first == last for one sheet).
    std::function<std::uint16_t(int first, int last)> Sheets;
};

// The file tokens of a model formula that is a cell's, an array formula's or a name's, with
// the classes Excel gives them; references without a sheet stay without one. EXlsError for a
// formula the format cannot hold.
std::vector<TPtg> FromModelFormula(const sheet::TFormula& formula, sheet::TFormulaRoot root,
                                   const TFormulaNumbering& numbering);

} // namespace vexa::xls
