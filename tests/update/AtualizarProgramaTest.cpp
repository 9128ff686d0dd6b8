// The update step of a normal start against a real HTTP server on 127.0.0.1: the page, the comparison, the
// download with its notice, the signature, the start of the new file, and every way the update is refused.
#include "update/AtualizarPrograma.h"
#include "ApoioAtualizacao.h"
#include "support/EsperarAte.h"
#include "support/PortaLocal.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "update/NomesAtualizacao.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::update;
using namespace tarvo::testing;

namespace {

// Records what the update step does with the notice window.
struct AvisoGravado : AvisoAtualizacao {
    // Records the calls in order. Progresso is entered only on its first call, so a download
    // reported in many blocks still reads as one "progresso" step between "mostrar" and
    // "destruir".
    std::vector<std::string> passos;
    std::uint64_t total = 0, recebidos = 0;
    // Counts every Progresso call, including those that `passos` leaves out.
    int progressos = 0;
    void Mostrar() override { passos.push_back("mostrar"); }
    // Keeps the last total and received count. Each call is checked against the previous one, so a
    // count that goes back fails the test where it happens.
    void Progresso(std::uint64_t t, std::uint64_t r) override {
        // Post-increment: the test is true only on the first call, when the counter is still 0.
        if (progressos++ == 0)
            passos.push_back("progresso");
        EXPECT_GE(r, recebidos);
        total = t;
        recebidos = r;
    }
    void Destruir() override { passos.push_back("destruir"); }
};

// Returns the names of the folder's entries, sorted so that comparing them with a literal vector
// does not depend on directory order. An empty folder gives an empty vector.
std::vector<std::string> Arquivos(const fs::path &pasta) {
    std::vector<std::string> nomes;
    for (const auto &e : fs::directory_iterator(pasta))
        nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

// Each test gets its own web folder, program folder, request record, signing key and server. The
// fixture is destroyed after every test, so nothing is shared between tests.
class AtualizacaoReal : public ::testing::Test {
protected:
    void SetUp() override {
        // The server serves the files under `web` and keeps its record of requests under
        // `registros`. Pedidos() is later searched for request lines.
        servidor = std::make_unique<ServidorAtualizacao>(web.path(), registros / "pedidos");
        ASSERT_TRUE(servidor->Pronto());
        // The new build: a script that writes its arguments beside itself, made long enough to arrive in
        // several blocks.
        build = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/iniciado\"\nexit 0\n#" +
                std::string(300000, 'x') + "\n";
        // Publishes the build and a TarvoBackup-novo.sig beside it. Some tests remove that
        // signature or overwrite it with one over other bytes.
        PublicarAssinado(web.path(), "TarvoBackup-novo", build, chave);
    }

    AmbienteAtualizacao Ambiente(const std::string &versao = "1.4.3.2") {
        AmbienteAtualizacao a;
        a.executavel = pasta / kProgramaInstalado;
        a.versao = versao;
        a.configuracao.enderecoPagina = servidor->Endereco("pagina.htm");
        a.configuracao.chavePublicaPem = chave.PublicaPem();
        a.configuracao.http.tempoConexao = std::chrono::seconds(2);
        a.configuracao.http.tempoMaximoLeitura = std::chrono::seconds(5);
        // Five attempts 10 ms apart keep the wait for a leftover that cannot be deleted to tens of
        // milliseconds.
        a.configuracao.tentativasExclusao = 5;
        a.configuracao.intervaloExclusao = std::chrono::milliseconds(10);
        // Points at a fixture member, so the notice outlives every AtualizarPrograma call made in
        // the test.
        a.aviso = &aviso;
        a.log = [this](const std::string &m) { logs.push_back(m); };
        return a;
    }

    // The default tags of a page that offers `versao`. The update file is named
    // kArquivoAtualizacao in the program folder, and "/autorun -x" reaches the started file as two
    // arguments.
    std::map<std::string, std::string> Tags(const std::string &versao,
                                            const std::string &download = "TarvoBackup-novo") {
        return {{"mxProduct", "Tarvo Backup"},
                {"mxVersion", versao},
                {"mxDownload", servidor->Endereco(download)},
                {"mxClientSideName", kArquivoAtualizacao},
                {"mxRunParameters", "/autorun -x"},
                {"mxAuthor", "Verdal"}};
    }

    // Overwrites web/`nome` on each call, so a later call in the same test replaces the page that
    // was read before.
    void PublicarPagina(const std::map<std::string, std::string> &tags, const std::string &nome = "pagina.htm") {
        WriteFileBytes(web / nome, PaginaInformacao(tags));
    }

    // A non-empty file is awaited, not just an existing one. The shell redirection creates
    // "iniciado" before printf writes to it. The wait polls every 20 ms for up to 10 s.
    bool EsperarIniciado() {
        return EsperarAte([&] { return fs::exists(pasta / "iniciado") && !ReadFileBytes(pasta / "iniciado").empty(); },
                          std::chrono::seconds(10), std::chrono::milliseconds(20));
    }

    // The trailing space keeps "GET /TarvoBackup-novo.sig " from counting as a download of the
    // build.
    bool Baixou() const { return servidor->Pedidos().find("GET /TarvoBackup-novo ") != std::string::npos; }

    // The folders are declared before `servidor`, so the server is destroyed first, while the
    // folders it serves and records into still exist.
    TempDir web, pasta, registros;
    ChavePublicacao chave;
    std::unique_ptr<ServidorAtualizacao> servidor;
    std::string build;
    AvisoGravado aviso;
    std::vector<std::string> logs;
};

TEST_F(AtualizacaoReal, NewerVersionIsDownloadedVerifiedAndStarted) {
    PublicarPagina(Tags("1.4.10.0"));
    EXPECT_EQ(AtualizarPrograma(Ambiente("1.4.9.5")), ResultadoAtualizacao::AtualizacaoIniciada);
    ASSERT_TRUE(EsperarIniciado());
    EXPECT_EQ(ReadFileBytes(pasta / "iniciado"), "/autorun\n-x\n");
    EXPECT_EQ(ReadFileBytes(pasta / kArquivoAtualizacao), build);
    // Only the downloaded file and the script's output are here. The executable path itself was
    // never written in this test.
    EXPECT_EQ(Arquivos(pasta.path()), (std::vector<std::string>{kArquivoAtualizacao, "iniciado"}));
    EXPECT_EQ(aviso.passos, (std::vector<std::string>{"mostrar", "progresso", "destruir"}));
    // The 300 KB build arrives in several blocks, so progress is reported more than once.
    EXPECT_GT(aviso.progressos, 1);
    EXPECT_EQ(aviso.total, build.size());
    EXPECT_EQ(aviso.recebidos, build.size());
    EXPECT_TRUE(logs.empty());
    // The request of the update check: HTTP/1.0, any type, caches bypassed, the component's name.
    EXPECT_NE(servidor->Pedidos().find("GET /pagina.htm HTTP/1.0|TAtualizadorWeb|*/*|no-cache\n"), std::string::npos)
        << servidor->Pedidos();
    EXPECT_NE(servidor->Pedidos().find("GET /TarvoBackup-novo HTTP/1.0|TAtualizadorWeb|*/*|no-cache\n"),
              std::string::npos);
}

// The package manager updates an installed program: a newer version on the page is not even asked for, a file
// named like the update is left alone, and the log says why.
TEST_F(AtualizacaoReal, AnInstalledProgramLeavesUpdatesToThePackageManager) {
    PublicarPagina(Tags("1.4.10.0"));
    WriteFileBytes(pasta / kArquivoAtualizacao, "alheio");
    auto ambiente = Ambiente("1.4.9.5");
    ambiente.instalado = true;
    EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::Continuar);
    // Not even the page was requested: the installed case returns before any network access.
    EXPECT_EQ(servidor->Pedidos(), "");
    EXPECT_TRUE(aviso.passos.empty());
    EXPECT_EQ(ReadFileBytes(pasta / kArquivoAtualizacao), "alheio");
    EXPECT_EQ(logs,
              (std::vector<std::string>{"Programa instalado pelo sistema: o gerenciador de pacotes o atualiza."}));
}

TEST_F(AtualizacaoReal, AnExistingFileOfTheSameNameIsOverwritten) {
    PublicarPagina(Tags("1.4.3.3"));
    auto ambiente = Ambiente();
    ambiente.executavel = pasta / "outro-nome"; // so the leftover removal leaves the file for the check
    // Written after the executable path was moved away, so only the download can replace these
    // bytes.
    WriteFileBytes(pasta / kArquivoAtualizacao, "antigo");
    EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::AtualizacaoIniciada);
    ASSERT_TRUE(EsperarIniciado());
    EXPECT_EQ(ReadFileBytes(pasta / kArquivoAtualizacao), build);
}

// One case in which the start goes on with no update attempted and nothing logged.
struct CasoSemAtualizacao {
    const char *nome;
    const char *atual;                       // the running program's version
    std::map<std::string, std::string> tags; // written over the defaults; "" removes a tag
    // When set, no page is written, so the server has no pagina.htm to serve.
    bool semPagina;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const CasoSemAtualizacao &caso, std::ostream *os) {
    *os << caso.nome;
}

class SemAtualizacao : public AtualizacaoReal, public ::testing::WithParamInterface<CasoSemAtualizacao> {};

TEST_P(SemAtualizacao, TheStartGoesOnSilently) {
    if (!GetParam().semPagina) {
        auto tags = Tags("1.4.3.3");
        // An empty value removes the tag from the defaults; any other value replaces or adds it.
        for (const auto &[nome, valor] : GetParam().tags) {
            if (valor.empty())
                tags.erase(nome);
            else
                tags[nome] = valor;
        }
        PublicarPagina(tags);
    }
    EXPECT_EQ(AtualizarPrograma(Ambiente(GetParam().atual)), ResultadoAtualizacao::Continuar);
    EXPECT_TRUE(aviso.passos.empty());
    EXPECT_TRUE(logs.empty());
    EXPECT_FALSE(Baixou());
    // The folder stays empty: nothing was downloaded and no leftover was created.
    EXPECT_TRUE(Arquivos(pasta.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SemAtualizacao,
    ::testing::Values(CasoSemAtualizacao{"MesmaVersao", "1.4.3.2", {{"mxVersion", "1.4.3.2"}}, false},
                      CasoSemAtualizacao{"VersaoAnterior", "1.4.3.2", {{"mxVersion", "1.4.2.99"}}, false},
                      // Greater as text, older as numbers.
                      CasoSemAtualizacao{"MaiorSoComoTexto", "1.4.3.10", {{"mxVersion", "1.4.3.9"}}, false},
                      CasoSemAtualizacao{"SemProduto", "1.4.3.2", {{"mxProduct", ""}}, false},
                      CasoSemAtualizacao{"SemVersao", "1.4.3.2", {{"mxVersion", ""}}, false},
                      CasoSemAtualizacao{"SemPagina", "1.4.3.2", {}, true}),
    [](const auto &info) { return std::string(info.param.nome); });

TEST_F(AtualizacaoReal, PartsAreNumbersNotText) {
    PublicarPagina(Tags("1.4.3.10"));
    EXPECT_EQ(AtualizarPrograma(Ambiente("1.4.3.9")), ResultadoAtualizacao::AtualizacaoIniciada);
    EXPECT_TRUE(EsperarIniciado());
}

struct CasoRecusa {
    const char *nome;
    const char *download; // the download address's path
    // The value given to mxClientSideName, the name of the file written in the program folder.
    const char *nomeCliente;
    bool assinaturaErrada; // the .sig beside it signs other bytes
    // False where the refusal comes before any download, so the notice must never have been shown.
    bool avisoMostrado;
    // A piece of text that the single log line must contain.
    const char *log;
};

void PrintTo(const CasoRecusa &caso, std::ostream *os) {
    *os << caso.nome;
}

class DownloadRecusado : public AtualizacaoReal, public ::testing::WithParamInterface<CasoRecusa> {};

TEST_P(DownloadRecusado, NothingIsStartedAndNothingIsLeftBehind) {
    const auto &caso = GetParam();
    if (caso.assinaturaErrada)
        WriteFileBytes(web / "TarvoBackup-novo.sig", chave.Assinar(build + "alterado"));
    auto tags = Tags("1.4.3.3", caso.download);
    tags["mxClientSideName"] = caso.nomeCliente;
    PublicarPagina(tags);
    EXPECT_EQ(AtualizarPrograma(Ambiente()), ResultadoAtualizacao::Continuar);
    EXPECT_TRUE(Arquivos(pasta.path()).empty()); // a failing file is deleted, a partial one too
    // "../fora" would resolve to a sibling of the program folder; the name must not lead a write
    // outside it.
    EXPECT_FALSE(fs::exists(pasta.path().parent_path() / "fora"));
    if (caso.avisoMostrado) {
        ASSERT_FALSE(aviso.passos.empty());
        EXPECT_EQ(aviso.passos.front(), "mostrar");
        EXPECT_EQ(aviso.passos.back(), "destruir");
    } else {
        EXPECT_TRUE(aviso.passos.empty());
    }
    // Each refusal is logged exactly once.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find(caso.log), std::string::npos) << logs[0];
    // Gives a wrongly started program time to write "iniciado" before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(pasta / "iniciado"));
}

// Each download path is one that the test server answers in its own way, and each case expects the
// matching refusal text. Only "NomeComPasta" is refused before the download, which is why its
// notice never shows.
INSTANTIATE_TEST_SUITE_P(
    Casos, DownloadRecusado,
    ::testing::Values(
        CasoRecusa{"SemTamanho", "sem-tamanho/TarvoBackup-novo", "$update", false, true,
                   "não baixada: a resposta do servidor não informa o tamanho do arquivo."},
        CasoRecusa{"Curto", "curto/TarvoBackup-novo", "$update", false, true,
                   "não baixada: o número de bytes recebidos difere do tamanho informado."},
        CasoRecusa{"CicloDeRedirecionamentos", "ciclo", "$update", false, true,
                   "não baixada: o arquivo não pôde ser obtido."},
        CasoRecusa{"Inexistente", "nada/TarvoBackup-novo", "$update", false, true,
                   "não baixada: o arquivo não pôde ser obtido."},
        CasoRecusa{"AssinaturaErrada", "TarvoBackup-novo", "$update", true, true,
                   "Atualização para a versão 1.4.3.3 recusada: a assinatura não confere; o arquivo baixado foi "
                   "excluído."},
        CasoRecusa{"NomeComPasta", "TarvoBackup-novo", "../fora", false, false, "não indica um arquivo válido"}),
    [](const auto &info) { return std::string(info.param.nome); });

TEST_F(AtualizacaoReal, ASignatureThatCannotBeFetchedRefusesTheFile) {
    // Removes the signature published in SetUp, so the build downloads but its .sig request fails.
    fs::remove(web / "TarvoBackup-novo.sig");
    PublicarPagina(Tags("1.4.3.3"));
    EXPECT_EQ(AtualizarPrograma(Ambiente()), ResultadoAtualizacao::Continuar);
    EXPECT_TRUE(Arquivos(pasta.path()).empty());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "Atualização para a versão 1.4.3.3 recusada: a assinatura do arquivo não pôde ser obtida; o "
                       "arquivo baixado foi excluído.");
}

// The key is checked before any download: the newer version is named in the log, but neither the
// build nor the notice is touched.
TEST_F(AtualizacaoReal, WithoutAPublicKeyEveryUpdateIsRefusedAndLogged) {
    PublicarPagina(Tags("9.0.0.0"));
    auto ambiente = Ambiente();
    ambiente.configuracao.chavePublicaPem.clear();
    EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::Continuar);
    EXPECT_EQ(logs, (std::vector<std::string>{"Atualização para a versão 9.0.0.0 recusada: nenhuma chave pública de "
                                              "publicação foi configurada nesta compilação."}));
    EXPECT_FALSE(Baixou());
    EXPECT_TRUE(aviso.passos.empty());
}

TEST_F(AtualizacaoReal, RedirectionsAreFollowedABoundedNumberOfTimes) {
    // HTTP redirections of the page and of the download, and the page's own mxRedirection.
    PublicarPagina({{"mxRedirection", servidor->Endereco("redireciona/pagina2.htm")}});
    PublicarPagina(Tags("1.4.3.3", "redireciona/TarvoBackup-novo"), "pagina2.htm");
    auto ambiente = Ambiente();
    ambiente.configuracao.enderecoPagina = servidor->Endereco("redireciona/pagina.htm");
    EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::AtualizacaoIniciada);
    EXPECT_TRUE(EsperarIniciado());

    // A page that names itself as its redirection: the check ends.
    fs::remove(registros / "pedidos");
    // Redirects to its own address; the product and version tags are present but must not lead
    // anywhere.
    PublicarPagina({{"mxRedirection", servidor->Endereco("pagina.htm")}, {"mxProduct", "x"}, {"mxVersion", "9"}});
    const auto antes = std::chrono::steady_clock::now();
    ambiente.configuracao.enderecoPagina = servidor->Endereco("pagina.htm");
    EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::Continuar);
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(5));
    // And an HTTP redirection loop on the page.
    ambiente.configuracao.enderecoPagina = servidor->Endereco("ciclo");
    EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::Continuar);
    const std::string pedidos = servidor->Pedidos();
    size_t paginas = 0;
    // Each match moves `p` one character past it, so every "GET /pagina.htm " line in the record
    // is counted once.
    for (size_t p = 0; (p = pedidos.find("GET /pagina.htm ", p)) != std::string::npos; ++p)
        ++paginas;
    EXPECT_EQ(paginas, 6u) << pedidos; // the first read and five redirections
}

TEST_F(AtualizacaoReal, LeftoverUpdateFileIsDeletedBeforeTheCheck) {
    // The page offers the running version, so only the leftover removal acts in this first part.
    PublicarPagina(Tags("1.4.3.2"));
    WriteFileBytes(pasta / kArquivoAtualizacao, "sobra");
    EXPECT_EQ(AtualizarPrograma(Ambiente()), ResultadoAtualizacao::Continuar);
    EXPECT_FALSE(fs::exists(pasta / kArquivoAtualizacao));
    EXPECT_TRUE(logs.empty());

    // One that cannot be deleted is given up after the bounded retries, logged, and the check still runs.
    fs::create_directories(pasta / kArquivoAtualizacao / "dentro");
    PublicarPagina(Tags("1.4.3.3"));
    const auto antes = std::chrono::steady_clock::now();
    EXPECT_EQ(AtualizarPrograma(Ambiente()), ResultadoAtualizacao::Continuar);
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(5));
    // At least one line is expected, and the first one must be the message about the failed
    // deletion.
    ASSERT_GE(logs.size(), 1u);
    EXPECT_EQ(logs[0], "Não foi possível excluir o arquivo " + (pasta / kArquivoAtualizacao).string() +
                           " da atualização anterior; a inicialização continua.");
    // Giving up on the leftover does not stop the check: the download was still requested.
    EXPECT_TRUE(Baixou());
}

TEST_F(AtualizacaoReal, ANameInOtherLettersIsNotTheUpdater) {
    // The name is matched exactly: a different case, an extension or a missing `$` does not count
    // as the updater.
    EXPECT_TRUE(EhInstanciaAtualizadora(fs::path("/p") / kArquivoAtualizacao));
    for (const char *nome : {"$UPDATE", "$Update", "$update.exe", "update", "TarvoBackup"})
        EXPECT_FALSE(EhInstanciaAtualizadora(fs::path("/p") / nome)) << nome;

    PublicarPagina(Tags("1.4.3.2"));
    WriteFileBytes(pasta / kProgramaInstalado, "instalado");
    WriteFileBytes(pasta / kArquivoAtualizacao, "sobra");
    auto ambiente = Ambiente();
    // Running as "$UPDATE" is a normal start. The installed program must stay as it is, and the
    // leftover is still removed.
    ambiente.executavel = pasta / "$UPDATE";
    EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::Continuar); // a normal start
    EXPECT_EQ(ReadFileBytes(pasta / kProgramaInstalado), "instalado");
    EXPECT_FALSE(fs::exists(pasta / kArquivoAtualizacao));
}

// An https address is read over TLS with the server's certificate checked: a certificate nobody vouches for
// ends the check silently; the same server trusted (a private authority) gives the update.
TEST_F(AtualizacaoReal, HttpsChecksTheServersCertificate) {
    TempDir certificados;
    const auto cert = certificados / "cert.pem", key = certificados / "key.pem";
    ASSERT_EQ(tarvo::testing::RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                          key.string(), "-out", cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1",
                                          "-addext", "subjectAltName=IP:127.0.0.1"},
                                         {}, std::chrono::seconds(60))
                  .exitCode,
              0);
    ServidorAtualizacao seguro(web.path(), registros / "pedidos-tls", cert, key);
    ASSERT_TRUE(seguro.Pronto());
    auto tags = Tags("1.4.3.3");
    // The download goes over TLS too, so the second run verifies the certificate on both requests.
    tags["mxDownload"] = seguro.Endereco("TarvoBackup-novo");
    PublicarPagina(tags);
    auto ambiente = Ambiente();
    ambiente.configuracao.enderecoPagina = seguro.Endereco("pagina.htm");
    {
        // With the variable unset, the self-signed certificate is checked against the default
        // trust, where nobody vouches for it.
        tarvo::testing::ScopedEnv semAutoridade("TARVO_CA_FILE", std::nullopt);
        EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::Continuar);
        EXPECT_EQ(seguro.Pedidos(), ""); // the handshake failed before any request
        EXPECT_TRUE(Arquivos(pasta.path()).empty());
    }
    // Names the server's own certificate as the authority file, which makes the same server
    // trusted.
    tarvo::testing::ScopedEnv autoridade("TARVO_CA_FILE", cert.string());
    EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::AtualizacaoIniciada);
    EXPECT_TRUE(EsperarIniciado());
    EXPECT_NE(seguro.Pedidos().find("GET /TarvoBackup-novo HTTP/1.0"), std::string::npos);
}

TEST_F(AtualizacaoReal, AnUnreachablePageDoesNotHoldTheStart) {
    auto ambiente = Ambiente();
    // Read time is limited to 1 s, so a server that accepts the connection and stays silent cannot
    // hold the start past the 3 s bound.
    ambiente.configuracao.http.tempoMaximoLeitura = std::chrono::seconds(1);
    // A port with nobody listening, a silent path, two schemes other than http(s), and an empty
    // address. All must return quickly without logging.
    for (const std::string &endereco :
         {"http://127.0.0.1:" + std::to_string(tarvo::testing::PortaSemNinguem()) + "/pagina.htm",
          servidor->Endereco("mudo"), std::string("ftp://127.0.0.1/pagina.htm"), std::string("file:///etc/passwd"),
          std::string()}) {
        ambiente.configuracao.enderecoPagina = endereco;
        const auto antes = std::chrono::steady_clock::now();
        EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::Continuar) << endereco;
        EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(3)) << endereco;
    }
    EXPECT_TRUE(logs.empty());
}

struct CasoDemora {
    const char *nome;
    const char *pagina;   // the information page's address on the server ("" : pagina.htm)
    const char *download; // the download's address on the server
    // The page deadline is 3 s and a download's is 2 s, so an interruption at 800 ms ends the case
    // well before either.
    bool interromper;     // the end of the program, 800 ms after the start
};

void PrintTo(const CasoDemora &c, std::ostream *os) {
    *os << c.nome;
}

class ServidorDemorado : public AtualizacaoReal, public ::testing::WithParamInterface<CasoDemora> {};

// A chain of slow pages, a download that drips and a server that never answers hold the start for seconds at
// most: the whole page reading has one deadline, a download's time is bounded by its length, and the end of the
// program interrupts either. Nothing is started and nothing is left behind.
TEST_P(ServidorDemorado, AVerificacaoTerminaEmSegundos) {
    const CasoDemora &caso = GetParam();
    PublicarPagina(Tags("1.4.3.3", caso.download));
    auto ambiente = Ambiente();
    if (*caso.pagina)
        ambiente.configuracao.enderecoPagina = servidor->Endereco(caso.pagina);
    // Fifty redirections are allowed, so the slow chain is ended by the 3 s page deadline and not
    // by the count.
    ambiente.configuracao.maximoRedirecionamentosPagina = 50;
    ambiente.configuracao.tempoMaximoPagina = std::chrono::seconds(3);
    // Thirty seconds lies far above the 6 s bound, so the read limit is never what ends a case.
    ambiente.configuracao.http.tempoMaximoLeitura = std::chrono::seconds(30);
    // At 60 s when interrupting, only the flag can end the download within the bound.
    ambiente.configuracao.http.tempoMinimoDownload = std::chrono::seconds(caso.interromper ? 60 : 2);
    // A minimum speed of 2^40 bytes a second, which no download here reaches.
    ambiente.configuracao.http.velocidadeMinimaDownload = std::uint64_t{1} << 40;
    // Written by the `fim` thread while AtualizarPrograma reads it, hence atomic.
    std::atomic<bool> interromper{false};
    ambiente.configuracao.http.interromper = &interromper;
    std::thread fim([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        // Cases that are not interrupted store false, which leaves the flag as it was.
        interromper = caso.interromper;
    });
    const auto antes = std::chrono::steady_clock::now();
    EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::Continuar);
    const auto duracao = std::chrono::steady_clock::now() - antes;
    // Joined after the duration is taken, so the thread's 800 ms sleep does not count toward it.
    fim.join();
    EXPECT_LT(duracao, std::chrono::seconds(6));
    EXPECT_TRUE(Arquivos(pasta.path()).empty());
    EXPECT_FALSE(fs::exists(pasta / "iniciado"));
}

INSTANTIATE_TEST_SUITE_P(Casos, ServidorDemorado,
                         ::testing::Values(CasoDemora{"CadeiaDePaginasLentas", "cadeia/0", "TarvoBackup-novo", false},
                                           CasoDemora{"DownloadGotejando", "", "gotejar/TarvoBackup-novo", false},
                                           CasoDemora{"FimDoProgramaNaPagina", "mudo", "TarvoBackup-novo", true},
                                           CasoDemora{"FimDoProgramaNoDownload", "", "gotejar/TarvoBackup-novo", true}),
                         [](const auto &info) { return std::string(info.param.nome); });

} // namespace
