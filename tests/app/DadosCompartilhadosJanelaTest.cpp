// The window and a scheduled run of the real program on one program folder at once: a job edited in the
// window while `--executar` of another job writes keeps both changes, and the window shows the run's
// DataUltimoBak with the same job still selected.
#include "JanelaTeste.h"
#include "app/ModeloTabela.h"
#include "app/ModeloTrabalhos.h"
#include "app/PaginaOrigem.h"
#include "app/PainelDetalhes.h"
#include "support/EsperarAte.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <thread>

using namespace tarvo;
using namespace tarvo::app;
using namespace tarvo::app::testing;
using tarvo::testing::ProgramResult;
using tarvo::testing::RunProgram;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

#ifdef TARVO_EXE

// The list's row of job `id`; -1 when the list does not show it.
int LinhaDoTrabalho(ModeloTabela &modelo, store::Table &trabalhos, int32_t id) {
    for (int r = 0; r < modelo.rowCount(); ++r)
        if (trabalhos.AsIntegerAt(modelo.Linha(r), "IDTrabalho") == id)
            return r;
    return -1;
}

QString Texto(ModeloTabela &modelo, int linha, int coluna) {
    return modelo.data(modelo.index(linha, coluna), Qt::DisplayRole).toString();
}

TEST(DadosCompartilhadosJanela, AJobEditedWhileARunOfAnotherWritesKeepsBothAndTheWindowShowsTheRun) {
    JanelaTeste t;
    TempDir fora;
    std::filesystem::create_directories(fora / "origem");
    WriteFileBytes(fora / "origem" / "a.txt", std::string(5000, 'a'));
    const std::filesystem::path exe = t.pasta() / "TarvoBackup";
    std::filesystem::copy_file(TARVO_EXE, exe);

    ASSERT_EQ(t.NovoTrabalho(QString::fromStdString((fora / "um.zip").string())), 1);
    ASSERT_EQ(t.NovoTrabalho(QString::fromStdString((fora / "dois.zip").string())), 2);
    t.dados().AdicionarEntrada((fora / "origem").string(), true, false, /*doAssistente=*/true); // mask "*.*"
    store::Table &trabalhos = t.dados().Trabalhos();
    ASSERT_TRUE(trabalhos.Locate("IDTrabalho", 1));
    PaginaOrigem &origem = t.janela().Origem();
    auto &modelo = dynamic_cast<ModeloTabela &>(*origem.gradeTrabalhos->model());
    ASSERT_EQ(Texto(modelo, LinhaDoTrabalho(modelo, trabalhos, 2), ModeloTrabalhos::Ultimo), QString());

    ProgramResult execucao;
    std::thread cron([&] {
        execucao = RunProgram({exe.string(), "--executar", "2"}, t.pasta(), std::chrono::seconds(120),
                              {"TARVO_ATRASO_GRAVACAO_DADOS_MS=600"});
    });
    // The run has loaded the files and is writing them (its temporary waits there for the rename).
    ASSERT_TRUE(tarvo::testing::EsperarAte(
        [&] {
            for (const auto &e : std::filesystem::directory_iterator(t.pasta()))
                if (e.path().filename().string().find(".tmp.") != std::string::npos)
                    return true;
            return false;
        },
        std::chrono::seconds(60)));
    t.Clicar(t.janela().Faixa().btnEditarTrab);
    t.Digitar(origem.detalhes->cxdbtxtdt1, QStringLiteral("editado na janela"));
    cron.join();
    ASSERT_EQ(execucao.exitCode, 0) << execucao.out << execucao.err;

    // The watch brings the run's writes in; the job edited here stays selected.
    QTRY_VERIFY_WITH_TIMEOUT(!Texto(modelo, LinhaDoTrabalho(modelo, trabalhos, 2), ModeloTrabalhos::Ultimo).isEmpty(),
                             10000);
    EXPECT_EQ(trabalhos.AsInteger("IDTrabalho"), 1);
    EXPECT_EQ(origem.gradeTrabalhos->currentIndex().row(), LinhaDoTrabalho(modelo, trabalhos, 1));
    EXPECT_EQ(Texto(modelo, LinhaDoTrabalho(modelo, trabalhos, 1), ModeloTrabalhos::Descricao),
              QStringLiteral("editado na janela"));
    EXPECT_EQ(origem.detalhes->cxdbtxtdt1->text(), QStringLiteral("editado na janela"));

    const auto jobs = t.LerArquivo("Jobs.xml");
    ASSERT_EQ(jobs.size(), 2u);
    for (const Linha &job : jobs) {
        if (job.at("IDTrabalho") == "1") {
            EXPECT_EQ(job.at("Descricao"), "editado na janela");
        } else {
            EXPECT_NE(job.at("DataUltimoBak"), "");
            EXPECT_EQ(job.at("Descricao"), "Trabalho de Backup #2");
        }
    }
}

#else
TEST(DadosCompartilhadosJanela, NeedsTheProgram) {
    FAIL() << "built without the program (TARVO_EXE)";
}
#endif

} // namespace
