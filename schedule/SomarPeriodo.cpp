/*
 * Adds n days, weeks, months or years to a date-time and refuses any result outside years 1 to
 * 9999. Days and weeks shift the millisecond count. Months and years rewrite the year and month
 * fields, clamp the day, and leave the time of day as it was. Weeks and years become days and
 * months only after a check that the multiplication cannot overflow. SomarPeriodo turns a refusal
 * into std::out_of_range.
 */
#include "schedule/SomarPeriodo.h"

#include "schedule/Calendario.h"

#include <limits>
#include <stdexcept>

namespace tarvo::schedule {
namespace {

bool Bissexto(int64_t ano) {
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
}

int DiasNoMes(int64_t ano, int mes) {
    static constexpr int kDias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // mes must be 1 to 12; SomarMeses only ever passes such a value.
    return mes == 2 && Bissexto(ano) ? 29 : kDias[mes - 1];
}

std::optional<platform::TDateTime> SomarDias(int64_t dias, platform::TDateTime x) {
    // Beyond this many days every start inside the calendar leaves it; it also keeps the product in range.
    constexpr int64_t kLimite = 4000000;
    if (dias > kLimite || dias < -kLimite)
        return std::nullopt;
    const int64_t ms = platform::ToMilliseconds(x) + dias * kMsPorDia;
    if (!NoCalendario(ms))
        return std::nullopt;
    return platform::FromMilliseconds(ms);
}

std::optional<platform::TDateTime> SomarMeses(int64_t meses, platform::TDateTime x) {
    constexpr int64_t kLimite = 200000;
    if (meses > kLimite || meses < -kLimite)
        return std::nullopt;
    platform::DateParts p = platform::DecodeDateTime(x);
    // Counts months from year 0, so that adding and carrying is one sum: January 2024 is 24288,
    // and minus one month gives 24287, which is December 2023.
    const int64_t total = static_cast<int64_t>(p.year) * 12 + (p.month - 1) + meses;
    // Floor division, so a negative total still yields a month of 1 to 12: a total of -1 gives ano
    // -1 and mes 12, which the next check refuses.
    const int64_t ano = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int mes = static_cast<int>(total - ano * 12) + 1;
    if (ano < 1 || ano > 9999)
        return std::nullopt;
    p.year = static_cast<int>(ano);
    p.month = mes;
    // The day is clamped to the target month's length: 31 January plus one month is 29 February in
    // 2024 and 28 February in 2023.
    p.day = std::min(p.day, DiasNoMes(ano, mes));
    return platform::EncodeDateTime(p);
}

} // namespace

bool UnidadeConhecida(std::string_view unidade) {
    return unidade == kDias || unidade == kSemanas || unidade == kMeses || unidade == kAnos;
}

std::optional<platform::TDateTime> SomarPeriodoNoCalendario(int64_t n, std::string_view unidade,
                                                            platform::TDateTime x) {
    if (unidade == kDias)
        return SomarDias(n, x);
    if (unidade == kSemanas)
        return n > std::numeric_limits<int64_t>::max() / 7 || n < std::numeric_limits<int64_t>::min() / 7
                   ? std::nullopt
                   : SomarDias(7 * n, x);
    if (unidade == kMeses)
        return SomarMeses(n, x);
    if (unidade == kAnos)
        return n > std::numeric_limits<int64_t>::max() / 12 || n < std::numeric_limits<int64_t>::min() / 12
                   ? std::nullopt
                   : SomarMeses(12 * n, x);
    // An unknown unit returns x unchanged rather than a refusal; UnidadeConhecida lets callers
    // tell this case apart.
    return x;
}

platform::TDateTime SomarPeriodo(int64_t n, std::string_view unidade, platform::TDateTime x) {
    const std::optional<platform::TDateTime> r = SomarPeriodoNoCalendario(n, unidade, x);
    if (!r)
        throw std::out_of_range("SomarPeriodo: a data sai do calendário (anos 1 a 9999)");
    return *r;
}

} // namespace tarvo::schedule
