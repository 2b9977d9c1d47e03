// The implementations behind the function table, in groups of their own files, and the
// argument helpers they share. Internal to the formula engine.
#pragma once

#include "platform/spreadsheet/FormulaInterpreter.h"

#include <string>

namespace vexa::sheet::functions {

// --- argument helpers (FunctionArgs.cpp) ---
// An error value.
TCellValue Err(TErrorCode code);
// Argument i as a number; false with the error to return.
bool ArgNumber(const TFunctionCall& c, int i, double& n, TCellValue& error);
// Argument i as a whole number, truncated toward zero; #NUM! beyond a billion.
bool ArgInteger(const TFunctionCall& c, int i, int& n, TCellValue& error);
// Argument i as text (numbers by their General text, booleans as TRUE/FALSE).
bool ArgText(const TFunctionCall& c, int i, std::string& text, TCellValue& error);
// Argument i as a boolean.
bool ArgBool(const TFunctionCall& c, int i, bool& b, TCellValue& error);
// Optional argument i: its value when given and not left empty, else the fallback.
bool OptNumber(const TFunctionCall& c, int i, double fallback, double& n, TCellValue& error);
bool OptInteger(const TFunctionCall& c, int i, int fallback, int& n, TCellValue& error);
bool OptBool(const TFunctionCall& c, int i, bool fallback, bool& b, TCellValue& error);
// Walks the numbers of every argument as the aggregate functions see them: in references and
// arrays only numbers count; given directly, booleans and number texts count too and other
// text is #VALUE!. Errors anywhere are returned.
template <class Take> bool ForEachNumber(const TFunctionCall& c, Take take, TCellValue& error) {
    for (int i = 0; i < c.Count; ++i) {
        bool ok = true;
        c.ForEach(i, [&](const TCellValue& v, bool inRef) {
            if (v.IsError()) {
                error = v;
                return ok = false;
            }
            if (v.IsNumber()) {
                take(v.Number);
            } else if (!inRef && !v.IsEmpty()) {
                double n;
                if (!CoerceNumber(v, n, error))
                    return ok = false;
                take(n);
            }
            return true;
        });
        if (!ok)
            return false;
    }
    return true;
}
// The numbers of every argument (ForEachNumber), collected.
bool CollectNumbers(const TFunctionCall& c, std::vector<double>& numbers, TCellValue& error);

// Case-insensitive match with the wildcards "*" and "?" ("~" escapes them).
bool WildcardMatch(const char* pattern, const char* text);
// The position of the first match of a wildcard pattern in the text at or after a byte
// offset (case-insensitive), or npos.
size_t WildcardFind(const std::string& pattern, const std::string& text, size_t from);

// Unicode code points of UTF-8 text and back.
std::u32string ToCodePoints(const std::string& utf8);
std::string ToUtf8(const std::u32string& text);
// The text's length in UTF-16 units, as Excel counts characters.
size_t Utf16Length(const std::string& utf8);

// The text of a cell address as ADDRESS and CELL give it: A1 style "$B$3" or R1C1 style
// "R3C2" with the "$" (or brackets) that absNum 1-4 asks for, after "sheet!" when a sheet is
// named (quoted when it needs quotes).
std::string AddressText(int row, int col, int absNum, bool a1, const std::string& sheet);

// --- sums, counts and criteria (FunctionsAggregate.cpp) ---
TOperand Sum(TFunctionCall& c);
TOperand Average(TFunctionCall& c);
TOperand AverageA(TFunctionCall& c);
TOperand Max(TFunctionCall& c);
TOperand Min(TFunctionCall& c);
TOperand Count(TFunctionCall& c);
TOperand CountA(TFunctionCall& c);
TOperand CountBlank(TFunctionCall& c);
TOperand SumIf(TFunctionCall& c);
TOperand CountIf(TFunctionCall& c);
TOperand SumProduct(TFunctionCall& c);
TOperand Product(TFunctionCall& c);
TOperand SumSq(TFunctionCall& c);

// --- order statistics and spread (FunctionsStatistics.cpp) ---
TOperand Large(TFunctionCall& c);
TOperand Small(TFunctionCall& c);
TOperand Median(TFunctionCall& c);
TOperand Rank(TFunctionCall& c);
TOperand StDev(TFunctionCall& c);
TOperand Var(TFunctionCall& c);

// --- conditions and choices (FunctionsLogic.cpp) ---
TOperand If(TFunctionCall& c);
TOperand IfError(TFunctionCall& c);
TOperand And(TFunctionCall& c);
TOperand Or(TFunctionCall& c);
TOperand Not(TFunctionCall& c);
TOperand True(TFunctionCall& c);
TOperand False(TFunctionCall& c);
TOperand Choose(TFunctionCall& c);

// --- information about values and cells (FunctionsInfo.cpp) ---
TOperand IsNa(TFunctionCall& c);
TOperand IsError(TFunctionCall& c);
TOperand IsErr(TFunctionCall& c);
TOperand IsText(TFunctionCall& c);
TOperand IsNonText(TFunctionCall& c);
TOperand IsNumber(TFunctionCall& c);
TOperand IsBlank(TFunctionCall& c);
TOperand IsLogical(TFunctionCall& c);
TOperand IsRef(TFunctionCall& c);
TOperand N(TFunctionCall& c);
TOperand T(TFunctionCall& c);
TOperand Na(TFunctionCall& c);
TOperand ErrorType(TFunctionCall& c);
TOperand Type(TFunctionCall& c);
TOperand Cell(TFunctionCall& c);

// --- rounding and arithmetic (FunctionsMath.cpp) ---
TOperand Round(TFunctionCall& c);
TOperand RoundUp(TFunctionCall& c);
TOperand RoundDown(TFunctionCall& c);
TOperand Int(TFunctionCall& c);
TOperand Trunc(TFunctionCall& c);
TOperand Mod(TFunctionCall& c);
TOperand Abs(TFunctionCall& c);
TOperand Sqrt(TFunctionCall& c);
TOperand Power(TFunctionCall& c);
TOperand Exp(TFunctionCall& c);
TOperand Ln(TFunctionCall& c);
TOperand Log(TFunctionCall& c);
TOperand Log10(TFunctionCall& c);
TOperand Pi(TFunctionCall& c);
TOperand Sign(TFunctionCall& c);
TOperand Ceiling(TFunctionCall& c);
TOperand Floor(TFunctionCall& c);
TOperand Even(TFunctionCall& c);
TOperand Odd(TFunctionCall& c);
TOperand Fact(TFunctionCall& c);
TOperand Combin(TFunctionCall& c);

// --- text (FunctionsText.cpp) ---
TOperand Len(TFunctionCall& c);
TOperand Left(TFunctionCall& c);
TOperand Right(TFunctionCall& c);
TOperand Mid(TFunctionCall& c);
TOperand Trim(TFunctionCall& c);
TOperand Concatenate(TFunctionCall& c);
TOperand TextFn(TFunctionCall& c);
TOperand ValueFn(TFunctionCall& c);
TOperand Rept(TFunctionCall& c);
TOperand Code(TFunctionCall& c);
TOperand Char(TFunctionCall& c);
TOperand Unicode(TFunctionCall& c);
TOperand Unichar(TFunctionCall& c);
TOperand Exact(TFunctionCall& c);
TOperand Find(TFunctionCall& c);
TOperand Search(TFunctionCall& c);
TOperand Substitute(TFunctionCall& c);
TOperand Replace(TFunctionCall& c);
TOperand Upper(TFunctionCall& c);
TOperand Lower(TFunctionCall& c);
TOperand Proper(TFunctionCall& c);
TOperand Fixed(TFunctionCall& c);
TOperand Dollar(TFunctionCall& c);
TOperand Clean(TFunctionCall& c);
TOperand LenB(TFunctionCall& c);
TOperand LeftB(TFunctionCall& c);
TOperand MidB(TFunctionCall& c);
TOperand RightB(TFunctionCall& c);

// --- dates and times (FunctionsDate.cpp) ---
TOperand Date(TFunctionCall& c);
TOperand Year(TFunctionCall& c);
TOperand Month(TFunctionCall& c);
TOperand Day(TFunctionCall& c);
TOperand Today(TFunctionCall& c);
TOperand Now(TFunctionCall& c);
TOperand DateValue(TFunctionCall& c);
TOperand TimeValue(TFunctionCall& c);
TOperand Time(TFunctionCall& c);
TOperand Hour(TFunctionCall& c);
TOperand Minute(TFunctionCall& c);
TOperand Second(TFunctionCall& c);
TOperand Weekday(TFunctionCall& c);
TOperand Days360(TFunctionCall& c);

// --- lookup and reference (FunctionsLookup.cpp) ---
TOperand Row(TFunctionCall& c);
TOperand Rows(TFunctionCall& c);
TOperand Column(TFunctionCall& c);
TOperand Columns(TFunctionCall& c);
TOperand Index(TFunctionCall& c);
TOperand Match(TFunctionCall& c);
TOperand VLookup(TFunctionCall& c);
TOperand HLookup(TFunctionCall& c);
TOperand Lookup(TFunctionCall& c);
TOperand Offset(TFunctionCall& c);
TOperand Indirect(TFunctionCall& c);
TOperand Address(TFunctionCall& c);

} // namespace vexa::sheet::functions
