// The next-run computation on the job store: the pass over all jobs, jobs that cannot be scheduled, storing
// a start, and the wizard's schedule.
#include "ScheduleFixture.h"

#include "schedule/CombinarDataHora.h"

namespace tarvo::schedule::teste {
namespace {

using AgendaTest = ScheduleFixture;

// A single pass must advance every overdue job, including ones whose new time moves them past
// others in next-run order. Jobs already in the future stay where they are.
TEST_F(AgendaTest, PassMovesEveryOverdueJobAndKeepsFutureOnes) {
    clock.Set(2024, 3, 15, 12, 30, 0);
    Frequencia quatroHoras;
    // EncodeTime yields a day fraction: 4 hours is 1/6 of a day.
    quatroHoras.intervalo = platform::EncodeTime(4, 0, 0, 0);
    // The first job ends up last in next-run order: a pass in that order would skip the others.
    const int32_t a = AddJob("A", At(2024, 3, 15, 10, 0, 0), quatroHoras);
    // Hourly by default, as the expectations show: 10:30 at a 12:30 clock advances to 13:30.
    const int32_t b = AddJob("B", At(2024, 3, 15, 10, 30, 0));
    const int32_t c = AddJob("C", At(2024, 3, 15, 11, 0, 0));
    // Not overdue, so it keeps its day and hour and only loses its 750 milliseconds.
    const int32_t futuro = AddJob("futuro", At(2024, 3, 20, 8, 0, 0, 750));
    // Due exactly now still counts as due, so it moves one step, to 13:30.
    const int32_t agora = AddJob("agora", At(2024, 3, 15, 12, 30, 0));

    agenda.RecalcularProximosBackups();

    EXPECT_EQ(ProxBakMs(a), Ms(At(2024, 3, 15, 14)));
    EXPECT_EQ(ProxBakMs(b), Ms(At(2024, 3, 15, 13, 30)));
    EXPECT_EQ(ProxBakMs(c), Ms(At(2024, 3, 15, 13)));
    EXPECT_EQ(ProxBakMs(futuro), Ms(At(2024, 3, 20, 8))); // cut to the whole second
    EXPECT_EQ(ProxBakMs(agora), Ms(At(2024, 3, 15, 13, 30)));
    // A pass where every job can advance writes nothing to the log.
    EXPECT_TRUE(log.empty());

    // Back in next-run order.
    std::vector<int32_t> ordem;
    // Reading the table from the first row shows the order after the pass. B comes before "agora"
    // although both are due at 13:30.
    for (Jobs().First(); !Jobs().Eof(); Jobs().Next())
        ordem.push_back(Jobs().AsInteger("IDTrabalho"));
    EXPECT_EQ(ordem, (std::vector<int32_t>{c, b, agora, a, futuro}));
}

TEST_F(AgendaTest, JobsThatCannotAdvanceStayUnscheduledAndAreLoggedOnce) {
    clock.Set(2024, 3, 15, 12);
    const platform::TDateTime passado = At(2024, 3, 1, 9);
    struct Case {
        const char *nome;
        std::function<void(store::Table &)> ajustar;
        const char *motivo;
    };
    // Each schedule either cannot move the date forward or cannot be read. Each one gets its own
    // reason in the log.
    const std::vector<Case> cases = {
        {"zero interval", [](store::Table &t) { t.SetDateTime("Freq_TimeStep", 0); },
         "intervalo de 00:00:00 não avança a data"},
        {"empty interval", [](store::Table &t) { t.SetNull("Freq_TimeStep"); }, "intervalo vazio"},
        {"count 0",
         [](store::Table &t) {
             t.SetInteger("Freq_TypeIndex", 1);
             t.SetInteger("Freq_Count", 0);
         },
         "quantidade 0 não avança a data"},
        {"count -2",
         [](store::Table &t) {
             t.SetInteger("Freq_TypeIndex", 1);
             t.SetInteger("Freq_Count", -2);
         },
         "quantidade -2 não avança a data"},
        {"unknown unit",
         [](store::Table &t) {
             t.SetInteger("Freq_TypeIndex", 1);
             t.SetString("Freq_Unidade", "Hora(s)");
         },
         "unidade \"Hora(s)\" desconhecida"},
        {"kind 7", [](store::Table &t) { t.SetInteger("Freq_TypeIndex", 7); }, "tipo de frequência 7 desconhecido"},
        {"past the year 9999",
         [](store::Table &t) {
             t.SetInteger("Freq_TypeIndex", 1);
             t.SetInteger("Freq_Count", 9000);
             t.SetString("Freq_Unidade", "Ano(s)");
         },
         "a próxima data passaria do ano 9999"},
    };
    for (const Case &c : cases) {
        log.clear();
        // The job is due in the past, so the pass would have to advance it.
        const int32_t id = AddJob(c.nome, passado);
        Jobs().Edit();
        c.ajustar(Jobs());
        Jobs().Post();

        // Two passes in a row: the broken job must be logged once, not once per pass.
        agenda.RecalcularProximosBackups();
        agenda.RecalcularProximosBackups();

        // The stored next run is left as it was, not cleared or moved.
        EXPECT_EQ(ProxBakMs(id), Ms(passado)) << c.nome;
        EXPECT_TRUE(agenda.SemAgenda()) << c.nome;
        ASSERT_EQ(log.size(), 1u) << c.nome;
        // Message format: id, quoted description, then the reason and a final period.
        EXPECT_EQ(log[0],
                  "0:Trabalho #" + std::to_string(id) + " \"" + c.nome + "\" não será agendado: " + c.motivo + ".");

        // The job is deleted so the next case starts with no broken job in the table.
        ASSERT_TRUE(Jobs().Locate("IDTrabalho", id));
        Jobs().Delete();
    }
}

TEST_F(AgendaTest, UnscheduledJobIsLoggedAgainAfterItWasFixedAndBrokenAgain) {
    const int32_t id = AddJob("J", At(2024, 3, 1, 9));
    // Each call stores a new interval and runs a pass right away.
    auto definirIntervalo = [&](int horas) {
        ASSERT_TRUE(Jobs().Locate("IDTrabalho", id));
        Jobs().Edit();
        Jobs().SetDateTime("Freq_TimeStep", platform::EncodeTime(horas, 0, 0, 0));
        Jobs().Post();
        agenda.RecalcularProximosBackups();
    };
    // Log lines that mention "#" plus the id are counted as belonging to this job.
    std::string marca = "#";
    marca += std::to_string(id);
    definirIntervalo(0);
    // The same broken schedule seen again does not log again.
    definirIntervalo(0);
    EXPECT_EQ(CountLog(marca), 1);
    definirIntervalo(1);
    // Hourly steps from 09:00 first land strictly after 10:00 at 11:00, written here as 10:00 plus
    // one hour.
    EXPECT_EQ(ProxBakMs(id), Ms(At(2024, 3, 15, 10, 0, 0) + 1.0 / 24));
    definirIntervalo(0);
    // Once the job was schedulable in between, breaking it again is logged anew.
    EXPECT_EQ(CountLog(marca), 2);
}

TEST_F(AgendaTest, PassStoresAPendingEditFirst) {
    const int32_t id = AddJob("J", At(2024, 3, 15, 9));
    // The edit is left unposted. The pass has to store it before reading the interval, or the old
    // hourly schedule would be used.
    Jobs().Edit();
    Jobs().SetDateTime("Freq_TimeStep", platform::EncodeTime(2, 0, 0, 0));
    agenda.RecalcularProximosBackups();
    EXPECT_EQ(Jobs().State(), store::TableState::Browse);
    // With the two-hour step, 09:00 advances to 11:00.
    EXPECT_EQ(ProxBakMs(id), Ms(At(2024, 3, 15, 11)));
}

TEST_F(AgendaTest, GravarProximoBackupStoresTheStartUnchanged) {
    const int32_t id = AddJob("J", At(2024, 3, 20, 9));
    // The given start lies before the stored one and in the past, yet it is stored without being
    // advanced.
    agenda.GravarProximoBackup(CombinarDataHora("07:15:00", At(2024, 3, 1)));
    EXPECT_EQ(Jobs().State(), store::TableState::Browse);
    EXPECT_EQ(ProxBakMs(id), Ms(At(2024, 3, 1, 7, 15)));
    // It reached the file too.
    store::JobStore relido(dir.path());
    relido.AbrirArquivosDados(true);
    ASSERT_TRUE(relido.Trabalhos().Locate("IDTrabalho", id));
    EXPECT_EQ(Ms(relido.Trabalhos().AsDateTime("DataProxBak")), Ms(At(2024, 3, 1, 7, 15)));
}

// Kind 1 is a daily run at a time of day, and kind 2 repeats every given number of hours, starting
// now. Both write the schedule fields into the row being inserted without posting it.
TEST_F(AgendaTest, DefinirAgendaDailyAndInterval) {
    struct Case {
        int tipo;
        platform::TDateTime hora;
        platform::TDateTime proximoAntes, proximoDepois;
        int tipoFreq;
        platform::TDateTime passo;
    };
    // Created at 10:00 on 15 March.
    const std::vector<Case> cases = {
        {1, platform::EncodeTime(9, 0, 0, 0), At(2024, 3, 15, 9), At(2024, 3, 16, 9), 1,
         platform::EncodeTime(1, 0, 0, 0)},
        {1, At(2020, 1, 1, 11), At(2024, 3, 15, 11), At(2024, 3, 15, 11), 1, platform::EncodeTime(1, 0, 0, 0)},
        {2, platform::EncodeTime(3, 0, 0, 0), At(2024, 3, 15, 10), At(2024, 3, 15, 13), 0,
         platform::EncodeTime(3, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        Jobs().Insert();
        agenda.DefinirAgenda(c.tipo, c.hora);
        // DefinirAgenda does not post, so the row stays in Insert mode.
        EXPECT_EQ(Jobs().State(), store::TableState::Insert);
        EXPECT_EQ(Jobs().AsString("Freq_Unidade"), "Dia(s)");
        EXPECT_EQ(Jobs().AsInteger("Freq_Count"), 1);
        EXPECT_EQ(Jobs().AsInteger("Freq_TypeIndex"), c.tipoFreq);
        EXPECT_EQ(Ms(Jobs().AsDateTime("Freq_TimeStep")), Ms(c.passo));
        EXPECT_EQ(Ms(Jobs().AsDateTime("DataProxBak")), Ms(c.proximoAntes));
        Jobs().Post();
        const int32_t id = Jobs().AsInteger("IDTrabalho");
        agenda.RecalcularProximosBackups();
        EXPECT_EQ(ProxBakMs(id), Ms(c.proximoDepois)) << c.tipo;
    }

    // Any other kind only sets the unit and the count, and leaves the job in edit mode.
    const int32_t id = AddJob("outro", At(2024, 4, 1), Frequencia{1, platform::EncodeTime(1, 0, 0, 0), 5, "Mês(es)"});
    ASSERT_TRUE(Jobs().Locate("IDTrabalho", id));
    // Kind 3 sets only the unit and the count. The interval kind and DataProxBak remain as the job
    // had them.
    agenda.DefinirAgenda(3, platform::EncodeTime(5, 0, 0, 0));
    EXPECT_EQ(Jobs().State(), store::TableState::Edit);
    EXPECT_EQ(Jobs().AsString("Freq_Unidade"), "Dia(s)");
    EXPECT_EQ(Jobs().AsInteger("Freq_Count"), 1);
    EXPECT_EQ(Jobs().AsInteger("Freq_TypeIndex"), 1);
    EXPECT_EQ(Ms(Jobs().AsDateTime("DataProxBak")), Ms(At(2024, 4, 1)));
    Jobs().Cancel();
}

} // namespace
} // namespace tarvo::schedule::teste
