// The window runs backups: the one-second tick started by AppStart runs a due job, "Iniciar" and "Cancelar"
// reach the run from inside it, under a clock set by hand, with real archives.
#include "app/TfrmPrincipal.h"

#include "AplicativoTeste.h"
#include "run/LeitoresZip.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace tarvo;
using namespace tarvo::app;
using namespace tarvo::app::testing;
using tarvo::testing::At;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

class ExecucaoJanelaTest : public ::testing::Test {
protected:
    void SetUp() override {
        AplicativoDeTeste();
        std::filesystem::create_directories(pasta / "programa");
        std::filesystem::create_directories(pasta / "origem");
        std::filesystem::create_directories(pasta / "destino");
        WriteFileBytes(pasta / "origem" / "a.txt", std::string(5000, 'a'));
        WriteFileBytes(pasta / "origem" / "b.txt", "b");
        relogio.Set(2024, 5, 10, 9, 59, 50);
        ConfiguracaoPrincipal c;
        c.pastaPrograma = pasta / "programa";
        c.executavel = "/opt/tarvo/TarvoBackup";
        c.mostrarMensagens = false;
        c.definirPrioridadeOcioso = [] { return true; };
        c.relogio = &relogio;
        janela = std::make_unique<TfrmPrincipal>(std::move(c));
        janela->Bandeja().AoMostrarBalao = [this](const std::string &t, const std::string &) { baloes.push_back(t); };
    }

    // A job every hour from `proxima`, backing up the source folder into destino/backup.zip.
    void AdicionarTrabalho(platform::TDateTime proxima) {
        store::Table &t = janela->Dados().Trabalhos();
        t.Insert();
        t.SetString("Descricao", "Diário");
        t.SetString("ArquivoSaida", (pasta / "destino" / "backup.zip").string());
        t.SetDateTime("DataProxBak", proxima);
        t.SetDateTime("Freq_TimeStep", platform::EncodeTime(1, 0, 0, 0));
        t.Post();
        janela->Dados().AdicionarEntrada((pasta / "origem").string(), true, true, false);
        store::Table &a = janela->Dados().Arquivos();
        a.Edit();
        a.SetString("Mascara", "*.txt");
        a.Post();
    }
    std::vector<std::filesystem::path> Arquivos() const {
        std::vector<std::filesystem::path> out;
        for (const auto &e : std::filesystem::directory_iterator(pasta / "destino"))
            out.push_back(e.path());
        return out;
    }
    int Contar(const std::string &trecho) const {
        const std::string texto = janela->Log().Texto();
        int n = 0;
        for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
            ++n;
        return n;
    }

    TempDir pasta;
    tarvo::testing::FakeClock relogio;
    // Declared before the window: closing the window at the end still shows balloons ("Desativado").
    std::vector<std::string> baloes;
    std::unique_ptr<TfrmPrincipal> janela;
};

TEST_F(ExecucaoJanelaTest, AppStartTicksAndAJobDueAtTenRunsAtTheFirstTickStrictlyAfter) {
    AdicionarTrabalho(At(2024, 5, 10, 10));
    janela->DefinirModoInicio(true); // "/autorun": only the tray icon, which shows the balloons
    janela->AppStart();
    EXPECT_TRUE(janela->Timer1().isActive());
    EXPECT_EQ(janela->Timer1().interval(), 1000);
    EXPECT_TRUE(janela->VisaoExecucao().IndicadorMonitoramento().isChecked());
    EXPECT_EQ(janela->VisaoExecucao().IndicadorMonitoramento().toolTip().toStdString().rfind("Próximo backup: ", 0),
              0u);
    EXPECT_NE(std::find(baloes.begin(), baloes.end(), "Ativado"), baloes.end());

    relogio.Set(2024, 5, 10, 10, 0, 0, 400);
    EsperarAte([] { return false; }, std::chrono::milliseconds(1300));
    EXPECT_TRUE(Arquivos().empty());

    relogio.Set(2024, 5, 10, 10, 0, 1, 400);
    ASSERT_TRUE(
        EsperarAte([&] { return Contar("FIM") == 1 && Contar("Próximo backup (") >= 2; }, std::chrono::seconds(10)));
    const auto arquivos = Arquivos();
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(tarvo::testing::NomesVerificados(arquivos[0].string()).size(), 2u);
    EXPECT_EQ(Contar("<Agendado>"), 1);
    EXPECT_EQ(janela->Log().Texto().find("Software de Backup iniciado."), std::string::npos); // cleared
    EXPECT_EQ(janela->Dados().Trabalhos().AsDateTime("DataProxBak"), At(2024, 5, 10, 11));
    EXPECT_NE(std::find(baloes.begin(), baloes.end(), "Diário"), baloes.end());
    // Back to idle: indicator enabled and on, no animation, overall progress hidden, the tick going on.
    auto &visao = janela->VisaoExecucao();
    EXPECT_TRUE(visao.IndicadorMonitoramentoHabilitado());
    EXPECT_TRUE(visao.IndicadorMonitoramento().isChecked());
    EXPECT_FALSE(janela->Bandeja().Animando());
    EXPECT_TRUE(visao.ProgressoGeral().isHidden());
    EXPECT_TRUE(janela->Timer1().isActive());
    EXPECT_TRUE(janela->Sessao().Monitor().TimerLigado());
}

TEST_F(ExecucaoJanelaTest, IniciarDuringARunIsRefusedWithItsLogLine) {
    AdicionarTrabalho(At(2024, 5, 10, 12));
    janela->AppStart();
    bool clicado = false;
    QTimer::singleShot(0, janela.get(), [&] {
        clicado = true;
        // The run lets the window process its events: the indicators show the run.
        EXPECT_TRUE(janela->Sessao().Execucao().EmExecucao());
        EXPECT_TRUE(janela->Bandeja().Animando());
        EXPECT_FALSE(janela->VisaoExecucao().ProgressoGeral().isHidden());
        EXPECT_FALSE(janela->VisaoExecucao().IndicadorMonitoramentoHabilitado());
        janela->Comandos().Iniciar().trigger();
    });
    janela->Comandos().Iniciar().trigger();
    EXPECT_TRUE(clicado);
    EXPECT_FALSE(janela->Bandeja().Animando());
    EXPECT_TRUE(janela->VisaoExecucao().ProgressoGeral().isHidden());
    EXPECT_EQ(Contar("Aviso: Foi iniciado um processo de backup concorrente com outro em execução."), 1);
    EXPECT_EQ(Contar("<MANUAL>"), 2);
    EXPECT_EQ(Contar("FIM"), 2);
    ASSERT_EQ(Arquivos().size(), 1u);
    EXPECT_EQ(tarvo::testing::NomesVerificados(Arquivos()[0].string()).size(), 2u);
}

TEST_F(ExecucaoJanelaTest, CancelarDuringARunLeavesTheArchiveAsItWasAndReleasesTheToggle) {
    AdicionarTrabalho(At(2024, 5, 10, 12));
    janela->AppStart();
    janela->Comandos().Iniciar().trigger(); // the archive of this second, with a.txt and b.txt
    ASSERT_EQ(Arquivos().size(), 1u);
    const std::string arquivo = Arquivos()[0].string();
    const auto antes = tarvo::testing::NomesVerificados(arquivo);

    WriteFileBytes(pasta / "origem" / "c.txt", std::string(20000, 'c'));
    QAction &cancelar = janela->VisaoExecucao().CancelarPrincipal();
    QTimer::singleShot(0, janela.get(), [&] { cancelar.trigger(); });
    janela->Comandos().Iniciar().trigger(); // same second: adds to the same archive, then is cancelled
    EXPECT_EQ(Contar(">>> CANCELADO PELO USUÁRIO ! <<<"), 1);
    EXPECT_EQ(tarvo::testing::NomesVerificados(arquivo), antes);
    EXPECT_FALSE(cancelar.isChecked());
    EXPECT_FALSE(janela->Sessao().Execucao().CancelamentoSolicitado());
}

TEST_F(ExecucaoJanelaTest, TestarRunsTheSelectedJobsCommandWithTheWaitingStripAndNoRunHeader) {
    AdicionarTrabalho(At(2024, 5, 10, 12));
    const auto marca = pasta / "antes.txt";
    store::Table &t = janela->Dados().Trabalhos();
    t.Edit();
    t.SetString("BeforeEvent_ExeFile", "/bin/sh");
    t.SetString("BeforeEvent_Param", "-c \"sleep 1; touch " + marca.string() + "\"");
    t.SetBoolean("BeforeEvent_Aguard", true);
    t.Post();
    bool faixaDuranteComando = false;
    QTimer::singleShot(300, janela.get(),
                       [&] { faixaDuranteComando = !janela->VisaoExecucao().FaixaEspera().isHidden(); });
    janela->Comandos().TestarAntes().trigger();
    EXPECT_TRUE(std::filesystem::exists(marca));
    EXPECT_TRUE(faixaDuranteComando);
    EXPECT_TRUE(janela->VisaoExecucao().FaixaEspera().isHidden());
    EXPECT_EQ(Contar("Executando EVENTO automático antes do backup."), 1);
    EXPECT_EQ(Contar("INÍCIO"), 0);
    janela->Comandos().TestarDepois().trigger();
    EXPECT_EQ(Contar("_Não existe evento automático definido após o backup."), 1);
}

} // namespace
