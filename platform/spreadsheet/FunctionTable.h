// The registry of worksheet functions: one constant table giving each function's name,
// argument counts, its number in the Excel 97-2003 file format and its implementation.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vexa::sheet {

struct FunctionCall; // the interpreter's view of one call (FormulaInterpreter.h)
struct Value;

// Evaluates one call of a function.
using FunctionImpl = Value (*)(FunctionCall& call);

// How a function wants one argument given as a reference.
enum class ArgClass : uint8_t {
    Value,     // a single value: a reference gives its cell's value
    Reference, // the reference itself: ranges are walked cell by cell
};

// One worksheet function.
struct FunctionInfo {
    std::string_view Name; // upper-case name
    uint8_t MinArgs;       // fewest arguments
    uint8_t MaxArgs;       // most arguments
    int16_t ExcelId;       // number in the file format's function table; -1 for an add-in
                           // function, stored by name
    bool Volatile;         // recalculated on every recalculation (TODAY)
    uint32_t RefArgs;      // bit i set: argument i is ArgClass::Reference; all bits: every one
    FunctionImpl Impl;     // implementation

    // How argument i (0-based) is taken.
    ArgClass ArgClassOf(int i) const;
};

// Index of the pseudo-function that stands for an unknown name (evaluates to #NAME?).
constexpr uint16_t kUnknownFunction = 0xFFFF;

// Number of functions in the table.
uint16_t FunctionCount();

// The function at a table index (kUnknownFunction is not one).
const FunctionInfo& FunctionAt(uint16_t index);

// The table index of a function name (case-insensitive), or nothing.
std::optional<uint16_t> FindFunction(std::string_view name);

// The table index of a function by its number in the file format, or nothing.
std::optional<uint16_t> FindFunctionByExcelId(int excelId);

} // namespace vexa::sheet
