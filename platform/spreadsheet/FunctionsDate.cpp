// Worksheet functions for dates and times: serials of the 1900 date system, whose fraction is
// the time of day.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/spreadsheet/NumberFormat.h"

#include <cmath>
#include <ctime>

namespace vexa::sheet::functions {

namespace {

// The last serial of the calendar: 31 December 9999.
constexpr double LastSerial = 2958465;
constexpr double SecondsPerDay = 86400;

// Argument i as a date serial inside the calendar; false with #NUM! (or the coercion's error).
bool ArgSerial(const TFunctionCall& c, int i, double& serial, TCellValue& error) {
    if (!ArgNumber(c, i, serial, error))
        return false;
    if (serial < 0 || serial >= LastSerial + 1) {
        error = Err(TErrorCode::Num);
        return false;
    }
    return true;
}

TOperand DatePart(TFunctionCall& c, int part) {
    double n;
    TCellValue error;
    if (!ArgSerial(c, 0, n, error))
        return error;
    int y, m, d;
    SerialToDate(n, y, m, d);
    return TCellValue::FromNumber(part == 0 ? y : part == 1 ? m : d);
}

// The seconds since midnight of a serial, rounded to the nearest second.
long SecondOfDay(double serial) {
    long seconds = std::lround((serial - std::floor(serial)) * SecondsPerDay);
    return seconds % static_cast<long>(SecondsPerDay);
}

TOperand TimePart(TFunctionCall& c, long divisor, long modulo) {
    double n;
    TCellValue error;
    if (!ArgSerial(c, 0, n, error))
        return error;
    return TCellValue::FromNumber(static_cast<double>(SecondOfDay(n) / divisor % modulo));
}

std::tm Now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// The text argument of DATEVALUE and TIMEVALUE read as a date and time.
bool ArgDateTimeText(TFunctionCall& c, TDateTimeText& parsed, TCellValue& error) {
    TCellValue v = c.Scalar(0);
    if (v.IsError()) {
        error = v;
        return false;
    }
    std::optional<TDateTimeText> read;
    if (v.IsString())
        read = ParseDateTimeText(v.Text);
    if (!read) {
        error = Err(TErrorCode::Value);
        return false;
    }
    parsed = *read;
    return true;
}

bool IsLastOfFebruary(int y, int m, int d) {
    return m == 2 && d == (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0) ? 29 : 28);
}

} // namespace

TOperand Date(TFunctionCall& c) {
    int y, m, d;
    TCellValue error;
    if (!ArgInteger(c, 0, y, error) || !ArgInteger(c, 1, m, error) || !ArgInteger(c, 2, d, error))
        return error;
    if (y < 0 || y >= 10000)
        return Err(TErrorCode::Num);
    if (y < 1900)
        y += 1900;
    double serial = DateToSerial(y, m, d);
    if (serial < 0 || serial > LastSerial)
        return Err(TErrorCode::Num);
    return TCellValue::FromNumber(serial);
}

TOperand Year(TFunctionCall& c) {
    return DatePart(c, 0);
}

TOperand Month(TFunctionCall& c) {
    return DatePart(c, 1);
}

TOperand Day(TFunctionCall& c) {
    return DatePart(c, 2);
}

TOperand Today(TFunctionCall&) {
    std::tm now = Now();
    return TCellValue::FromNumber(DateToSerial(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday));
}

TOperand Now(TFunctionCall&) {
    std::tm now = Now();
    double day = DateToSerial(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    return TCellValue::FromNumber(day + (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec) /
                                            SecondsPerDay);
}

// DATEVALUE: the date a text names, without its time; a text without a date is #VALUE!.
TOperand DateValue(TFunctionCall& c) {
    TDateTimeText parsed;
    TCellValue error;
    if (!ArgDateTimeText(c, parsed, error))
        return error;
    if (!parsed.HasDate)
        return Err(TErrorCode::Value);
    return TCellValue::FromNumber(std::floor(parsed.Serial));
}

// TIMEVALUE: the time of day a text names, as a fraction of a day.
TOperand TimeValue(TFunctionCall& c) {
    TDateTimeText parsed;
    TCellValue error;
    if (!ArgDateTimeText(c, parsed, error))
        return error;
    return TCellValue::FromNumber(parsed.Serial - std::floor(parsed.Serial));
}

// TIME(hour, minute, second): the fraction of a day, wrapping at 24 hours.
TOperand Time(TFunctionCall& c) {
    int h, m, s;
    TCellValue error;
    if (!ArgInteger(c, 0, h, error) || !ArgInteger(c, 1, m, error) || !ArgInteger(c, 2, s, error))
        return error;
    if (h > 32767 || m > 32767 || s > 32767)
        return Err(TErrorCode::Num);
    double seconds = h * 3600.0 + m * 60.0 + s;
    if (seconds < 0)
        return Err(TErrorCode::Num);
    return TCellValue::FromNumber(std::fmod(seconds, SecondsPerDay) / SecondsPerDay);
}

TOperand Hour(TFunctionCall& c) {
    return TimePart(c, 3600, 24);
}

TOperand Minute(TFunctionCall& c) {
    return TimePart(c, 60, 60);
}

TOperand Second(TFunctionCall& c) {
    return TimePart(c, 1, 60);
}

// WEEKDAY(serial, type): type 1 Sunday 1 to Saturday 7, type 2 Monday 1 to Sunday 7, type 3
// Monday 0 to Sunday 6. Serial 1 (1 January 1900) counts as a Sunday, as the 1900 system has
// it.
TOperand Weekday(TFunctionCall& c) {
    double n;
    int type;
    TCellValue error;
    if (!ArgSerial(c, 0, n, error) || !OptInteger(c, 1, 1, type, error))
        return error;
    int sundayBased = static_cast<int>(std::fmod(std::floor(n) + 6, 7)); // 0 Sunday
    switch (type) {
    case 1:
        return TCellValue::FromNumber(sundayBased + 1);
    case 2:
        return TCellValue::FromNumber((sundayBased + 6) % 7 + 1);
    case 3:
        return TCellValue::FromNumber((sundayBased + 6) % 7);
    default:
        return Err(TErrorCode::Num);
    }
}

// DAYS360(start, end, european): days between two dates on a calendar of twelve 30-day
// months. The US method: a start on the last day of its month counts as the 30th; an end on
// the 31st counts as the 1st of the next month when the start is before the 30th, else as
// the 30th. The European method: any 31st counts as the 30th.
TOperand Days360(TFunctionCall& c) {
    double a, b;
    bool european;
    TCellValue error;
    if (!ArgSerial(c, 0, a, error) || !ArgSerial(c, 1, b, error) ||
        !OptBool(c, 2, false, european, error))
        return error;
    int y1, m1, d1, y2, m2, d2;
    SerialToDate(a, y1, m1, d1);
    SerialToDate(b, y2, m2, d2);
    if (european) {
        d1 = std::min(d1, 30);
        d2 = std::min(d2, 30);
    } else {
        bool startLastOfFebruary = IsLastOfFebruary(y1, m1, d1);
        if (d1 == 31 || startLastOfFebruary)
            d1 = 30;
        if (startLastOfFebruary && IsLastOfFebruary(y2, m2, d2))
            d2 = 30;
        if (d2 == 31) {
            if (d1 < 30) {
                d2 = 1;
                if (++m2 > 12)
                    m2 = 1, ++y2;
            } else {
                d2 = 30;
            }
        }
    }
    return TCellValue::FromNumber((y2 - y1) * 360.0 + (m2 - m1) * 30.0 + (d2 - d1));
}

} // namespace vexa::sheet::functions
