// The general routines' text side: the resident identity-number check, splitting and cutting
// texts, date parsing, month ends, decimal rounding, GUIDs and the epoch clock.
#pragma once

#include "platform/rtl/DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// "" when PID is a valid 15- or 18-character resident identity number, else the Chinese reason.
std::string ValidatePID(std::string_view PID);

// The pieces of Text between occurrences of Separator, empty pieces included; "" gives none.
std::vector<std::string> SplitString(std::string_view Text, char Separator);

// The trimmed text between the first StartMark and the last EndMark after it; "" when a mark
// is missing or empty.
std::string getMidString(std::string_view Text, std::string_view StartMark,
                         std::string_view EndMark);

// The date and optional time in Text: "yyyy-MM-dd" when it holds "-", "yyyy/MM/dd" when it
// holds "/", else the locale's form. Raises rtl::EConvertError when it does not parse.
rtl::TDateTime TryParseDateTime(std::string_view Text);

// The last day of the month given as decimal texts, as a short date text ("yyyy-mm-dd").
// Raises rtl::EConvertError for texts that are not numbers or a month outside 1..12.
std::string GetMonthLastDay(std::string_view Year, std::string_view Month);

// Value rounded to Digits decimals: its 15-significant-digit decimal text rounded with halves
// away from zero.
double RoundFloat(double Value, int Digits);

// The shortest text of RoundFloat(Value, Digits).
std::string RoundFloatStr(double Value, int Digits);

// A new random GUID: "{8-4-4-4-12}" in upper-case hexadecimal with KeepSeparators, else the
// 32 digits alone.
std::string GetGUID(bool KeepSeparators);

// Whole milliseconds since 1970-01-01 00:00:00 UTC.
std::int64_t GetCurrentTimeMillis();

} // namespace vexa
