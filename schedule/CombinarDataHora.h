#pragma once
// Date-time helpers of the schedule: joining a date with a typed time, cutting to whole seconds, and the
// date-time text that the log, the hint and the balloons show.
#include "platform/DateTime.h"

#include <string>

namespace tarvo::schedule {

// The date of `data` at the time of day written in `hora` (long time format). Throws store::ConversionError
// ("'<date> <hora>' is not a valid date and time") when hora is not a time.
platform::TDateTime CombinarDataHora(const std::string &hora, platform::TDateTime data);

// Midnight of the day of x, and x cut to whole seconds (milliseconds dropped).
platform::TDateTime DataDe(platform::TDateTime x);
platform::TDateTime SegundosInteiros(platform::TDateTime x);

// A calendar day, as a date picker shows it, and the day number of its midnight: the one place where the
// schedule's days meet the user's calendar.
struct DiaCivil {
    int ano = 1899, mes = 12, dia = 30;
    bool operator==(const DiaCivil &) const = default;
};
DiaCivil DiaCivilDe(platform::TDateTime x);
platform::TDateTime DataDoDiaCivil(const DiaCivil &dia);

// Short date, a blank and the long time; the date alone when the time of day is exactly 00:00:00.
std::string TextoDataHora(platform::TDateTime x);

} // namespace tarvo::schedule
