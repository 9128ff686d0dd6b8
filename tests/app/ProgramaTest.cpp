// The real program started in an empty folder and ended by a signal, as a logout or `kill` does.
#include "AplicativoTeste.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

#ifdef TARVO_EXE

using namespace tarvo::app::testing;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::TempDir;

namespace {

struct Caso {
    const char *nome;
    int sinal;
    std::vector<std::string> argumentos;
};

void PrintTo(const Caso &caso, std::ostream *os) {
    *os << caso.nome;
}

class ProgramaEncerrado : public ::testing::TestWithParam<Caso> {};

TEST_P(ProgramaEncerrado, SignalEndsInOrderWritingTheDataFiles) {
    TempDir pasta;
    const auto exe = pasta / "TarvoBackup";
    std::filesystem::copy_file(TARVO_EXE, exe);
    ProgramaEmExecucao programa(exe, pasta.path(), GetParam().argumentos);
    const auto log = pasta / "TarvoBackup.log";
    const auto inicio = std::chrono::steady_clock::now();
    while (!(std::filesystem::exists(log) &&
             ReadFileBytes(log).find("Software de Backup iniciado.") != std::string::npos)) {
        ASSERT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(20)) << "no start-up line";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // into the event loop
    programa.EnviarSinal(GetParam().sinal);
    EXPECT_EQ(programa.Aguardar(std::chrono::seconds(20)), 0);
    for (const char *nome : {"Jobs.xml", "Files.xml", "Config.xml"}) {
        ASSERT_TRUE(std::filesystem::exists(pasta / nome)) << nome;
        const std::string xml = ReadFileBytes(pasta / nome);
        EXPECT_NE(xml.find("<FIELDS><FIELD attrname="), std::string::npos) << nome;
        EXPECT_NE(xml.find("<ROWDATA></ROWDATA>"), std::string::npos) << nome;
    }
    // The start-up line comes first (the start-up steps' lines follow it), and the file holds whole lines.
    const std::string texto = ReadFileBytes(log);
    EXPECT_EQ(texto.find("Software de Backup iniciado.\r\n"), texto.find("\r\n") - 28) << texto;
    EXPECT_EQ(texto.substr(texto.size() - 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Sinais, ProgramaEncerrado,
                         ::testing::Values(Caso{"Term", SIGTERM, {}}, Caso{"Int", SIGINT, {}},
                                           Caso{"TermAposAutorun", SIGTERM, {"/AutoRun"}}),
                         [](const auto &info) { return std::string(info.param.nome); });

// An information page that never answers: the program still enters its event loop, and a termination signal
// ends it within seconds, the check interrupted.
TEST(ProgramaEncerrado, APaginaDeAtualizacaoMudaNaoSeguraOFim) {
    const int escuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(escuta, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco), 0);
    ASSERT_EQ(::listen(escuta, 8), 0);
    socklen_t tamanho = sizeof endereco;
    ASSERT_EQ(::getsockname(escuta, reinterpret_cast<sockaddr *>(&endereco), &tamanho), 0);
    tarvo::testing::ScopedEnv pagina("TARVO_PAGINA_ATUALIZACAO",
                                     "http://127.0.0.1:" + std::to_string(ntohs(endereco.sin_port)) + "/pagina.htm");

    TempDir pasta;
    const auto exe = pasta / "TarvoBackup";
    std::filesystem::copy_file(TARVO_EXE, exe);
    ProgramaEmExecucao programa(exe, pasta.path(), {"/AutoRun"});
    const auto log = pasta / "TarvoBackup.log";
    const auto inicio = std::chrono::steady_clock::now();
    while (!(std::filesystem::exists(log) &&
             ReadFileBytes(log).find("Software de Backup iniciado.") != std::string::npos)) {
        ASSERT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(20)) << "no start-up line";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto antes = std::chrono::steady_clock::now();
    programa.EnviarSinal(SIGTERM);
    EXPECT_EQ(programa.Aguardar(std::chrono::seconds(30)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(5));
    EXPECT_TRUE(std::filesystem::exists(pasta / "Jobs.xml"));
    ::close(escuta);
}

} // namespace

#endif
