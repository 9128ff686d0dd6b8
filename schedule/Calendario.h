#pragma once
// The range of dates the schedule works in (years 1 to 9999), as whole milliseconds of the day number.
#include <cstdint>

namespace tarvo::schedule {

inline constexpr int64_t kMsPorDia = 86400000;
// 0001-01-01 00:00:00.000 and 9999-12-31 23:59:59.999 (day numbers -693593 and 2958465).
inline constexpr int64_t kPrimeiroMs = -693593LL * kMsPorDia;
inline constexpr int64_t kUltimoMs = 2958466LL * kMsPorDia - 1;

inline bool NoCalendario(int64_t ms) {
    return ms >= kPrimeiroMs && ms <= kUltimoMs;
}

} // namespace tarvo::schedule
