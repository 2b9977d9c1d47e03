// Worksheet functions for rounding and arithmetic.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/spreadsheet/NumberFormat.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace vexa::sheet::functions {

namespace {

enum class RoundMode { Nearest, Up, Down };

Operand RoundWith(FunctionCall& c, RoundMode mode) {
    double n;
    int digits;
    Value error;
    if (!ArgNumber(c, 0, n, error) || !ArgInteger(c, 1, digits, error))
        return error;
    if (mode == RoundMode::Nearest)
        return Value::FromNumber(RoundDecimal(n, digits));
    if (digits > 308 || digits < -308)
        return Value::FromNumber(digits > 0 ? n : 0);
    // Away from zero (Up) or toward zero (Down), after removing binary noise below 15 digits.
    double scale = std::pow(10.0, digits);
    double scaled = std::fabs(n) * scale;
    if (RoundDecimal(scaled, 0) != scaled && std::isfinite(scaled))
        scaled = std::stod(NumberToText(scaled));
    double whole = mode == RoundMode::Up ? std::ceil(scaled) : std::floor(scaled);
    double result = whole / scale;
    return Value::FromNumber(n < 0 ? -result : result);
}

// A quotient that binary noise keeps a hair away from a whole number is that number, so that
// FLOOR(0.3,0.1) is 0.3.
double CleanQuotient(double q) {
    double nearest = std::round(q);
    return std::fabs(q - nearest) < 1e-12 * std::max(1.0, std::fabs(q)) ? nearest : q;
}

// A one-argument function of a number, with #NUM! for what it cannot give.
template <class F> Operand OfNumber(FunctionCall& c, F f) {
    double n;
    Value error;
    if (!ArgNumber(c, 0, n, error))
        return error;
    double result = f(n);
    if (!std::isfinite(result))
        return Err(ErrorCode::Num);
    return Value::FromNumber(result);
}

// EVEN and ODD: away from zero to the next even (or odd) whole number.
Operand ToParity(FunctionCall& c, bool odd) {
    return OfNumber(c, [odd](double n) {
        double m = std::ceil(std::fabs(n) - 1e-12 * std::fabs(n));
        if (odd ? std::fmod(m, 2) == 0 : std::fmod(m, 2) != 0)
            ++m;
        return std::signbit(n) ? -m : m;
    });
}

} // namespace

Operand Round(FunctionCall& c) {
    return RoundWith(c, RoundMode::Nearest);
}

Operand RoundUp(FunctionCall& c) {
    return RoundWith(c, RoundMode::Up);
}

Operand RoundDown(FunctionCall& c) {
    return RoundWith(c, RoundMode::Down);
}

Operand Int(FunctionCall& c) {
    return OfNumber(c, [](double n) { return std::floor(n); });
}

Operand Trunc(FunctionCall& c) {
    double n;
    int digits;
    Value error;
    if (!ArgNumber(c, 0, n, error) || !OptInteger(c, 1, 0, digits, error))
        return error;
    if (digits > 308 || digits < -308)
        return Value::FromNumber(digits > 0 ? n : 0);
    double scale = std::pow(10.0, digits);
    return Value::FromNumber(std::trunc(n * scale) / scale);
}

Operand Mod(FunctionCall& c) {
    double a, b;
    Value error;
    if (!ArgNumber(c, 0, a, error) || !ArgNumber(c, 1, b, error))
        return error;
    if (b == 0)
        return Err(ErrorCode::Div0);
    double r = a - b * std::floor(a / b);
    return Value::FromNumber(
        RoundDecimal(r, 14 - static_cast<int>(std::floor(std::log10(std::fabs(b) + 1e-300)))));
}

Operand Abs(FunctionCall& c) {
    return OfNumber(c, [](double n) { return std::fabs(n); });
}

Operand Sqrt(FunctionCall& c) {
    return OfNumber(c, [](double n) {
        return n < 0 ? std::numeric_limits<double>::quiet_NaN() : std::sqrt(n);
    });
}

Operand Power(FunctionCall& c) {
    double x, y;
    Value error;
    if (!ArgNumber(c, 0, x, error) || !ArgNumber(c, 1, y, error))
        return error;
    if (x == 0 && y == 0)
        return Err(ErrorCode::Num);
    if (x == 0 && y < 0)
        return Err(ErrorCode::Div0);
    double result = std::pow(x, y);
    if (!std::isfinite(result))
        return Err(ErrorCode::Num);
    return Value::FromNumber(result);
}

Operand Exp(FunctionCall& c) {
    return OfNumber(c, [](double n) { return std::exp(n); });
}

Operand Ln(FunctionCall& c) {
    return OfNumber(c, [](double n) {
        return n <= 0 ? std::numeric_limits<double>::quiet_NaN() : std::log(n);
    });
}

Operand Log10(FunctionCall& c) {
    return OfNumber(c, [](double n) {
        return n <= 0 ? std::numeric_limits<double>::quiet_NaN() : std::log10(n);
    });
}

Operand Log(FunctionCall& c) {
    double n, base;
    Value error;
    if (!ArgNumber(c, 0, n, error) || !OptNumber(c, 1, 10, base, error))
        return error;
    if (n <= 0 || base <= 0)
        return Err(ErrorCode::Num);
    if (base == 1)
        return Err(ErrorCode::Div0);
    return Value::FromNumber(base == 10 ? std::log10(n) : std::log(n) / std::log(base));
}

Operand Pi(FunctionCall&) {
    return Value::FromNumber(std::numbers::pi);
}

Operand Sign(FunctionCall& c) {
    return OfNumber(c, [](double n) { return n > 0 ? 1.0 : n < 0 ? -1.0 : 0.0; });
}

// CEILING(number, significance): up to a multiple of the significance; a negative number
// with a positive significance goes toward zero, with a negative one away from zero; a
// positive number with a negative significance is #NUM!.
Operand Ceiling(FunctionCall& c) {
    double n, s;
    Value error;
    if (!ArgNumber(c, 0, n, error) || !ArgNumber(c, 1, s, error))
        return error;
    if (n == 0 || s == 0)
        return Value::FromNumber(0);
    if (n > 0 && s < 0)
        return Err(ErrorCode::Num);
    return Value::FromNumber(std::ceil(CleanQuotient(n / s)) * s);
}

// FLOOR(number, significance): down to a multiple of the significance; a negative number
// with a positive significance goes away from zero, with a negative one toward zero; a
// positive number with a negative significance is #NUM!, a zero significance #DIV/0!.
Operand Floor(FunctionCall& c) {
    double n, s;
    Value error;
    if (!ArgNumber(c, 0, n, error) || !ArgNumber(c, 1, s, error))
        return error;
    if (n == 0)
        return Value::FromNumber(0);
    if (s == 0)
        return Err(ErrorCode::Div0);
    if (n > 0 && s < 0)
        return Err(ErrorCode::Num);
    return Value::FromNumber(std::floor(CleanQuotient(n / s)) * s);
}

Operand Even(FunctionCall& c) {
    return ToParity(c, false);
}

Operand Odd(FunctionCall& c) {
    return ToParity(c, true);
}

Operand Fact(FunctionCall& c) {
    return OfNumber(c, [](double n) {
        if (n < 0)
            return std::numeric_limits<double>::quiet_NaN();
        double product = 1;
        for (double k = 2; k <= std::floor(n) && std::isfinite(product); ++k)
            product *= k;
        return product;
    });
}

Operand Combin(FunctionCall& c) {
    double n, k;
    Value error;
    if (!ArgNumber(c, 0, n, error) || !ArgNumber(c, 1, k, error))
        return error;
    n = std::trunc(n);
    k = std::trunc(k);
    if (n < 0 || k < 0 || n < k)
        return Err(ErrorCode::Num);
    k = std::min(k, n - k);
    double result = 1;
    for (double i = 1; i <= k && std::isfinite(result); ++i)
        result = result * (n - k + i) / i;
    if (!std::isfinite(result))
        return Err(ErrorCode::Num);
    return Value::FromNumber(std::round(result));
}

} // namespace vexa::sheet::functions
