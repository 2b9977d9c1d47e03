/*
 * Converts date-times between local values and XML Schema text, and answers questions about
 * remotable classes at run time. Writing looks up the local offset valid at that moment; reading
 * checks the text piece by piece, then goes through UTC seconds back to local time when an offset
 * is given. Class descriptions are linked through Base and identified by their address, both when
 * walking the inheritance chain and as registry keys. The registry maps descriptions to wire names
 * and wire names back to classes, with one mutex guarding all its maps.
 */
#include "platform/soap/Remotable.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vexa::soap {

namespace {

// Reads exactly Width digits at Pos; false when they are not there.
bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    // Checked first so that from_chars gets a range inside the text. pos moves only on success.
    if (pos + width > text.size())
        return false;
    const char* first = text.data() + pos;
    // from_chars stops at the first character it cannot use, so "5:" with a width of 2 parses 5
    // but fails the end check.
    const auto [end, error] = std::from_chars(first, first + width, value);
    if (error != std::errc() || end != first + width)
        return false;
    pos += width;
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// The offset from UTC, in minutes, of the local time given by its parts.
long LocalOffsetMinutes(const rtl::TDateTimeParts& parts) {
    std::tm local{};
    local.tm_year = parts.Year - 1900;
    local.tm_mon = parts.Month - 1;
    local.tm_mday = parts.Day;
    local.tm_hour = parts.Hour;
    local.tm_min = parts.Minute;
    local.tm_sec = parts.Second;
    // -1 lets mktime decide whether daylight saving applies at that date, so summer and winter
    // values can get different offsets.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    std::tm back{};
    localtime_r(&seconds, &back);
    // tm_gmtoff is in seconds east of UTC: 28800 gives 480 minutes.
    return back.tm_gmtoff / 60;
}

} // namespace

std::string TXSDateTime::NativeToXS() const {
    const rtl::TDateTimeParts parts = rtl::DecodeDateTime(value_);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", parts.Year, parts.Month,
                  parts.Day, parts.Hour, parts.Minute, parts.Second, parts.Millisecond);
    const long offset = LocalOffsetMinutes(parts);
    if (offset == 0)
        return std::string(text) + "Z";
    char zone[24];
    // The sign is written apart from the absolute value, because -30 / 60 is 0 and would lose it:
    // -30 gives "-00:30", 480 gives "+08:00".
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+',
                  std::labs(offset) / 60, std::labs(offset) % 60);
    return std::string(text) + zone;
}

bool TXSDateTime::XSToNative(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, month) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, day))
        return false;
    // Without a 'T' the time stays at midnight, and an offset may still follow the date.
    if (pos < text.size() && text[pos] == 'T') {
        ++pos;
        if (!ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, minute) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, second))
            return false;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            // The first digit counts hundreds of milliseconds: ".5" gives 500. Once scale reaches
            // 0 further digits are consumed but dropped, so ".1239" gives 123.
            int scale = 100, digits = 0;
            for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits)
                if (scale > 0) {
                    millisecond += (text[pos] - '0') * scale;
                    scale /= 10;
                }
            if (digits == 0)
                return false;
        }
    }
    // 24:00:00 is the end of the day in XML Schema: the next midnight.
    const bool endOfDay = hour == 24 && minute == 0 && second == 0 && millisecond == 0;
    if (endOfDay)
        hour = 0;
    rtl::TDateTime date = 0, time = 0;
    // Runs for texts with an offset too, so month and day are validated before the casts to
    // unsigned below.
    if (!rtl::TryEncodeDate(year, month, day, date) ||
        !rtl::TryEncodeTime(hour, minute, second, millisecond, time))
        return false;
    const int nextDay = endOfDay ? 1 : 0;
    if (pos == text.size()) {
        // TDateTime counts in days, so the extra day and the time fraction are simply added.
        value_ = date + nextDay + time;
        return true;
    }
    long offsetMinutes = 0;
    if (text[pos] == 'Z') {
        ++pos;
    } else {
        // pos is inside the text here, since the end was handled above.
        const char sign = text[pos++];
        int offsetHours = 0, offsetRest = 0;
        if ((sign != '+' && sign != '-') || !ReadDigits(text, pos, 2, offsetHours) ||
            !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, offsetRest) || offsetHours > 14 ||
            offsetRest > 59)
            return false;
        offsetMinutes = (sign == '-' ? -1 : 1) * (offsetHours * 60L + offsetRest);
    }
    if (pos != text.size())
        return false;
    const std::int64_t days =
        rtl::DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        nextDay;
    // Local time minus its offset is UTC: 08:00 at +08:00 becomes 00:00. For 24:00:00 hour is
    // already 0 and days carries the extra day.
    const std::int64_t utcSeconds =
        days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    return rtl::TryLocalDateTime(utcSeconds, millisecond, value_);
}

TRemotable::~TRemotable() = default;

std::vector<const TRemotableProperty*> TRemotableClass::AllProperties() const {
    // Recursion puts the root class's properties first. The pointers refer into each description's
    // Properties, so they hold only while those vectors stay unchanged.
    std::vector<const TRemotableProperty*> all =
        Base != nullptr ? Base->AllProperties() : std::vector<const TRemotableProperty*>{};
    for (const TRemotableProperty& property : Properties)
        all.push_back(&property);
    return all;
}

bool TRemotableClass::InheritsFrom(const TRemotableClass& Other) const {
    // Compares addresses, so a copied description does not count as the same class.
    for (const TRemotableClass* cls = this; cls != nullptr; cls = cls->Base)
        if (cls == &Other)
            return true;
    return false;
}

const TSoapType& AnsiStringType() {
    // std::string already maps to the UTF-8 kind, so GBK members need this separate descriptor,
    // which AddAnsi selects.
    static const TSoapType type{TSoapKind::AnsiString};
    return type;
}

namespace detail {

// Stands for "any class" as a declared type. TDescribeClass leaves Base null for direct children
// of TRemotable, so InheritsFrom does not reach this description from them.
const TRemotableClass& AnyClass() {
    static const TRemotableClass any = [] {
        TRemotableClass cls;
        cls.ClassName = "TRemotable";
        return cls;
    }();
    return any;
}

// The slot must be the address of a std::shared_ptr<TRemotable>; the returned pointer is borrowed
// and adds no reference.
const TRemotable* GetShared(const void* slot) {
    return static_cast<const std::shared_ptr<TRemotable>*>(slot)->get();
}

// Turns sole ownership into shared ownership. Other holders of the previous object keep it; a null
// value empties the slot.
void SetShared(void* slot, std::unique_ptr<TRemotable> value) {
    *static_cast<std::shared_ptr<TRemotable>*>(slot) = std::move(value);
}

} // namespace detail

void TRemClassRegistry::RegisterXSClass(const TRemotableClass& Cls, const std::string& Namespace,
                                        const std::string& XmlTypeName) {
    std::lock_guard lock(mutex_);
    // The old name must be dropped before classNames_ is overwritten, otherwise FindClass would
    // still resolve it. The map keeps the address of Cls, so the description has to outlive its
    // registration.
    if (const auto old = classNames_.find(&Cls); old != classNames_.end())
        classes_.erase(old->second);
    classNames_[&Cls] = {Namespace, XmlTypeName};
    classes_[{Namespace, XmlTypeName}] = &Cls;
}

void TRemClassRegistry::RegisterXSArray(const TRemotableClass& Element,
                                        const std::string& Namespace,
                                        const std::string& XmlTypeName) {
    std::lock_guard lock(mutex_);
    // There is no reverse entry: FindClass does not resolve array names.
    arrayNames_[&Element] = {Namespace, XmlTypeName};
}

std::optional<TXmlTypeName> TRemClassRegistry::ClassName(const TRemotableClass& Cls) const {
    std::lock_guard lock(mutex_);
    const auto found = classNames_.find(&Cls);
    // Returns a copy, so the caller can use the name after the lock is released.
    return found == classNames_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<TXmlTypeName> TRemClassRegistry::ArrayName(const TRemotableClass& Element) const {
    std::lock_guard lock(mutex_);
    const auto found = arrayNames_.find(&Element);
    return found == arrayNames_.end() ? std::nullopt : std::optional(found->second);
}

const TRemotableClass* TRemClassRegistry::FindClass(const TXmlTypeName& Name) const {
    std::lock_guard lock(mutex_);
    const auto found = classes_.find(Name);
    return found == classes_.end() ? nullptr : found->second;
}

TRemClassRegistry& RemClassRegistry() {
    // Built on first use, so static initializers elsewhere can register classes whatever order
    // they run in.
    static TRemClassRegistry registry;
    return registry;
}

} // namespace vexa::soap
