#pragma once
// The next run of a series: the first of base, base + one period, base + two periods, ... that lies strictly
// after the current time (a base equal to now moves on by one period).
#include "platform/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvo::schedule {

enum class ModoAvanco { Intervalo, Unidades };

struct Passo {
    platform::TDateTime intervalo = 0; // Intervalo: the period as a fraction of a day
    int32_t quantidade = 0;            // Unidades: N ...
    std::string unidade;               // ... of "Dia(s)", "Semana(s)", "Mês(es)" or "Ano(s)"
};

// Interval mode works on whole milliseconds and takes constant time; its result equals adding the interval
// one step at a time while now is equal to or later than the value. Units mode steps one period at a time
// (each step starts from the previous result, so a month cut to a shorter month stays cut).
//
// nullopt when the series cannot move past now: an interval of zero or less, a count of 0 or less, an
// unknown unit, or a series that would leave the calendar (after the year 9999). A base already after now
// is returned as it is whatever the step.
std::optional<platform::TDateTime> AvancarData(ModoAvanco modo, const Passo &passo, platform::TDateTime base,
                                               const platform::Clock &clock);

} // namespace tarvo::schedule
