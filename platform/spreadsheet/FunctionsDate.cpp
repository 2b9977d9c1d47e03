// Worksheet functions for dates and times: serials of the 1900 date system, whose fraction is
// the time of day.
#include "platform/spreadsheet/FunctionLibrary.h"

#include "platform/spreadsheet/NumberFormat.h"

#include <cmath>
#include <ctime>

namespace vexa::sheet::functions {

namespace {

// The last serial of the calendar: 31 December 9999.
constexpr double kLastSerial = 2958465;
constexpr double kSecondsPerDay = 86400;

// Argument i as a date serial inside the calendar; false with #NUM! (or the coercion's error).
bool ArgSerial(const FunctionCall& c, int i, double& serial, Value& error) {
    if (!ArgNumber(c, i, serial, error))
        return false;
    if (serial < 0 || serial >= kLastSerial + 1) {
        error = Err(ErrorCode::Num);
        return false;
    }
    return true;
}

Operand DatePart(FunctionCall& c, int part) {
    double n;
    Value error;
    if (!ArgSerial(c, 0, n, error))
        return error;
    int y, m, d;
    SerialToDate(n, y, m, d);
    return Value::FromNumber(part == 0 ? y : part == 1 ? m : d);
}

// The seconds since midnight of a serial, rounded to the nearest second.
long SecondOfDay(double serial) {
    long seconds = std::lround((serial - std::floor(serial)) * kSecondsPerDay);
    return seconds % static_cast<long>(kSecondsPerDay);
}

Operand TimePart(FunctionCall& c, long divisor, long modulo) {
    double n;
    Value error;
    if (!ArgSerial(c, 0, n, error))
        return error;
    return Value::FromNumber(static_cast<double>(SecondOfDay(n) / divisor % modulo));
}

std::tm Now() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// The text argument of DATEVALUE and TIMEVALUE read as a date and time.
bool ArgDateTimeText(FunctionCall& c, DateTimeText& parsed, Value& error) {
    Value v = c.Scalar(0);
    if (v.IsError()) {
        error = v;
        return false;
    }
    std::optional<DateTimeText> read;
    if (v.IsString())
        read = ParseDateTimeText(v.Text);
    if (!read) {
        error = Err(ErrorCode::Value);
        return false;
    }
    parsed = *read;
    return true;
}

bool IsLastOfFebruary(int y, int m, int d) {
    return m == 2 && d == (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0) ? 29 : 28);
}

} // namespace

Operand Date(FunctionCall& c) {
    int y, m, d;
    Value error;
    if (!ArgInteger(c, 0, y, error) || !ArgInteger(c, 1, m, error) || !ArgInteger(c, 2, d, error))
        return error;
    if (y < 0 || y >= 10000)
        return Err(ErrorCode::Num);
    if (y < 1900)
        y += 1900;
    double serial = DateToSerial(y, m, d);
    if (serial < 0 || serial > kLastSerial)
        return Err(ErrorCode::Num);
    return Value::FromNumber(serial);
}

Operand Year(FunctionCall& c) {
    return DatePart(c, 0);
}

Operand Month(FunctionCall& c) {
    return DatePart(c, 1);
}

Operand Day(FunctionCall& c) {
    return DatePart(c, 2);
}

Operand Today(FunctionCall&) {
    std::tm now = Now();
    return Value::FromNumber(DateToSerial(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday));
}

Operand Now(FunctionCall&) {
    std::tm now = Now();
    double day = DateToSerial(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    return Value::FromNumber(day +
                             (now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec) / kSecondsPerDay);
}

// DATEVALUE: the date a text names, without its time; a text without a date is #VALUE!.
Operand DateValue(FunctionCall& c) {
    DateTimeText parsed;
    Value error;
    if (!ArgDateTimeText(c, parsed, error))
        return error;
    if (!parsed.HasDate)
        return Err(ErrorCode::Value);
    return Value::FromNumber(std::floor(parsed.Serial));
}

// TIMEVALUE: the time of day a text names, as a fraction of a day.
Operand TimeValue(FunctionCall& c) {
    DateTimeText parsed;
    Value error;
    if (!ArgDateTimeText(c, parsed, error))
        return error;
    return Value::FromNumber(parsed.Serial - std::floor(parsed.Serial));
}

// TIME(hour, minute, second): the fraction of a day, wrapping at 24 hours.
Operand Time(FunctionCall& c) {
    int h, m, s;
    Value error;
    if (!ArgInteger(c, 0, h, error) || !ArgInteger(c, 1, m, error) || !ArgInteger(c, 2, s, error))
        return error;
    if (h > 32767 || m > 32767 || s > 32767)
        return Err(ErrorCode::Num);
    double seconds = h * 3600.0 + m * 60.0 + s;
    if (seconds < 0)
        return Err(ErrorCode::Num);
    return Value::FromNumber(std::fmod(seconds, kSecondsPerDay) / kSecondsPerDay);
}

Operand Hour(FunctionCall& c) {
    return TimePart(c, 3600, 24);
}

Operand Minute(FunctionCall& c) {
    return TimePart(c, 60, 60);
}

Operand Second(FunctionCall& c) {
    return TimePart(c, 1, 60);
}

// WEEKDAY(serial, type): type 1 Sunday 1 to Saturday 7, type 2 Monday 1 to Sunday 7, type 3
// Monday 0 to Sunday 6. Serial 1 (1 January 1900) counts as a Sunday, as the 1900 system has
// it.
Operand Weekday(FunctionCall& c) {
    double n;
    int type;
    Value error;
    if (!ArgSerial(c, 0, n, error) || !OptInteger(c, 1, 1, type, error))
        return error;
    int sundayBased = static_cast<int>(std::fmod(std::floor(n) + 6, 7)); // 0 Sunday
    switch (type) {
    case 1:
        return Value::FromNumber(sundayBased + 1);
    case 2:
        return Value::FromNumber((sundayBased + 6) % 7 + 1);
    case 3:
        return Value::FromNumber((sundayBased + 6) % 7);
    default:
        return Err(ErrorCode::Num);
    }
}

// DAYS360(start, end, european): days between two dates on a calendar of twelve 30-day
// months. The US method: a start on the last day of its month counts as the 30th; an end on
// the 31st counts as the 1st of the next month when the start is before the 30th, else as
// the 30th. The European method: any 31st counts as the 30th.
Operand Days360(FunctionCall& c) {
    double a, b;
    bool european;
    Value error;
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
    return Value::FromNumber((y2 - y1) * 360.0 + (m2 - m1) * 30.0 + (d2 - d1));
}

} // namespace vexa::sheet::functions
