// The main window driven like a user does: clicks, keys and focus changes, dialogs answered through the seam,
// and the data files read again afterwards.
#include "JanelaTeste.h"
#include "app/TextosComponentes.h"
#include "wizard/janela/JanelaAssistente.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>

using namespace tarvo::app;
using namespace tarvo::app::testing;

namespace {

QString Q(const char *s) {
    return QString::fromUtf8(s);
}

class JanelaComandosTest : public ::testing::Test {
protected:
    JanelaTeste t;
    FaixaComandos &f = t.janela().Faixa();
    PaginaOrigem &o = t.janela().Origem();
};

TEST_F(JanelaComandosTest, StartsOnPageOrigemWithTheFileListAndEveryToggleReleased) {
    EXPECT_EQ(t.janela().Paginas().count(), 6);
    EXPECT_EQ(t.janela().Paginas().currentIndex(), PaginaOrigemTrabalhos);
    EXPECT_EQ(f.abas->tabText(0), Q("Backup"));
    EXPECT_EQ(f.abas->tabText(1), Q("Configurações"));
    for (QToolButton *b : {f.btnEditarTrab, f.btnEditarAgend, f.btnEventos, f.btnHistor, f.dxbrlrgbtn11}) {
        EXPECT_TRUE(b->isCheckable()) << b->text().toStdString();
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
    }
    EXPECT_FALSE(f.dxbrbtn29->isEnabled());
    EXPECT_FALSE(f.dxbrbtn30->isEnabled());
    EXPECT_TRUE(o.arquivos->isVisible());
    EXPECT_FALSE(o.detalhes->isVisible());
    EXPECT_FALSE(o.agenda->isVisible());
    EXPECT_FALSE(o.eventos->isVisible());
    EXPECT_FALSE(o.log->isVisible());
    EXPECT_TRUE(f.btnNovoWzrd->isEnabled());
    EXPECT_TRUE(f.btnIniciar->isEnabled());
    // The status bar's panels and their widths.
    const std::vector<int> larguras{20, 100, 400, 30, 100, 173, 30};
    for (int i = 0; i < BarraStatus::NumeroPaineis; ++i)
        EXPECT_EQ(t.janela().Barra().Painel(i).maximumWidth(), larguras[static_cast<size_t>(i)]) << i;
    // What the panels show when no run is going on: the clock, the monitoring check mark alone (its panel is 30
    // pixels), no overall progress bar.
    RunViewWidget &visao = t.janela().VisaoExecucao();
    EXPECT_TRUE(visao.RelogioData().isVisibleTo(&t.janela()));
    EXPECT_TRUE(visao.IndicadorMonitoramento().isVisibleTo(&t.janela()));
    EXPECT_TRUE(visao.IndicadorMonitoramento().text().isEmpty());
    EXPECT_LE(visao.IndicadorMonitoramento().sizeHint().width(), larguras[BarraStatus::Monitoramento]);
    EXPECT_FALSE(visao.ProgressoGeral().isVisibleTo(&t.janela()));
}

// "Novo assistido" opens the wizard over the window; its "Cancelar" takes back the row it inserted.
TEST_F(JanelaComandosTest, NovoAssistidoOpensTheWizardAndItsCancelLeavesNoJob) {
    const int antes = t.dados().Trabalhos().RecordCount();
    bool aberto = false;
    // The wizard runs its own event loop: it is answered from a timer once it shows.
    QTimer resposta;
    resposta.setInterval(10);
    QObject::connect(&resposta, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *assistente = qobject_cast<tarvo::wizard::TFrmWizard *>(w);
            if (!assistente || !assistente->isVisible())
                continue;
            resposta.stop();
            aberto = true;
            // its row is inserted and pending while it is open
            EXPECT_EQ(t.dados().Trabalhos().State(), tarvo::store::TableState::Insert);
            auto *cancelar = assistente->findChild<QPushButton *>(QStringLiteral("btnCancelar"));
            if (cancelar)
                cancelar->click();
            else
                assistente->reject();
        }
    });
    resposta.start();
    t.Clicar(f.btnNovoWzrd);
    EXPECT_TRUE(aberto);
    EXPECT_EQ(t.dados().Trabalhos().RecordCount(), antes);
    EXPECT_EQ(t.LerArquivo("Jobs.xml").size(), static_cast<size_t>(antes));
}

TEST_F(JanelaComandosTest, NovoCancelledLeavesNoJobAndUsesUpNoIdentifier) {
    t.Clicar(f.btnNovo); // the dialog is cancelled
    EXPECT_TRUE(t.dados().Trabalhos().IsEmpty());
    EXPECT_EQ(t.dados().Trabalhos().State(), tarvo::store::TableState::Browse);
    ASSERT_EQ(t.dialogos.chamadas.size(), 1u);
    EXPECT_EQ(t.dialogos.chamadas[0].tipo, "salvar");
    EXPECT_EQ(t.dialogos.chamadas[0].texto, Q("Arquivos ZIP (*.zip)|*.zip"));
    EXPECT_EQ(t.dialogos.chamadas[0].extra, Q("zip"));
    EXPECT_TRUE(t.dialogos.chamadas[0].varios) << "asks before an existing file is chosen";

    const QString destino = QString::fromStdString((t.pasta() / "Backup" / "dados").string());
    EXPECT_EQ(t.NovoTrabalho(destino), 1);
    const auto jobs = t.LerArquivo("Jobs.xml");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].at("IDTrabalho"), "1");
    EXPECT_EQ(jobs[0].at("ArquivoSaida"), (t.pasta() / "Backup" / "dados.zip").string());
    EXPECT_EQ(jobs[0].at("Descricao"), "Trabalho de Backup #1");
    EXPECT_EQ(o.modeloTrabalhos->rowCount(), 1);
    EXPECT_EQ(o.modeloTrabalhos->index(0, ModeloTrabalhos::Descricao).data().toString(), Q("Trabalho de Backup #1"));
}

TEST_F(JanelaComandosTest, ChosenDestinationTakesTheZipExtension) {
    struct Caso {
        const char *escolhido, *guardado;
    } casos[] = {{"/b/dados", "/b/dados.zip"}, {"/b/dados.tar", "/b/dados.zip"}, {"/b/dados.zip", "/b/dados.zip"}};
    for (const Caso &c : casos) {
        t.NovoTrabalho(Q(c.escolhido));
        EXPECT_EQ(t.dados().Trabalhos().AsString("ArquivoSaida"), c.guardado) << c.escolhido;
    }
}

TEST_F(JanelaComandosTest, EditarShowsTheDetailsAndLeavingAFieldStoresIt) {
    t.NovoTrabalho(Q("/b/um"));
    t.Clicar(f.btnEditarTrab);
    ASSERT_TRUE(o.detalhes->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), o.detalhes->cxdbtxtdt1);
    EXPECT_EQ(o.detalhes->cxdbtxtdt1->selectedText(), Q("Trabalho de Backup #1"));
    t.Digitar(o.detalhes->cxdbtxtdt1, Q("Documentos"));
    t.Digitar(o.detalhes->edtMaximo, Q("7"));
    EXPECT_EQ(t.dados().Trabalhos().State(), tarvo::store::TableState::Browse);
    auto jobs = t.LerArquivo("Jobs.xml");
    EXPECT_EQ(jobs[0].at("Descricao"), "Documentos");
    EXPECT_EQ(jobs[0].at("FileMaxCount"), "7");

    // "máximo" puts the job in edit mode without posting; leaving the field posts it.
    t.Clicar(o.detalhes->cxButton1);
    EXPECT_EQ(t.dados().Trabalhos().State(), tarvo::store::TableState::Edit);
    EXPECT_EQ(o.detalhes->edtMaximo->text(), Q("1000000000"));
    EXPECT_EQ(t.LerArquivo("Jobs.xml")[0].at("FileMaxCount"), "7");
    o.detalhes->edtMaximo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(o.detalhes->edtMaximo, Qt::Key_Tab);
    EXPECT_EQ(t.LerArquivo("Jobs.xml")[0].at("FileMaxCount"), "1000000000");

    // The CD/DVD check box is stored at once.
    QTest::mouseClick(o.detalhes->chkGravarCd, Qt::LeftButton, {}, QPoint(4, o.detalhes->chkGravarCd->height() / 2));
    EXPECT_EQ(t.LerArquivo("Jobs.xml")[0].at("BurnDuplicate"), "True");

    t.Clicar(f.btnEditarTrab);
    EXPECT_FALSE(o.detalhes->isVisible());
}

TEST_F(JanelaComandosTest, EventosWhileTheScheduleEditorIsShownReleasesItAndReschedules) {
    t.NovoTrabalho(Q("/b/um"));
    t.Clicar(f.btnEditarAgend);
    EXPECT_TRUE(o.agenda->isVisible());
    EXPECT_FALSE(o.arquivos->isVisible());
    EXPECT_TRUE(f.dxbrbtn29->isEnabled());
    EXPECT_TRUE(f.dxbrbtn30->isEnabled());
    EXPECT_EQ(t.reagendamentos, 0);

    t.Clicar(f.btnEventos);
    EXPECT_TRUE(f.btnEventos->isChecked());
    EXPECT_FALSE(f.btnEditarAgend->isChecked());
    EXPECT_FALSE(f.dxbrbtn29->isEnabled());
    EXPECT_FALSE(f.dxbrbtn30->isEnabled());
    EXPECT_EQ(t.reagendamentos, 1);
    EXPECT_FALSE(o.agenda->isVisible());
    EXPECT_TRUE(o.eventos->isVisible());
    EXPECT_FALSE(o.arquivos->isVisible());

    t.Clicar(f.btnEventos);
    EXPECT_FALSE(o.eventos->isVisible());
    EXPECT_TRUE(o.arquivos->isVisible());
    EXPECT_EQ(t.reagendamentos, 1);
}

TEST_F(JanelaComandosTest, HistoricoShowsTheLogBesideTheDetailsAndHidesTheAddButtons) {
    t.Clicar(f.btnEditarTrab);
    t.Clicar(f.btnHistor);
    EXPECT_TRUE(o.log->isVisible());
    EXPECT_TRUE(o.detalhes->isVisible()) << "no other toggle is released";
    EXPECT_TRUE(f.btnEditarTrab->isChecked());
    EXPECT_FALSE(o.arquivos->btn4->isVisible());
    EXPECT_FALSE(o.arquivos->btn5->isVisible());
    // The page is not switched by "Histórico", and "E-mail" leaves the toggles as they are.
    t.Clicar(f.BtnConfigEmail);
    EXPECT_EQ(t.janela().Paginas().currentIndex(), PaginaEmailConfig);
    EXPECT_TRUE(f.btnHistor->isChecked());
    // A panel toggle brings page "Origem" back and hides the log.
    t.Clicar(f.btnEventos);
    EXPECT_EQ(t.janela().Paginas().currentIndex(), PaginaOrigemTrabalhos);
    EXPECT_FALSE(f.btnHistor->isChecked());
    EXPECT_FALSE(f.btnEditarTrab->isChecked());
    EXPECT_FALSE(o.log->isVisible());
    EXPECT_FALSE(o.detalhes->isVisible());
}

TEST_F(JanelaComandosTest, RibbonTabBackupShowsPageOrigem) {
    t.Clicar(f.BtnFTP);
    EXPECT_EQ(t.janela().Paginas().currentIndex(), PaginaFtpConfig);
    f.abas->setCurrentIndex(FaixaComandos::AbaBackup);
    EXPECT_EQ(t.janela().Paginas().currentIndex(), PaginaOrigemTrabalhos);
}

TEST_F(JanelaComandosTest, AddedFilesAndFoldersAreStoredAsEntriesOfTheCurrentJob) {
    t.NovoTrabalho(Q("/b/um"));
    t.dialogos.abrir.push_back(QStringList{Q("/dados/b.txt"), Q("/dados/a.txt")});
    t.Clicar(o.arquivos->btn4);
    t.dialogos.pastas.push_back(Q("/dados/fotos"));
    t.Clicar(o.arquivos->btn5);
    t.Clicar(o.arquivos->btn5); // cancelled: nothing added

    const auto abrir = t.dialogos.chamadas[1];
    EXPECT_EQ(abrir.texto, Q("Todos os arquivos (*.*)|*.*"));
    EXPECT_TRUE(abrir.varios);
    const auto entradas = t.LerArquivo("Files.xml");
    ASSERT_EQ(entradas.size(), 3u);
    struct Esperado {
        const char *caminho, *pasta, *subpastas, *mascara;
    } esperados[] = {{"/dados/b.txt", "False", "False", ""},
                     {"/dados/a.txt", "False", "False", ""},
                     {"/dados/fotos", "True", "True", "*.*"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entradas[i].at("CaminhoArquivo"), esperados[i].caminho);
        EXPECT_EQ(entradas[i].at("isPasta"), esperados[i].pasta);
        EXPECT_EQ(entradas[i].at("SubPastas"), esperados[i].subpastas);
        EXPECT_EQ(entradas[i].at("Mascara"), esperados[i].mascara);
        EXPECT_EQ(entradas[i].at("IDTrabalho"), "1");
    }
    EXPECT_EQ(o.arquivos->modelo->rowCount(), 3);
    EXPECT_EQ(o.arquivos->modelo->index(2, ModeloArquivos::Pasta).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(JanelaComandosTest, WithoutAJobAddingEntriesIsRefusedWithAMessage) {
    t.Clicar(o.arquivos->btn5);
    EXPECT_EQ(t.dialogos.Mensagens("avisar").size(), 1u);
    EXPECT_TRUE(t.dialogos.Mensagens("pasta").empty());
}

TEST_F(JanelaComandosTest, ContextMenuCommandsAreEnabledOnlyOnFolders) {
    t.NovoTrabalho(Q("/b/um"));
    t.dialogos.abrir.push_back(QStringList{Q("/dados/a.txt")});
    t.Clicar(o.arquivos->btn4);
    t.dialogos.pastas.push_back(Q("/dados/fotos"));
    t.Clicar(o.arquivos->btn5);
    ListaArquivos &l = *o.arquivos;

    const auto abrirMenuNaLinha = [&](int linha) {
        const QRect r = l.grade->visualRect(l.modelo->index(linha, ModeloArquivos::Localizacao));
        emit l.grade->customContextMenuRequested(r.center());
        QCoreApplication::processEvents();
        l.acprtpmn1->hide();
    };
    abrirMenuNaLinha(0);
    EXPECT_EQ(t.dados().Arquivos().AsString("CaminhoArquivo"), "/dados/a.txt");
    for (QAction *a : {l.Subpastas1, l.Backupsomentedapastaespecificada1, l.Editarmscara1})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    abrirMenuNaLinha(1);
    for (QAction *a : {l.Subpastas1, l.Backupsomentedapastaespecificada1, l.Editarmscara1})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    const QList<QAction *> itens = l.acprtpmn1->actions();
    ASSERT_EQ(itens.size(), 4);
    EXPECT_EQ(itens[0]->text(), Q("Incluir arquivos de todas as suas subpastas"));
    EXPECT_EQ(itens[1]->text(), Q("Backup somente da pasta especificada"));
    EXPECT_TRUE(itens[2]->isSeparator());
    EXPECT_EQ(itens[3]->text(), Q("Filtrar arquivos por máscara..."));

    l.Backupsomentedapastaespecificada1->trigger();
    EXPECT_EQ(t.LerArquivo("Files.xml")[1].at("SubPastas"), "False");
    l.Subpastas1->trigger();
    EXPECT_EQ(t.LerArquivo("Files.xml")[1].at("SubPastas"), "True");
}

TEST_F(JanelaComandosTest, MaskPromptConfirmedEmptyStoresEverythingAndCancelledKeepsTheMask) {
    t.NovoTrabalho(Q("/b/um"));
    t.dialogos.pastas.push_back(Q("/dados/fotos"));
    t.Clicar(o.arquivos->btn5);
    struct Caso {
        std::optional<QString> resposta;
        const char *antes, *depois;
    } casos[] = {
        {Q("*.doc *.xls"), "*.*", "*.doc *.xls"},
        {std::nullopt, "*.doc *.xls", "*.doc *.xls"}, // cancelled: unchanged
        {QString(), "*.doc *.xls", "*.*"},            // confirmed empty
    };
    for (const Caso &c : casos) {
        t.dialogos.textos.push_back(c.resposta);
        t.dialogos.chamadas.clear();
        o.arquivos->Editarmscara1->trigger();
        ASSERT_EQ(t.dialogos.chamadas.size(), 1u);
        EXPECT_EQ(t.dialogos.chamadas[0].texto, Q("Informe a máscara:"));
        EXPECT_EQ(t.dialogos.chamadas[0].extra, Q("Por exempo:\r\r               *.doc *.exe *.mp3"));
        EXPECT_EQ(t.dialogos.chamadas[0].inicial, Q(c.antes));
        EXPECT_EQ(t.LerArquivo("Files.xml")[0].at("Mascara"), c.depois);
    }
}

TEST_F(JanelaComandosTest, DeletingAsksForConfirmationAndDeletesTheFocusedRowOnly) {
    t.NovoTrabalho(Q("/b/um"));
    t.dialogos.abrir.push_back(QStringList{Q("/dados/a.txt"), Q("/dados/b.txt")});
    t.Clicar(o.arquivos->btn4);

    o.arquivos->grade->setFocus();
    o.arquivos->grade->setCurrentIndex(o.arquivos->modelo->index(0, ModeloArquivos::Localizacao));
    QTest::keyClick(o.arquivos->grade, Qt::Key_Delete); // answered "Não"
    EXPECT_EQ(t.LerArquivo("Files.xml").size(), 2u);
    t.dialogos.confirmacoes.push_back(true);
    QTest::keyClick(o.arquivos->grade, Qt::Key_Delete);
    auto entradas = t.LerArquivo("Files.xml");
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_EQ(entradas[0].at("CaminhoArquivo"), "/dados/b.txt");
    EXPECT_EQ(t.dialogos.Mensagens("confirmar"),
              (std::vector<QString>{Q("Confirma a exclusão?"), Q("Confirma a exclusão?")}));

    t.dialogos.confirmacoes.push_back(true);
    o.gradeTrabalhos->setFocus();
    QTest::keyClick(o.gradeTrabalhos, Qt::Key_Delete);
    EXPECT_TRUE(t.LerArquivo("Jobs.xml").empty());
    EXPECT_EQ(o.modeloTrabalhos->rowCount(), 0);
}

TEST_F(JanelaComandosTest, ProgramChooserStoresThePathAsChosen) {
    t.NovoTrabalho(Q("/b/um"));
    t.Clicar(f.btnEventos);
    struct Caso {
        QPushButton *botao;
        const char *campo, *escolhido;
    } casos[] = {{o.eventos->antes.escolher, "BeforeEvent_ExeFile", "/opt/scripts/backup.cmd"},
                 {o.eventos->depois.escolher, "AfterEvent_ExeFile", "/opt/scripts/depois"}};
    for (const Caso &c : casos) {
        t.dialogos.abrir.push_back(QStringList{Q(c.escolhido)});
        t.Clicar(c.botao);
        EXPECT_EQ(t.LerArquivo("Jobs.xml")[0].at(c.campo), c.escolhido);
    }
    const QString filtro = t.dialogos.chamadas.back().texto;
    EXPECT_TRUE(filtro.startsWith(Q("Programas e scripts (*.sh, *.exe, *.bat, *.cmd)|"))) << filtro.toStdString();
    EXPECT_TRUE(t.dialogos.chamadas.back().extra.isEmpty()) << "no extension is appended";

    t.Digitar(o.eventos->antes.parametros, Q("-v --todos"));
    o.eventos->antes.aguardar->setFocus();
    QTest::keyClick(o.eventos->antes.aguardar, Qt::Key_Space);
    EXPECT_EQ(t.dados().Trabalhos().State(), tarvo::store::TableState::Edit) << "posted when the focus moves on";
    QTest::keyClick(o.eventos->antes.aguardar, Qt::Key_Tab);
    const auto job = t.LerArquivo("Jobs.xml")[0];
    EXPECT_EQ(job.at("BeforeEvent_Param"), "-v --todos");
    EXPECT_EQ(job.at("BeforeEvent_Aguard"), "True");
}

TEST_F(JanelaComandosTest, FrequencyChoiceIsStoredAtOnceAndShowsItsFields) {
    t.NovoTrabalho(Q("/b/um"));
    t.Clicar(f.btnEditarAgend);
    EditorAgenda &a = *o.agenda;
    EXPECT_TRUE(a.rbIntervalo->isChecked());
    EXPECT_TRUE(a.edtIntervalo->isVisible());
    EXPECT_FALSE(a.edtQuantidade->isVisible());
    QTest::mouseClick(a.rbCada, Qt::LeftButton, {}, QPoint(4, a.rbCada->height() / 2));
    EXPECT_EQ(t.LerArquivo("Jobs.xml")[0].at("Freq_TypeIndex"), "1");
    EXPECT_FALSE(a.edtIntervalo->isVisible());
    EXPECT_TRUE(a.edtQuantidade->isVisible());
    EXPECT_TRUE(a.cbUnidade->isVisible());
    QStringList unidades;
    for (int i = 0; i < a.cbUnidade->count(); ++i)
        unidades << a.cbUnidade->itemText(i);
    EXPECT_EQ(unidades, (QStringList{Q("Dia(s)"), Q("Semana(s)"), Q("Mês(es)"), Q("Ano(s)")}));
}

TEST_F(JanelaComandosTest, UnusableCountOrIntervalIsRefusedAtTheField) {
    t.NovoTrabalho(Q("/b/um"));
    t.Clicar(f.btnEditarAgend);
    EditorAgenda &a = *o.agenda;
    struct Caso {
        QLineEdit *campo;
        const char *campoTabela, *digitado, *guardado;
        bool recusado;
    } casos[] = {
        {a.edtIntervalo, "Freq_TimeStep", "000000", "01:00:00", true},
        {a.edtIntervalo, "Freq_TimeStep", "250000", "01:00:00", true},
        {a.edtIntervalo, "Freq_TimeStep", "023000", "02:30:00", false},
    };
    for (const Caso &c : casos) {
        t.dialogos.chamadas.clear();
        t.Digitar(c.campo, Q(c.digitado));
        EXPECT_EQ(t.dialogos.Mensagens("erro").size(), c.recusado ? 1u : 0u) << c.digitado;
        EXPECT_EQ(t.dados().Trabalhos().AsString(c.campoTabela), c.guardado) << c.digitado;
        EXPECT_EQ(c.campo->text(), Q(c.guardado)) << c.digitado;
    }
    QTest::mouseClick(a.rbCada, Qt::LeftButton, {}, QPoint(4, a.rbCada->height() / 2));
    for (const char *digitado : {"0", ""}) {
        t.dialogos.chamadas.clear();
        t.Digitar(a.edtQuantidade, Q(digitado));
        ASSERT_EQ(t.dialogos.Mensagens("erro").size(), 1u) << digitado;
        EXPECT_EQ(t.dialogos.Mensagens("erro")[0], Q("Informe uma quantidade inteira maior que zero."));
        EXPECT_EQ(t.dados().Trabalhos().AsInteger("Freq_Count"), 1);
    }
}

TEST_F(JanelaComandosTest, SalvarStoresTheChosenStartAndCancelarDiscardsPendingChanges) {
    t.NovoTrabalho(Q("/b/um"));
    t.Clicar(f.btnEditarAgend);
    EditorAgenda &a = *o.agenda;
    // The start fields follow the job while it is not being edited.
    EXPECT_EQ(a.HoraEscolhida(), Q("12:00:00"));
    EXPECT_EQ(a.calendario->selectedDate(), QDate(2025, 12, 9));

    t.Digitar(a.edtIntervalo, Q("000500")); // pending until "Salvar"
    EXPECT_EQ(t.LerArquivo("Jobs.xml")[0].at("Freq_TimeStep"), "01:00:00");
    a.calendario->setSelectedDate(QDate(2026, 1, 20));
    t.Digitar(a.edtHora, Q("073000"));
    t.Clicar(f.dxbrbtn29);
    auto job = t.LerArquivo("Jobs.xml")[0];
    EXPECT_EQ(job.at("Freq_TimeStep"), "00:05:00");
    EXPECT_EQ(t.dados().Trabalhos().AsDateTime("DataProxBak"),
              static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(2026, 1, 20))) + 7.5 / 24);

    // A time that is not a time: the error is shown and nothing is stored.
    t.Digitar(a.edtHora, Q("99"));
    t.dialogos.chamadas.clear();
    t.Clicar(f.dxbrbtn29);
    EXPECT_EQ(t.dialogos.Mensagens("erro").size(), 1u);
    EXPECT_EQ(t.LerArquivo("Jobs.xml")[0].at("DataProxBak"), job.at("DataProxBak"));

    t.Digitar(a.edtIntervalo, Q("000700"));
    t.Clicar(f.dxbrbtn30);
    EXPECT_EQ(t.dados().Trabalhos().State(), tarvo::store::TableState::Browse);
    EXPECT_EQ(a.edtIntervalo->text(), Q("00:05:00"));
    EXPECT_EQ(t.LerArquivo("Jobs.xml")[0].at("Freq_TimeStep"), "00:05:00");
}

TEST_F(JanelaComandosTest, ReleasingTheScheduleEditorKeepsAChangedFrequencyPending) {
    t.NovoTrabalho(Q("/b/um"));
    t.Clicar(f.btnEditarAgend);
    t.Digitar(o.agenda->edtIntervalo, Q("000300"));
    t.Clicar(f.btnEditarAgend);
    EXPECT_EQ(t.reagendamentos, 1);
    EXPECT_EQ(t.dados().Trabalhos().State(), tarvo::store::TableState::Edit);
    EXPECT_EQ(t.dados().Trabalhos().AsString("Freq_TimeStep"), "00:03:00");
}

TEST_F(JanelaComandosTest, EmailPageFollowsItsCheckBoxAndStoresItsFields) {
    t.Clicar(f.BtnConfigEmail);
    PaginaEmail &e = t.janela().Email();
    EXPECT_FALSE(e.painel->isVisible());
    EXPECT_FALSE(e.btnTestarEnvio->isEnabled());
    QTest::mouseClick(e.chkEnviar, Qt::LeftButton, {}, QPoint(4, e.chkEnviar->height() / 2));
    EXPECT_TRUE(e.painel->isVisible());
    EXPECT_EQ(t.LerArquivo("Config.xml")[0].at("emailAutoEnviar"), "True");

    t.Digitar(e.edtDestinatario, Q("ana@exemplo.com.br, rui@exemplo.com.br"));
    t.Digitar(e.edtServidor, Q("smtp.exemplo.com.br"));
    t.Digitar(e.edtSenha, Q("segredo-do-smtp"));
    e.memoComentario->setFocus();
    JanelaTeste::Teclar(e.memoComentario, Q("Relatório diário"));
    QTest::keyClick(e.memoComentario, Qt::Key_Tab);
    EXPECT_EQ(e.edtSenha->echoMode(), QLineEdit::Password);
    EXPECT_EQ(e.edtPorta->text(), Q("25")) << "filled in when the settings entered editing";

    const auto config = t.LerArquivo("Config.xml")[0];
    EXPECT_EQ(config.at("emailDestin"), "ana@exemplo.com.br, rui@exemplo.com.br");
    EXPECT_EQ(config.at("smtpHost"), "smtp.exemplo.com.br");
    EXPECT_EQ(config.at("smtpSenha"), "segredo-do-smtp");
    EXPECT_EQ(config.at("emailTexto"), "Relatório diário");
    std::ifstream arquivo(t.pasta() / "Config.xml", std::ios::binary);
    const std::string bruto((std::istreambuf_iterator<char>(arquivo)), {});
    EXPECT_EQ(bruto.find("segredo-do-smtp"), std::string::npos) << "never stored in the clear";

    QTest::mouseClick(e.chkEnviar, Qt::LeftButton, {}, QPoint(4, e.chkEnviar->height() / 2));
    EXPECT_FALSE(e.painel->isVisible());
}

TEST_F(JanelaComandosTest, FtpPageFollowsItsCheckBoxAndStoresItsFields) {
    t.Clicar(f.BtnFTP);
    PaginaFtp &p = t.janela().Ftp();
    EXPECT_FALSE(p.grupoServidor->isVisible());
    p.chkEnviar->setFocus();
    QTest::keyClick(p.chkEnviar, Qt::Key_Space);
    EXPECT_TRUE(p.grupoServidor->isVisible());
    EXPECT_TRUE(p.grupoConta->isVisible());
    EXPECT_TRUE(p.grupoLocal->isVisible());
    t.Digitar(p.edtHost, Q("ftp.exemplo.com.br"));
    t.Digitar(p.edtUsuario, Q("backup"));
    t.Digitar(p.edtSenha, Q("senha-do-ftp"));
    t.Digitar(p.edtDiretorio, Q("copias"));
    EXPECT_EQ(p.edtSenha->echoMode(), QLineEdit::Password);
    const auto config = t.LerArquivo("Config.xml")[0];
    EXPECT_EQ(config.at("ftpAutoEnviar"), "True");
    EXPECT_EQ(config.at("ftpHost"), "ftp.exemplo.com.br");
    EXPECT_EQ(config.at("ftpPorta"), "21");
    EXPECT_EQ(config.at("ftpUsuario"), "backup");
    EXPECT_EQ(config.at("ftpSenha"), "senha-do-ftp");
    EXPECT_EQ(config.at("ftpHostDir"), "copias");
}

TEST_F(JanelaComandosTest, S3PageCreatesTheTargetStoresItsFieldsAndTestsTheConnection) {
    EXPECT_TRUE(t.LerArquivo("Destinos.xml").empty());
    t.Clicar(f.BtnS3);
    EXPECT_EQ(t.janela().Paginas().currentIndex(), PaginaS3Config);
    PaginaS3 &p = t.janela().S3();
    EXPECT_EQ(f.BtnS3->accessibleName(), Q("S3"));
    EXPECT_FALSE(p.grupoServidor->isVisible());
    p.chkEnviar->setFocus();
    QTest::keyClick(p.chkEnviar, Qt::Key_Space);
    for (QGroupBox *g : {p.grupoServidor, p.grupoConta, p.grupoLocal})
        EXPECT_TRUE(g->isVisible()) << g->title().toStdString();
    // Nothing listens on port 1: the test reaches no server and tells why, in the page.
    t.Digitar(p.edtEndpoint, Q("http://127.0.0.1:1"));
    t.Digitar(p.edtChaveAcesso, Q("AKIA0001"));
    t.Digitar(p.edtChaveSecreta, Q("chave-secreta-do-s3"));
    t.Digitar(p.edtBucket, Q("copias"));
    t.Digitar(p.edtPrefixo, Q("posto 7"));
    EXPECT_EQ(p.edtChaveSecreta->echoMode(), QLineEdit::Password);
    const auto destinos = t.LerArquivo("Destinos.xml");
    ASSERT_EQ(destinos.size(), 1u);
    const Linha esperada{{"IDDestino", "1"},
                         {"Tipo", "S3"},
                         {"Endpoint", "http://127.0.0.1:1"},
                         {"Regiao", ""},
                         {"Bucket", "copias"},
                         {"Prefixo", "posto 7"},
                         {"ChaveAcesso", "AKIA0001"},
                         {"ChaveSecreta", "chave-secreta-do-s3"},
                         {"Ativo", "True"}};
    EXPECT_EQ(destinos[0], esperada);
    std::ifstream arquivo(t.pasta() / "Destinos.xml", std::ios::binary);
    const std::string bruto((std::istreambuf_iterator<char>(arquivo)), {});
    EXPECT_EQ(bruto.find("chave-secreta-do-s3"), std::string::npos) << "never stored in the clear";

    // A bucket typed and not yet left is stored by the test itself.
    p.edtBucket->setFocus();
    p.edtBucket->selectAll();
    JanelaTeste::Teclar(p.edtBucket, Q("outro"));
    QTest::mouseClick(p.btnTestar, Qt::LeftButton);
    EXPECT_TRUE(p.lblResultado->text().startsWith(Q("Falha na conexão com http://127.0.0.1:1 (bucket \"outro\"): ")))
        << p.lblResultado->text().toStdString();
    EXPECT_EQ(t.LerArquivo("Destinos.xml")[0].at("Bucket"), "outro");

    // A prefix that a server would resolve elsewhere, or an endpoint with a password, is refused on leaving the
    // field: the error is shown (without the password) and the file keeps the stored values.
    for (const auto &[campo, valor] : std::vector<std::pair<QLineEdit *, QString>>{
             {p.edtPrefixo, Q("posto/../outro")}, {p.edtEndpoint, Q("http://tarvo:s3nha@127.0.0.1:1")}}) {
        t.dialogos.chamadas.clear();
        t.Digitar(campo, valor);
        const auto erros = t.dialogos.Mensagens("erro");
        ASSERT_FALSE(erros.empty()) << valor.toStdString();
        EXPECT_TRUE(erros.back().startsWith(Q("Destino S3 não gravado: "))) << erros.back().toStdString();
        EXPECT_FALSE(erros.back().contains(Q("s3nha")));
        EXPECT_EQ(t.LerArquivo("Destinos.xml")[0].at("Prefixo"), "posto 7");
        EXPECT_EQ(t.LerArquivo("Destinos.xml")[0].at("Endpoint"), "http://127.0.0.1:1");
        t.dados().Destinos().Cancel();
    }
}

TEST_F(JanelaComandosTest, JobListFollowsNextRunOrderAndKeepsTheCurrentJobSelected) {
    t.NovoTrabalho(Q("/b/um"));
    t.relogio.now -= 1; // the second job is due a day earlier
    t.NovoTrabalho(Q("/b/dois"));
    ModeloTrabalhos &m = *o.modeloTrabalhos;
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.headerData(ModeloTrabalhos::Descricao, Qt::Horizontal, Qt::DisplayRole).toString(), Q("Descricao"));
    EXPECT_EQ(m.headerData(ModeloTrabalhos::Ultimo, Qt::Horizontal, Qt::DisplayRole).toString(), Q("Último"));
    EXPECT_EQ(m.headerData(ModeloTrabalhos::Proximo, Qt::Horizontal, Qt::DisplayRole).toString(), Q("Próximo"));
    EXPECT_EQ(m.headerData(ModeloTrabalhos::ArquivoDestino, Qt::Horizontal, Qt::DisplayRole).toString(),
              Q("Arquivo de destino"));
    EXPECT_EQ(m.index(0, ModeloTrabalhos::ArquivoDestino).data().toString(), Q("/b/dois.zip"));
    EXPECT_EQ(m.index(1, ModeloTrabalhos::ArquivoDestino).data().toString(), Q("/b/um.zip"));
    EXPECT_EQ(o.gradeTrabalhos->currentIndex().row(), 0) << "the new job is current";

    // Selecting a row makes it the current job: the file list shows its entries.
    QTest::mouseClick(o.gradeTrabalhos->viewport(), Qt::LeftButton, {},
                      o.gradeTrabalhos->visualRect(m.index(1, 0)).center());
    EXPECT_EQ(t.dados().Trabalhos().AsString("ArquivoSaida"), "/b/um.zip");
    t.dialogos.abrir.push_back(QStringList{Q("/dados/so-do-um.txt")});
    t.Clicar(o.arquivos->btn4);
    EXPECT_EQ(o.arquivos->modelo->rowCount(), 1);
    QTest::keyClick(o.gradeTrabalhos, Qt::Key_Up);
    EXPECT_EQ(t.dados().Trabalhos().AsString("ArquivoSaida"), "/b/dois.zip");
    EXPECT_EQ(o.arquivos->modelo->rowCount(), 0);
    EXPECT_EQ(o.gradeTrabalhos->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(JanelaComandosTest, ListsAnnounceRowsInsertedMovedAndRemovedWithoutAReset) {
    ModeloTrabalhos &m = *o.modeloTrabalhos;
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy inseridas(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removidas(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reordenadas(&m, &QAbstractItemModel::layoutChanged);
    t.NovoTrabalho(Q("/b/um"));
    t.relogio.now -= 1; // due a day earlier: goes before the first
    t.NovoTrabalho(Q("/b/dois"));
    ASSERT_EQ(inseridas.count(), 2);
    EXPECT_EQ(inseridas.at(1).at(1).toInt(), 0) << "the earlier job is inserted at the top";
    ASSERT_EQ(m.rowCount(), 2);
    const QPersistentModelIndex um = m.index(1, ModeloTrabalhos::ArquivoDestino);
    ASSERT_EQ(um.data().toString(), Q("/b/um.zip"));

    // A new next run moves "um" to the top: the rows keep their identity, an index follows its row.
    tarvo::store::Table &trabalhos = t.dados().Trabalhos();
    ASSERT_TRUE(trabalhos.Locate("IDTrabalho", 1));
    trabalhos.Edit();
    trabalhos.SetDateTime("DataProxBak", t.relogio.now - 5);
    trabalhos.Post();
    EXPECT_GE(reordenadas.count(), 1);
    EXPECT_EQ(um.row(), 0);
    EXPECT_EQ(um.data().toString(), Q("/b/um.zip"));

    // Deleting the other job removes its row only.
    ASSERT_TRUE(trabalhos.Locate("IDTrabalho", 2));
    trabalhos.Delete();
    ASSERT_EQ(removidas.count(), 1);
    EXPECT_EQ(removidas.at(0).at(1).toInt(), 1);
    EXPECT_EQ(um.row(), 0);
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(JanelaComandosTest, TextFieldsTakeTheEntryLimitsOfTheirDataFields) {
    t.NovoTrabalho(Q("/b/um"));
    const struct {
        QLineEdit *campo;
        int limite;
    } casos[] = {
        {o.detalhes->cxdbtxtdt1, 255},        {o.detalhes->edtDestino, 255},     {t.janela().Ftp().edtPorta, 3},
        {t.janela().Ftp().edtDiretorio, 20},  {t.janela().Ftp().edtUsuario, 80}, {t.janela().Email().edtSenha, 30},
        {t.janela().Email().edtUsuario, 100}, {t.janela().S3().edtRegiao, 50},   {t.janela().S3().edtBucket, 63},
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.campo->maxLength(), c.limite) << c.campo->accessibleName().toStdString();
}

TEST_F(JanelaComandosTest, AnEditorOpenOnAnEntryThatGoesIsClosedNotMovedToAnotherEntry) {
    t.NovoTrabalho(Q("/b/um"));
    t.dialogos.pastas.push_back(Q("/dados/fotos"));
    t.Clicar(o.arquivos->btn5);
    t.dialogos.pastas.push_back(Q("/dados/musicas"));
    t.Clicar(o.arquivos->btn5);
    ModeloArquivos &m = *o.arquivos->modelo;
    ASSERT_EQ(m.rowCount(), 2);
    Grade &g = *o.arquivos->grade;
    g.setFocus();
    g.setCurrentIndex(m.index(1, ModeloArquivos::Mascara));
    QTest::keyClick(&g, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, &g);
    const QString caminho = m.index(1, ModeloArquivos::Localizacao).data().toString();

    // The entry under the editor goes (another process, a command); the other entry stays with its mask.
    tarvo::store::Table &arquivos = t.dados().Arquivos();
    ASSERT_TRUE(arquivos.GoToRow(m.Linha(1)));
    arquivos.Delete();
    QCoreApplication::processEvents();
    ASSERT_EQ(m.rowCount(), 1);
    EXPECT_NE(m.index(0, ModeloArquivos::Localizacao).data().toString(), caminho);
    if (QWidget *aberto = QApplication::focusWidget(); aberto && aberto != &g && g.isAncestorOf(aberto)) {
        JanelaTeste::Teclar(aberto, Q("*.mp3"));
        QTest::keyClick(aberto, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    const auto entradas = t.LerArquivo("Files.xml");
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_EQ(entradas[0].at("Mascara"), "*.*");
    EXPECT_EQ(g.currentIndex().row(), 0) << "the list selects the entry the table made current";
}

TEST_F(JanelaComandosTest, FileEntryCellsAreEditedInPlaceExceptTheLocation) {
    t.NovoTrabalho(Q("/b/um"));
    t.dialogos.pastas.push_back(Q("/dados/fotos"));
    t.Clicar(o.arquivos->btn5);
    ModeloArquivos &m = *o.arquivos->modelo;
    EXPECT_FALSE(m.flags(m.index(0, ModeloArquivos::Localizacao)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.flags(m.index(0, ModeloArquivos::Mascara)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.headerData(ModeloArquivos::Pasta, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty());

    Grade &g = *o.arquivos->grade;
    g.setFocus();
    g.setCurrentIndex(m.index(0, ModeloArquivos::Mascara));
    QTest::keyClick(&g, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, &g);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    JanelaTeste::Teclar(editor, Q("*.jpg"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.LerArquivo("Files.xml")[0].at("Mascara"), "*.jpg");

    g.setCurrentIndex(m.index(0, ModeloArquivos::Tudo));
    QTest::keyClick(&g, Qt::Key_Space);
    EXPECT_EQ(t.LerArquivo("Files.xml")[0].at("SubPastas"), "False");
    EXPECT_EQ(m.index(0, ModeloArquivos::SubPastas).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

TEST_F(JanelaComandosTest, TheWholeRibbonIsReachableFromTheKeyboard) {
    // Tab walks from the tab bar through every visible, enabled command of the tab; Space presses it.
    f.abas->setFocus(Qt::TabFocusReason);
    std::vector<QString> vistos;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (auto *b = qobject_cast<QToolButton *>(QApplication::focusWidget()))
            vistos.push_back(b->text());
    }
    for (const char *c : {"Novo", "Editar", "Eventos", "Histórico"})
        EXPECT_NE(std::find(vistos.begin(), vistos.end(), Q(c)), vistos.end()) << c;
    f.btnNovo->setFocus(Qt::TabFocusReason);
    t.dialogos.salvar.push_back(Q("/b/teclado"));
    QTest::keyClick(f.btnNovo, Qt::Key_Space);
    EXPECT_EQ(t.LerArquivo("Jobs.xml").size(), 1u);
}

TEST_F(JanelaComandosTest, FitsA1024x768Screen) {
    const QSize minimo = t.janela().minimumSizeHint().expandedTo(t.janela().minimumSize());
    EXPECT_LE(minimo.width(), 1024);
    EXPECT_LE(minimo.height(), 768 - 40);
    t.janela().resize(1024, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(t.janela().size(), QSize(1024, 700));
}

TEST(TextosComponentesTest, QtOwnTextsAreBrazilianPortuguese) {
    QApplication &app = AplicativoDeTeste();
    ASSERT_TRUE(CarregarTextosComponentes(app)) << "qt6-translations-l10n is installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), Q("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), Q("Abrir"));
}

} // namespace

namespace {

TEST(FiltrosQtTest, WindowsFiltersBecomeQtNameFilters) {
    struct Caso {
        const char *filtro;
        QStringList esperado;
    } casos[] = {
        {"Arquivos ZIP (*.zip)|*.zip", {QString::fromUtf8("Arquivos ZIP (*.zip) (*.zip)")}},
        {"Todos os arquivos (*.*)|*.*", {QString::fromUtf8("Todos os arquivos (*.*) (*)")}},
        {"Programas e scripts (*.sh, *.exe, *.bat, *.cmd)|*.sh;*.exe;*.bat;*.cmd|Todos os arquivos (*.*)|*.*",
         {QString::fromUtf8("Programas e scripts (*.sh, *.exe, *.bat, *.cmd) (*.sh *.exe *.bat *.cmd)"),
          QString::fromUtf8("Todos os arquivos (*.*) (*)")}},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(FiltrosQt(QString::fromUtf8(c.filtro)), c.esperado) << c.filtro;
}

} // namespace
