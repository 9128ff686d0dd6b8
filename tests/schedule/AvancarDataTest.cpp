// Next-run arithmetic: the interval shortcut against the stepwise rule, calendar steps, values that cannot
// advance, and the date-time helpers.
#include "schedule/AvancarData.h"
#include "schedule/CombinarDataHora.h"
#include "schedule/SomarPeriodo.h"

#include "store/Table.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::schedule {
namespace {

using platform::TDateTime;
using tarvo::testing::At;
using tarvo::testing::FakeClock;

// Comparing whole milliseconds avoids float equality on day fractions.
int64_t Ms(TDateTime t) {
    return platform::ToMilliseconds(t);
}

// The rule as written: while now is equal to or later than r, add the interval.
int64_t Stepwise(int64_t base, int64_t passo, int64_t agora) {
    int64_t r = base;
    // "Equal" still advances, so the result is always strictly after now.
    while (agora >= r)
        r += passo;
    return r;
}

// The shortcut must give exactly what the loop gives, at the edges of a step and over long gaps.
TEST(AvancarDataIntervalo, EqualsTheStepwiseRule) {
    const int64_t hora = 3600000;
    const int64_t base = Ms(At(2024, 3, 15, 10, 0, 0));
    struct Case {
        const char *nome;
        int64_t passo;
        int64_t agora;
    };
    const std::vector<Case> cases = {
        {"base ahead of now", hora, base - 1},
        {"base equal to now", hora, base},
        {"now on a later step exactly", hora, base + 5 * hora},
        {"now a millisecond before a step", hora, base + 5 * hora - 1},
        {"now a millisecond after a step", hora, base + 5 * hora + 1},
        {"12:30 with hourly steps from 10:00", hora, base + 2 * hora + hora / 2},
        {"a year without running, hourly", hora, base + 366LL * 24 * hora + 17},
        {"odd interval 00:00:07", 7000, base + 123456789},
        {"interval of almost a day", Ms(platform::EncodeTime(23, 59, 59, 0)), base + 40LL * 24 * hora},
    };
    for (const Case &c : cases) {
        FakeClock clock;
        clock.now = platform::FromMilliseconds(c.agora);
        Passo passo;
        passo.intervalo = platform::FromMilliseconds(c.passo);
        // Only passo.intervalo matters in interval mode, and the clock supplies now.
        const auto r = AvancarData(ModoAvanco::Intervalo, passo, platform::FromMilliseconds(base), clock);
        ASSERT_TRUE(r.has_value()) << c.nome;
        EXPECT_EQ(Ms(*r), Stepwise(base, c.passo, c.agora)) << c.nome;
        // The result is always later than now, even when the base is exactly now.
        EXPECT_GT(Ms(*r), c.agora) << c.nome;
    }
}

// Seconds since 1900 is about 3.9 billion steps, so a loop would not finish in a test's time.
TEST(AvancarDataIntervalo, TakesConstantTimeOverCenturies) {
    FakeClock clock;
    clock.now = At(2024, 3, 15, 12, 0, 0, 500);
    Passo passo;
    passo.intervalo = platform::EncodeTime(0, 0, 1, 0); // every second since 1900: billions of steps
    const auto r = AvancarData(ModoAvanco::Intervalo, passo, At(1900, 1, 1), clock);
    ASSERT_TRUE(r.has_value());
    // Now is 12:00:00.500, and the first whole-second step after it is 12:00:01.
    EXPECT_EQ(Ms(*r), Ms(At(2024, 3, 15, 12, 0, 1)));
}

TEST(AvancarDataUnidades, CalendarSeries) {
    struct Case {
        const char *nome;
        TDateTime base, agora;
        int32_t quantidade;
        const char *unidade;
        TDateTime esperado;
    };
    // The expectations show that each step starts from the previous result. From 31 January, the
    // first month gives 29 February, and the next gives 29 March, not 31 March. In a non-leap year
    // it gives 28 February, then 28 March.
    const std::vector<Case> cases = {
        {"month from 31 Jan, leap year", At(2024, 1, 31, 9), At(2024, 3, 1, 8), 1, "Mês(es)", At(2024, 3, 29, 9)},
        {"month from 31 Jan", At(2023, 1, 31, 9), At(2023, 3, 1, 8), 1, "Mês(es)", At(2023, 3, 28, 9)},
        {"year from 29 Feb", At(2024, 2, 29, 9), At(2024, 3, 1), 1, "Ano(s)", At(2025, 2, 28, 9)},
        {"two weeks, three weeks late", At(2024, 2, 26, 9), At(2024, 3, 18, 10), 2, "Semana(s)", At(2024, 3, 25, 9)},
        {"days, base equal to now", At(2024, 3, 15, 9), At(2024, 3, 15, 9), 1, "Dia(s)", At(2024, 3, 16, 9)},
        {"days, base ahead", At(2024, 3, 20, 9), At(2024, 3, 15, 9), 3, "Dia(s)", At(2024, 3, 20, 9)},
        {"three days over a year", At(2023, 3, 15, 9), At(2024, 3, 15, 9, 0, 1), 3, "Dia(s)", At(2024, 3, 18, 9)},
    };
    for (const Case &c : cases) {
        FakeClock clock;
        clock.now = c.agora;
        Passo passo;
        passo.quantidade = c.quantidade;
        passo.unidade = c.unidade;
        // Unit mode uses quantidade and unidade, not the interval.
        const auto r = AvancarData(ModoAvanco::Unidades, passo, c.base, clock);
        ASSERT_TRUE(r.has_value()) << c.nome;
        // On failure, the date and time are printed for reading.
        EXPECT_EQ(Ms(*r), Ms(c.esperado))
            << c.nome << ": " << platform::FormatShortDate(*r) << " " << platform::FormatLongTime(*r);
    }
}

TEST(AvancarData, ValuesThatCannotAdvanceGiveNoDateInsteadOfLooping) {
    FakeClock clock;
    clock.Set(2024, 3, 15, 12);
    const TDateTime passado = At(2024, 3, 1, 9);
    struct Case {
        const char *nome;
        ModoAvanco modo;
        TDateTime intervalo;
        int32_t quantidade;
        const char *unidade;
    };
    const std::vector<Case> cases = {
        {"interval 00:00:00", ModoAvanco::Intervalo, 0, 0, ""},
        {"negative interval (day number -1.25)", ModoAvanco::Intervalo, -1.25, 0, ""},
        {"count 0", ModoAvanco::Unidades, 0, 0, "Dia(s)"},
        {"count -3", ModoAvanco::Unidades, 0, -3, "Mês(es)"},
        {"unit in other case", ModoAvanco::Unidades, 0, 1, "dia(s)"},
        {"unit without accent", ModoAvanco::Unidades, 0, 1, "Mes(es)"},
        {"empty unit", ModoAvanco::Unidades, 0, 1, ""},
        {"series past the year 9999", ModoAvanco::Unidades, 0, 8000, "Ano(s)"},
    };
    // Each broken step gives an empty result, not an endless loop or a wrapped date. This includes
    // unit names that differ only in case or accent.
    for (const Case &c : cases) {
        Passo passo;
        passo.intervalo = c.intervalo;
        passo.quantidade = c.quantidade;
        passo.unidade = c.unidade;
        // The base is in the past in every case, so an advance would be required.
        EXPECT_FALSE(AvancarData(c.modo, passo, passado, clock).has_value()) << c.nome;
    }
}

TEST(SomarPeriodo, MonthEndAndUnits) {
    struct Case {
        int64_t n;
        const char *unidade;
        TDateTime x, esperado;
    };
    const std::vector<Case> cases = {
        {1, "Mês(es)", At(2024, 1, 31, 9, 15, 30, 250), At(2024, 2, 29, 9, 15, 30, 250)},
        {1, "Mês(es)", At(2023, 1, 31, 9), At(2023, 2, 28, 9)},
        {13, "Mês(es)", At(2023, 1, 31, 9), At(2024, 2, 29, 9)},
        {-1, "Mês(es)", At(2024, 3, 31, 9), At(2024, 2, 29, 9)},
        {1, "Mês(es)", At(2024, 12, 15), At(2025, 1, 15)},
        {1, "Ano(s)", At(2024, 2, 29, 23, 59, 59), At(2025, 2, 28, 23, 59, 59)},
        {4, "Ano(s)", At(2024, 2, 29), At(2028, 2, 29)},
        {2, "Semana(s)", At(2024, 2, 20, 1), At(2024, 3, 5, 1)},
        {10, "Dia(s)", At(2024, 2, 25, 6), At(2024, 3, 6, 6)},
        {1, "Horas", At(2024, 2, 25, 6), At(2024, 2, 25, 6)}, // unknown unit: unchanged
    };
    // Each sum is computed in one step from x: 13 months from 31 January gives 29 February of the
    // next year, clamped once.
    for (const Case &c : cases)
        EXPECT_EQ(Ms(SomarPeriodo(c.n, c.unidade, c.x)), Ms(c.esperado)) << c.n << " " << c.unidade;

    // A year past 9999 throws instead of wrapping.
    EXPECT_THROW(SomarPeriodo(1, "Ano(s)", At(9999, 6, 1)), std::out_of_range);
    // A week count whose day total overflows int64 also throws out_of_range.
    EXPECT_THROW(SomarPeriodo(INT64_MAX, "Semana(s)", At(2024, 6, 1)), std::out_of_range);
}

TEST(CombinarDataHora, JoinsTheDateWithTheTypedTime) {
    // The date comes from the second argument and the time from the text. The milliseconds and
    // seconds of the argument's own time are dropped.
    EXPECT_EQ(Ms(CombinarDataHora("09:30:15", At(2024, 3, 15, 17, 45, 1, 999))), Ms(At(2024, 3, 15, 9, 30, 15)));
    EXPECT_EQ(Ms(CombinarDataHora("00:00:00", At(2024, 3, 15, 17))), Ms(At(2024, 3, 15)));
    // Malformed or out-of-range times raise ConversionError with its "not a valid date and time"
    // message.
    for (const char *ruim : {"1_:00:00", "", "25:00:00", "ab"}) {
        try {
            CombinarDataHora(ruim, At(2024, 3, 15));
            ADD_FAILURE() << "accepted '" << ruim << "'";
        } catch (const store::ConversionError &e) {
            EXPECT_NE(std::string(e.what()).find("is not a valid date and time"), std::string::npos);
        }
    }
    // Milliseconds are cut, not rounded: 999 ms goes down to the whole second.
    EXPECT_EQ(Ms(SegundosInteiros(At(2024, 3, 15, 9, 0, 0, 999))), Ms(At(2024, 3, 15, 9)));
}

TEST(TextoDataHora, DateAloneExactlyAtMidnight) {
    const TDateTime meiaNoite = At(2024, 3, 15);
    EXPECT_EQ(TextoDataHora(meiaNoite), platform::FormatShortDate(meiaNoite));
    // 400 ms after midnight still shows the date alone, as the value is compared at whole seconds.
    EXPECT_EQ(TextoDataHora(At(2024, 3, 15, 0, 0, 0, 400)), platform::FormatShortDate(meiaNoite));
    const TDateTime umSegundo = At(2024, 3, 15, 0, 0, 1);
    // From one second past midnight, the long time is appended after a space.
    EXPECT_EQ(TextoDataHora(umSegundo),
              platform::FormatShortDate(umSegundo) + " " + platform::FormatLongTime(umSegundo));
}

} // namespace
} // namespace tarvo::schedule
