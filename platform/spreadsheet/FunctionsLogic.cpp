// Worksheet functions for conditions and choices: IF, IFERROR, AND, OR, NOT, TRUE, FALSE,
// CHOOSE.
#include "platform/spreadsheet/FunctionLibrary.h"

namespace vexa::sheet::functions {

namespace {

// The argument a condition or an index picks: itself (a reference stays one, so that
// SUM(IF(x,A1:A3,B1:B3)) sums a range), or 0 when it was left empty.
Operand Picked(FunctionCall& c, int i) {
    if (c.Missing(i))
        return Value::FromNumber(0);
    return c.Args[i];
}

// AND and OR: booleans and numbers count; text and empty cells in references are skipped;
// text given directly must read as a boolean; nothing to judge is #VALUE!.
Value Logical(FunctionCall& c, bool isAnd) {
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

Operand If(FunctionCall& c) {
    bool condition;
    Value error;
    if (!ArgBool(c, 0, condition, error))
        return error;
    if (condition)
        return c.Count > 1 ? Picked(c, 1) : Value::FromBool(true);
    if (c.Count > 2)
        return Picked(c, 2);
    return Value::FromBool(false);
}

Operand IfError(FunctionCall& c) {
    Value v = c.Scalar(0);
    if (v.IsError())
        return c.Missing(1) ? Value::FromNumber(0) : c.Scalar(1);
    return v;
}

Operand And(FunctionCall& c) {
    return Logical(c, true);
}

Operand Or(FunctionCall& c) {
    return Logical(c, false);
}

Operand Not(FunctionCall& c) {
    bool b;
    Value error;
    if (!ArgBool(c, 0, b, error))
        return error;
    return Value::FromBool(!b);
}

Operand True(FunctionCall&) {
    return Value::FromBool(true);
}

Operand False(FunctionCall&) {
    return Value::FromBool(false);
}

Operand Choose(FunctionCall& c) {
    int index;
    Value error;
    if (!ArgInteger(c, 0, index, error))
        return error;
    if (index < 1 || index >= c.Count)
        return Err(ErrorCode::Value);
    return Picked(c, index);
}

} // namespace vexa::sheet::functions
