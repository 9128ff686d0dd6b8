// The record of which archives each run wrote: read back as written (paths with tabs and line breaks too),
// owner-only, runs whose archives are all gone dropped, and a file that is not such a record refused by reading
// and started afresh by the next run.
#include "run/RegistroExecucoes.h"
#include "ApoioRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace tarvo;
using tarvo::testing::AmbienteRun;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

TEST(RegistroExecucoes, RecordsRunsAndDropsThoseWhoseArchivesAreGone) {
    TempDir dir;
    run::RegistroExecucoes registro(dir.path());
    EXPECT_TRUE(registro.Ler().empty());
    const std::string estranho = (dir / "com\ttab\ne\\barra_dados.zip").string();
    const std::string a = (dir / "20240101000000_dados.zip").string(), b = (dir / "20240101000003_dados.zip").string();
    for (const auto &p : {estranho, a, b})
        WriteFileBytes(p, "x");
    registro.Registrar(1, {a, b});
    registro.Registrar(2, {estranho});
    registro.Registrar(1, {}); // a run that wrote nothing is no point

    auto lidas = registro.Ler();
    ASSERT_EQ(lidas.size(), 2u);
    EXPECT_EQ(lidas[0].idTrabalho, 1);
    EXPECT_EQ(lidas[0].arquivos, (std::vector<std::string>{a, b}));
    EXPECT_EQ(lidas[1].arquivos, (std::vector<std::string>{estranho}));
    struct stat st {};
    ASSERT_EQ(::stat(registro.Arquivo().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    fs::remove(a);
    fs::remove(estranho);
    registro.Registrar(3, {b});
    lidas = registro.Ler();
    ASSERT_EQ(lidas.size(), 2u) << "the run with one archive left stays; the one with none goes";
    EXPECT_EQ(lidas[0].idTrabalho, 1);
    EXPECT_EQ(lidas[1].idTrabalho, 3);
}

TEST(RegistroExecucoes, AFileThatIsNotARecordIsRefusedThenReplaced) {
    const std::string casos[] = {
        "outra coisa\n1\t/x.zip\n",
        "TarvoBackup ArquivosExecucoes 1\nnão é número\t/x.zip\n",
        "TarvoBackup ArquivosExecucoes 1\n1\t/x\\q.zip\n",
        "TarvoBackup ArquivosExecucoes 1\n1\n",
        "",
        "TarvoBackup ArquivosExecucoes 1\n" + std::string(run::RegistroExecucoes::kTamanhoMaximo, 'x'),
    };
    for (const std::string &conteudo : casos) {
        SCOPED_TRACE(conteudo.substr(0, 60));
        TempDir dir;
        run::RegistroExecucoes registro(dir.path());
        WriteFileBytes(registro.Arquivo(), conteudo);
        EXPECT_THROW(registro.Ler(), std::runtime_error);
        const std::string arquivo = (dir / "20240101000000_dados.zip").string();
        WriteFileBytes(arquivo, "x");
        registro.Registrar(4, {arquivo});
        const auto lidas = registro.Ler();
        ASSERT_EQ(lidas.size(), 1u);
        EXPECT_EQ(lidas[0].idTrabalho, 4);
    }
    // A link in the record's place is not followed.
    TempDir dir;
    WriteFileBytes(dir / "alheio.txt", "TarvoBackup ArquivosExecucoes 1\n1\t/x.zip\n");
    fs::create_symlink(dir / "alheio.txt", dir / run::RegistroExecucoes::kNomeArquivo);
    EXPECT_THROW(run::RegistroExecucoes(dir.path()).Ler(), std::runtime_error);
}

// A run of a job with three entries writes three archives a second apart: the record keeps them as one run, and
// the next run as another.
TEST(RegistroExecucoes, ARunRecordsEveryArchiveItWrote) {
    AmbienteRun a;
    a.relogio.stepSeconds = 1;
    a.AdicionarTrabalho(7, "Três entradas", a.Destino());
    a.AdicionarItem("/dados/docs", true, true, "*.doc");
    a.AdicionarItem("/dados/base.db", false, false, "");
    a.AdicionarItem("/dados/outro.db", false, false, "");
    ASSERT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    auto lidas = a.registro.Ler();
    ASSERT_EQ(lidas.size(), 1u);
    EXPECT_EQ(lidas[0].idTrabalho, 7);
    ASSERT_EQ(lidas[0].arquivos.size(), 3u);
    std::vector<std::string> escritos;
    for (const auto &[arquivo, nomes] : a.arquivador.arquivos)
        escritos.push_back(arquivo);
    EXPECT_EQ(lidas[0].arquivos, escritos);

    a.arquivador.ausentes = {"/dados/docs", "/dados/base.db", "/dados/outro.db"};
    ASSERT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    EXPECT_EQ(a.registro.Ler().size(), 1u) << "a run that wrote no archive is no point";

    a.arquivador.ausentes.clear();
    ASSERT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    lidas = a.registro.Ler();
    ASSERT_EQ(lidas.size(), 2u);
    EXPECT_EQ(lidas[1].arquivos.size(), 3u);
}

} // namespace
