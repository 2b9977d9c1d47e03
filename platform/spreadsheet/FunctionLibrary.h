// The implementations behind the function table, in groups of their own files, and the
// argument helpers they share. Internal to the formula engine.
#pragma once

#include "platform/spreadsheet/FormulaInterpreter.h"

#include <functional>
#include <string>

namespace vexa::sheet::functions {

// --- argument helpers (FunctionArgs.cpp) ---
// An error value.
Value Err(ErrorCode code);
// Argument i as a number; false with the error to return.
bool ArgNumber(const FunctionCall& c, int i, double& n, Value& error);
// Argument i as a whole number, truncated toward zero.
bool ArgInteger(const FunctionCall& c, int i, int& n, Value& error);
// Argument i as text.
bool ArgText(const FunctionCall& c, int i, std::string& text, Value& error);
// Walks the numbers of every argument as the aggregate functions see them: in references only
// numbers count; given directly, booleans and number texts count too and other text is
// #VALUE!. Errors anywhere are returned.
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

// Case-insensitive match with the wildcards "*" and "?" ("~" escapes them).
bool WildcardMatch(const char* pattern, const char* text);

// --- sums, counts and criteria (FunctionsAggregate.cpp) ---
Value Sum(FunctionCall& c);
Value Average(FunctionCall& c);
Value Max(FunctionCall& c);
Value Min(FunctionCall& c);
Value Count(FunctionCall& c);
Value CountA(FunctionCall& c);
Value SumIf(FunctionCall& c);
Value CountIf(FunctionCall& c);
Value SumProduct(FunctionCall& c);

// --- conditions, rounding and arithmetic (FunctionsLogicMath.cpp) ---
Value If(FunctionCall& c);
Value IfError(FunctionCall& c);
Value And(FunctionCall& c);
Value Or(FunctionCall& c);
Value Not(FunctionCall& c);
Value Round(FunctionCall& c);
Value RoundUp(FunctionCall& c);
Value RoundDown(FunctionCall& c);
Value Int(FunctionCall& c);
Value Trunc(FunctionCall& c);
Value Mod(FunctionCall& c);
Value Abs(FunctionCall& c);
Value IsBlank(FunctionCall& c);
Value IsNumber(FunctionCall& c);
Value IsError(FunctionCall& c);

// --- text, dates, choices and lookups (FunctionsTextDate.cpp) ---
Value Len(FunctionCall& c);
Value Left(FunctionCall& c);
Value Right(FunctionCall& c);
Value Mid(FunctionCall& c);
Value Trim(FunctionCall& c);
Value Concatenate(FunctionCall& c);
Value TextFn(FunctionCall& c);
Value ValueFn(FunctionCall& c);
Value Choose(FunctionCall& c);
Value VLookup(FunctionCall& c);
Value Date(FunctionCall& c);
Value Year(FunctionCall& c);
Value Month(FunctionCall& c);
Value Day(FunctionCall& c);
Value Today(FunctionCall& c);

} // namespace vexa::sheet::functions
