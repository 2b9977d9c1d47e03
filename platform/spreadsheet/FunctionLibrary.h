// The implementations behind the function table, in groups of their own files, and the
// argument helpers they share. Internal to the formula engine.
#pragma once

#include "platform/spreadsheet/FormulaInterpreter.h"

#include <string>

namespace vexa::sheet::functions {

// --- argument helpers (FunctionArgs.cpp) ---
// An error value.
Value Err(ErrorCode code);
// Argument i as a number; false with the error to return.
bool ArgNumber(const FunctionCall& c, int i, double& n, Value& error);
// Argument i as a whole number, truncated toward zero; #NUM! beyond a billion.
bool ArgInteger(const FunctionCall& c, int i, int& n, Value& error);
// Argument i as text (numbers by their General text, booleans as TRUE/FALSE).
bool ArgText(const FunctionCall& c, int i, std::string& text, Value& error);
// Argument i as a boolean.
bool ArgBool(const FunctionCall& c, int i, bool& b, Value& error);
// Optional argument i: its value when given and not left empty, else the fallback.
bool OptNumber(const FunctionCall& c, int i, double fallback, double& n, Value& error);
bool OptInteger(const FunctionCall& c, int i, int fallback, int& n, Value& error);
bool OptBool(const FunctionCall& c, int i, bool fallback, bool& b, Value& error);
// Walks the numbers of every argument as the aggregate functions see them: in references and
// arrays only numbers count; given directly, booleans and number texts count too and other
// text is #VALUE!. Errors anywhere are returned.
template <class Take> bool ForEachNumber(const FunctionCall& c, Take take, Value& error) {
    for (int i = 0; i < c.Count; ++i) {
        bool ok = true;
        c.ForEach(i, [&](const Value& v, bool inRef) {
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
bool CollectNumbers(const FunctionCall& c, std::vector<double>& numbers, Value& error);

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
Operand Sum(FunctionCall& c);
Operand Average(FunctionCall& c);
Operand AverageA(FunctionCall& c);
Operand Max(FunctionCall& c);
Operand Min(FunctionCall& c);
Operand Count(FunctionCall& c);
Operand CountA(FunctionCall& c);
Operand CountBlank(FunctionCall& c);
Operand SumIf(FunctionCall& c);
Operand CountIf(FunctionCall& c);
Operand SumProduct(FunctionCall& c);
Operand Product(FunctionCall& c);
Operand SumSq(FunctionCall& c);

// --- order statistics and spread (FunctionsStatistics.cpp) ---
Operand Large(FunctionCall& c);
Operand Small(FunctionCall& c);
Operand Median(FunctionCall& c);
Operand Rank(FunctionCall& c);
Operand StDev(FunctionCall& c);
Operand Var(FunctionCall& c);

// --- conditions and choices (FunctionsLogic.cpp) ---
Operand If(FunctionCall& c);
Operand IfError(FunctionCall& c);
Operand And(FunctionCall& c);
Operand Or(FunctionCall& c);
Operand Not(FunctionCall& c);
Operand True(FunctionCall& c);
Operand False(FunctionCall& c);
Operand Choose(FunctionCall& c);

// --- information about values and cells (FunctionsInfo.cpp) ---
Operand IsNa(FunctionCall& c);
Operand IsError(FunctionCall& c);
Operand IsErr(FunctionCall& c);
Operand IsText(FunctionCall& c);
Operand IsNonText(FunctionCall& c);
Operand IsNumber(FunctionCall& c);
Operand IsBlank(FunctionCall& c);
Operand IsLogical(FunctionCall& c);
Operand IsRef(FunctionCall& c);
Operand N(FunctionCall& c);
Operand T(FunctionCall& c);
Operand Na(FunctionCall& c);
Operand ErrorType(FunctionCall& c);
Operand Type(FunctionCall& c);
Operand Cell(FunctionCall& c);

// --- rounding and arithmetic (FunctionsMath.cpp) ---
Operand Round(FunctionCall& c);
Operand RoundUp(FunctionCall& c);
Operand RoundDown(FunctionCall& c);
Operand Int(FunctionCall& c);
Operand Trunc(FunctionCall& c);
Operand Mod(FunctionCall& c);
Operand Abs(FunctionCall& c);
Operand Sqrt(FunctionCall& c);
Operand Power(FunctionCall& c);
Operand Exp(FunctionCall& c);
Operand Ln(FunctionCall& c);
Operand Log(FunctionCall& c);
Operand Log10(FunctionCall& c);
Operand Pi(FunctionCall& c);
Operand Sign(FunctionCall& c);
Operand Ceiling(FunctionCall& c);
Operand Floor(FunctionCall& c);
Operand Even(FunctionCall& c);
Operand Odd(FunctionCall& c);
Operand Fact(FunctionCall& c);
Operand Combin(FunctionCall& c);

// --- text (FunctionsText.cpp) ---
Operand Len(FunctionCall& c);
Operand Left(FunctionCall& c);
Operand Right(FunctionCall& c);
Operand Mid(FunctionCall& c);
Operand Trim(FunctionCall& c);
Operand Concatenate(FunctionCall& c);
Operand TextFn(FunctionCall& c);
Operand ValueFn(FunctionCall& c);
Operand Rept(FunctionCall& c);
Operand Code(FunctionCall& c);
Operand Char(FunctionCall& c);
Operand Exact(FunctionCall& c);
Operand Find(FunctionCall& c);
Operand Search(FunctionCall& c);
Operand Substitute(FunctionCall& c);
Operand Replace(FunctionCall& c);
Operand Upper(FunctionCall& c);
Operand Lower(FunctionCall& c);
Operand Proper(FunctionCall& c);
Operand Fixed(FunctionCall& c);
Operand Dollar(FunctionCall& c);
Operand Clean(FunctionCall& c);
Operand LenB(FunctionCall& c);
Operand LeftB(FunctionCall& c);
Operand MidB(FunctionCall& c);
Operand RightB(FunctionCall& c);

// --- dates and times (FunctionsDate.cpp) ---
Operand Date(FunctionCall& c);
Operand Year(FunctionCall& c);
Operand Month(FunctionCall& c);
Operand Day(FunctionCall& c);
Operand Today(FunctionCall& c);
Operand Now(FunctionCall& c);
Operand DateValue(FunctionCall& c);
Operand TimeValue(FunctionCall& c);
Operand Time(FunctionCall& c);
Operand Hour(FunctionCall& c);
Operand Minute(FunctionCall& c);
Operand Second(FunctionCall& c);
Operand Weekday(FunctionCall& c);
Operand Days360(FunctionCall& c);

// --- lookup and reference (FunctionsLookup.cpp) ---
Operand Row(FunctionCall& c);
Operand Rows(FunctionCall& c);
Operand Column(FunctionCall& c);
Operand Columns(FunctionCall& c);
Operand Index(FunctionCall& c);
Operand Match(FunctionCall& c);
Operand VLookup(FunctionCall& c);
Operand HLookup(FunctionCall& c);
Operand Lookup(FunctionCall& c);
Operand Offset(FunctionCall& c);
Operand Indirect(FunctionCall& c);
Operand Address(FunctionCall& c);

} // namespace vexa::sheet::functions
