// RK number packing.
#include "platform/xls/BiffNumbers.h"

#include <cmath>
#include <cstring>

namespace vexa::xls {

namespace {

// Converts between doubles and 32-bit RK values, whose two lowest bits are flags and whose upper
// 30 bits carry a signed integer or the top of a double.
constexpr std::uint32_t DividedBy100 = 0x01;
constexpr std::uint32_t Integer = 0x02;
constexpr std::int64_t IntegerLimit = 1 << 29;

} // namespace

double DecodeRk(std::uint32_t rk) {
    double value;
    if (rk & Integer) {
        // The signed shift drops both flags and keeps the sign: 403 holds 100 with both flags set,
        // so it decodes to 1.0.
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & DividedBy100) ? value / 100 : value;
}

std::optional<std::uint32_t> EncodeRk(double value) {
    // The limits keep value * 4 within 32 signed bits; negative zero takes the double form, which
    // keeps its sign.
    if (std::floor(value) == value && value >= -IntegerLimit && value < IntegerLimit &&
        !(value == 0 && std::signbit(value)))
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value) * 4) | Integer;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits & 0x3FFFFFFFFull) == 0) // the two flag bits must be free too
        return static_cast<std::uint32_t>(bits >> 32);
    return std::nullopt;
}

} // namespace vexa::xls
