// The registry of worksheet functions: one constant table of every built-in function of the
// Excel 97-2003 file format (its number there, argument counts and the class Excel gives its
// result and each argument), plus the newer functions the engine evaluates, each with its
// implementation or with none when the engine does not evaluate it (it then gives #NAME?, and
// the function still loads and saves as what it is).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vexa::sheet {

struct TFunctionCall; // the interpreter's view of one call (FormulaInterpreter.h)
struct TOperand;

// Evaluates one call of a function.
using TFunctionImpl = TOperand (*)(TFunctionCall& call);

// How a function takes one argument, or gives its result (the token classes of the file
// format, with one class of our own for the choices of IF and CHOOSE).
enum class TArgClass : uint8_t {
    Value,     // V: a single value; a reference gives the cell its row or column meets, and
               // in array mode the function is applied to each element
    Reference, // R: the reference itself: ranges are walked cell by cell
    Array,     // A: an array: what the argument computes is evaluated element by element
    Branch,    // a reference kept as such, but read element by element in array mode (the
               // values IF and CHOOSE choose from); R in the file format
};

// One worksheet function.
struct TFunctionInfo {
    std::string_view Name;    // upper-case name
    int16_t ExcelId;          // number in the file format's function table; -1 for a function
                              // newer than the format, stored by name ("_xlfn.")
    uint8_t MinArgs;          // fewest arguments
    uint8_t MaxArgs;          // most arguments
    std::string_view Classes; // the result's class, then the arguments' ("VRV"), in letters
                              // V, R, A and B (Branch); the last argument class repeats
    bool Volatile;            // recalculated on every recalculation (TODAY)
    TFunctionImpl Impl;       // implementation; null when the engine does not evaluate it

    // How argument i (0-based) is taken.
    TArgClass ArgClassOf(int i) const;
    // The class of the result: Reference for functions that may give a reference (INDEX).
    TArgClass ReturnClass() const;
    // True when the engine computes the function.
    bool Evaluated() const { return Impl != nullptr; }
};

// Index of the pseudo-function that stands for an unknown name (evaluates to #NAME?).
constexpr uint16_t UnknownFunction = 0xFFFF;

// Number of functions in the table.
uint16_t FunctionCount();

// The function at a table index (UnknownFunction is not one).
const TFunctionInfo& FunctionAt(uint16_t index);

// What the file format puts before the name of a function newer than itself when it stores
// the call by name ("_xlfn.UNICODE").
inline constexpr std::string_view NewerFunctionPrefix = "_xlfn.";

// The table index of a function name (case-insensitive, with or without the newer-function
// prefix), or nothing.
std::optional<uint16_t> FindFunction(std::string_view name);

// The table index of a function by its number in the file format, or nothing.
std::optional<uint16_t> FindFunctionByExcelId(int excelId);

} // namespace vexa::sheet
