// Reading the arguments of worksheet functions, shared by every group of functions.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/spreadsheet/NumberFormat.h"

#include <cctype>
#include <cmath>

namespace vexa::sheet::functions {

Value Err(ErrorCode code) {
    return Value::FromError(code);
}

// Argument i as a number; false with the error to return.
bool ArgNumber(const FunctionCall& c, int i, double& n, Value& error) {
    return CoerceNumber(c.Scalar(i), n, error);
}

// Argument i as a whole number, truncated toward zero.
bool ArgInteger(const FunctionCall& c, int i, int& n, Value& error) {
    double d;
    if (!ArgNumber(c, i, d, error))
        return false;
    if (std::fabs(d) > 1e9) {
        error = Err(ErrorCode::Num);
        return false;
    }
    n = static_cast<int>(std::trunc(d));
    return true;
}

bool ArgText(const FunctionCall& c, int i, std::string& text, Value& error) {
    Value v = c.Scalar(i);
    if (v.IsError()) {
        error = v;
        return false;
    }
    text = ValueToText(v);
    return true;
}

bool WildcardMatch(const char* p, const char* s) {
    for (; *p; ++p, ++s) {
        if (*p == '*') {
            for (const char* t = s;; ++t) {
                if (WildcardMatch(p + 1, t))
                    return true;
                if (!*t)
                    return false;
            }
        }
        if (!*s)
            return false;
        if (*p == '~' && (p[1] == '*' || p[1] == '?'))
            ++p;
        else if (*p == '?')
            continue;
        if (std::tolower(static_cast<unsigned char>(*p)) !=
            std::tolower(static_cast<unsigned char>(*s)))
            return false;
    }
    return !*s;
}

} // namespace vexa::sheet::functions
