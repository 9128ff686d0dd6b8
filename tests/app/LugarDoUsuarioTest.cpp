// The person keeps their place: the job chosen in the list stays chosen after "Iniciar", after a run of the
// schedule and after the reschedule that follows a stored change; and the schedule is what the window shows:
// a job joins it as soon as it is stored, and "Salvar" says what it stored.
#include "JanelaTeste.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::app;
using namespace tarvo::app::testing;
using tarvo::testing::At;

namespace {

QString Q(const char *s) {
    return QString::fromUtf8(s);
}

int Contar(const std::string &texto, const std::string &trecho) {
    int n = 0;
    for (size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1))
        ++n;
    return n;
}

class LugarDoUsuarioTest : public ::testing::Test {
protected:
    // Three jobs, hourly from 12:00 (so due at 13:00 once scheduled); the program started.
    void SetUp() override {
        for (const char *destino : {"/b/um", "/b/dois", "/b/tres"})
            ids.push_back(t.NovoTrabalho(Q(destino)));
        t.janela().AppStart();
        QCoreApplication::processEvents();
    }
    // The person clicks the job in the list.
    void Escolher(int32_t id) {
        store::Table &trabalhos = t.dados().Trabalhos();
        int posicao = -1;
        for (int i = 0; i < trabalhos.RecordCount(); ++i)
            if (trabalhos.AsIntegerAt(trabalhos.RowAt(i), "IDTrabalho") == id)
                posicao = i;
        ASSERT_GE(posicao, 0);
        Grade &grade = *o.gradeTrabalhos;
        QTest::mouseClick(grade.viewport(), Qt::LeftButton, {},
                          grade.visualRect(o.modeloTrabalhos->index(posicao, 0)).center());
        ASSERT_EQ(Atual(), id);
    }
    int32_t Atual() { return t.dados().Trabalhos().AsInteger("IDTrabalho"); }
    // The job the list shows selected.
    int32_t Selecionado() {
        const store::RowId linha = o.modeloTrabalhos->Linha(o.gradeTrabalhos->currentIndex().row());
        return linha == store::kNoRow ? -1 : t.dados().Trabalhos().AsIntegerAt(linha, "IDTrabalho");
    }

    JanelaTeste t;
    PaginaOrigem &o = t.janela().Origem();
    std::vector<int32_t> ids;
};

TEST_F(LugarDoUsuarioTest, TheChosenJobStaysSelectedAfterIniciarAStoredChangeAndAScheduledRun) {
    // The earliest job is current after the start; the person picks the last one in the list.
    const int32_t escolhido = ids[1];
    Escolher(escolhido);

    t.Clicar(t.janela().Faixa().btnIniciar);
    EXPECT_EQ(Contar(t.janela().Log().Texto(), "<MANUAL>"), 1);
    EXPECT_EQ(Atual(), escolhido);
    EXPECT_EQ(Selecionado(), escolhido);

    // A change stored in the job details reschedules every job; the choice stays.
    t.Clicar(t.janela().Faixa().btnEditarTrab);
    const int reagendados = Contar(t.janela().Log().Texto(), "Próximo backup (");
    t.Digitar(o.detalhes->cxdbtxtdt1, Q("Escolhido"));
    QCoreApplication::processEvents();
    EXPECT_EQ(t.dados().Trabalhos().AsString("Descricao"), "Escolhido");
    EXPECT_GT(Contar(t.janela().Log().Texto(), "Próximo backup ("), reagendados);
    EXPECT_EQ(Atual(), escolhido);
    EXPECT_EQ(Selecionado(), escolhido);
    t.Clicar(t.janela().Faixa().btnEditarTrab);

    // The data files read again (the rows get new identities): the person's job comes back.
    t.janela().Sessao().AbrirArquivosDados();
    QCoreApplication::processEvents();
    EXPECT_EQ(Atual(), escolhido);
    EXPECT_EQ(Selecionado(), escolhido);

    // The schedule runs the earliest job by itself; the list comes back to the person's job.
    t.relogio.Set(2025, 12, 9, 13, 0, 2);
    ASSERT_TRUE(EsperarAte(
        [&] {
            return Contar(t.janela().Log().Texto(), "<Agendado>") == 1 && Contar(t.janela().Log().Texto(), "FIM") == 1;
        },
        std::chrono::seconds(10)));
    QCoreApplication::processEvents();
    EXPECT_EQ(Atual(), escolhido);
    EXPECT_EQ(Selecionado(), escolhido);
}

TEST_F(LugarDoUsuarioTest, AJobJoinsTheScheduleAsSoonAsItIsStored) {
    schedule::Monitor &monitor = t.janela().Sessao().Monitor();
    EXPECT_EQ(monitor.ProximoDisparo(), At(2025, 12, 9, 13));
    // Every job moved to tomorrow: the due time follows the store at once, no editor closed, no restart.
    store::Table &trabalhos = t.dados().Trabalhos();
    for (int32_t id : ids) {
        ASSERT_TRUE(trabalhos.Locate("IDTrabalho", id));
        trabalhos.Edit();
        trabalhos.SetInteger("Freq_TypeIndex", 1);
        trabalhos.SetDateTime("DataProxBak", At(2025, 12, 10, 8));
        trabalhos.Post();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(monitor.ProximoDisparo(), At(2025, 12, 10, 8));

    // A new job (due an hour from now) is the next backup as soon as "Novo" stored it.
    const int32_t novo = t.NovoTrabalho(Q("/b/novo"));
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor.ProximoDisparo(), At(2025, 12, 9, 13));
    EXPECT_EQ(Atual(), novo);
}

TEST_F(LugarDoUsuarioTest, SalvarSchedulesTheJobAndSaysWhatItStored) {
    const int32_t escolhido = ids[2];
    Escolher(escolhido);
    t.Clicar(t.janela().Faixa().btnEditarAgend);
    EditorAgenda &a = *o.agenda;
    a.calendario->setSelectedDate(QDate(2025, 12, 9));
    t.Digitar(a.edtHora, Q("123000"));
    t.Clicar(t.janela().Faixa().dxbrbtn29);
    EXPECT_EQ(t.janela().Sessao().Monitor().ProximoDisparo(), At(2025, 12, 9, 12, 30));
    EXPECT_EQ(Atual(), escolhido);
    EXPECT_NE(t.janela().Log().Texto().find("Agendamento salvo: \"Trabalho de Backup #" + std::to_string(escolhido) +
                                            "\", próximo backup em 09/12/2025 12:30:00."),
              std::string::npos)
        << t.janela().Log().Texto();

    // A start already past is stored as the next time after now, and said so.
    a.calendario->setSelectedDate(QDate(2025, 12, 1));
    t.Digitar(a.edtHora, Q("080000"));
    t.Clicar(t.janela().Faixa().dxbrbtn29);
    EXPECT_NE(t.janela().Log().Texto().find("próximo backup em 09/12/2025 13:00:00."), std::string::npos)
        << t.janela().Log().Texto();
    EXPECT_EQ(t.janela().Sessao().Monitor().ProximoDisparo(), At(2025, 12, 9, 13));
}

} // namespace

namespace {

// The column "Situação" says the last outcome in words with its reason, where the person looks.
TEST_F(LugarDoUsuarioTest, SituacaoColumnSaysTheLastOutcomeAndWhy) {
    const std::filesystem::path origem = t.pasta() / "origem";
    std::filesystem::create_directories(origem);
    tarvo::testing::WriteFileBytes(origem / "a.txt", "a");
    struct Caso {
        int32_t id;
        std::string pasta;
        QString esperado;
    } casos[] = {
        {ids[0], origem.string(), Q("ok")},
        {ids[1], (t.pasta() / "sumiu").string(),
         Q("pasta não encontrada: ") + QString::fromStdString((t.pasta() / "sumiu").string())},
    };
    ModeloTrabalhos &m = *o.modeloTrabalhos;
    EXPECT_EQ(m.headerData(ModeloTrabalhos::Situacao, Qt::Horizontal, Qt::DisplayRole).toString(), Q("Situação"));
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.esperado.toStdString());
        Escolher(c.id);
        store::Table &trabalhos = t.dados().Trabalhos();
        trabalhos.Edit();
        trabalhos.SetString("ArquivoSaida", (t.pasta() / "destino" / "b.zip").string());
        trabalhos.Post();
        std::filesystem::create_directories(t.pasta() / "destino");
        t.dialogos.pastas.push_back(QString::fromStdString(c.pasta));
        t.Clicar(o.arquivos->btn5);
        t.Clicar(t.janela().Faixa().btnIniciar);
        t.janela().Aviso().Verificar();
        const int linha = t.dados().Trabalhos().IndexOfRow(t.dados().Trabalhos().CurrentRow());
        EXPECT_EQ(m.index(linha, ModeloTrabalhos::Situacao).data().toString(), c.esperado);
    }
    // A job that never ran says nothing.
    for (int i = 0; i < m.rowCount(); ++i)
        if (t.dados().Trabalhos().AsIntegerAt(m.Linha(i), "IDTrabalho") == ids[2]) {
            EXPECT_EQ(m.index(i, ModeloTrabalhos::Situacao).data().toString(), QString());
        }
}

} // namespace

namespace {

// The tray menu's commands: "Abrir" shows the window, "Fazer backup agora" runs the current job, "Pausar
// agendamento" keeps a due job from starting until "Retomar agendamento"; the tooltip follows.
TEST_F(LugarDoUsuarioTest, TrayMenuOpensRunsThePickedJobAndPausesTheSchedule) {
    IconeBandeja &bandeja = t.janela().Bandeja();
    t.janela().hide();
    bandeja.Abrir().trigger();
    EXPECT_TRUE(t.janela().isVisible());

    Escolher(ids[2]);
    bandeja.FazerBackupAgora().trigger();
    QCoreApplication::processEvents();
    const std::string log = t.janela().Log().Texto();
    EXPECT_EQ(Contar(log, "<MANUAL>"), 1);
    EXPECT_NE(log.find("Descrição do backup: \"Trabalho de Backup #" + std::to_string(ids[2]) + "\""),
              std::string::npos);
    EXPECT_EQ(Atual(), ids[2]);
    ASSERT_TRUE(EsperarAte([&] { return bandeja.Dica().contains(Q("Último backup: Trabalho de Backup #")); },
                           std::chrono::seconds(3)))
        << bandeja.Dica().toStdString();
    EXPECT_TRUE(bandeja.Dica().contains(Q("Próximo backup: 09/12/2025 13:00:00"))) << bandeja.Dica().toStdString();

    bandeja.PausarAgendamento().trigger();
    EXPECT_EQ(bandeja.PausarAgendamento().text(), Q("Retomar agendamento"));
    t.relogio.Set(2025, 12, 9, 13, 0, 5);
    EsperarAte([] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(Contar(t.janela().Log().Texto(), "<Agendado>"), 0);
    EXPECT_TRUE(bandeja.Dica().contains(Q("Próximo backup: agendamento pausado"))) << bandeja.Dica().toStdString();

    // Resumed: what was missed is not made up; every job moves on to its next time.
    bandeja.PausarAgendamento().trigger();
    EXPECT_EQ(bandeja.PausarAgendamento().text(), Q("Pausar agendamento"));
    EXPECT_EQ(t.janela().Sessao().Monitor().ProximoDisparo(), At(2025, 12, 9, 14));
    EsperarAte([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_EQ(Contar(t.janela().Log().Texto(), "<Agendado>"), 0);
}

} // namespace
