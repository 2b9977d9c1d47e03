// Date-time values as the classic run-time keeps them (days since 1899-12-30, the time of day
// as the fraction), their encoding, the FormatDateTime patterns and date-time text parsing,
// in the system's fixed locale: short date "yyyy-mm-dd", long time "hh:nn:ss".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::rtl {

// Days since 1899-12-30 00:00; the fraction is the time of day. 0 is "the zero date".
using TDateTime = double;

// The locale pieces that date-time text depends on.
struct TFormatSettings {
    char DateSeparator = '-';                   // what "/" in a pattern writes
    char TimeSeparator = ':';                   // what ":" in a pattern writes
    std::string ShortDateFormat = "yyyy-mm-dd"; // its letter order also drives parsing
    std::string LongDateFormat = "yyyy'年'm'月'd'日'";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
};

// The system's locale settings.
const TFormatSettings& DefaultFormatSettings();

// True for Gregorian leap years.
bool IsLeapYear(int year);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

// Days of the month (28 to 31); 0 for a month outside 1..12.
int DaysInAMonth(int year, int month);

// Encodes a date; false when the parts are out of range (year 1..9999).
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Encodes a date; raises EConvertError "Invalid argument to date encode" when out of range.
TDateTime EncodeDate(int year, int month, int day);
// Encodes a time of day; false when out of range.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value);
// Encodes a time of day; raises EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// The calendar parts of a date-time value (rounded to the millisecond).
struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    int DayOfWeek = 7; // 1 = Sunday ... 7 = Saturday
};
TDateTimeParts DecodeDateTime(TDateTime value);

// The local date-time of a point in time.
TDateTime LocalDateTime(std::chrono::system_clock::time_point point);
// The local date-time of the moment unixSeconds (seconds since 1970-01-01 UTC, any range) plus
// millisecond (0..999); false when its local date lies outside the years 1 to 9999.
bool TryLocalDateTime(std::int64_t unixSeconds, int millisecond, TDateTime& value);
// The current local date and time, today's date, the current time of day.
TDateTime Now();
TDateTime Date();

// Formats with the classic pattern letters (case-insensitive): y yy yyyy, m mm mmm mmmm
// (minutes when right after an hour), d dd ddd dddd ddddd dddddd, h hh, n nn, s ss, z zzz,
// t tt, c, "/" and ":" as the locale's separators, text in single or double quotes as is.
std::string FormatDateTime(std::string_view pattern, TDateTime value,
                           const TFormatSettings& settings = DefaultFormatSettings());

// The short date, the long time, and "c" (the date, then the time unless it is midnight).
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);

// Reads a date, optionally followed by a time ("h:n[:s[.z]]"), or a time alone, with the
// separators and date order of the settings. A two-digit year lands within 50 years of now.
bool TryStrToDateTime(std::string_view text, TDateTime& value,
                      const TFormatSettings& settings = DefaultFormatSettings());
// TryStrToDateTime raising EConvertError "'<text>' is not a valid date and time".
TDateTime StrToDateTime(std::string_view text,
                        const TFormatSettings& settings = DefaultFormatSettings());

} // namespace vexa::rtl
