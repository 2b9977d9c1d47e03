// The built-in worksheet functions of BIFF8 formulas: the index a function token stores, the
// function's name and how many arguments it takes.
#pragma once

#include <cstdint>
#include <string_view>

namespace vexa::xls {

// One built-in function.
struct BiffFunction {
    std::uint16_t index;  // the function's number in function tokens
    const char* name;     // its name in formulas
    std::uint8_t minArgs; // fewest arguments
    std::uint8_t maxArgs; // most arguments
    // True when a call needs no argument count in its token (fixed arity).
    bool Fixed() const { return minArgs == maxArgs; }
};

// The function index that calls a function named by the token before its arguments
// (add-in functions and functions newer than the format).
inline constexpr std::uint16_t kNamedFunctionIndex = 255;
// The most arguments a BIFF8 function call may have.
inline constexpr std::uint8_t kMaxFunctionArgs = 30;

// The function with this index, or null.
const BiffFunction* FindFunction(std::uint16_t index);
// The function with this name (any case), or null.
const BiffFunction* FindFunction(std::string_view name);

} // namespace vexa::xls
