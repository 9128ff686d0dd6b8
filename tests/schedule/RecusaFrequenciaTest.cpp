// The frequency values the next-run computation cannot use are refused where they are typed, and the
// calendar's days map to the day numbers the schedule stores.
#include "schedule/RecusaFrequencia.h"
#include "schedule/CombinarDataHora.h"

#include <gtest/gtest.h>

namespace tarvo::schedule {
namespace {

struct CasoRecusa {
    const char *texto;
    bool aceito;
};

// Each text is accepted or refused as its case says, and every refusal gives `mensagem`.
void Conferir(std::optional<std::string> (*regra)(const std::string &), std::initializer_list<CasoRecusa> casos,
              const std::string &mensagem) {
    for (const CasoRecusa &c : casos) {
        const std::optional<std::string> recusa = regra(c.texto);
        EXPECT_EQ(!recusa.has_value(), c.aceito) << '"' << c.texto << '"';
        EXPECT_EQ(recusa.value_or(mensagem), mensagem) << '"' << c.texto << '"';
    }
}

TEST(RecusaFrequencia, IntervalIsAtLeastOneSecondAndLessThanADay) {
    Conferir(&RecusaIntervalo,
             {{"00:00:01", true},
              {"01:00:00", true},
              {"23:59:59", true},
              {"00:00:00", false},
              {"24:00:00", false},
              {"12:60:00", false},
              {"12:00:60", false},
              {"1:00:00", false},
              {"01:00", false},
              {"01:00:00 ", false},
              {"aa:bb:cc", false},
              {"01-00-00", false},
              {"", false},
              {"  :  :  ", false}},
             "Informe um intervalo entre 00:00:01 e 23:59:59, no formato hh:mm:ss.");
}

TEST(RecusaFrequencia, CountIsAWholeNumberFromOneToTheFieldsLargest) {
    Conferir(&RecusaQuantidade,
             {{"1", true},
              {" 12 ", true},
              {"+3", true},
              {"2147483647", true},
              {"2147483648", false},
              {"0", false},
              {"-1", false},
              {"", false},
              {"  ", false},
              {"1.5", false},
              {"1e3", false},
              {"doze", false},
              {"3x", false},
              {"99999999999999999999", false}},
             "Informe uma quantidade inteira maior que zero.");
}

TEST(DiaCivil, CalendarDaysAndDayNumbersMeetAtMidnight) {
    const struct {
        DiaCivil dia;
        platform::TDateTime numero;
    } casos[] = {
        {{1899, 12, 30}, 0}, {{1899, 12, 31}, 1}, {{1900, 3, 1}, 61}, {{2024, 2, 29}, 45351}, {{1899, 12, 29}, -1},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(DataDoDiaCivil(c.dia), c.numero) << c.dia.ano << '-' << c.dia.mes << '-' << c.dia.dia;
        EXPECT_EQ(DiaCivilDe(c.numero), c.dia) << c.numero;
        // Any time of the day belongs to its day, before the epoch as after it (-1.25 is 29/12/1899 06:00).
        const platform::TDateTime tarde = c.numero >= 0 ? c.numero + 0.75 : c.numero - 0.75;
        EXPECT_EQ(DiaCivilDe(tarde), c.dia) << tarde;
    }
}

} // namespace
} // namespace tarvo::schedule
