// The FTP upload against a real FTP server (pyftpdlib) on 127.0.0.1: the command sequence, the directory
// check, the bytes that arrive, progress lines, TLS with certificate checks, and the failures that reach the run.
#include "ApoioEntregas.h"
#include "support/ScopedEnv.h"

#include "delivery/ClienteFtp.h"
#include "delivery/ClienteSmtp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <sstream>
#include <thread>

using namespace tarvo;
using namespace tarvo::delivery;
using namespace tarvo::testing;

namespace {

const std::string kArquivo = "20240315143005_Backup Posto.zip";

const CertificadoTeste &Certificado() {
    static CertificadoTeste c;
    return c;
}

std::vector<std::string> Linhas(const std::string &texto) {
    std::vector<std::string> linhas;
    std::istringstream in(texto);
    std::string l;
    while (std::getline(in, l))
        linhas.push_back(l);
    return linhas;
}

bool Contem(const std::vector<std::string> &linhas, const std::string &linha) {
    return std::find(linhas.begin(), linhas.end(), linha) != linhas.end();
}

class FtpTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937 gerador(7);
        std::string bytes(2808832, '\0');
        for (auto &b : bytes)
            b = static_cast<char>(gerador());
        conteudo = bytes;
        tarvo::testing::WriteFileBytes(local / kArquivo, conteudo);
        std::filesystem::create_directory(raiz.path() / "home");
    }

    void Iniciar(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--root", (raiz.path() / "home").string(), "--log", comandos().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        servidor = std::make_unique<ServidorPeer>("ftp_server.py", args, raiz.path());
        ASSERT_TRUE(servidor->Pronto()) << servidor->Saida();
    }

    ConfiguracaoFtp Config(const std::string &diretorio) const {
        return {"127.0.0.1", std::to_string(servidor->Porta()), "tarvo", "segredo", diretorio};
    }

    std::filesystem::path comandos() const { return raiz.path() / "comandos.txt"; }
    std::vector<std::string> Comandos() const { return Linhas(LerArquivo(comandos())); }
    std::filesystem::path Servidor(const std::string &relativo) const { return raiz.path() / "home" / relativo; }
    void Enviar(const std::string &diretorio) {
        cliente.EnviarArquivoFtp(Config(diretorio), (local / kArquivo).string());
    }

    TempDir local, raiz;
    std::string conteudo;
    std::unique_ptr<ServidorPeer> servidor;
    LogTeste log;
    FakeBarraProgresso janela;
    int eventos = 0;
    ClienteFtp cliente{log.log, static_cast<BarraProgresso &>(janela), [this] { ++eventos; }};
};

TEST(ProgressoFtp, LinhaDeProgresso) {
    EXPECT_EQ(LinhaProgressoFtp(1265000, 2808832), "45% Transferidos... 1235 de 2743 kBytes");
    EXPECT_EQ(LinhaProgressoFtp(2808832, 2808832), "100% Transferidos... 2743 de 2743 kBytes");
    // An unknown total (the name listing) never divides by zero.
    EXPECT_EQ(LinhaProgressoFtp(5000, 0), "0% Transferidos... 4 de 0 kBytes");
}

TEST_F(FtpTest, DiretorioAusenteECriadoDepoisEncontrado) {
    Iniciar();
    Enviar("backups");
    EXPECT_TRUE(LerArquivo(Servidor("backups/" + kArquivo)) == conteudo) << "the uploaded bytes equal the archive";

    auto c = Comandos();
    const auto pos = [&](const std::string &prefixo) {
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i].rfind(prefixo, 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    EXPECT_GE(pos("USER tarvo"), 0);
    EXPECT_LT(pos("USER tarvo"), pos("NLST"));
    EXPECT_TRUE(Contem(c, "NLST")) << "NLST without an argument";
    EXPECT_TRUE(Contem(c, "TYPE A"));
    EXPECT_LT(pos("TYPE A"), pos("NLST"));
    EXPECT_LT(pos("NLST"), pos("MKD backups"));
    EXPECT_LT(pos("MKD backups"), pos("CWD backups"));
    EXPECT_LT(pos("CWD backups"), pos("TYPE I"));
    EXPECT_LT(pos("TYPE I"), pos("STOR " + kArquivo));
    EXPECT_GE(pos("PASV"), 0) << "passive data connections";
    EXPECT_EQ(pos("PORT"), -1);
    EXPECT_EQ(pos("APPE"), -1);
    EXPECT_EQ(c.back(), "QUIT");

    // Progress: the listing (total 0) and the upload, ending at 100 %, with the bar shown and hidden.
    auto m = log.Mensagens();
    EXPECT_EQ(m.back(), "100% Transferidos... 2743 de 2743 kBytes");
    EXPECT_GT(m.size(), 5u) << "a line for every progress report";
    ASSERT_FALSE(janela.percentuais.empty());
    EXPECT_EQ(janela.percentuais.back(), 100);
    ASSERT_FALSE(janela.progressoVisivel.empty());
    EXPECT_TRUE(janela.progressoVisivel.front());
    EXPECT_FALSE(janela.progressoVisivel.back());
    EXPECT_GT(eventos, 0);

    // The next upload finds the directory in the listing and skips MKD.
    std::filesystem::remove(comandos());
    Enviar("backups");
    c = Comandos();
    EXPECT_EQ(pos("MKD"), -1);
    m = log.Mensagens();
    EXPECT_TRUE(Contem(m, "0% Transferidos... 0 de 0 kBytes")) << "the listing reports progress with total 0";
    EXPECT_GE(pos("CWD backups"), 0);
    EXPECT_TRUE(LerArquivo(Servidor("backups/" + kArquivo)) == conteudo) << "stored again, not appended";
}

TEST_F(FtpTest, ComparacaoDeNomeDiferenciaMaiusculas) {
    Iniciar();
    std::filesystem::create_directory(Servidor("Backups"));
    Enviar("backups");
    EXPECT_TRUE(Contem(Comandos(), "MKD backups"));
    EXPECT_TRUE(LerArquivo(Servidor("backups/" + kArquivo)) == conteudo);
    EXPECT_FALSE(std::filesystem::exists(Servidor("Backups/" + kArquivo)));
}

TEST_F(FtpTest, DiretorioVazioOuDeDoisNiveisPedeMkdSempre) {
    Iniciar();
    // Empty: MKD with an empty name, which the server refuses; nothing is stored.
    EXPECT_THROW(Enviar(""), ErroFtp);
    auto c = Comandos();
    EXPECT_TRUE(std::any_of(c.begin(), c.end(), [](const std::string &l) { return l.rfind("MKD", 0) == 0; }));
    EXPECT_FALSE(std::any_of(c.begin(), c.end(), [](const std::string &l) { return l.rfind("STOR", 0) == 0; }));

    // Two levels never match a listing line: MKD every time; the second time the server refuses it.
    std::filesystem::create_directory(Servidor("loja"));
    std::filesystem::remove(comandos());
    Enviar("loja/diario");
    EXPECT_TRUE(Contem(Comandos(), "MKD loja/diario"));
    EXPECT_TRUE(Contem(Comandos(), "CWD loja/diario"));
    EXPECT_TRUE(LerArquivo(Servidor("loja/diario/" + kArquivo)) == conteudo);
    std::filesystem::remove(comandos());
    EXPECT_THROW(Enviar("loja/diario"), ErroFtp);
    EXPECT_TRUE(Contem(Comandos(), "MKD loja/diario"));
}

TEST_F(FtpTest, FalhasChegamAoChamador) {
    Iniciar();
    // A port text with a letter fails before any connection.
    ConfiguracaoFtp config = Config("backups");
    config.porta = "2l";
    EXPECT_THROW(cliente.EnviarArquivoFtp(config, (local / kArquivo).string()), PortaInvalida);
    EXPECT_TRUE(Comandos().empty());

    config = Config("backups");
    config.senha = "errada";
    try {
        cliente.EnviarArquivoFtp(config, (local / kArquivo).string());
        ADD_FAILURE() << "a rejected login must fail the upload";
    } catch (const ErroFtp &e) {
        EXPECT_NE(std::string(e.what()).find("530"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("errada"), std::string::npos) << "no password in the message";
    }
    EXPECT_FALSE(Contem(Comandos(), "STOR " + kArquivo));

    // A name with a line break would smuggle in a command of its own.
    EXPECT_THROW(Enviar("backups\r\nDELE x"), ErroFtp);
    EXPECT_THROW(cliente.EnviarArquivoFtp(Config("backups"), (local / "nao-existe.zip").string()), ErroFtp);
}

TEST_F(FtpTest, TlsOferecidoEUsadoComCertificadoVerificado) {
    ASSERT_TRUE(Certificado().ok);
    Iniciar({"--tls", Certificado().cert.string(), Certificado().key.string()});
    {
        ScopedEnv ca("TARVO_CA_FILE", Certificado().cert.string());
        try {
            Enviar("backups");
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what() << "\n" << LerArquivo(comandos()) << servidor->Saida();
        }
        const auto c = Comandos();
        EXPECT_TRUE(Contem(c, "AUTH TLS"));
        EXPECT_TRUE(Contem(c, "PROT P")) << "the data connection is encrypted too";
        EXPECT_TRUE(LerArquivo(Servidor("backups/" + kArquivo)) == conteudo);
    }
    // A certificate that does not verify fails the upload; the password is never sent in the clear.
    std::filesystem::remove(comandos());
    ScopedEnv semCa("TARVO_CA_FILE", "/etc/ssl/certs/ca-certificates.crt");
    EXPECT_THROW(Enviar("backups"), ErroFtp);
    const auto c = Comandos();
    EXPECT_FALSE(std::any_of(c.begin(), c.end(), [](const std::string &l) { return l.rfind("PASS", 0) == 0; }));
}

struct CasoInterrupcao {
    const char *nome;
    bool cancelar;    // "Cancelar" from another thread after 800 ms
    bool tempoCurto;  // a total time of 2 s whatever the size
    const char *erro; // "" when the upload returns quietly
};

void PrintTo(const CasoInterrupcao &c, std::ostream *os) {
    *os << c.nome;
}

class FtpInterrompido : public FtpTest, public ::testing::WithParamInterface<CasoInterrupcao> {};

// A server that takes minutes over the upload: "Cancelar" ends it within seconds without an error (the run records
// the cancel), and the total time ends it with one.
TEST_P(FtpInterrompido, UmEnvioLentoTerminaEmSegundos) {
    const CasoInterrupcao &caso = GetParam();
    Iniciar({"--lento", "20000"});
    std::atomic<bool> cancelar{false};
    cliente.SetCancelamento([&] { return cancelar.load(); });
    if (caso.tempoCurto) {
        delivery::LimitesRede limites;
        limites.tempoMinimo = std::chrono::seconds(2);
        limites.velocidadeMinima = int64_t{1} << 40;
        cliente.DefinirLimites(limites, 4 << 20);
    }
    std::thread botao([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        cancelar = caso.cancelar;
    });
    const auto antes = std::chrono::steady_clock::now();
    std::string erro;
    try {
        Enviar("backups");
    } catch (const ErroFtp &e) {
        erro = e.what();
    }
    const auto duracao = std::chrono::steady_clock::now() - antes;
    botao.join();
    EXPECT_LT(duracao, std::chrono::seconds(5));
    if (*caso.erro) {
        EXPECT_NE(erro.find(caso.erro), std::string::npos) << erro;
    } else {
        EXPECT_EQ(erro, "");
        EXPECT_EQ(log.Mensagens().back(), "Envio por FTP cancelado: " + kArquivo);
    }
    EXPECT_FALSE(janela.progressoVisivel.back()) << "the progress bar is hidden again";
}

INSTANTIATE_TEST_SUITE_P(Casos, FtpInterrompido,
                         ::testing::Values(CasoInterrupcao{"Cancelar", true, false, ""},
                                           CasoInterrupcao{"TempoTotal", false, true, "time"}),
                         [](const auto &info) { return std::string(info.param.nome); });

// A login directory whose name listing passes the cap fails the upload before anything is stored; the listing
// is never held whole.
TEST_F(FtpTest, ListagemAlemDoLimiteFalhaOEnvio) {
    for (int i = 0; i < 300; ++i)
        tarvo::testing::WriteFileBytes(Servidor("arquivo-de-nome-comprido-" + std::to_string(i)), "x");
    Iniciar();
    cliente.DefinirLimites(delivery::LimitesRede{}, 1024);
    try {
        Enviar("backups");
        ADD_FAILURE() << "the upload went on";
    } catch (const ErroFtp &e) {
        EXPECT_EQ(std::string(e.what()), "a listagem do servidor de FTP passou do limite de 1 kBytes");
    }
    EXPECT_FALSE(std::filesystem::exists(Servidor("backups")));
}

} // namespace
