// One value of a field or parameter as the database holds it, and the typed conversions that
// fields and parameters share (the text, integer, float and boolean readings of a value).
#pragma once

#include "platform/rtl/PlatformError.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace vexa::dataset {

// Every failure of the database layer: engine errors (with the engine's message), misuse of a
// data set (wrong state, unknown field or parameter) and values that do not convert.
class EDatabaseError : public EPlatformError {
public:
    using EPlatformError::EPlatformError;
};

// A database value: NULL, a 64-bit integer, a float or a text (blobs are read as texts).
using TValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// True for the NULL value.
inline bool IsNull(const TValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

// The text of a value: NULL gives "", integers decimal, floats with 15 significant digits.
std::string ValueToString(const TValue& value);

// The value as a 64-bit integer: NULL gives 0, floats are rounded, a text must be a decimal
// integer (blanks around it allowed); anything else raises EDatabaseError.
std::int64_t ValueToInt64(const TValue& value);

// The value as a 32-bit integer, as ValueToInt64 but also raising when it does not fit.
std::int32_t ValueToInt32(const TValue& value);

// The value as a float: NULL gives 0; a text must be a number, else EDatabaseError.
double ValueToDouble(const TValue& value);

// The value as a boolean: NULL, 0 and the texts "", "0", "F", "FALSE", "N", "NO" give false;
// other numbers and "1", "T", "TRUE", "Y", "YES" (any case) give true; other texts raise.
bool ValueToBoolean(const TValue& value);

// True when Text matches the SQL LIKE Pattern: "%" any run of characters, "_" any one
// character, ASCII letters compared without regard to case (as the engine's LIKE does).
bool LikeMatch(std::string_view text, std::string_view pattern);

// Case-insensitive comparison of ASCII names (field, parameter and database names).
bool SameName(std::string_view a, std::string_view b);

} // namespace vexa::dataset
