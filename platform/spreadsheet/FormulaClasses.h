// The classes Excel gives the tokens of a formula: whether each token's result is taken as a
// reference, as one value or as an array, and whether it is evaluated in array mode (element
// by element over arrays). The interpreter evaluates by them, and the file writer stores them
// in the tokens' class bits.
//
// The rules: a cell formula's result is taken as a value, an array formula's as an array, a
// defined name's as a reference. An operator takes its operands as values (as arrays in array
// mode). A function takes each argument by its parameter class (FunctionTable.h). An argument
// of class Array puts everything inside it in array mode; array mode passes on through
// functions whose result is a value (MAX inside SUMPRODUCT) but not through those whose result
// may be a reference (IF inside SUMPRODUCT is evaluated as in a cell), except that everything
// inside an array formula is in array mode.
#pragma once

#include "platform/spreadsheet/Formula.h"

#include <cstdint>
#include <vector>

namespace vexa::sheet {

// What a formula is: a cell's, an array formula over a range of cells, or a defined name's.
enum class TFormulaRoot : uint8_t { Cell, ArrayFormula, Name };

// How a token's result is taken by what consumes it.
enum class TOperandClass : uint8_t { Reference, Value, Array };

// The class of one token, packed into one byte.
struct TTokenClass {
    uint8_t Packed = 0;

    // How the consumer takes the result.
    TOperandClass Expected() const { return static_cast<TOperandClass>(Packed & 3); }
    // True when the token is evaluated element by element over arrays.
    bool ArrayMode() const { return Packed & 0x0C; }
};

// How many operands a token takes from the stack.
int Arity(const TToken& token);

// The class of every token of the formula (computed once and kept in the formula). When the
// tokens do not form one expression every token gets the root's class.
const std::vector<uint8_t>& TokenClasses(const TFormula& formula, TFormulaRoot root);

} // namespace vexa::sheet
