// The build's settings of the update check and the environment variable that replaces the page's address.
#include "update/ConfiguracaoAtualizacao.h"
#include "update/ConfiguracaoCompilacao.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tarvo::update;

namespace {

TEST(ConfiguracaoAtualizacao, ThePageAddressComesFromTheBuildOrTheEnvironment) {
    unsetenv("TARVO_PAGINA_ATUALIZACAO");
    ConfiguracaoAtualizacao c = ConfiguracaoDaCompilacao();
    EXPECT_EQ(c.enderecoPagina, compilacao::kPaginaAtualizacao);
    EXPECT_EQ(c.chavePublicaPem, compilacao::kChavePublicaAtualizacao);
    EXPECT_EQ(c.http.tempoConexao.count(), compilacao::kTempoConexaoMs);
    EXPECT_LE(c.http.tempoConexao.count(), 10000); // a few seconds at most hold the start
    EXPECT_GT(c.tentativasExclusao, 0);

    setenv("TARVO_PAGINA_ATUALIZACAO", "https://espelho.exemplo/tarvo.htm", 1);
    EXPECT_EQ(ConfiguracaoDaCompilacao().enderecoPagina, "https://espelho.exemplo/tarvo.htm");
    // The program never takes its key from the environment.
    setenv("TARVO_CHAVE_ATUALIZACAO_TESTE", "/etc/hostname", 1);
    EXPECT_EQ(ConfiguracaoDaCompilacao().chavePublicaPem, compilacao::kChavePublicaAtualizacao);
    unsetenv("TARVO_CHAVE_ATUALIZACAO_TESTE");
    unsetenv("TARVO_PAGINA_ATUALIZACAO");
}

} // namespace
