// Number formats: the General text of a number (15 significant digits), the display text of a
// value under a format index or format string, and the reading of typed numbers.
#pragma once

#include "platform/spreadsheet/CellValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexa::sheet {

// The General text of a number: at most 15 significant digits, no trailing zeros, scientific
// with a two-digit exponent ("1E+20", "1.5E-10") for very large or very small magnitudes.
std::string NumberToText(double number);

// The text of a value as "&" and the text functions see it: numbers by NumberToText, booleans
// as "TRUE"/"FALSE", errors by their text, empty as "".
std::string ValueToText(const Value& value);

// The format string of a built-in or well-known format index ("0.00" for 2); "General" for an
// unknown index.
std::string BuiltinFormatString(uint16_t index);

// True when a cell with this format keeps typed text as text ("@").
bool IsTextFormat(uint16_t formatIndex, std::string_view formatString);

// Formats a number by a format string ("#,##0.00", "0.00%", "yyyy-mm-dd", "@", "General",
// sections separated by ";").
std::string FormatNumber(double number, std::string_view format);

// The display text of a value under a format index and its format string (empty: the
// built-in text of the index).
std::string FormatValue(const Value& value, uint16_t formatIndex, std::string_view formatString);

// Rounds half away from zero to a number of decimals (negative: tens, hundreds...), on the
// number's 15-digit decimal form as the spreadsheet rounds.
double RoundDecimal(double number, int digits);

// Reads a number as a user types it: optional sign, thousands separators, decimals, exponent,
// a trailing "%" (divided by 100). Surrounding blanks are ignored. Nothing when it is not one.
std::optional<double> ParseTypedNumber(std::string_view text);

// Excel date serial of a calendar date (1900 system with its 29 Feb 1900), and back.
double DateToSerial(int year, int month, int day);
void SerialToDate(double serial, int& year, int& month, int& day);

} // namespace vexa::sheet
