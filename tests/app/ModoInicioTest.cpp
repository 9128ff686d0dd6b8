/*
 * Checks which argument lists InicioAutomatico treats as an automatic start: only a first argument
 * equal to /autorun in any letter case, whatever follows it.
 */
#include "app/ModoInicio.h"

#include <gtest/gtest.h>

namespace {

TEST(ModoInicio, OnlyTheFirstArgumentInAnyCaseMeansAnAutomaticStart) {
    struct Caso {
        std::vector<std::string> argumentos;
        bool automatico;
    } casos[] = {
        {{"/AUTORUN"}, true},
        {{"/autorun"}, true},
        {{"/AutoRun"}, true},
        {{"/autorun", "x"}, true},
        {{}, false},
        {{"x", "/AUTORUN"}, false},
        {{"-autorun"}, false},
        {{"--autorun"}, false},
        {{"/autorun2"}, false},
        {{" /autorun"}, false},
        {{"autorun"}, false},
        {{""}, false},
    };
    for (const auto &caso : casos) {
        std::string descricao;
        // Each argument is bracketed so failures can be told apart: {"x", "/AUTORUN"} prints
        // [x][/AUTORUN], {""} prints [] and an empty list prints nothing.
        for (const auto &a : caso.argumentos)
            descricao += "[" + a + "]";
        EXPECT_EQ(tarvo::app::InicioAutomatico(caso.argumentos), caso.automatico) << descricao;
    }
}

} // namespace
