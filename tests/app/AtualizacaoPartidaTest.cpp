// The update step as the window runs it: a check that asks the network runs beside the window's thread, which
// keeps handling its events, tells its end there, and is interrupted when the program ends.
#include "app/AtualizacaoPartida.h"

#include "AplicativoTeste.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarvo;
using namespace tarvo::app::testing;
using Relogio = std::chrono::steady_clock;

namespace {

// A port on 127.0.0.1 that takes connections and never answers (`ouvir`), or that refuses them.
class PortaLocal {
public:
    explicit PortaLocal(bool ouvir) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco);
        if (ouvir)
            ::listen(fd_, 8);
        socklen_t tamanho = sizeof endereco;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&endereco), &tamanho);
        porta_ = ntohs(endereco.sin_port);
    }
    ~PortaLocal() { ::close(fd_); }
    std::string Pagina() const { return "http://127.0.0.1:" + std::to_string(porta_) + "/pagina.htm"; }

private:
    int fd_ = -1;
    int porta_ = 0;
};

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
    tarvo::testing::FakeClock relogio{tarvo::testing::At(2024, 3, 15, 14, 30, 5)};
    run::RunLog log{pasta / "TarvoBackup.log", relogio};
    std::unique_ptr<app::AtualizacaoPartida> atualizacao;
    std::vector<update::ResultadoAtualizacao> resultados;
};

TEST(AtualizacaoPartida, UmaPaginaMudaNaoSeguraAJanelaEOFimDoProgramaAInterrompe) {
    PortaLocal muda(true);
    Partida partida(muda.Pagina());
    auto antes = Relogio::now();
    EXPECT_EQ(partida.atualizacao->Iniciar(), update::ResultadoAtualizacao::Continuar);
    EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(1));
    EXPECT_TRUE(partida.atualizacao->EmAndamento());

    // The window's events run while the check waits.
    bool tique = false;
    QTimer::singleShot(200, [&] { tique = true; });
    EXPECT_TRUE(EsperarAte([&] { return tique; }, std::chrono::seconds(3)));
    EXPECT_TRUE(partida.resultados.empty());

    antes = Relogio::now();
    partida.atualizacao.reset();
    EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(3));
}

TEST(AtualizacaoPartida, OFimDaVerificacaoChegaNaJanela) {
    PortaLocal fechada(false);
    Partida partida(fechada.Pagina());
    EXPECT_EQ(partida.atualizacao->Iniciar(), update::ResultadoAtualizacao::Continuar);
    ASSERT_TRUE(EsperarAte([&] { return !partida.resultados.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(partida.resultados, (std::vector<update::ResultadoAtualizacao>{update::ResultadoAtualizacao::Continuar}));
    EXPECT_FALSE(partida.atualizacao->EmAndamento());
}

TEST(AtualizacaoPartida, SemPaginaOPassoTerminaNaHora) {
    Partida partida("");
    EXPECT_EQ(partida.atualizacao->Iniciar(), update::ResultadoAtualizacao::Continuar);
    EXPECT_FALSE(partida.atualizacao->EmAndamento());
}

} // namespace
