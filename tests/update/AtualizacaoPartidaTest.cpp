// The update step as a program with a window runs it: a check that asks the network runs beside the caller's
// thread, which goes on working, hands over what it had to say when asked, and is interrupted when the program
// ends.
#include "update/AtualizacaoPartida.h"

#include "ApoioAtualizacao.h"
#include "support/EsperarAte.h"
#include "support/PortaLocal.h"
#include "support/TempDir.h"
#include "update/NomesAtualizacao.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace tarvo;
using tarvo::testing::EsperarAte;
using tarvo::testing::PortaLocal;
using Relogio = std::chrono::steady_clock;

namespace {

struct Partida {
    explicit Partida(const std::string &pagina, const std::string &chave = "sem uso") {
        update::AmbienteAtualizacao ambiente;
        ambiente.executavel = pasta / "TarvoBackup";
        ambiente.versao = "1.0.0.0";
        ambiente.configuracao.enderecoPagina = pagina;
        ambiente.configuracao.chavePublicaPem = chave;
        ambiente.configuracao.http.tempoMaximoLeitura = std::chrono::seconds(60);
        ambiente.configuracao.tempoMaximoPagina = std::chrono::seconds(60);
        atualizacao = std::make_unique<update::AtualizacaoPartida>(std::move(ambiente));
    }
    // Takes what the check hands over until its outcome comes (false when `limite` passes first); the lines
    // gather in `linhas`.
    bool AteOFim(update::NovidadesAtualizacao &novidades, std::chrono::seconds limite) {
        return EsperarAte(
            [&] {
                novidades = atualizacao->Retirar();
                linhas.insert(linhas.end(), novidades.linhas.begin(), novidades.linhas.end());
                return novidades.resultado.has_value();
            },
            limite);
    }
    tarvo::testing::TempDir pasta;
    std::unique_ptr<update::AtualizacaoPartida> atualizacao;
    std::vector<std::string> linhas;
};

// An information page that offers version 9.0.0.0, to be downloaded from `download` (a path of its server); the
// file "novo" holds three bytes.
struct PaginaNova {
    explicit PaginaNova(const std::string &download) {
        tarvo::testing::WriteFileBytes(web / "novo", "abc");
        tarvo::testing::WriteFileBytes(
            web / "pagina.htm", tarvo::testing::PaginaInformacao({{"mxProduct", "Tarvo Backup"},
                                                                  {"mxVersion", "9.0.0.0"},
                                                                  {"mxDownload", servidor.Endereco(download)},
                                                                  {"mxClientSideName", update::kArquivoAtualizacao}}));
    }
    std::string Endereco() const { return servidor.Endereco("pagina.htm"); }
    tarvo::testing::TempDir web, registros;
    tarvo::testing::ServidorAtualizacao servidor{web.path(), registros / "pedidos"};
};

TEST(AtualizacaoPartida, AMutePageHoldsNobodyAndTheEndInterruptsIt) {
    PortaLocal muda(PortaLocal::Modo::Muda);
    ASSERT_TRUE(muda.Pronta());
    Partida partida(muda.Endereco("http", "pagina.htm"));
    auto antes = Relogio::now();
    EXPECT_EQ(partida.atualizacao->Iniciar(), update::ResultadoAtualizacao::Continuar);
    EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(1));
    EXPECT_TRUE(partida.atualizacao->EmAndamento());

    // Asked while the page keeps silent: no outcome, no notice, and the check still goes on.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const update::NovidadesAtualizacao novidades = partida.atualizacao->Retirar();
        EXPECT_FALSE(novidades.resultado.has_value());
        EXPECT_FALSE(novidades.aviso.visivel);
    }
    EXPECT_TRUE(partida.atualizacao->EmAndamento());

    antes = Relogio::now();
    partida.atualizacao.reset();
    EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(3));
}

// A newer version that this build refuses (it holds no publisher's key): the refusal is handed over as a line
// for the log, the outcome once.
TEST(AtualizacaoPartida, TheEndOfTheCheckIsHandedOverOnceWithItsLines) {
    PaginaNova pagina("novo");
    ASSERT_TRUE(pagina.servidor.Pronto());
    Partida partida(pagina.Endereco(), /*chave=*/"");
    EXPECT_EQ(partida.atualizacao->Iniciar(), update::ResultadoAtualizacao::Continuar);
    update::NovidadesAtualizacao novidades;
    ASSERT_TRUE(partida.AteOFim(novidades, std::chrono::seconds(10)));
    EXPECT_EQ(*novidades.resultado, update::ResultadoAtualizacao::Continuar);
    EXPECT_FALSE(novidades.aviso.visivel);
    EXPECT_FALSE(partida.atualizacao->EmAndamento());
    ASSERT_EQ(partida.linhas.size(), 1u);
    EXPECT_NE(partida.linhas[0].find("nenhuma chave pública"), std::string::npos) << partida.linhas[0];
    const update::NovidadesAtualizacao depois = partida.atualizacao->Retirar();
    EXPECT_FALSE(depois.resultado.has_value()) << "the outcome is given once";
    EXPECT_TRUE(depois.linhas.empty());
}

// A download that drips in, one byte a second: the notice shows with its progress while it comes, and is gone
// when the outcome is handed over.
TEST(AtualizacaoPartida, TheNoticeShowsTheDownloadsProgressAndEndsWithTheCheck) {
    PaginaNova pagina("gotejar/novo");
    ASSERT_TRUE(pagina.servidor.Pronto());
    Partida partida(pagina.Endereco());
    EXPECT_EQ(partida.atualizacao->Iniciar(), update::ResultadoAtualizacao::Continuar);
    update::NovidadesAtualizacao novidades;
    ASSERT_TRUE(EsperarAte(
        [&] {
            novidades = partida.atualizacao->Retirar();
            return novidades.aviso.visivel && novidades.aviso.recebidos > 0;
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(novidades.aviso.total, 3u);
    EXPECT_LT(novidades.aviso.recebidos, 3u);
    EXPECT_FALSE(novidades.resultado.has_value());

    ASSERT_TRUE(partida.AteOFim(novidades, std::chrono::seconds(15)));
    EXPECT_FALSE(novidades.aviso.visivel);
    EXPECT_EQ(*novidades.resultado, update::ResultadoAtualizacao::Continuar);
    ASSERT_EQ(partida.linhas.size(), 1u) << "the unsigned download is refused";
    EXPECT_NE(partida.linhas[0].find("o arquivo baixado foi excluído"), std::string::npos) << partida.linhas[0];
}

// A page that cannot be reached ends the check too.
TEST(AtualizacaoPartida, ARefusedConnectionEndsTheCheck) {
    PortaLocal fechada(PortaLocal::Modo::Recusa);
    ASSERT_TRUE(fechada.Pronta());
    Partida partida(fechada.Endereco("http", "pagina.htm"));
    EXPECT_EQ(partida.atualizacao->Iniciar(), update::ResultadoAtualizacao::Continuar);
    ASSERT_TRUE(
        EsperarAte([&] { return partida.atualizacao->Retirar().resultado.has_value(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(partida.atualizacao->EmAndamento());
}

TEST(AtualizacaoPartida, WithoutAPageOrInstalledTheStepEndsAtOnce) {
    PortaLocal muda(PortaLocal::Modo::Muda);
    ASSERT_TRUE(muda.Pronta());
    const struct {
        const char *nome;
        std::string pagina;
        bool instalado;
    } casos[] = {{"no page", "", false}, {"installed", muda.Endereco("http", "pagina.htm"), true}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        tarvo::testing::TempDir pasta;
        update::AmbienteAtualizacao ambiente;
        ambiente.executavel = pasta / "TarvoBackup";
        ambiente.versao = "1.0.0.0";
        ambiente.instalado = c.instalado;
        ambiente.configuracao.enderecoPagina = c.pagina;
        update::AtualizacaoPartida atualizacao(std::move(ambiente));
        const auto antes = Relogio::now();
        EXPECT_EQ(atualizacao.Iniciar(), update::ResultadoAtualizacao::Continuar);
        EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(1)) << "the mute page was never asked";
        EXPECT_FALSE(atualizacao.EmAndamento());
        EXPECT_FALSE(atualizacao.Retirar().resultado.has_value()) << "the outcome was the one returned";
    }
}

} // namespace
