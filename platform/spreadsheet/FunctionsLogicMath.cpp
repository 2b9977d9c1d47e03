// Worksheet functions for conditions, rounding and arithmetic, and the IS functions.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/spreadsheet/NumberFormat.h"

#include <cmath>

namespace vexa::sheet::functions {

// Evaluates worksheet functions for conditions, rounding, remainders and value tests over a call
// object that supplies the arguments. Arguments are coerced first, and a failed coercion returns
// the error value it filled in, so errors travel as ordinary results. AND and OR share one loop,
// and the three ROUND variants share one routine selected by a mode. No state is kept here between
// calls.
Value If(FunctionCall& c) {
    bool condition;
    Value error;
    if (!CoerceBool(c.Scalar(0), condition, error))
        return error;
    // An absent argument and a blank one differ: with only a condition the result is TRUE, while a
    // blank second argument gives 0.
    if (condition)
        return c.Count > 1 ? (c.Missing(1) ? Value::FromNumber(0) : c.Scalar(1))
                           : Value::FromBool(true);
    if (c.Count > 2)
        return c.Missing(2) ? Value::FromNumber(0) : c.Scalar(2);
    return Value::FromBool(false);
}

Value IfError(FunctionCall& c) {
    Value v = c.Scalar(0);
    // The fallback is read only when the first value is an error, and an error in the fallback
    // itself is returned unchanged.
    if (v.IsError())
        return c.Missing(1) ? Value::FromNumber(0) : c.Scalar(1);
    return v;
}

namespace {
// AND and OR: booleans and numbers count; text and empty cells in references are skipped;
// text given directly is #VALUE!; nothing to judge is #VALUE!.
Value Logical(FunctionCall& c, bool isAnd) {
    // Starts at the neutral value, TRUE for AND and FALSE for OR, so the first judged value
    // decides alone.
    bool result = isAnd, any = false;
    Value error;
    for (int i = 0; i < c.Count; ++i) {
        bool ok = true;
        c.ForEach(i, [&](const Value& v, bool inRef) {
            if (v.IsError()) {
                error = v;
                return ok = false;
            }
            if (v.IsEmpty() || (inRef && v.IsString()))
                return true;
            bool b;
            if (!CoerceBool(v, b, error))
                return ok = false;
            // A settled result does not end the loop, so an error in a later argument still
            // replaces it.
            result = isAnd ? result && b : result || b;
            any = true;
            return true;
        });
        if (!ok)
            return error;
    }
    if (!any)
        return Err(ErrorCode::Value);
    return Value::FromBool(result);
}
} // namespace
Value And(FunctionCall& c) {
    return Logical(c, true);
}
Value Or(FunctionCall& c) {
    return Logical(c, false);
}

Value Not(FunctionCall& c) {
    bool b;
    Value error;
    if (!CoerceBool(c.Scalar(0), b, error))
        return error;
    return Value::FromBool(!b);
}

namespace {
enum class RoundMode { Nearest, Up, Down };
} // namespace

namespace {
Value RoundWith(FunctionCall& c, RoundMode mode) {
    double n;
    int digits;
    Value error;
    if (!ArgNumber(c, 0, n, error) || !ArgInteger(c, 1, digits, error))
        return error;
    if (mode == RoundMode::Nearest)
        return Value::FromNumber(RoundDecimal(n, digits));
    // Away from zero (Up) or toward zero (Down), after removing binary noise below 15 digits.
    double scale = std::pow(10.0, digits);
    // A product that is already whole is kept; otherwise the trip through text drops noise. For
    // 1.1 with 2 digits, 110.00000000000001 becomes 110, where Up would otherwise reach 111 and
    // return 1.11.
    double scaled = RoundDecimal(std::fabs(n) * scale, 0) == std::fabs(n) * scale
                        ? std::fabs(n) * scale
                        : std::stod(NumberToText(std::fabs(n) * scale));
    double whole = mode == RoundMode::Up ? std::ceil(scaled) : std::floor(scaled);
    double result = whole / scale;
    // Rounding worked on the magnitude, so the sign returns here: -2.5 with 0 digits gives -3 for
    // Up and -2 for Down.
    return Value::FromNumber(n < 0 ? -result : result);
}
} // namespace
Value Round(FunctionCall& c) {
    return RoundWith(c, RoundMode::Nearest);
}
Value RoundUp(FunctionCall& c) {
    return RoundWith(c, RoundMode::Up);
}
Value RoundDown(FunctionCall& c) {
    return RoundWith(c, RoundMode::Down);
}

Value Int(FunctionCall& c) {
    double n;
    Value error;
    if (!ArgNumber(c, 0, n, error))
        return error;
    // Floors toward negative infinity, so -2.5 gives -3, whereas Trunc gives -2.
    return Value::FromNumber(std::floor(n));
}

Value Trunc(FunctionCall& c) {
    double n;
    int digits = 0;
    Value error;
    // An omitted or blank second argument leaves digits at 0.
    if (!ArgNumber(c, 0, n, error) ||
        (c.Count > 1 && !c.Missing(1) && !ArgInteger(c, 1, digits, error)))
        return error;
    double scale = std::pow(10.0, digits);
    return Value::FromNumber(std::trunc(n * scale) / scale);
}

Value Mod(FunctionCall& c) {
    double a, b;
    Value error;
    if (!ArgNumber(c, 0, a, error) || !ArgNumber(c, 1, b, error))
        return error;
    if (b == 0)
        return Err(ErrorCode::Div0);
    // Flooring the quotient gives the remainder the divisor's sign: -7 and 3 give -7 + 9 = 2.
    double r = a - b * std::floor(a / b);
    // Decimals kept shrink as the divisor grows: 14 for 3, 12 for 250.
    return Value::FromNumber(
        RoundDecimal(r, 14 - static_cast<int>(std::floor(std::log10(std::fabs(b) + 1e-300)))));
}

Value Abs(FunctionCall& c) {
    double n;
    Value error;
    if (!ArgNumber(c, 0, n, error))
        return error;
    return Value::FromNumber(std::fabs(n));
}

Value IsBlank(FunctionCall& c) {
    const Operand& a = c.Args[0];
    // A value that is no reference is never blank, even an empty one.
    if (!a.IsRef)
        return Value::FromBool(false);
    return Value::FromBool(c.In.ScalarOf(a).IsEmpty());
}
Value IsNumber(FunctionCall& c) {
    return Value::FromBool(c.Scalar(0).IsNumber());
}
// The error is tested here, not passed on as the result.
Value IsError(FunctionCall& c) {
    return Value::FromBool(c.Scalar(0).IsError());
}

} // namespace vexa::sheet::functions
