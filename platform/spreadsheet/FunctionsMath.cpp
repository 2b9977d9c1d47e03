// Worksheet functions for rounding and arithmetic.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/spreadsheet/NumberFormat.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace vexa::sheet::functions {

namespace {

enum class TRoundMode { Nearest, Up, Down };

TOperand RoundWith(TFunctionCall& c, TRoundMode mode) {
    double n;
    int digits;
    TCellValue error;
    if (!ArgNumber(c, 0, n, error) || !ArgInteger(c, 1, digits, error))
        return error;
    if (mode == TRoundMode::Nearest)
        return TCellValue::FromNumber(RoundDecimal(n, digits));
    if (digits > 308 || digits < -308)
        return TCellValue::FromNumber(digits > 0 ? n : 0);
    // Away from zero (Up) or toward zero (Down), after removing binary noise below 15 digits.
    double scale = std::pow(10.0, digits);
    double scaled = std::fabs(n) * scale;
    if (RoundDecimal(scaled, 0) != scaled && std::isfinite(scaled))
        scaled = std::stod(NumberToText(scaled));
    double whole = mode == TRoundMode::Up ? std::ceil(scaled) : std::floor(scaled);
    double result = whole / scale;
    return TCellValue::FromNumber(n < 0 ? -result : result);
}

// A quotient that binary noise keeps a hair away from a whole number is that number, so that
// FLOOR(0.3,0.1) is 0.3.
double CleanQuotient(double q) {
    double nearest = std::round(q);
    return std::fabs(q - nearest) < 1e-12 * std::max(1.0, std::fabs(q)) ? nearest : q;
}

// A one-argument function of a number, with #NUM! for what it cannot give.
template <class F> TOperand OfNumber(TFunctionCall& c, F f) {
    double n;
    TCellValue error;
    if (!ArgNumber(c, 0, n, error))
        return error;
    double result = f(n);
    if (!std::isfinite(result))
        return Err(TErrorCode::Num);
    return TCellValue::FromNumber(result);
}

// EVEN and ODD: away from zero to the next even (or odd) whole number.
TOperand ToParity(TFunctionCall& c, bool odd) {
    return OfNumber(c, [odd](double n) {
        double m = std::ceil(std::fabs(n) - 1e-12 * std::fabs(n));
        if (odd ? std::fmod(m, 2) == 0 : std::fmod(m, 2) != 0)
            ++m;
        return std::signbit(n) ? -m : m;
    });
}

} // namespace

TOperand Round(TFunctionCall& c) {
    return RoundWith(c, TRoundMode::Nearest);
}

TOperand RoundUp(TFunctionCall& c) {
    return RoundWith(c, TRoundMode::Up);
}

TOperand RoundDown(TFunctionCall& c) {
    return RoundWith(c, TRoundMode::Down);
}

TOperand Int(TFunctionCall& c) {
    return OfNumber(c, [](double n) { return std::floor(n); });
}

TOperand Trunc(TFunctionCall& c) {
    double n;
    int digits;
    TCellValue error;
    if (!ArgNumber(c, 0, n, error) || !OptInteger(c, 1, 0, digits, error))
        return error;
    if (digits > 308 || digits < -308)
        return TCellValue::FromNumber(digits > 0 ? n : 0);
    double scale = std::pow(10.0, digits);
    return TCellValue::FromNumber(std::trunc(n * scale) / scale);
}

TOperand Mod(TFunctionCall& c) {
    double a, b;
    TCellValue error;
    if (!ArgNumber(c, 0, a, error) || !ArgNumber(c, 1, b, error))
        return error;
    if (b == 0)
        return Err(TErrorCode::Div0);
    double r = a - b * std::floor(a / b);
    return TCellValue::FromNumber(
        RoundDecimal(r, 14 - static_cast<int>(std::floor(std::log10(std::fabs(b) + 1e-300)))));
}

TOperand Abs(TFunctionCall& c) {
    return OfNumber(c, [](double n) { return std::fabs(n); });
}

TOperand Sqrt(TFunctionCall& c) {
    return OfNumber(c, [](double n) {
        return n < 0 ? std::numeric_limits<double>::quiet_NaN() : std::sqrt(n);
    });
}

TOperand Power(TFunctionCall& c) {
    double x, y;
    TCellValue error;
    if (!ArgNumber(c, 0, x, error) || !ArgNumber(c, 1, y, error))
        return error;
    if (x == 0 && y == 0)
        return Err(TErrorCode::Num);
    if (x == 0 && y < 0)
        return Err(TErrorCode::Div0);
    double result = std::pow(x, y);
    if (!std::isfinite(result))
        return Err(TErrorCode::Num);
    return TCellValue::FromNumber(result);
}

TOperand Exp(TFunctionCall& c) {
    return OfNumber(c, [](double n) { return std::exp(n); });
}

TOperand Ln(TFunctionCall& c) {
    return OfNumber(c, [](double n) {
        return n <= 0 ? std::numeric_limits<double>::quiet_NaN() : std::log(n);
    });
}

TOperand Log10(TFunctionCall& c) {
    return OfNumber(c, [](double n) {
        return n <= 0 ? std::numeric_limits<double>::quiet_NaN() : std::log10(n);
    });
}

TOperand Log(TFunctionCall& c) {
    double n, base;
    TCellValue error;
    if (!ArgNumber(c, 0, n, error) || !OptNumber(c, 1, 10, base, error))
        return error;
    if (n <= 0 || base <= 0)
        return Err(TErrorCode::Num);
    if (base == 1)
        return Err(TErrorCode::Div0);
    return TCellValue::FromNumber(base == 10 ? std::log10(n) : std::log(n) / std::log(base));
}

TOperand Pi(TFunctionCall&) {
    return TCellValue::FromNumber(std::numbers::pi);
}

TOperand Sign(TFunctionCall& c) {
    return OfNumber(c, [](double n) { return n > 0 ? 1.0 : n < 0 ? -1.0 : 0.0; });
}

// CEILING(number, significance): up to a multiple of the significance; a negative number
// with a positive significance goes toward zero, with a negative one away from zero; a
// positive number with a negative significance is #NUM!.
TOperand Ceiling(TFunctionCall& c) {
    double n, s;
    TCellValue error;
    if (!ArgNumber(c, 0, n, error) || !ArgNumber(c, 1, s, error))
        return error;
    if (n == 0 || s == 0)
        return TCellValue::FromNumber(0);
    if (n > 0 && s < 0)
        return Err(TErrorCode::Num);
    return TCellValue::FromNumber(std::ceil(CleanQuotient(n / s)) * s);
}

// FLOOR(number, significance): down to a multiple of the significance; a negative number
// with a positive significance goes away from zero, with a negative one toward zero; a
// positive number with a negative significance is #NUM!, a zero significance #DIV/0!.
TOperand Floor(TFunctionCall& c) {
    double n, s;
    TCellValue error;
    if (!ArgNumber(c, 0, n, error) || !ArgNumber(c, 1, s, error))
        return error;
    if (n == 0)
        return TCellValue::FromNumber(0);
    if (s == 0)
        return Err(TErrorCode::Div0);
    if (n > 0 && s < 0)
        return Err(TErrorCode::Num);
    return TCellValue::FromNumber(std::floor(CleanQuotient(n / s)) * s);
}

TOperand Even(TFunctionCall& c) {
    return ToParity(c, false);
}

TOperand Odd(TFunctionCall& c) {
    return ToParity(c, true);
}

TOperand Fact(TFunctionCall& c) {
    return OfNumber(c, [](double n) {
        if (n < 0)
            return std::numeric_limits<double>::quiet_NaN();
        double product = 1;
        for (double k = 2; k <= std::floor(n) && std::isfinite(product); ++k)
            product *= k;
        return product;
    });
}

TOperand Combin(TFunctionCall& c) {
    double n, k;
    TCellValue error;
    if (!ArgNumber(c, 0, n, error) || !ArgNumber(c, 1, k, error))
        return error;
    n = std::trunc(n);
    k = std::trunc(k);
    if (n < 0 || k < 0 || n < k)
        return Err(TErrorCode::Num);
    k = std::min(k, n - k);
    double result = 1;
    for (double i = 1; i <= k && std::isfinite(result); ++i)
        result = result * (n - k + i) / i;
    if (!std::isfinite(result))
        return Err(TErrorCode::Num);
    return TCellValue::FromNumber(std::round(result));
}

} // namespace vexa::sheet::functions
