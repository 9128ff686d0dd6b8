#include "schedule/AvancarData.h"

#include "schedule/Calendario.h"
#include "schedule/SomarPeriodo.h"

namespace tarvo::schedule {
namespace {

std::optional<platform::TDateTime> AvancarIntervalo(int64_t passoMs, int64_t baseMs, int64_t agoraMs) {
    if (baseMs > agoraMs)
        return platform::FromMilliseconds(baseMs);
    if (passoMs <= 0)
        return std::nullopt;
    // Stepping adds the interval while now >= r, so it stops at the first base + k*passo with k the number of
    // whole intervals from base to now, plus one.
    const int64_t k = (agoraMs - baseMs) / passoMs + 1;
    if (k > (kUltimoMs - baseMs) / passoMs)
        return std::nullopt;
    return platform::FromMilliseconds(baseMs + k * passoMs);
}

} // namespace

std::optional<platform::TDateTime> AvancarData(ModoAvanco modo, const Passo &passo, platform::TDateTime base,
                                               const platform::Clock &clock) {
    if (modo == ModoAvanco::Intervalo)
        return AvancarIntervalo(platform::ToMilliseconds(passo.intervalo), platform::ToMilliseconds(base),
                                platform::ToMilliseconds(clock.Now()));

    platform::TDateTime r = base;
    if (platform::ToMilliseconds(clock.Now()) < platform::ToMilliseconds(r))
        return r;
    if (passo.quantidade <= 0 || !UnidadeConhecida(passo.unidade))
        return std::nullopt;
    // Each step adds at least one day and the calendar ends at 9999, so this loop ends.
    while (platform::ToMilliseconds(clock.Now()) >= platform::ToMilliseconds(r)) {
        const std::optional<platform::TDateTime> proximo = SomarPeriodoNoCalendario(passo.quantidade, passo.unidade, r);
        if (!proximo)
            return std::nullopt;
        r = *proximo;
    }
    return r;
}

} // namespace tarvo::schedule
