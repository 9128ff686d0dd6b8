// The schedule monitor with a clock set by hand: when a tick starts a run and which job it takes, the
// suspension, the reschedule step, the indicator with its balloons and the status-bar clock.
#include "ScheduleFixture.h"

#include "schedule/CombinarDataHora.h"

namespace tarvo::schedule::teste {
namespace {

using MonitorTest = ScheduleFixture;

// This is the exact body expected in the "Desativado" balloon, with \r as its line breaks; it is
// compared whole, so any change to the monitor's text must be mirrored here.
const std::string kDesativado = "\rO sistema entrou em modo de edição \rou está efetuando um backup.\r\r"
                                "Os agendamentos não estão sendo monitorados.";

TEST_F(MonitorTest, RunStartsOnlyWhenTheClockIsStrictlyLaterThanTheDueTime) {
    clock.Set(2024, 3, 15, 9, 30);
    const int32_t id = AddJob("J", At(2024, 3, 15, 10));
    monitor.ReagendarTrabalhos();
    monitor.LigarTimer(true);
    // Rescheduling at 09:30 keeps the job's own 10:00 as the due time, because that time is still
    // ahead.
    ASSERT_EQ(Ms(monitor.ProximoDisparo()), Ms(At(2024, 3, 15, 10)));

    // Ticks at 10:00:00.000 and 10:00:00.400 start nothing: being past the due time by less than a
    // second is not enough here.
    clock.Set(2024, 3, 15, 10, 0, 0, 0);
    monitor.Timer1Timer();
    clock.Set(2024, 3, 15, 10, 0, 0, 400);
    monitor.Timer1Timer();
    EXPECT_TRUE(execucao.executados.empty());

    // A tick in the next second runs the job; the fixture's run hook then reschedules, and the
    // default one-hour step gives 11:00.
    clock.Set(2024, 3, 15, 10, 0, 1, 400);
    monitor.Timer1Timer();
    EXPECT_EQ(execucao.executados, std::vector<int32_t>{id});
    EXPECT_EQ(Ms(monitor.ProximoDisparo()), Ms(At(2024, 3, 15, 11)));
    EXPECT_TRUE(monitor.TimerLigado());
}

// Another process runs the schedule: the due time passes and nothing starts, the clock still moves; once the
// schedule is ours again, the next tick runs the job that is due.
TEST_F(MonitorTest, WithoutTheScheduleTheTickStartsNothingButKeepsTheClock) {
    clock.Set(2024, 3, 15, 9, 30);
    const int32_t id = AddJob("J", At(2024, 3, 15, 10));
    monitor.ReagendarTrabalhos();
    monitor.LigarTimer(true);
    monitor.DefinirDisparoAutomatico(false);
    clock.Set(2024, 3, 15, 10, 0, 5);
    monitor.Timer1Timer();
    EXPECT_TRUE(execucao.executados.empty());
    EXPECT_EQ(view.hora, platform::FormatLongTime(clock.Now()));
    monitor.DefinirDisparoAutomatico(true);
    // The clock has not moved since the refused tick: only the flag changed, so the flag alone
    // kept the job from running.
    monitor.Timer1Timer();
    EXPECT_EQ(execucao.executados, std::vector<int32_t>{id});
}

TEST_F(MonitorTest, TimerIsOffDuringTheRunSoNestedTicksStartNothing) {
    AddJob("J", At(2024, 3, 15, 9));
    monitor.LigarTimer(true);
    bool timerDuranteExecucao = true;
    // Replaces the fixture's hook: it records the timer state, ticks from inside the run, and
    // keeps the reschedule that the default hook does.
    execucao.duranteExecucao = [&] {
        timerDuranteExecucao = monitor.TimerLigado();
        monitor.Timer1Timer(); // the window processes events inside the run
        monitor.ReagendarTrabalhos();
    };
    // The 09:00 job is due at the fixture's 10:00 and runs once; the nested tick inside the run
    // adds no second entry.
    monitor.Timer1Timer();
    EXPECT_EQ(execucao.executados.size(), 1u);
    EXPECT_FALSE(timerDuranteExecucao);
    EXPECT_TRUE(monitor.TimerLigado());

    // With the timer switched off, even a tick a day later, past any due time, starts nothing.
    monitor.LigarTimer(false);
    clock.Set(2024, 3, 16, 10);
    monitor.Timer1Timer();
    EXPECT_EQ(execucao.executados.size(), 1u);
}

TEST_F(MonitorTest, OverdueJobAtStartUpIsNotRunButMovesOn) {
    // The job is daily at 09:00, and its last due time is the day before start-up: at 15 March
    // 10:00 today's 09:00 has passed, so the next run is 16 March 09:00.
    const int32_t id = AddJob("diário", At(2024, 3, 14, 9), Frequencia{1, 0, 1, "Dia(s)"});
    monitor.ReagendarTrabalhos(); // start-up, 15 March 10:00
    monitor.LigarTimer(true);
    const platform::TDateTime amanha = At(2024, 3, 16, 9);
    EXPECT_EQ(ProxBakMs(id), Ms(amanha));
    EXPECT_EQ(Ms(monitor.ProximoDisparo()), Ms(amanha));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "0:Próximo backup (" + TextoDataHora(amanha) + ")");
    // The tick at 10:00 runs nothing: the overdue 14 March occurrence was skipped, not kept.
    monitor.Timer1Timer();
    EXPECT_TRUE(execucao.executados.empty());
}

TEST_F(MonitorTest, TwoJobsWithTheSameTimeRunOnlyTheFirstInNextRunOrder) {
    clock.Set(2024, 3, 15, 9, 0);
    const int32_t primeiro = AddJob("primeiro", At(2024, 3, 15, 10));
    AddJob("segundo", At(2024, 3, 15, 10));
    monitor.ReagendarTrabalhos();
    monitor.LigarTimer(true);

    // Three ticks in successive seconds give one run; after it the due time is 11:00, so the
    // second 10:00 job does not run in the later seconds.
    for (int s = 1; s <= 3; ++s) {
        clock.Set(2024, 3, 15, 10, 0, s);
        monitor.Timer1Timer();
    }
    EXPECT_EQ(execucao.executados, std::vector<int32_t>{primeiro});
    EXPECT_EQ(Ms(monitor.ProximoDisparo()), Ms(At(2024, 3, 15, 11)));
}

TEST_F(MonitorTest, NoRunWhileATableIsEditedOrARunIsInProgress) {
    clock.Set(2024, 3, 15, 9, 0);
    const int32_t id = AddJob("J", At(2024, 3, 15, 10));
    monitor.ReagendarTrabalhos();
    monitor.LigarTimer(true);

    struct Case {
        const char *nome;
        std::function<void()> suspender, retomar;
    };
    const std::vector<Case> cases = {
        {"job name being typed",
         [&] {
             Jobs().Edit();
             Jobs().SetString("Descricao", "novo nome");
         },
         [&] { Jobs().Post(); }},
        {"file entry being inserted", [&] { store.Arquivos().Insert(); }, [&] { store.Arquivos().Cancel(); }},
        {"settings being edited", [&] { store.Config().Edit(); }, [&] { store.Config().Post(); }},
        {"manual run in progress", [&] { execucao.emAndamento = true; }, [&] { execucao.emAndamento = false; }},
    };
    // Each case ticks one second later than the case before (10:05:01, 10:05:02, ...).
    int segundo = 0;
    for (const Case &c : cases) {
        execucao.executados.clear();
        clock.Set(2024, 3, 15, 9, 59, 59);
        // Restores the 10:00 due time, because the previous case's run and its reschedule moved it
        // on.
        monitor.DefinirDisparo(At(2024, 3, 15, 10));
        c.suspender();
        EXPECT_TRUE(monitor.Suspenso()) << c.nome;
        const int relogiosAntes = view.relogios;
        clock.Set(2024, 3, 15, 10, 5, ++segundo);
        monitor.Timer1Timer();
        EXPECT_TRUE(execucao.executados.empty()) << c.nome;
        EXPECT_EQ(view.relogios, relogiosAntes + 1) << c.nome; // the clock still runs
        // After resuming, a tick at the same clock time runs the job, so the suspension alone held
        // it back.
        c.retomar();
        monitor.Timer1Timer();
        EXPECT_EQ(execucao.executados, std::vector<int32_t>{id}) << c.nome;
    }
}

TEST_F(MonitorTest, ScheduledRunTakesTheEarliestJobWhateverIsSelected) {
    clock.Set(2024, 3, 15, 9, 0);
    // Added first, so it gets IDTrabalho 1, the id the selection moves to below.
    AddJob("tarde", At(2024, 3, 15, 18));
    const int32_t cedo = AddJob("cedo", At(2024, 3, 15, 10));
    monitor.ReagendarTrabalhos();
    monitor.LigarTimer(true);
    EXPECT_EQ(Jobs().AsInteger("IDTrabalho"), cedo); // the list shows the earliest selected

    ASSERT_TRUE(Jobs().Locate("IDTrabalho", 1)); // the user selects the other job
    clock.Set(2024, 3, 15, 10, 0, 1);
    monitor.Timer1Timer();
    EXPECT_EQ(execucao.executados, std::vector<int32_t>{cedo});
}

TEST_F(MonitorTest, UnscheduledJobIsNeverTheOneThatIsDue) {
    clock.Set(2024, 3, 15, 9, 0);
    // A count of 0 cannot be scheduled: the reschedule skips this job with one "não será agendado"
    // log line, and its 1 March date never becomes the due time.
    const int32_t quebrado = AddJob("quebrado", At(2024, 3, 1), Frequencia{1, 0, 0, "Dia(s)"});
    const int32_t bom = AddJob("bom", At(2024, 3, 15, 10));
    monitor.ReagendarTrabalhos();
    monitor.LigarTimer(true);
    EXPECT_EQ(Ms(monitor.ProximoDisparo()), Ms(At(2024, 3, 15, 10)));
    EXPECT_EQ(CountLog("não será agendado"), 1);

    clock.Set(2024, 3, 15, 10, 0, 1);
    monitor.Timer1Timer();
    EXPECT_EQ(execucao.executados, std::vector<int32_t>{bom});
    // The run's own reschedule does not log the warning again.
    EXPECT_EQ(CountLog("não será agendado"), 1);

    // With only broken jobs left, nothing is ever due, and the ticks leave the selection alone.
    ASSERT_TRUE(Jobs().Locate("IDTrabalho", bom));
    Jobs().Delete();
    // Another job the reschedule cannot place, next to the remaining broken one.
    AddJob("quebrado também", At(2024, 3, 2), Frequencia{7});
    clock.Set(2024, 3, 16, 10, 0, 1);
    monitor.ReagendarTrabalhos();
    ASSERT_TRUE(Jobs().Locate("IDTrabalho", quebrado));
    // Nothing is due, so the count stays at the earlier single run and the selected row is not
    // moved.
    monitor.Timer1Timer();
    EXPECT_EQ(execucao.executados.size(), 1u);
    EXPECT_EQ(Jobs().AsInteger("IDTrabalho"), quebrado);
}

TEST_F(MonitorTest, WithoutJobsTheDueTimeStaysZeroAndNothingIsAnnounced) {
    monitor.ReagendarTrabalhos();
    monitor.LigarTimer(true);
    monitor.Timer1Timer();
    EXPECT_EQ(monitor.ProximoDisparo(), 0.0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(execucao.executados.empty());
    monitor.DefinirMonitoramento(true);
    for (const auto &balao : view.baloes)
        EXPECT_NE(balao.first, "Ativado");
}

TEST_F(MonitorTest, IndicatorHintAndBalloons) {
    AddJob("J", At(2024, 3, 15, 12));
    view.baloes.clear();

    // Setting a due time checks the indicator, sets its hint and shows "Desativado" then "Ativado"
    // with the formatted time.
    monitor.DefinirDisparo(At(2024, 3, 15, 12));
    const std::string quando = TextoDataHora(At(2024, 3, 15, 12));
    EXPECT_TRUE(view.marcado);
    EXPECT_EQ(view.dica, "Próximo backup: " + quando);
    ASSERT_EQ(view.baloes.size(), 2u);
    EXPECT_EQ(view.baloes[0], std::make_pair(std::string("Desativado"), kDesativado));
    EXPECT_EQ(view.baloes[1],
              std::make_pair(std::string("Ativado"),
                             "Sistema entrou em monitoramento.\r\rPróximo backup agendado para " + quando));

    // A disabled indicator (a run in progress) switches off without a balloon.
    view.baloes.clear();
    view.habilitado = false;
    monitor.DefinirMonitoramento(false);
    EXPECT_FALSE(view.marcado);
    EXPECT_TRUE(view.baloes.empty());

    // Editing a record shows "Desativado" when the edit begins and "Ativado" when it is posted.
    view.habilitado = true;
    // Beginning an edit on the jobs table reaches the monitor through the store's state events,
    // with no call to the monitor.
    Jobs().Edit();
    EXPECT_FALSE(view.marcado);
    ASSERT_EQ(view.baloes.size(), 1u);
    EXPECT_EQ(view.baloes.back().first, "Desativado");
    Jobs().Post();
    EXPECT_TRUE(view.marcado);
    EXPECT_EQ(view.baloes.back().first, "Ativado");
}

TEST_F(MonitorTest, OtherStateListenersKeepBeingCalledWhileAndAfterTheMonitorListens) {
    tarvo::testing::TempDir outra;
    store::JobStore loja(outra.path());
    int chamadas = 0;
    store::Subscription escuta = loja.Listen([&](store::Table &, store::TableEvent evento) {
        if (evento == store::TableEvent::StateChanged)
            ++chamadas;
    });
    {
        // A second Agenda and Monitor on the other store share the fixture's clock and view; both
        // are destroyed at the closing brace.
        Agenda a(loja, clock, {});
        Monitor m(loja, a, clock, &view, {});
        loja.AbrirArquivosDados(true);
        // Set by hand so the edit below must clear it, which shows that the monitor's handler ran.
        view.marcado = true;
        loja.Config().Edit();
        EXPECT_FALSE(view.marcado);
        loja.Config().Cancel();
    }
    const int antes = chamadas;
    EXPECT_GT(antes, 0);
    loja.Config().Edit(); // the monitor is gone: only the earlier handler runs
    EXPECT_EQ(chamadas, antes + 1);
    loja.Config().Cancel();
}

TEST_F(MonitorTest, StatusClockShowsDayMonthTwoDigitYearAndLongTime) {
    clock.Set(2024, 3, 5, 14, 30, 5);
    monitor.LigarTimer(true);
    monitor.Timer1Timer();
    // Day and month with leading zeros, then the last two digits of the year: 5 March 2024 gives
    // 05-03-24.
    EXPECT_EQ(view.data, "05-03-24");
    EXPECT_EQ(view.hora, platform::FormatLongTime(clock.now));
    // Static, so it formats any date without a clock; 2009 keeps its leading zero as 09.
    EXPECT_EQ(Monitor::TextoRelogioData(At(2009, 12, 31)), "31-12-09");
}

} // namespace
} // namespace tarvo::schedule::teste
