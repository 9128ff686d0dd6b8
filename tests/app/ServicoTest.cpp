// The real program as a service (--servico): a job due a few seconds after the start runs and moves on while a
// change another process made in between survives, systemd's readiness protocol reaches a socket of the test,
// SIGTERM during a run ends in order, and the window and the service never both run the schedule.
#include "AplicativoTeste.h"
#include "app/JanelaPrincipal.h"
#include "app/TextosAplicativo.h"
#include "platform/DateTime.h"
#include "store/JobStore.h"
#include "support/EsperarAte.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/ZipReaders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#ifdef TARVO_EXE

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::app;
using namespace tarvo::app::testing;
using tarvo::testing::NamesReadersAccept;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::RunProgram;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

const std::string kFim = "_ _ _ _ _ _ _ _ _ _ _ FIM _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _";

// systemd's side of the readiness protocol: a datagram socket of the test, named in NOTIFY_SOCKET.
class ReceptorNotificacoes {
public:
    explicit ReceptorNotificacoes(const fs::path &caminho) : caminho_(caminho) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un endereco{};
        endereco.sun_family = AF_UNIX;
        caminho.string().copy(endereco.sun_path, sizeof endereco.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco), 0) << caminho;
    }
    ~ReceptorNotificacoes() { close(fd_); }
    std::string Variavel() const { return "NOTIFY_SOCKET=" + caminho_.string(); }

    // Waits until a message holding `trecho` arrives (the messages before it are kept too).
    bool Esperar(const std::string &trecho, std::chrono::seconds limite) {
        const auto fim = std::chrono::steady_clock::now() + limite;
        while (std::chrono::steady_clock::now() < fim) {
            for (const auto &m : mensagens)
                if (m.find(trecho) != std::string::npos)
                    return true;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) == 1) {
                char buffer[4096];
                const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
                if (n > 0)
                    mensagens.emplace_back(buffer, static_cast<size_t>(n));
            }
        }
        return false;
    }

    std::vector<std::string> mensagens;

private:
    fs::path caminho_;
    int fd_ = -1;
};

class ServicoTest : public ::testing::Test {
protected:
    ServicoTest() {
        fs::create_directories(dados);
        fs::create_directories(origem);
        fs::create_directories(destino);
        WriteFileBytes(origem / "a.txt", std::string(5000, 'a'));
    }

    // A job every `intervalo` (default one hour) from `proxima`, backing up the source folder into
    // destino/<nome>; returns its id.
    int32_t Trabalho(const std::string &descricao, const std::string &nome, platform::TDateTime proxima,
                     const std::string &antes = "", platform::TDateTime intervalo = platform::EncodeTime(1, 0, 0, 0)) {
        store::JobStore store(dados);
        store.AbrirArquivosDados(true);
        auto &t = store.Trabalhos();
        t.Insert();
        t.SetString("Descricao", descricao);
        t.SetString("ArquivoSaida", (destino / nome).string());
        t.SetDateTime("DataProxBak", proxima);
        t.SetInteger("Freq_TypeIndex", 0);
        t.SetDateTime("Freq_TimeStep", intervalo);
        t.SetString("BeforeEvent_ExeFile", antes);
        t.SetString("BeforeEvent_Param", antes.empty() ? "" : "73");
        t.SetBoolean("BeforeEvent_Aguard", !antes.empty());
        t.Post();
        const int32_t id = t.AsInteger("IDTrabalho");
        store.AdicionarEntrada(origem.string(), true, true, false);
        store.Arquivos().Edit();
        store.Arquivos().SetString("Mascara", "*.*");
        store.Arquivos().Post();
        store.AbrirArquivosDados(false);
        return id;
    }

    // Now, in whole seconds, plus `segundos`.
    static platform::TDateTime DaquiA(int segundos) {
        const double agora = platform::SystemClock().Now();
        const double passo = 1.0 / 86400.0;
        return std::floor(agora / passo + 0.5) * passo + segundos * passo;
    }

    std::unique_ptr<ProgramaEmExecucao> Servico() {
        return std::make_unique<ProgramaEmExecucao>(
            TARVO_EXE, base.path(), std::vector<std::string>{"--servico"},
            std::vector<std::string>{"TARVO_PASTA_DADOS=" + dados.string(), notificacoes.Variavel()}, saida);
    }

    std::string Saida() const { return fs::exists(saida) ? ReadFileBytes(saida) : ""; }
    bool EsperarNaSaida(const std::string &trecho, std::chrono::seconds limite) const {
        return tarvo::testing::EsperarAte([&] { return Saida().find(trecho) != std::string::npos; }, limite,
                                          std::chrono::milliseconds(50));
    }

    std::vector<fs::path> Arquivos() const {
        std::vector<fs::path> r;
        for (const auto &e : fs::directory_iterator(destino))
            r.push_back(e.path());
        return r;
    }

    TempDir base;
    const fs::path dados = base / "dados";
    const fs::path origem = base / "origem";
    const fs::path destino = base / "destino";
    const fs::path saida = base / "saida.txt";
    ReceptorNotificacoes notificacoes{base / "notify.sock"};
};

TEST_F(ServicoTest, ADueJobRunsMovesOnAndAnotherProcessChangeSurvives) {
    // Far enough ahead for a slow start (a sanitizer build on a busy machine) to see it still in the future.
    const platform::TDateTime devido = DaquiA(8);
    const int32_t diario = Trabalho("Diário", "diario.zip", devido);
    const int32_t outro = Trabalho("Outro", "outro.zip", DaquiA(86400));
    auto servico = Servico();
    ASSERT_TRUE(notificacoes.Esperar("READY=1", std::chrono::seconds(20))) << Saida();
    ASSERT_TRUE(notificacoes.Esperar("STATUS=Próximo backup: ", std::chrono::seconds(5))) << Saida();

    // Another process (the window, --executar) changes a job between the service's two decisions.
    {
        store::JobStore janela(dados);
        janela.AbrirArquivosDados(true);
        ASSERT_TRUE(janela.Trabalhos().Locate("IDTrabalho", outro));
        janela.Trabalhos().Edit();
        janela.Trabalhos().SetString("Descricao", "Outro, mudado pela janela");
        janela.Trabalhos().Post();
    }

    ASSERT_TRUE(EsperarNaSaida(kFim, std::chrono::seconds(60))) << Saida();
    servico->EnviarSinal(SIGTERM);
    EXPECT_EQ(servico->Aguardar(std::chrono::seconds(30)), 0) << Saida();
    EXPECT_TRUE(notificacoes.Esperar("STOPPING=1", std::chrono::seconds(2)));

    const std::string texto = Saida();
    EXPECT_NE(texto.find("Pasta de dados: " + dados.string() + " (definida por TARVO_PASTA_DADOS)"), std::string::npos)
        << texto;
    EXPECT_NE(texto.find("Arquivos de dados alterados por outro processo: lidos novamente."), std::string::npos)
        << texto;
    EXPECT_NE(texto.find("<Agendado>"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Serviço de agendamento encerrado."), std::string::npos) << texto;
    const auto arquivos = Arquivos();
    ASSERT_EQ(arquivos.size(), 1u) << texto;
    EXPECT_NE(arquivos[0].filename().string().find("_diario.zip"), std::string::npos);
    EXPECT_FALSE(NamesReadersAccept(arquivos[0]).empty());

    store::JobStore depois(dados);
    depois.AbrirArquivosDados(true);
    ASSERT_TRUE(depois.FalhasAbertura().empty());
    auto &t = depois.Trabalhos();
    ASSERT_TRUE(t.Locate("IDTrabalho", outro));
    EXPECT_EQ(t.AsString("Descricao"), "Outro, mudado pela janela");
    ASSERT_TRUE(t.Locate("IDTrabalho", diario));
    EXPECT_GT(platform::ToMilliseconds(t.AsDateTime("DataProxBak")), platform::ToMilliseconds(devido));
}

// SIGTERM while the job waits for its before-command: the command is ended, nothing is archived, the data files
// are written and the service ends with 0.
TEST_F(ServicoTest, SigtermDuringARunCancelsItAndEndsInOrder) {
    // Every five seconds from a time long past: due within five seconds of the start, however slow that is.
    Trabalho("Lento", "lento.zip", DaquiA(-86400), "/bin/sleep", platform::EncodeTime(0, 0, 5, 0));
    auto servico = Servico();
    ASSERT_TRUE(notificacoes.Esperar("READY=1", std::chrono::seconds(20))) << Saida();
    ASSERT_TRUE(notificacoes.Esperar("STATUS=Executando um backup", std::chrono::seconds(30))) << Saida();
    const auto inicio = std::chrono::steady_clock::now();
    servico->EnviarSinal(SIGTERM);
    EXPECT_EQ(servico->Aguardar(std::chrono::seconds(40)), 0) << Saida();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(30));
    EXPECT_NE(Saida().find(">>> CANCELADO PELO USUÁRIO ! <<<"), std::string::npos) << Saida();
    // Nobody else wrote the data files: what the service wrote itself is not taken for another's change.
    EXPECT_EQ(Saida().find("alterados por outro processo"), std::string::npos) << Saida();
    EXPECT_TRUE(fs::is_empty(destino));
    EXPECT_EQ(RunProgram({"pgrep", "-f", "^/bin/sleep 73$"}).exitCode, 1) << "the before-command was left running";
    store::JobStore depois(dados);
    depois.AbrirArquivosDados(true);
    EXPECT_TRUE(depois.FalhasAbertura().empty());
    EXPECT_EQ(depois.Trabalhos().RecordCount(), 1);
}

// The data folder the program uses is told by --ajuda, named by TARVO_PASTA_DADOS, or the program's own folder
// for a portable copy; a relative value is refused and said so.
TEST_F(ServicoTest, AjudaNamesTheDataFolderAndListarReadsIt) {
    Trabalho("Na pasta nomeada", "n.zip", DaquiA(3600));
    const fs::path programa = base / "portatil";
    fs::create_directories(programa);
    fs::copy_file(TARVO_EXE, programa / "TarvoBackup");
    const auto exe = (programa / "TarvoBackup").string();

    auto portatil = RunProgram({"env", "-u", "TARVO_PASTA_DADOS", exe, "--ajuda"});
    EXPECT_EQ(portatil.exitCode, 0);
    EXPECT_NE(portatil.out.find("Pasta de dados: " + programa.string() + " (instalação portátil"), std::string::npos)
        << portatil.out;

    auto nomeada = RunProgram({"env", "TARVO_PASTA_DADOS=" + dados.string(), exe, "--listar"});
    EXPECT_EQ(nomeada.exitCode, 0) << nomeada.err;
    EXPECT_NE(nomeada.out.find("Na pasta nomeada"), std::string::npos) << nomeada.out;

    auto relativa = RunProgram({"env", "TARVO_PASTA_DADOS=dados", exe, "--ajuda"});
    EXPECT_NE(relativa.out.find("TARVO_PASTA_DADOS ignorada (não é um caminho absoluto): dados"), std::string::npos)
        << relativa.out;
    EXPECT_NE(relativa.out.find("Pasta de dados: " + programa.string()), std::string::npos);
}

// One scheduler per data folder: while the service holds the schedule, the window shows "Agendamento pelo
// serviço" and starts no scheduled run; once the service has ended, the window takes the schedule over.
TEST_F(ServicoTest, WhileTheServiceSchedulesTheWindowDoesNot) {
    AplicativoDeTeste();
    Trabalho("Diário", "diario.zip", DaquiA(3600));
    auto servico = Servico();
    ASSERT_TRUE(notificacoes.Esperar("READY=1", std::chrono::seconds(20))) << Saida();

    ConfiguracaoPrincipal c;
    c.pastaPrograma = dados;
    c.executavel = "/opt/tarvo/TarvoBackup";
    c.mostrarMensagens = false;
    c.definirPrioridadeOcioso = [] { return true; };
    auto janela = std::make_unique<TfrmPrincipal>(std::move(c));
    janela->AppStart();
    EXPECT_FALSE(janela->Sessao().AgendamentoProprio());
    EXPECT_FALSE(janela->Sessao().Monitor().DisparoAutomatico());
    EXPECT_FALSE(janela->AvisoAgendamento().isHidden());
    EXPECT_EQ(janela->AvisoAgendamento().text().toStdString(), kAgendamentoPeloServico);

    servico->EnviarSinal(SIGTERM);
    EXPECT_EQ(servico->Aguardar(std::chrono::seconds(30)), 0);
    EXPECT_TRUE(EsperarAte([&] { return janela->Sessao().AgendamentoProprio(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(janela->Sessao().Monitor().DisparoAutomatico());
    EXPECT_TRUE(janela->AvisoAgendamento().isHidden());

    // The window holds it now: a service started meanwhile waits and says so, to the log and to systemd.
    auto segundo = Servico();
    EXPECT_TRUE(
        notificacoes.Esperar("STATUS=Aguardando: o agendamento está com outro processo", std::chrono::seconds(20)))
        << Saida();
    janela->FecharTabelas();
    janela.reset();
    EXPECT_TRUE(EsperarNaSaida("O serviço assumiu o agendamento desta pasta de dados.", std::chrono::seconds(10)))
        << Saida();
    segundo->EnviarSinal(SIGTERM);
    EXPECT_EQ(segundo->Aguardar(std::chrono::seconds(30)), 0);
}

} // namespace

#endif
