// Worksheet functions for conditions and choices: IF, IFERROR, AND, OR, NOT, TRUE, FALSE,
// CHOOSE.
#include "platform/spreadsheet/FunctionLibrary.h"

namespace vexa::sheet::functions {

namespace {

// The argument a condition or an index picks: itself (a reference stays one, so that
// SUM(IF(x,A1:A3,B1:B3)) sums a range), or 0 when it was left empty.
TOperand Picked(TFunctionCall& c, int i) {
    if (c.Missing(i))
        return TCellValue::FromNumber(0);
    return c.Args[i];
}

// AND and OR: booleans and numbers count; text and empty cells in references are skipped;
// text given directly must read as a boolean; nothing to judge is #VALUE!.
TCellValue Logical(TFunctionCall& c, bool isAnd) {
    bool result = isAnd, any = false;
    TCellValue error;
    for (int i = 0; i < c.Count; ++i) {
        bool ok = true;
        c.ForEach(i, [&](const TCellValue& v, bool inRef) {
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
        return Err(TErrorCode::Value);
    return TCellValue::FromBool(result);
}

} // namespace

TOperand If(TFunctionCall& c) {
    bool condition;
    TCellValue error;
    if (!ArgBool(c, 0, condition, error))
        return error;
    if (condition)
        return c.Count > 1 ? Picked(c, 1) : TCellValue::FromBool(true);
    if (c.Count > 2)
        return Picked(c, 2);
    return TCellValue::FromBool(false);
}

TOperand IfError(TFunctionCall& c) {
    TCellValue v = c.Scalar(0);
    if (v.IsError())
        return c.Missing(1) ? TCellValue::FromNumber(0) : c.Scalar(1);
    return v;
}

TOperand And(TFunctionCall& c) {
    return Logical(c, true);
}

TOperand Or(TFunctionCall& c) {
    return Logical(c, false);
}

TOperand Not(TFunctionCall& c) {
    bool b;
    TCellValue error;
    if (!ArgBool(c, 0, b, error))
        return error;
    return TCellValue::FromBool(!b);
}

TOperand True(TFunctionCall&) {
    return TCellValue::FromBool(true);
}

TOperand False(TFunctionCall&) {
    return TCellValue::FromBool(false);
}

TOperand Choose(TFunctionCall& c) {
    int index;
    TCellValue error;
    if (!ArgInteger(c, 0, index, error))
        return error;
    if (index < 1 || index >= c.Count)
        return Err(TErrorCode::Value);
    return Picked(c, index);
}

} // namespace vexa::sheet::functions
