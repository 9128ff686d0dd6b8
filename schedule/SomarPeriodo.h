#pragma once
// Calendar steps of a job's frequency: days, weeks, months and years. Months keep the day of the month,
// reduced to the last day of a shorter target month, and keep the time of day.
#include "platform/DateTime.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvo::schedule {

// The four units, compared as exact texts.
inline constexpr std::string_view kDias = "Dia(s)";
inline constexpr std::string_view kSemanas = "Semana(s)";
inline constexpr std::string_view kMeses = "Mês(es)";
inline constexpr std::string_view kAnos = "Ano(s)";

bool UnidadeConhecida(std::string_view unidade);

// x plus n units; x unchanged for a unit that is none of the four. Throws std::out_of_range when the result
// leaves the calendar (years 1 to 9999).
platform::TDateTime SomarPeriodo(int64_t n, std::string_view unidade, platform::TDateTime x);

// As SomarPeriodo, but nullopt instead of the exception.
std::optional<platform::TDateTime> SomarPeriodoNoCalendario(int64_t n, std::string_view unidade, platform::TDateTime x);

} // namespace tarvo::schedule
