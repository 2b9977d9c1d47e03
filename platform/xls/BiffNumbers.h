// RK numbers: the 32-bit packed form of numbers in RK and MULRK records (an integer or the high
// 30 bits of a double, optionally divided by 100).
#pragma once

#include <cstdint>
#include <optional>

namespace vexa::xls {

// The number an RK value stands for.
double DecodeRk(std::uint32_t rk);

// The RK value that stands for exactly this number, when there is one.
std::optional<std::uint32_t> EncodeRk(double value);

} // namespace vexa::xls
