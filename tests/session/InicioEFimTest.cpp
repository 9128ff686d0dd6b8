// The start and the end every way into the program shares: Iniciar reports each unreadable data file and still
// does the rest of the start; Encerrar during a run only asks the run to cancel, and ends the program once the run
// has returned; a job run by id says what it came to.
#include "ApoioSessao.h"

#include <gtest/gtest.h>

namespace tarvo::session::teste {
namespace {

TEST(InicioSessao, EachUnreadableFileIsReportedAndTheRestOfTheStartStillRuns) {
    tarvo::testing::TempDir pasta;
    FixedClock relogio;
    FakeWindow janela;
    tarvo::testing::WriteFileBytes(pasta / "Jobs.xml", "");
    tarvo::testing::WriteFileBytes(pasta / "Files.xml", "<nada");
    Opcoes opcoes;
    opcoes.pasta = pasta.path();
    opcoes.relogio = &relogio;
    opcoes.gravadoresExtras = std::vector<std::string>{};
    opcoes.procurarGravadores = false;
    int prioridades = 0;
    opcoes.definirPrioridade = [&] { return ++prioridades > 0; };
    Sessao sessao(std::move(opcoes), Visoes{janela, janela, &janela, &janela});
    std::vector<std::string> relatados;
    EXPECT_FALSE(sessao.Iniciar(
        [&](const store::JobStore::FalhaAbertura &falha) { relatados.push_back(falha.arquivo.filename().string()); }));
    EXPECT_EQ(relatados, (std::vector<std::string>{"Jobs.xml", "Files.xml"}));
    EXPECT_EQ(prioridades, 1);
    EXPECT_TRUE(sessao.Dados().Config().Active()) << "the readable tables are open";
    EXPECT_TRUE(sessao.Encerrar());
    EXPECT_EQ(tarvo::testing::ReadFileBytes(pasta / "Jobs.xml"), "") << "an unreadable file is never overwritten";
}

TEST(FimSessao, DuringARunTheEndOnlyAsksTheRunToCancelAndComesAfterIt) {
    AmbienteSessao a;
    const int32_t id =
        a.AdicionarTrabalho("Manual", "manual.zip", At(2030, 1, 1, 10), platform::EncodeTime(1, 0, 0, 0));
    int pedidos = 0;
    a.visoes.aoProcessarEventos = [&] {
        if (pedidos++ == 0) {
            EXPECT_FALSE(a.sessao->Encerrar()) << "the tables stay open under the run";
            EXPECT_FALSE(a.sessao->Encerrada());
        }
    };
    const std::optional<run::ResultadoExecucao> resultado = a.sessao->ExecutarTrabalho(id);
    ASSERT_TRUE(resultado.has_value());
    EXPECT_TRUE(resultado->cancelado);
    EXPECT_EQ(resultado->Prevalecente(), run::Ocorrencia::Cancelado);
    EXPECT_TRUE(a.Arquivos().empty()) << "the cancelled add left no archive";
    EXPECT_TRUE(a.Trabalhos().Active());
    EXPECT_TRUE(a.sessao->Encerrar());
    EXPECT_TRUE(a.sessao->Encerrada());
    EXPECT_FALSE(a.Trabalhos().Active());
    EXPECT_TRUE(a.sessao->Encerrar()) << "a second end does nothing";
}

TEST(FimSessao, AJobRunByIdSaysWhatItCameToAndAnUnknownIdIsNoRun) {
    AmbienteSessao a;
    const int32_t id =
        a.AdicionarTrabalho("Manual", "manual.zip", At(2030, 1, 1, 10), platform::EncodeTime(1, 0, 0, 0));
    EXPECT_FALSE(a.sessao->ExecutarTrabalho(id + 100).has_value());
    EXPECT_TRUE(a.Arquivos().empty());
    const std::optional<run::ResultadoExecucao> resultado = a.sessao->ExecutarTrabalho(id);
    ASSERT_TRUE(resultado.has_value());
    EXPECT_TRUE(resultado->Sucesso());
    EXPECT_EQ(a.Arquivos().size(), 1u);
}

} // namespace
} // namespace tarvo::session::teste
