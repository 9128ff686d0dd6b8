// The window's part of the update step of the start: while the session's check asks the network the window keeps
// handling its events, the check's end reaches it as Concluida, and the end of the program does not wait for a
// page that keeps silent.
#include "app/AcompanhamentoAtualizacao.h"

#include "AplicativoTeste.h"
#include "support/FakeRunView.h"
#include "support/PortaLocal.h"
#include "support/TempDir.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

using namespace tarvo;
using tarvo::app::testing::AplicativoDeTeste;
using tarvo::app::testing::EsperarAte;
using tarvo::testing::PortaLocal;
using Relogio = std::chrono::steady_clock;

namespace {

// Members are built in declaration order, so pasta and visao exist before the constructor body
// builds the session on them. Destruction runs in reverse: acompanhamento goes first, then sessao.
struct Janela {
    explicit Janela(const std::string &pagina) {
        AplicativoDeTeste();
        session::Opcoes opcoes;
        opcoes.pasta = pasta.path();
        opcoes.gravadoresExtras = std::vector<std::string>{};
        opcoes.procurarGravadores = false;
        sessao = std::make_unique<session::Sessao>(std::move(opcoes), session::Visoes{visao});
        update::ConfiguracaoAtualizacao c;
        c.enderecoPagina = pagina;
        c.chavePublicaPem = "sem uso";
        // The 60-second read and page limits are far above every wait in these tests, so any end
        // they see comes from the port's behaviour, not from a timeout.
        c.http.tempoMaximoLeitura = std::chrono::seconds(60);
        c.tempoMaximoPagina = std::chrono::seconds(60);
        // IniciarAtualizacao answers Continuar while the check is still running beside the window;
        // it does not wait for the network.
        EXPECT_EQ(sessao->IniciarAtualizacao(pasta / "TarvoBackup", false, c), update::ResultadoAtualizacao::Continuar);
        EXPECT_TRUE(sessao->AtualizacaoEmAndamento());
        acompanhamento = std::make_unique<app::AcompanhamentoAtualizacao>(*sessao);
        // The connection is made before Acompanhar so that an end reported right away is still
        // recorded.
        QObject::connect(acompanhamento.get(), &app::AcompanhamentoAtualizacao::Concluida,
                         [this](update::ResultadoAtualizacao r) { resultados.push_back(r); });
        acompanhamento->Acompanhar();
    }
    tarvo::testing::TempDir pasta;
    tarvo::testing::FakeRunView visao;
    std::unique_ptr<session::Sessao> sessao;
    std::unique_ptr<app::AcompanhamentoAtualizacao> acompanhamento;
    std::vector<update::ResultadoAtualizacao> resultados;
};

TEST(AcompanhamentoAtualizacao, TheChecksEndReachesTheWindowOnce) {
    // A refusing port makes the check end quickly; its outcome is still expected to be Continuar.
    PortaLocal fechada(PortaLocal::Modo::Recusa);
    ASSERT_TRUE(fechada.Pronta());
    Janela janela(fechada.Endereco("http", "pagina.htm"));
    ASSERT_TRUE(EsperarAte([&] { return !janela.resultados.empty(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(janela.sessao->AtualizacaoEmAndamento());
    // Waiting on a condition that never holds only runs events for 300 ms. A second Concluida
    // would show up here as a second entry in resultados.
    EsperarAte([] { return false; }, std::chrono::milliseconds(300)); // later looks tell nothing more
    EXPECT_EQ(janela.resultados, (std::vector<update::ResultadoAtualizacao>{update::ResultadoAtualizacao::Continuar}));
}

TEST(AcompanhamentoAtualizacao, AMutePageHoldsNotTheWindowNorTheEnd) {
    PortaLocal muda(PortaLocal::Modo::Muda);
    ASSERT_TRUE(muda.Pronta());
    Janela janela(muda.Endereco("http", "pagina.htm"));
    bool tique = false;
    // The timer firing while the page stays silent shows that the window's events are still
    // handled during the check.
    QTimer::singleShot(200, [&] { tique = true; });
    EXPECT_TRUE(EsperarAte([&] { return tique; }, std::chrono::seconds(3)));
    EXPECT_TRUE(janela.resultados.empty());

    const auto antes = Relogio::now();
    // Encerrar must return well inside the 60-second page limits, so ending the session interrupts
    // the check instead of waiting for it.
    EXPECT_TRUE(janela.sessao->Encerrar());
    EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(3));
    EsperarAte([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(janela.resultados.empty()) << "an interrupted check tells no outcome";
}

} // namespace
