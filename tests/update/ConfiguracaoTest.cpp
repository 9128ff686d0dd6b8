// The build's settings of the update check and the environment variable that replaces the page's address.
#include "support/ScopedEnv.h"
#include "update/ConfiguracaoAtualizacao.h"
#include "update/ConfiguracaoCompilacao.h"

#include <gtest/gtest.h>

using namespace tarvo::update;
using tarvo::testing::ScopedEnv;

namespace {

TEST(ConfiguracaoAtualizacao, ThePageAddressComesFromTheBuildOrTheEnvironment) {
    ScopedEnv semPagina("TARVO_PAGINA_ATUALIZACAO", std::nullopt);
    ConfiguracaoAtualizacao c = ConfiguracaoDaCompilacao();
    EXPECT_EQ(c.enderecoPagina, compilacao::kPaginaAtualizacao);
    EXPECT_EQ(c.chavePublicaPem, compilacao::kChavePublicaAtualizacao);
    EXPECT_EQ(c.http.tempoConexao.count(), compilacao::kTempoConexaoMs);
    EXPECT_LE(c.http.tempoConexao.count(), 10000); // a few seconds at most hold the start
    EXPECT_GT(c.tentativasExclusao, 0);

    ScopedEnv pagina("TARVO_PAGINA_ATUALIZACAO", "https://espelho.exemplo/tarvo.htm");
    EXPECT_EQ(ConfiguracaoDaCompilacao().enderecoPagina, "https://espelho.exemplo/tarvo.htm");
    // The program never takes its key from the environment.
    ScopedEnv chave("TARVO_CHAVE_ATUALIZACAO_TESTE", "/etc/hostname");
    EXPECT_EQ(ConfiguracaoDaCompilacao().chavePublicaPem, compilacao::kChavePublicaAtualizacao);
}

} // namespace
