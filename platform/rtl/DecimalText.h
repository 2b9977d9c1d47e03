// Decimal digit strings of floating-point values, rounded the way the classic run-time rounds
// decimal text (halves away from zero), shared by Format, FloatToStr and the rounding routines.
#pragma once

#include <string>

namespace vexa::rtl {

// A finite value as sign, significant digits and the position of the decimal point:
// value = 0.Digits x 10^PointPosition. Zero has empty Digits.
struct TDecimalText {
    bool Negative = false;
    std::string Digits;    // no leading or trailing zeros
    int PointPosition = 0; // digits before the decimal point when positive

    // The value's decimal expansion cut to at most significantDigits digits, rounded half
    // away from zero on the exact binary value's expansion.
    static TDecimalText FromDouble(double value, int significantDigits);

    // Rounds to the given number of decimal places, halves away from zero.
    void RoundToDecimals(int decimals);

    // Fixed notation with exactly the given number of decimals ("-" only when non-zero).
    std::string ToFixed(int decimals) const;

    bool IsZero() const { return Digits.empty(); }
};

} // namespace vexa::rtl
