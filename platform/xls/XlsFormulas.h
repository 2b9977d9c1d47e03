// The file boundary of formulas: BIFF8 tokens to the workbook model's formula tokens and back.
// Both are reverse-Polish lists; what differs is how sheets, names and functions are numbered.
#pragma once

#include "platform/spreadsheet/Formula.h"
#include "platform/xls/BiffFormula.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vexa::xls {

// What a file's tokens refer to by number.
struct FormulaLinks {
    std::vector<int> sheetOfXti; // model sheet of each EXTERNSHEET entry; -1 when it is not
                                 // exactly one sheet of this workbook
    std::vector<std::vector<std::string>> externNamesOfXti; // EXTERNNAMEs behind each entry
    std::vector<std::string> names;                         // NAME records in file order
};

// The model's formula for file tokens; nothing when the model cannot hold what they say
// (unions, references to other workbooks or across several sheets, constant arrays, macro
// functions). XlsError when the tokens are malformed (no single expression, a missing name).
std::optional<sheet::Formula> ToModelFormula(const std::vector<Ptg>& ptgs,
                                             const FormulaLinks& links);

// The model's error code of a file error byte (#NULL! ... #N/A); XlsError for any other byte.
sheet::ErrorCode ModelError(std::uint8_t code);

// The prefix that marks a function newer than the format when it is stored by name.
inline constexpr std::string_view kFutureFunctionPrefix = "_xlfn.";

// Gives the 1-based NAME index under which a defined name (function false) or a function
// stored by name (function true) is written.
using NameIndexer = std::function<std::uint16_t(const std::string& name, bool function)>;

// The file tokens of a model formula; sheets are written as EXTERNSHEET entries numbered like
// the sheets. XlsError for a formula the format cannot hold.
std::vector<Ptg> FromModelFormula(const sheet::Formula& formula, const NameIndexer& nameIndex);

} // namespace vexa::xls
