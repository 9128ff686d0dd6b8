// The real program started in an empty folder and ended by a signal, as a logout or `kill` does.
#include "AplicativoTeste.h"
#include "support/EsperarAte.h"
#include "support/PortaLocal.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <csignal>
#include <gtest/gtest.h>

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
    ASSERT_TRUE(EsperarLinhaNoLog(log, "Software de Backup iniciado.", std::chrono::seconds(20))) << "no start-up line";
    ASSERT_TRUE(
        tarvo::testing::EsperarAte([&] { return programa.CapturaSinal(GetParam().sinal); }, std::chrono::seconds(20)))
        << "the program never took the signal over";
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
    const tarvo::testing::PortaLocal muda(tarvo::testing::PortaLocal::Modo::Muda);
    ASSERT_TRUE(muda.Pronta());
    tarvo::testing::ScopedEnv pagina("TARVO_PAGINA_ATUALIZACAO", muda.Endereco("http", "pagina.htm"));

    TempDir pasta;
    const auto exe = pasta / "TarvoBackup";
    std::filesystem::copy_file(TARVO_EXE, exe);
    ProgramaEmExecucao programa(exe, pasta.path(), {"/AutoRun"});
    const auto log = pasta / "TarvoBackup.log";
    ASSERT_TRUE(EsperarLinhaNoLog(log, "Software de Backup iniciado.", std::chrono::seconds(20))) << "no start-up line";
    // The signal handlers are installed after the window logged its start.
    ASSERT_TRUE(tarvo::testing::EsperarAte([&] { return programa.CapturaSinal(SIGTERM); }, std::chrono::seconds(20)))
        << "the program never took SIGTERM over";
    const auto antes = std::chrono::steady_clock::now();
    programa.EnviarSinal(SIGTERM);
    EXPECT_EQ(programa.Aguardar(std::chrono::seconds(30)), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(5));
    EXPECT_TRUE(std::filesystem::exists(pasta / "Jobs.xml"));
}

} // namespace

#endif

#ifdef TARVO_EXE
namespace {

// A second start in the same data folder hands its request to the running program and ends, with and
// without "/autorun"; the running one goes on. A start in another folder is a program of its own.
TEST(ProgramaUnicoTest, ASecondStartInTheSameDataFolderHandsOverAndEnds) {
    TempDir pasta;
    const auto exe = pasta / "TarvoBackup";
    std::filesystem::copy_file(TARVO_EXE, exe);
    ProgramaEmExecucao primeiro(exe, pasta.path(), {"/autorun"});
    const auto log = pasta / "TarvoBackup.log";
    ASSERT_TRUE(EsperarLinhaNoLog(log, "Software de Backup iniciado.", std::chrono::seconds(20))) << "no start-up line";
    for (const std::vector<std::string> &argumentos : {std::vector<std::string>{"/autorun"}, {}}) {
        ProgramaEmExecucao segundo(exe, pasta.path(), argumentos);
        EXPECT_EQ(segundo.Aguardar(std::chrono::seconds(20)), 0);
    }
    EXPECT_EQ(primeiro.Aguardar(std::chrono::seconds(1)), -1) << "the first program ended";
    EXPECT_EQ(ReadFileBytes(log).find("recusado"), std::string::npos) << ReadFileBytes(log);

    TempDir outra;
    const auto exeOutra = outra / "TarvoBackup";
    std::filesystem::copy_file(TARVO_EXE, exeOutra);
    ProgramaEmExecucao independente(exeOutra, outra.path(), {"/autorun"});
    EXPECT_EQ(independente.Aguardar(std::chrono::seconds(3)), -1) << "a program in another folder ended";

    primeiro.EnviarSinal(SIGTERM);
    EXPECT_EQ(primeiro.Aguardar(std::chrono::seconds(20)), 0);
}

} // namespace
#endif
