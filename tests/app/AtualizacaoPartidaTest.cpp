// The update step as the window runs it: a check that asks the network runs beside the window's thread, which
// keeps handling its events, tells its end there, and is interrupted when the program ends.
#include "app/AtualizacaoPartida.h"

#include "AplicativoTeste.h"
#include "support/FakeClock.h"
#include "support/PortaLocal.h"
#include "support/TempDir.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

using namespace tarvo;
using namespace tarvo::app::testing;
using Relogio = std::chrono::steady_clock;

namespace {

// Members are built in declaration order: log needs pasta and relogio, which are declared before
// it, and the update step is built in the constructor body after all three.
struct Partida {
    explicit Partida(const std::string &pagina) {
        AplicativoDeTeste();
        update::ConfiguracaoAtualizacao c;
        c.enderecoPagina = pagina;
        c.chavePublicaPem = "sem uso";
        c.http.tempoMaximoLeitura = std::chrono::seconds(60);
        c.tempoMaximoPagina = std::chrono::seconds(60);
        atualizacao = std::make_unique<app::AtualizacaoPartida>(pasta / "TarvoBackup", log, c);
        QObject::connect(atualizacao.get(), &app::AtualizacaoPartida::Concluida,
                         [this](update::ResultadoAtualizacao r) { resultados.push_back(r); });
    }
    tarvo::testing::TempDir pasta;
    // The fixed clock gives the log's entries a fixed time.
    tarvo::testing::FakeClock relogio{tarvo::testing::At(2024, 3, 15, 14, 30, 5)};
    run::RunLog log{pasta / "TarvoBackup.log", relogio};
    std::unique_ptr<app::AtualizacaoPartida> atualizacao;
    std::vector<update::ResultadoAtualizacao> resultados;
};

TEST(AtualizacaoPartida, UmaPaginaMudaNaoSeguraAJanelaEOFimDoProgramaAInterrompe) {
    tarvo::testing::PortaLocal muda(tarvo::testing::PortaLocal::Modo::Muda);
    Partida partida(muda.Endereco("http", "pagina.htm"));
    auto antes = Relogio::now();
    // Iniciar must return within one second even though the page never answers and its limits are
    // 60 seconds, so the check does not run on the calling thread.
    EXPECT_EQ(partida.atualizacao->Iniciar(), update::ResultadoAtualizacao::Continuar);
    EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(1));
    EXPECT_TRUE(partida.atualizacao->EmAndamento());

    // The window's events run while the check waits.
    bool tique = false;
    QTimer::singleShot(200, [&] { tique = true; });
    EXPECT_TRUE(EsperarAte([&] { return tique; }, std::chrono::seconds(3)));
    // No end has been reported while the mute page keeps the check waiting.
    EXPECT_TRUE(partida.resultados.empty());

    antes = Relogio::now();
    // Destroying the update step must interrupt the waiting check well before its 60-second
    // limits.
    partida.atualizacao.reset();
    EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(3));
}

TEST(AtualizacaoPartida, OFimDaVerificacaoChegaNaJanela) {
    tarvo::testing::PortaLocal fechada(tarvo::testing::PortaLocal::Modo::Recusa);
    Partida partida(fechada.Endereco("http", "pagina.htm"));
    EXPECT_EQ(partida.atualizacao->Iniciar(), update::ResultadoAtualizacao::Continuar);
    // Against a refusing port, exactly one Concluida arrives, carrying Continuar.
    ASSERT_TRUE(EsperarAte([&] { return !partida.resultados.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(partida.resultados, (std::vector<update::ResultadoAtualizacao>{update::ResultadoAtualizacao::Continuar}));
    EXPECT_FALSE(partida.atualizacao->EmAndamento());
}

TEST(AtualizacaoPartida, SemPaginaOPassoTerminaNaHora) {
    // With an empty page address, Iniciar returns with no check left running.
    Partida partida("");
    EXPECT_EQ(partida.atualizacao->Iniciar(), update::ResultadoAtualizacao::Continuar);
    EXPECT_FALSE(partida.atualizacao->EmAndamento());
}

} // namespace
