// The scheduled path from end to end, as the program runs it: a clock set by hand, the real monitor, the real
// run, a real archive, all built by the session.
#include "ApoioSessao.h"

#include "support/ZipReaders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvo::session::teste {
namespace {

const std::string kInicio = "- - - - - - - - - - - INÍCIO - - - - - - - - - - - - - - ";
const std::string kFim = "_ _ _ _ _ _ _ _ _ _ _ FIM _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _";

platform::TDateTime Horas(int h) {
    return platform::EncodeTime(h, 0, 0, 0);
}

// The service runs the monitor with no view of it: the scheduled run starts all the same, and the hint it reports
// to systemd follows the due time.
TEST(CaminhoAgendado, WithoutAMonitorViewTheRunStartsAndTheHintFollowsTheDueTime) {
    AmbienteSessao a;
    a.sessao.reset();
    a.sessao = a.NovaSessao(a.visoes, /*comMonitor=*/false);
    a.visoes.dica.clear(); // what the first session showed
    a.visoes.relogios = 0;
    a.relogio.Set(2024, 5, 10, 9, 59, 50);
    a.AdicionarTrabalho("Diário", "diario.zip", At(2024, 5, 10, 10), Horas(1));
    a.sessao->PassosIniciais();
    EXPECT_EQ(a.sessao->DicaProximoBackup(), "Próximo backup: 10/05/2024 10:00:00");

    a.relogio.Set(2024, 5, 10, 10, 0, 1, 400);
    a.sessao->Tique();
    EXPECT_EQ(a.Arquivos().size(), 1u);
    EXPECT_EQ(a.sessao->DicaProximoBackup(), "Próximo backup: 10/05/2024 11:00:00");
    EXPECT_EQ(a.visoes.dica, "") << "no view of the monitor was told anything";
    EXPECT_EQ(a.visoes.relogios, 0);
}

TEST(CaminhoAgendado, AJobDueAtTenRunsAtTheFirstTickStrictlyAfterAndEveryJobMovesOn) {
    AmbienteSessao a;
    a.relogio.Set(2024, 5, 10, 9, 59, 50);
    const int32_t diario = a.AdicionarTrabalho("Diário", "diario.zip", At(2024, 5, 10, 10), Horas(1));
    // Due at the same time, second in next-run order: the reschedule after the run moves it past now.
    const int32_t outro = a.AdicionarTrabalho("Outro", "outro.zip", At(2024, 5, 10, 10), Horas(2));
    a.sessao->PassosIniciais();
    EXPECT_EQ(a.sessao->Monitor().ProximoDisparo(), At(2024, 5, 10, 10));
    EXPECT_TRUE(a.visoes.marcado);

    a.relogio.Set(2024, 5, 10, 10, 0, 0, 400); // not strictly later in whole seconds
    a.sessao->Tique();
    EXPECT_TRUE(a.Arquivos().empty());
    EXPECT_EQ(a.Contar("<Agendado>"), 0);
    const int limpezasAntes = a.visoes.limpezas;

    a.relogio.Set(2024, 5, 10, 10, 0, 1, 400);
    a.sessao->Tique();

    // The log was cleared and holds this run from its separator line on, header first.
    EXPECT_EQ(a.visoes.limpezas, limpezasAntes + 1);
    ASSERT_GE(a.visoes.linhas.size(), 4u);
    EXPECT_EQ(a.visoes.linhas[0], "\r");
    EXPECT_NE(a.visoes.linhas[1].find(kInicio), std::string::npos);
    EXPECT_NE(a.visoes.linhas[2].find("<Agendado>"), std::string::npos);
    EXPECT_NE(a.visoes.linhas[3].find("Descrição do backup: \"Diário\""), std::string::npos);
    EXPECT_EQ(a.Contar(kFim), 1);
    EXPECT_EQ(a.Contar("Próximo backup ("), 2); // the run body's reschedule and the wrapper's
    EXPECT_EQ(std::count(a.visoes.baloes.begin(), a.visoes.baloes.end(), "Diário|Efetuando backup agendado..."), 1);
    EXPECT_EQ(a.sessao->Log().Texto().find("Outro"), std::string::npos);

    // A real archive, valid for the real readers, named with the tick's time stamp.
    const auto arquivos = a.Arquivos();
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(arquivos[0].filename(), "20240510100001_diario.zip");
    const auto nomes = tarvo::testing::NamesReadersAccept(arquivos[0].string());
    ASSERT_EQ(nomes.size(), 2u);
    EXPECT_NE(nomes[0].find("a.txt"), std::string::npos);

    // Every job moved on; the run's job was stamped; the monitor watches again.
    EXPECT_EQ(a.ProximaDe(diario), At(2024, 5, 10, 11));
    EXPECT_EQ(a.ProximaDe(outro), At(2024, 5, 10, 12));
    EXPECT_EQ(a.sessao->Monitor().ProximoDisparo(), At(2024, 5, 10, 11));
    EXPECT_TRUE(a.sessao->Monitor().TimerLigado());
    EXPECT_FALSE(a.sessao->Execucao().EmExecucao());
    EXPECT_FALSE(a.visoes.animando);
    EXPECT_TRUE(a.visoes.indicadorHabilitado);

    // The following ticks start nothing until the next due time.
    a.relogio.Set(2024, 5, 10, 10, 30, 0);
    a.sessao->Tique();
    EXPECT_EQ(a.Arquivos().size(), 1u);
    EXPECT_EQ(a.Contar("<Agendado>"), 1);

    // The log file holds the same run, and the moved next runs survive a new start of the program.
    a.Abrir();
    EXPECT_EQ(a.ProximaDe(diario), At(2024, 5, 10, 11));
    EXPECT_EQ(a.ProximaDe(outro), At(2024, 5, 10, 12));
    const std::string arquivoLog = tarvo::testing::ReadFileBytes(a.pasta / "programa" / "TarvoBackup.log");
    EXPECT_NE(arquivoLog.find("<Agendado>"), std::string::npos);
}

TEST(CaminhoAgendado, AnOverdueJobAtStartUpIsMovedAndNotRun) {
    AmbienteSessao a;
    a.relogio.Set(2024, 5, 10, 8, 0, 0);
    const int32_t id = a.AdicionarTrabalho("Atrasado", "atrasado.zip", At(2024, 5, 10, 10), Horas(1));
    a.sessao.reset(); // the computer was off at ten

    a.relogio.Set(2024, 5, 10, 12, 34, 0);
    a.Abrir();
    a.sessao->PassosIniciais();
    EXPECT_EQ(a.ProximaDe(id), At(2024, 5, 10, 13));
    EXPECT_EQ(a.Contar("Próximo backup ("), 1);
    EXPECT_EQ(a.Contar("13:00:00)"), 1);
    for (int s = 1; s <= 3; ++s) {
        a.relogio.Set(2024, 5, 10, 12, 34, s);
        a.sessao->Tique();
    }
    EXPECT_TRUE(a.Arquivos().empty());
    EXPECT_EQ(a.Contar(kInicio), 0);
    EXPECT_EQ(a.sessao->Monitor().ProximoDisparo(), At(2024, 5, 10, 13));
}

TEST(CaminhoAgendado, AScheduledRunThatFailsIsReportedOnceAndTheJobMovesOn) {
    AmbienteSessao a;
    a.relogio.Set(2024, 5, 10, 9, 59, 0);
    tarvo::testing::WriteFileBytes(a.pasta / "destino" / "arquivo", "x"); // a file where a folder should be
    const int32_t id = a.AdicionarTrabalho("Falha", "arquivo/falha.zip", At(2024, 5, 10, 10), Horas(1));
    a.sessao->PassosIniciais();

    for (int s = 1; s <= 5; ++s) {
        a.relogio.Set(2024, 5, 10, 10, 0, s, 400);
        a.sessao->Tique();
    }
    EXPECT_EQ(a.visoes.mensagens.size(), 1u);
    EXPECT_EQ(a.Contar("<Agendado>"), 1);
    EXPECT_EQ(a.ProximaDe(id), At(2024, 5, 10, 11));
    EXPECT_EQ(a.sessao->Monitor().ProximoDisparo(), At(2024, 5, 10, 11));
    EXPECT_TRUE(a.sessao->Monitor().TimerLigado());
    EXPECT_FALSE(a.sessao->Execucao().EmExecucao());
    EXPECT_TRUE(a.visoes.indicadorHabilitado);
}

TEST(CaminhoAgendado, NothingRunsBeforeStartUpSwitchesMonitoringOnAndAfterTheEnd) {
    AmbienteSessao a;
    a.relogio.Set(2024, 5, 10, 9, 0, 0);
    a.AdicionarTrabalho("Diário", "diario.zip", At(2024, 5, 10, 10), Horas(1));
    a.relogio.Set(2024, 5, 10, 10, 0, 5);
    a.sessao->Tique(); // the monitor is off until the start-up steps
    EXPECT_TRUE(a.Arquivos().empty());

    a.sessao->Encerrar();
    EXPECT_TRUE(a.sessao->Encerrada());
    a.sessao->Tique();
    EXPECT_TRUE(a.Arquivos().empty());
    EXPECT_FALSE(a.sessao->Dados().Trabalhos().Active());
}

} // namespace
} // namespace tarvo::session::teste
