// The window runs backups: the one-second tick started by AppStart runs a due job, "Iniciar" and "Cancelar"
// reach the run from inside it, under a clock set by hand, with real archives.
#include "app/JanelaPrincipal.h"

#include "AplicativoTeste.h"
#include "delivery/EntregasReais.h"
#include "delivery/GravadorDisco.h"
#include "support/FakeClock.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ZipReaders.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QProgressBar>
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
    // Two file-backed disc drives, listed after any real one.
    const std::string disco1 = "stdio:" + (pasta.path() / "disco1.iso").string();
    const std::string disco2 = "stdio:" + (pasta.path() / "disco2.iso").string();
    tarvo::testing::ScopedEnv gravadores{"TARVO_GRAVADORES", disco1 + ";" + disco2};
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
    EXPECT_EQ(tarvo::testing::NamesReadersAccept(arquivos[0].string()).size(), 2u);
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

// A scheduled run that fails marks its job in the list and puts the tray into its warning state; the balloon
// that names the job comes once, and again only a day later. A good run clears the warning.
TEST_F(ExecucaoJanelaTest, AFailedRunMarksTheJobAndTheTrayAndItsBalloonComesOnceADay) {
    std::vector<std::string> avisos;
    janela->Bandeja().AoMostrarBalao = [&](const std::string &titulo, const std::string &texto) {
        baloes.push_back(titulo);
        if (titulo == "Tarvo Backup")
            avisos.push_back(texto);
    };
    AdicionarTrabalho(At(2024, 5, 10, 10));
    WriteFileBytes(pasta / "arquivo", "x"); // a destination inside a file cannot be written
    store::Table &t = janela->Dados().Trabalhos();
    t.Edit();
    t.SetString("ArquivoSaida", (pasta / "arquivo" / "backup.zip").string());
    t.Post();
    janela->DefinirModoInicio(true);
    janela->AppStart();
    EXPECT_FALSE(janela->Bandeja().EmAlerta());
    EXPECT_TRUE(avisos.empty()) << "a job that has not run yet is not in trouble";

    relogio.Set(2024, 5, 10, 10, 0, 1, 400);
    ASSERT_TRUE(EsperarAte([&] { return janela->Bandeja().EmAlerta(); }, std::chrono::seconds(10)))
        << janela->Log().Texto();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(avisos[0], "Backup com problema:\rDiário: a última execução falhou.");
    const QModelIndex celula = janela->Origem().modeloTrabalhos->index(0, ModeloTrabalhos::Descricao);
    EXPECT_FALSE(celula.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(
        celula.data(Qt::ToolTipRole).toString().startsWith(QString::fromUtf8("Diário\nÚltima execução: falhou")))
        << celula.data(Qt::ToolTipRole).toString().toStdString();

    janela->Aviso().Verificar();
    EXPECT_EQ(avisos.size(), 1u) << "once a day";
    relogio.Set(2024, 5, 11, 10, 0, 2);
    janela->Aviso().Verificar();
    EXPECT_EQ(avisos.size(), 2u);

    store::EstadoTrabalho bom;
    bom.idTrabalho = t.AsInteger("IDTrabalho");
    bom.inicio = bom.fim = relogio.Now();
    bom.desfecho = store::DesfechoExecucao::Sucesso;
    bom.ultimoBackupBom = relogio.Now();
    janela->Sessao().Estados().Registrar(bom);
    janela->Aviso().Verificar();
    EXPECT_FALSE(janela->Bandeja().EmAlerta());
    EXPECT_EQ(avisos.size(), 2u);
    EXPECT_TRUE(celula.data(Qt::ToolTipRole).toString().endsWith(QStringLiteral("Última execução: sucesso")));
}

// A job in trouble for another reason than a failed run: the tray's balloon and the job list's tooltip name its
// situation and why (a good backup dated after now, a run that never recorded its end).
TEST_F(ExecucaoJanelaTest, TheBalloonAndTheListNameTheSituationOfAJobInTroubleAndWhy) {
    std::vector<std::string> avisos;
    janela->Bandeja().AoMostrarBalao = [&](const std::string &titulo, const std::string &texto) {
        if (titulo == "Tarvo Backup")
            avisos.push_back(texto);
    };
    AdicionarTrabalho(At(2024, 5, 10, 10));
    janela->DefinirModoInicio(true);
    const int32_t id = janela->Dados().Trabalhos().AsInteger("IDTrabalho");
    store::EstadoTrabalho futuro;
    futuro.idTrabalho = id;
    futuro.inicio = futuro.fim = At(2024, 5, 12, 10); // a good run recorded under a clock set ahead
    janela->Sessao().Estados().Registrar(futuro);
    janela->AppStart(); // the first check
    const QModelIndex celula = janela->Origem().modeloTrabalhos->index(0, ModeloTrabalhos::Descricao);

    struct Caso {
        std::function<void()> preparar;
        std::string linha;    // the job's line in the balloon, up to the reason's details
        std::string fimLinha; // how that line ends
    };
    const std::vector<Caso> casos = {
        {[] {}, "Diário: data no futuro – o último backup bom está datado de ", ", depois de agora ("},
        {[&] {
             relogio.Set(2024, 5, 11, 10); // a day later: the balloon may come again
             [[maybe_unused]] auto trava = janela->Sessao().Estados().MarcarInicio(id, At(2024, 5, 11, 9));
         },
         "Diário: estado desconhecido – a execução iniciada em ", " não registrou seu fim."},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.linha);
        caso.preparar();
        janela->Aviso().Verificar();
        ASSERT_FALSE(avisos.empty());
        const std::string &aviso = avisos.back();
        EXPECT_EQ(aviso.rfind("Backup com problema:\r" + caso.linha, 0), 0u) << aviso;
        EXPECT_NE(aviso.find(caso.fimLinha), std::string::npos) << aviso;
        EXPECT_EQ(aviso.back(), '.') << aviso;
        std::string dica = caso.linha.substr(caso.linha.find(": ") + 2);
        dica[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(dica[0])));
        EXPECT_TRUE(celula.data(Qt::ToolTipRole).toString().contains(QString::fromStdString("\n" + dica)))
            << celula.data(Qt::ToolTipRole).toString().toStdString();
    }
    EXPECT_EQ(avisos.size(), casos.size());
}

// The start-up lists the disc drives on page "Avançado", the first one chosen; the user's pick becomes the
// drive of the disc copy.
TEST_F(ExecucaoJanelaTest, AppStartListsTheDrivesAndAPickOnPageAvancadoSelectsIt) {
    janela->AppStart();
    QComboBox &lista = *janela->Avancado().cbDrives;
    ASSERT_GE(lista.count(), 2);
    EXPECT_EQ(lista.itemText(lista.count() - 2).toStdString(), disco1);
    EXPECT_EQ(lista.itemText(lista.count() - 1).toStdString(), disco2);
    EXPECT_EQ(lista.currentIndex(), 0);
    const delivery::GravadorDisco &disco = janela->Sessao().Entregas().Gravador();
    EXPECT_EQ(disco.UnidadeAtual(), lista.itemText(0).toStdString());
    EXPECT_EQ(Contar(">>> SELECTING "), 1) << "the listing selects the first drive once";

    lista.setCurrentIndex(lista.count() - 1);
    emit lista.activated(lista.count() - 1);
    EXPECT_EQ(disco.UnidadeAtual(), disco2);
    EXPECT_EQ(Contar(">>> SELECTING " + disco2), 1);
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
    EXPECT_EQ(tarvo::testing::NamesReadersAccept(Arquivos()[0].string()).size(), 2u);
}

// A job of two entries writes two archives; the overall bar goes once from 0 to 100 over both, and says the
// files and bytes of the whole run.
TEST_F(ExecucaoJanelaTest, TheOverallBarCoversEveryEntryOfTheRun) {
    AdicionarTrabalho(At(2024, 5, 10, 12));
    WriteFileBytes(pasta / "grande.bin", std::string(600000, 'g'));
    janela->Dados().AdicionarEntrada((pasta / "grande.bin").string(), false, false, false);
    relogio.stepSeconds = 1; // a second archive name for the second entry
    janela->AppStart();
    QProgressBar &geral = janela->VisaoExecucao().ProgressoGeral();
    std::vector<int> valores;
    // The words have a label of their own beside the log's last line: a log line never hides them.
    QLabel &palavras = janela->VisaoExecucao().TextoProgresso();
    int palavrasPerdidas = 0, aoLadoDeUmaLinha = 0;
    QObject::connect(&geral, &QProgressBar::valueChanged, [&](int v) {
        valores.push_back(v);
        if (palavras.isHidden() || palavras.text() != geral.toolTip())
            ++palavrasPerdidas;
        const QString linha = janela->Barra().TextoMensagem().text();
        if (!palavras.text().isEmpty() && !linha.isEmpty() && linha != palavras.text())
            ++aoLadoDeUmaLinha;
    });
    janela->Comandos().Iniciar().trigger();
    EXPECT_EQ(palavrasPerdidas, 0);
    EXPECT_GT(aoLadoDeUmaLinha, 0);
    EXPECT_TRUE(palavras.isHidden());

    ASSERT_EQ(Arquivos().size(), 2u) << janela->Log().Texto();
    ASSERT_FALSE(valores.empty());
    EXPECT_TRUE(std::is_sorted(valores.begin(), valores.end())) << ::testing::PrintToString(valores);
    EXPECT_NE(std::find(valores.begin(), valores.end(), 50), valores.end()) << ::testing::PrintToString(valores);
    EXPECT_EQ(valores.back(), 100);
    EXPECT_EQ(geral.toolTip().toStdString(), "3 de 3 arquivos, 0,6 de 0,6 MB");
    EXPECT_TRUE(geral.isHidden());
}

TEST_F(ExecucaoJanelaTest, CancelarDuringARunLeavesTheArchiveAsItWasAndReleasesTheToggle) {
    AdicionarTrabalho(At(2024, 5, 10, 12));
    janela->AppStart();
    janela->Comandos().Iniciar().trigger(); // the archive of this second, with a.txt and b.txt
    ASSERT_EQ(Arquivos().size(), 1u);
    const std::string arquivo = Arquivos()[0].string();
    const auto antes = tarvo::testing::NamesReadersAccept(arquivo);

    WriteFileBytes(pasta / "origem" / "c.txt", std::string(20000, 'c'));
    QAction &cancelar = janela->VisaoExecucao().CancelarPrincipal();
    QTimer::singleShot(0, janela.get(), [&] { cancelar.trigger(); });
    janela->Comandos().Iniciar().trigger(); // same second: adds to the same archive, then is cancelled
    EXPECT_EQ(Contar(">>> CANCELADO PELO USUÁRIO ! <<<"), 1);
    EXPECT_EQ(tarvo::testing::NamesReadersAccept(arquivo), antes);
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
