/*
 * Cuts date-times to midnight or to whole seconds, joins a date with a typed time, and converts
 * between date-times and calendar days, all through whole-millisecond counts. PisoDe provides
 * floor division, so the cuts also hold for negative values, which lie before the day-number
 * origin.
 */
#include "schedule/CombinarDataHora.h"

#include "schedule/Calendario.h"
#include "store/Table.h"

namespace tarvo::schedule {
namespace {

// Rounds toward minus infinity for positive b: PisoDe(-1, 1000) is -1 where -1 / 1000 is 0, so a
// time just before the origin cuts to the previous second.
int64_t PisoDe(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

platform::TDateTime DataDe(platform::TDateTime x) {
    return platform::FromMilliseconds(PisoDe(platform::ToMilliseconds(x), kMsPorDia) * kMsPorDia);
}

platform::TDateTime SegundosInteiros(platform::TDateTime x) {
    return platform::FromMilliseconds(PisoDe(platform::ToMilliseconds(x), 1000) * 1000);
}

platform::TDateTime CombinarDataHora(const std::string &hora, platform::TDateTime data) {
    platform::TDateTime tempo = 0;
    if (!platform::ParseLongTime(hora, tempo))
        throw store::ConversionError("'" + platform::FormatShortDate(data) + " " + hora +
                                     "' is not a valid date and time");
    // Only the day of data counts; its own time of day is dropped before the parsed time is added.
    return platform::FromMilliseconds(platform::ToMilliseconds(DataDe(data)) + platform::ToMilliseconds(tempo));
}

DiaCivil DiaCivilDe(platform::TDateTime x) {
    const platform::DateParts partes = platform::DecodeDateTime(DataDe(x));
    return {partes.year, partes.month, partes.day};
}

platform::TDateTime DataDoDiaCivil(const DiaCivil &dia) {
    platform::DateParts partes;
    partes.year = dia.ano;
    partes.month = dia.mes;
    partes.day = dia.dia;
    return platform::EncodeDateTime(partes);
}

std::string TextoDataHora(platform::TDateTime x) {
    const int64_t ms = platform::ToMilliseconds(x);
    // noDia is the millisecond of the day, in 0 to 86,399,999 even for negative values; below 1000
    // the long time would read 00:00:00, so the date stands alone.
    const int64_t noDia = ms - PisoDe(ms, kMsPorDia) * kMsPorDia;
    if (noDia < 1000)
        return platform::FormatShortDate(x);
    return platform::FormatShortDate(x) + " " + platform::FormatLongTime(x);
}

} // namespace tarvo::schedule
