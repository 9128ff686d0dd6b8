// The session and the data files other processes share: a reload names a file it must refuse once (not at every
// change of the folder), and an open names each temporary of a dead process it removed.
#include "ApoioSessao.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvo::session::teste {
namespace {

TEST(ArquivosDadosSessao, AReloadNamesARefusedFileOnceAndAnOpenNamesTheTemporariesItRemoved) {
    AmbienteSessao a;
    a.AdicionarTrabalho("Diário", "diario.zip", At(2024, 5, 10, 10), platform::EncodeTime(1, 0, 0, 0));
    const std::filesystem::path jobs = a.pasta / "programa" / "Jobs.xml";
    std::filesystem::remove(jobs);
    ASSERT_EQ(::mkfifo(jobs.c_str(), 0600), 0);
    a.sessao->RecarregarArquivosDados();
    a.sessao->RecarregarArquivosDados();
    EXPECT_EQ(a.Contar("Erro ao ler o arquivo de dados " + jobs.string() + ": não é um arquivo comum"), 1);
    EXPECT_EQ(a.Trabalhos().RecordCount(), 1); // the table keeps what it had

    // A temporary left by a process that died.
    const pid_t morto = ::fork();
    if (morto == 0)
        ::_exit(0);
    ::waitpid(morto, nullptr, 0);
    const std::string nome = ".Files.xml.tmp." + std::to_string(morto) + ".00000000deadbeef";
    tarvo::testing::WriteFileBytes(a.pasta / "programa" / nome, "metade");
    std::filesystem::remove(jobs);
    a.Abrir();
    EXPECT_EQ(a.Contar("Arquivo temporário de um processo encerrado removido: " + nome), 1);
    EXPECT_FALSE(std::filesystem::exists(a.pasta / "programa" / nome));
}

} // namespace
} // namespace tarvo::session::teste
