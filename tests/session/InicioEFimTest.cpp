// The start and the end every way into the program shares: Iniciar reports each unreadable data file and still
// does the rest of the start; Encerrar during a run only asks the run to cancel, and ends the program once the run
// has returned; a job run by id says what it came to.
#include "ApoioSessao.h"

#include "support/EsperarAte.h"
#include "support/PortaLocal.h"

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
    Sessao sessao(std::move(opcoes), Visoes{janela, &janela, &janela, &janela});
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
            const Encerramento fim = a.sessao->Encerrar();
            EXPECT_FALSE(fim) << "the tables stay open under the run";
            EXPECT_GT(fim.perguntarDeNovoEm, std::chrono::milliseconds(0)) << "the caller is told when to ask again";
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

update::ConfiguracaoAtualizacao PaginaEm(const std::string &endereco) {
    update::ConfiguracaoAtualizacao c;
    c.enderecoPagina = endereco;
    c.chavePublicaPem = "sem uso";
    c.http.tempoMaximoLeitura = std::chrono::seconds(60);
    c.tempoMaximoPagina = std::chrono::seconds(60);
    return c;
}

// The update step of the start: what it logs reaches the log (on the caller's thread), at once for a step that
// runs at once, and the outcome of a check in the background once, when the caller asks.
TEST(AtualizacaoSessao, TheStepsLinesReachTheLogAndItsOutcomeIsGivenOnce) {
    tarvo::testing::PortaLocal fechada(tarvo::testing::PortaLocal::Modo::Recusa);
    ASSERT_TRUE(fechada.Pronta());
    const std::string pagina = fechada.Endereco("http", "pagina.htm");
    AmbienteSessao a;
    EXPECT_EQ(a.sessao->IniciarAtualizacao(a.pasta / "programa" / "TarvoBackup", true, PaginaEm(pagina)),
              update::ResultadoAtualizacao::Continuar);
    EXPECT_FALSE(a.sessao->AtualizacaoEmAndamento());
    EXPECT_EQ(a.Contar("Programa instalado pelo sistema: o gerenciador de pacotes o atualiza."), 1);

    EXPECT_EQ(a.sessao->IniciarAtualizacao(a.pasta / "programa" / "TarvoBackup", false, PaginaEm(pagina)),
              update::ResultadoAtualizacao::Continuar);
    update::NovidadesAtualizacao novidades;
    ASSERT_TRUE(tarvo::testing::EsperarAte(
        [&] {
            novidades = a.sessao->AcompanharAtualizacao();
            return novidades.resultado.has_value();
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(*novidades.resultado, update::ResultadoAtualizacao::Continuar);
    EXPECT_FALSE(a.sessao->AtualizacaoEmAndamento());
    EXPECT_FALSE(a.sessao->AcompanharAtualizacao().resultado.has_value());
}

// The end of the program does not wait for a page that keeps silent: the check is interrupted.
TEST(AtualizacaoSessao, TheEndInterruptsACheckStillWaitingForItsPage) {
    tarvo::testing::PortaLocal muda(tarvo::testing::PortaLocal::Modo::Muda);
    ASSERT_TRUE(muda.Pronta());
    AmbienteSessao a;
    EXPECT_EQ(a.sessao->IniciarAtualizacao(a.pasta / "programa" / "TarvoBackup", false,
                                           PaginaEm(muda.Endereco("http", "pagina.htm"))),
              update::ResultadoAtualizacao::Continuar);
    EXPECT_TRUE(a.sessao->AtualizacaoEmAndamento());
    const auto antes = std::chrono::steady_clock::now();
    EXPECT_TRUE(a.sessao->Encerrar());
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(3));
    EXPECT_FALSE(a.sessao->AtualizacaoEmAndamento());
}

} // namespace
} // namespace tarvo::session::teste
