/*
 * Turns a double into decimal digits and does all rounding on that text instead of on the binary
 * value. FromDouble builds the digits, RoundToDigitCount rounds them to a digit count or, through
 * RoundToDecimals, to decimal places, and ToFixed lays out a rounded copy. StripZeros restores the
 * form without outer zeros, in which zero has empty Digits.
 */
#include "platform/rtl/DecimalText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vexa::rtl {
namespace {

void StripZeros(TDecimalText& d) {
    std::size_t first = d.Digits.find_first_not_of('0');
    if (first == std::string::npos) {
        d.Digits.clear();
        d.PointPosition = 0;
        return;
    }
    d.Digits.erase(0, first);
    // Each leading zero removed moves the point: "0012" with PointPosition 3 becomes "12" with 1.
    // Trailing zeros leave it alone.
    d.PointPosition -= static_cast<int>(first);
    d.Digits.erase(d.Digits.find_last_not_of('0') + 1);
}

// Keeps the first `keep` digits, rounding the rest half away from zero.
void RoundToDigitCount(TDecimalText& d, int keep) {
    // A negative count means the value is less than a tenth of the last kept place, too small to
    // round up: 0.004 at one decimal gives -1.
    if (keep < 0) {
        d.Digits.clear();
        d.PointPosition = 0;
        return;
    }
    if (static_cast<std::size_t>(keep) >= d.Digits.size())
        return;
    bool roundUp = d.Digits[keep] >= '5';
    d.Digits.resize(keep);
    if (roundUp) {
        int i = keep - 1;
        while (i >= 0 && d.Digits[i] == '9') {
            d.Digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.Digits[i];
        } else {
            // The carry ran past the first digit: 999 kept to two digits becomes "00", then "100"
            // with PointPosition 4, which StripZeros shortens to "1".
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.PointPosition;
        }
    }
    StripZeros(d);
}

} // namespace

TDecimalText TDecimalText::FromDouble(double value, int significantDigits) {
    TDecimalText d;
    d.Negative = std::signbit(value);
    if (value == 0)
        return d;
    // 40 digits hold every double's expansion closely enough that rounding the text at
    // 15 or 18 digits equals rounding the exact value.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.39e", std::fabs(value));
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            d.Digits.push_back(*p);
    // The exponent counts from behind the first digit, so 1.5e+03 has PointPosition 4.
    d.PointPosition = std::atoi(p + 1) + 1;
    StripZeros(d);
    RoundToDigitCount(d, significantDigits);
    return d;
}

void TDecimalText::RoundToDecimals(int decimals) {
    RoundToDigitCount(*this, PointPosition + decimals);
}

std::string TDecimalText::ToFixed(int decimals) const {
    TDecimalText d = *this;
    d.RoundToDecimals(decimals);
    std::string out;
    if (d.Negative && !d.IsZero())
        out.push_back('-');
    auto digitAt = [&](int position) { // position 0 is the first digit after the point
        int index = position + d.PointPosition;
        return index >= 0 && index < static_cast<int>(d.Digits.size()) ? d.Digits[index] : '0';
    };
    if (d.PointPosition <= 0)
        out.push_back('0');
    // For 12.5 (Digits "125", PointPosition 2) positions -2 and -1 give "12", position 0 gives "5"
    // and later ones give "0".
    for (int i = -d.PointPosition; i < 0; ++i)
        out.push_back(digitAt(i));
    if (decimals > 0) {
        out.push_back('.');
        for (int i = 0; i < decimals; ++i)
            out.push_back(digitAt(i));
    }
    return out;
}

} // namespace vexa::rtl
