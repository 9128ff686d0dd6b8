// Day-number arithmetic, the clock, the locale's date and time formats and MS-DOS date-time.
#include "platform/DateTime.h"

#include "platform/LetterCase.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>
#include <string_view>
#include <time.h>

namespace tarvo::platform {
namespace {

// Integer twin of kMsPerDay, so that splitting milliseconds into days stays exact.
constexpr int64_t kMsPerDayInt = 86400000;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), valid for any year.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Counting the year from March puts the leap day last; for 1970-01-01 the sum is era 4 times
    // 146097 plus 135080, minus 719468, giving 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: adding 719468 counts from 0000-03-01, and the adjusted division keeps
// the era floored for negative day counts.
void CivilFromDays(int64_t z, int &year, int &month, int &day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Day number 0 is 1899-12-30.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

// Rounds toward negative infinity, unlike '/': FloorDiv(-1, 86400000) is -1, so a moment just
// before the epoch falls on the previous day.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The locale's LC_TIME, or null under C/POSIX (where the Brazilian forms apply).
locale_t UserTimeLocale() {
    // Built once, on first use, and never freed. Where _NL_LOCALE_NAME is not defined the name
    // stays null, reads as "C", and the fixed forms are always used.
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        if (!l)
            return static_cast<locale_t>(0);
        const char *name = nullptr;
#ifdef _NL_LOCALE_NAME
        name = nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), l);
#endif
        const std::string_view n = name ? name : "C";
        // The prefix test also treats names such as C.UTF-8 as the C locale.
        if (n == "C" || n == "POSIX" || n.rfind("C.", 0) == 0) {
            freelocale(l);
            return static_cast<locale_t>(0);
        }
        return l;
    }();
    return loc;
}

// Local broken-down time of the parts; daylight saving left for the C library to decide.
std::tm ToTm(const DateParts &p) {
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    tm.tm_isdst = -1;
    return tm;
}

std::string Strftime(const char *format, const DateParts &p, locale_t loc) {
    const std::tm tm = ToTm(p);
    char buffer[128];
    // strftime_l returns 0 when the result does not fit the 128 bytes, which yields an empty
    // string.
    const size_t n = strftime_l(buffer, sizeof buffer, format, &tm, loc);
    return std::string(buffer, n);
}

} // namespace

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    // The 1000LL keeps the millisecond count in 64 bits; 06:00:00.000 gives 21600000 / 86400000 =
    // 0.25.
    return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000LL + millisecond) / kMsPerDay;
}

TDateTime EncodeDateTime(const DateParts &parts) {
    // kEpochOffset is the negative day count of 1899-12-30 from 1970, so subtracting it makes
    // 1970-01-01 day 25569.
    const int64_t days = DaysFromCivil(parts.year, parts.month, parts.day) - kEpochOffset;
    const double time = EncodeTime(parts.hour, parts.minute, parts.second, parts.millisecond);
    // Before the epoch the fraction still counts forward in the day: -1.25 is 29/12/1899 06:00.
    return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

// For a negative value the whole part is the day and the fraction's size the time forward in it:
// -1.25 gives -86400000 + 21600000 = -64800000. A value between -1 and 0 truncates to day 0 and so
// reads like its positive twin.
int64_t ToMilliseconds(TDateTime value) {
    if (value >= 0)
        return std::llround(value * kMsPerDay);
    const double days = std::trunc(value);
    const int64_t timeMs = std::llround((days - value) * kMsPerDay);
    return static_cast<int64_t>(days) * kMsPerDayInt + timeMs;
}

TDateTime FromMilliseconds(int64_t ms) {
    // Floor division recovers the day: -64800000 gives day -1 with 21600000 ms left, that is 0.25,
    // and -1 - 0.25 = -1.25 inverts ToMilliseconds.
    const int64_t days = FloorDiv(ms, kMsPerDayInt);
    const int64_t timeMs = ms - days * kMsPerDayInt;
    const double time = static_cast<double>(timeMs) / kMsPerDay;
    return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

DateParts DecodeDateTime(TDateTime value) {
    // Working from the rounded whole milliseconds lets 23:59:59.9996 carry into the next day
    // instead of yielding 1000 ms.
    const int64_t ms = ToMilliseconds(value);
    const int64_t days = FloorDiv(ms, kMsPerDayInt);
    int64_t timeMs = ms - days * kMsPerDayInt;
    DateParts p;
    CivilFromDays(days + kEpochOffset, p.year, p.month, p.day);
    p.millisecond = static_cast<int>(timeMs % 1000);
    timeMs /= 1000;
    p.second = static_cast<int>(timeMs % 60);
    timeMs /= 60;
    p.minute = static_cast<int>(timeMs % 60);
    p.hour = static_cast<int>(timeMs / 60);
    return p;
}

TDateTime FromTimeT(std::time_t t, int millisecond) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return EncodeDateTime(
        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millisecond});
}

std::time_t ToTimeT(TDateTime value) {
    std::tm tm = ToTm(DecodeDateTime(value));
    return mktime(&tm);
}

TDateTime SystemClock::Now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Nanoseconds are truncated, not rounded, to the millisecond.
    return FromTimeT(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

std::string FormatShortDate(TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    if (locale_t loc = UserTimeLocale())
        return Strftime(nl_langinfo_l(D_FMT, loc), p, loc);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", p.day, p.month, p.year);
    return buffer;
}

std::string FormatLongTime(TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    if (locale_t loc = UserTimeLocale())
        return Strftime(nl_langinfo_l(T_FMT, loc), p, loc);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    return buffer;
}

// Takes at most three fields of one or two digits and needs at least two. "1:05 pm" reads 1, 5 and
// mark PM, giving hour 1 % 12 + 12 = 13; "12:00 AM" gives hour 0; only spaces count as blanks.
bool ParseLongTime(const std::string &text, TDateTime &out) {
    // Hours, minutes and optional seconds separated by ':' or '.', then an optional AM/PM mark.
    int values[3] = {0, 0, 0};
    int count = 0;
    size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
    };
    skipBlanks();
    while (count < 3) {
        const size_t start = pos;
        int number = 0;
        // The two-digit cap makes "123:00" stop after 12; the 3 is no separator, so only one field
        // is read and the parse fails.
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && pos - start < 2)
            number = number * 10 + (text[pos++] - '0');
        if (pos == start)
            return false;
        values[count++] = number;
        // No separator is consumed after the third field, so a trailing one as in "1:2:3:" is left
        // over and rejected by the end check.
        if (pos < text.size() && (text[pos] == ':' || text[pos] == '.') && count < 3)
            ++pos;
        else
            break;
    }
    if (count < 2)
        return false;
    skipBlanks();
    std::string mark;
    while (pos < text.size() && std::isalpha(static_cast<unsigned char>(text[pos])))
        mark += AsciiUpper(text[pos++]);
    skipBlanks();
    if (pos != text.size())
        return false;
    int hour = values[0];
    if (!mark.empty()) {
        if ((mark != "AM" && mark != "PM") || hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (mark == "PM" ? 12 : 0);
    }
    if (hour > 23 || values[1] > 59 || values[2] > 59)
        return false;
    out = EncodeTime(hour, values[1], values[2], 0);
    return true;
}

// The 7-bit year counts from 1980, hence the range 1980..2107, outside of which 0 is returned;
// seconds are halved, dropping odd seconds and milliseconds. 2024-03-15 10:30:45 packs to date
// 22639 and time 21462.
uint32_t ToDosDateTime(TDateTime value) {
    const DateParts p = DecodeDateTime(value);
    if (p.year < 1980 || p.year > 2107)
        return 0;
    const uint32_t date = static_cast<uint32_t>(((p.year - 1980) << 9) | (p.month << 5) | p.day);
    const uint32_t time = static_cast<uint32_t>((p.hour << 11) | (p.minute << 5) | (p.second / 2));
    return (date << 16) | time;
}

TDateTime FromDosDateTime(uint32_t dos) {
    const uint32_t date = dos >> 16;
    const uint32_t time = dos & 0xFFFF;
    DateParts p;
    p.year = static_cast<int>((date >> 9) + 1980);
    p.month = static_cast<int>((date >> 5) & 0x0F);
    p.day = static_cast<int>(date & 0x1F);
    p.hour = static_cast<int>(time >> 11);
    p.minute = static_cast<int>((time >> 5) & 0x3F);
    // The 5-bit field doubled can reach 62, which the range check below turns away.
    p.second = static_cast<int>((time & 0x1F) * 2);
    // A value that names no real moment (month 0, hour 25, ...) reads as the day number 0.
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > kMonthDays[p.month - 1] || p.hour > 23 || p.minute > 59 ||
        p.second > 59)
        return 0;
    // The table allows 29 February in every year, so non-leap years are caught here.
    const bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
    if (p.month == 2 && p.day == 29 && !leap)
        return 0;
    return EncodeDateTime(p);
}

} // namespace tarvo::platform
