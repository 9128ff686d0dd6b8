#pragma once
// Date-time as a day number: days since 30 December 1899 00:00, the fraction being the time of day, local
// time without time-zone or daylight-saving adjustment, kept to the millisecond.
#include <cstdint>
#include <ctime>
#include <string>

namespace tarvo::platform {

using TDateTime = double;

inline constexpr double kMsPerDay = 86400000.0;

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

TDateTime EncodeDateTime(const DateParts &parts);
// Rounds to the nearest millisecond before splitting.
DateParts DecodeDateTime(TDateTime value);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

// Whole milliseconds since the epoch of the day number; the exact form for comparisons.
int64_t ToMilliseconds(TDateTime value);
TDateTime FromMilliseconds(int64_t ms);

// Conversions to and from the system clock (local time).
TDateTime FromTimeT(std::time_t t, int millisecond = 0);
std::time_t ToTimeT(TDateTime value);

// The current local date and time. Code that decides by the clock takes a Clock so tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TDateTime Now() const = 0;
};

class SystemClock final : public Clock {
public:
    TDateTime Now() const override;
};

// The user's short date and long time formats (LC_TIME); dd/mm/yyyy and hh:mm:ss under C/POSIX.
std::string FormatShortDate(TDateTime value);
std::string FormatLongTime(TDateTime value);
// Parses a time of day written in the long time format ("01:00:00"); false when it is not one.
bool ParseLongTime(const std::string &text, TDateTime &out);

// MS-DOS date and time (ZIP headers): local time, two-second steps.
uint32_t ToDosDateTime(TDateTime value);
TDateTime FromDosDateTime(uint32_t dos);

} // namespace tarvo::platform
