// The exit code from a run's outcome: one code per kind, and the first of 1, 5, 4, 3 when several apply.
#include "app/cli/CodigoSaida.h"

#include <gtest/gtest.h>

namespace {

TEST(CodigoSaida, OneCodePerOutcomeAndTheFirstOfOneFiveFourThreeWins) {
    struct Caso {
        bool erro, comandoFalhou, cancelado, deixadosDeFora;
        int codigo;
    } casos[] = {
        {false, false, false, false, 0}, {true, false, false, false, 1}, {false, true, false, false, 5},
        {false, false, true, false, 4},  {false, false, false, true, 3}, {true, true, true, true, 1},
        {false, true, true, true, 5},    {false, false, true, true, 4},  {true, false, false, true, 1},
    };
    for (const Caso &c : casos) {
        tarvo::run::ResultadoExecucao r;
        r.erro = c.erro;
        r.comandoFalhou = c.comandoFalhou;
        r.cancelado = c.cancelado;
        r.deixadosDeFora = c.deixadosDeFora;
        EXPECT_EQ(tarvo::cli::CodigoSaida(r), c.codigo) << c.erro << c.comandoFalhou << c.cancelado << c.deixadosDeFora;
    }
}

} // namespace
