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

// The shortest text that reads back as the same number, in the General text's layout
// ("2.9999999999999996", "1E+20"): how numbers stand in formula text, so that printing a
// formula and reading it again never changes what it computes.
std::string NumberToExactText(double number);

// The text of a value as "&" and the text functions see it: numbers by NumberToText, booleans
// as "TRUE"/"FALSE", errors by their text, empty as "".
std::string ValueToText(const TCellValue& value);

// The format string of a built-in or well-known format index ("0.00" for 2); "General" for an
// unknown index.
std::string BuiltinFormatString(uint16_t index);

// True when a cell with this format keeps typed text as text ("@").
bool IsTextFormat(uint16_t formatIndex, std::string_view formatString);

// Formats a number by a format string ("#,##0.00", "0.00%", "yyyy-mm-dd", "@", "General",
// sections separated by ";"). A number the format cannot show (a date before 1900 or after
// 9999, a number too large for the format) shows as "#####", as a cell does that is too
// narrow for it.
std::string FormatNumber(double number, std::string_view format);

// FormatNumber, or nothing when the format cannot show the number (what TEXT gives #VALUE!
// for).
std::optional<std::string> TryFormatNumber(double number, std::string_view format);

// The text a number shows as when its format cannot show it.
inline constexpr std::string_view UnshowableNumber = "#####";

// The display text of a value under a format index and its format string (empty: the
// built-in text of the index).
std::string FormatValue(const TCellValue& value, uint16_t formatIndex,
                        std::string_view formatString);

// Rounds half away from zero to a number of decimals (negative: tens, hundreds...), on the
// number's 15-digit decimal form as the spreadsheet rounds.
double RoundDecimal(double number, int digits);

// Reads a number as a user types it: optional sign, thousands separators, decimals, exponent,
// a trailing "%" (divided by 100). Surrounding blanks are ignored. Nothing when it is not one.
std::optional<double> ParseTypedNumber(std::string_view text);

// A text read as Excel reads it where a number is wanted (arithmetic, VALUE, the criteria of
// SUMIF): a typed number (ParseTypedNumber) also in parentheses for a negative one ("(5)"),
// with a currency sign ("$5", "-¥1,234.50", "￥5"), a mixed fraction ("1 1/2"); or a date
// and time as the Chinese editions read them (ParseDateTimeText), as its serial. Surrounding
// blanks are ignored. Nothing when it is none of these.
std::optional<double> TextToNumber(std::string_view text);

// A date, a time, or both, read from text: the serial, and which parts the text named.
struct TDateTimeText {
    double Serial = 0;    // date serial plus the time as a fraction of a day
    bool HasDate = false; // the text named a date
    bool HasTime = false; // the text named a time of day
};

// Reads a date ("2024-3-5", "2024/03/05", "2024年3月5日", "24-3-5"; "3-5", "3/5" and "3月5日"
// in the current year; "2024-3" and "2024年3月" on the 1st), a time ("13:30", "13:30:15",
// "1:30 PM", "下午1:30") or a date followed by a time. Two-digit years 0-29 are 2000-2029,
// 30-99 are 1930-1999. Nothing for anything else or a day the calendar lacks.
std::optional<TDateTimeText> ParseDateTimeText(std::string_view text);

// Excel date serial of a calendar date (1900 system with its 29 Feb 1900), and back. Serials
// outside 0 to 2958465 (31 December 9999), and numbers that are not finite, give the nearest
// end of that span.
double DateToSerial(int year, int month, int day);
void SerialToDate(double serial, int& year, int& month, int& day);

} // namespace vexa::sheet
