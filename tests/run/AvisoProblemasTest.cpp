// When the user is warned of jobs in trouble: a look when the state file changes or once a minute, the tray's
// warning and its words, the newest run's summary, and a balloon at the first look that finds trouble, then at
// most once a day and only while the icon can show it.
#include "run/AvisoProblemas.h"
#include "schedule/CombinarDataHora.h"
#include "store/JobStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace tarvo;
using store::DesfechoExecucao;

namespace {

// A fixed "now" for every test, so all times below are offsets from it. The tests treat one
// TDateTime unit as a day (elsewhere 1.0/86400 is a second), so kHora, at 1.0/24, is one hour.
const platform::TDateTime kAgora = platform::EncodeDateTime({2026, 12, 15, 8, 0, 0, 0});
constexpr double kHora = 1.0 / 24;

// Each test gets a fresh temp folder, a JobStore over it, an empty state map and a new
// AvisoProblemas, so what one test's looks remember, such as when a balloon was last shown, never
// reaches another.
class AvisoProblemasTest : public ::testing::Test {
protected:
    // The data files must be open before Trabalho inserts rows into Trabalhos().
    void SetUp() override { dados.AbrirArquivosDados(true); }

    // A daily job due in an hour.
    void Trabalho(int32_t id, const std::string &descricao) {
        // The row only exists in the table once Post runs. With the next backup still ahead of
        // kAgora, a job with no recorded run counts as Ok, as the first test expects before any
        // failure is added.
        auto &t = dados.Trabalhos();
        t.Insert();
        t.SetInteger("IDTrabalho", id);
        t.SetString("Descricao", descricao);
        t.SetDateTime("DataProxBak", kAgora + kHora);
        t.SetInteger("Freq_TypeIndex", 1);
        t.SetInteger("Freq_Count", 1);
        t.SetString("Freq_Unidade", "Dia(s)");
        t.Post();
    }

    // Records a finished run ending fimHaHoras before kAgora and starting ten minutes (kHora / 6)
    // earlier. For example, fimHaHoras 2 gives fim = kAgora - 2/24. Only a success sets
    // ultimoBackupBom, so a failed or cancelled run leaves the job with no good backup time.
    void Execucao(int32_t id, DesfechoExecucao desfecho, double fimHaHoras, std::string erro = {}) {
        store::EstadoTrabalho e;
        e.idTrabalho = id;
        e.fim = kAgora - fimHaHoras * kHora;
        e.inicio = e.fim - kHora / 6;
        e.desfecho = desfecho;
        e.erro = std::move(erro);
        if (desfecho == DesfechoExecucao::Sucesso)
            e.ultimoBackupBom = e.fim;
        // Assigning by id replaces any earlier run of the same job, which is how the first test
        // later turns job 2's cancelled run into a success.
        estados[id] = e;
    }

    // Passes no state-file write time, so these looks leave Tique out of it.
    run::QuadroProblemas Avaliar(platform::TDateTime agora, bool balaoPossivel = true) {
        return aviso.Avaliar(dados.Trabalhos(), estados, agora, balaoPossivel, std::nullopt);
    }

    tarvo::testing::TempDir pasta;
    store::JobStore dados{pasta.path()};
    std::map<int32_t, store::EstadoTrabalho> estados;
    run::AvisoProblemas aviso;
};

// Job 2 has an empty description and is named "#2" in the balloon. Job 3 succeeded an hour ago and
// stays out of trouble. The balloon's lines are joined with '\r'.
TEST_F(AvisoProblemasTest, TheTrayWarningCountsTheJobsInTroubleAndTheBalloonNamesThem) {
    Trabalho(1, "Documentos");
    Trabalho(2, "");
    Trabalho(3, "Fotos");
    Execucao(3, DesfechoExecucao::Sucesso, 1);

    run::QuadroProblemas quadro = Avaliar(kAgora);
    EXPECT_EQ(quadro.problemas, 0);
    EXPECT_EQ(quadro.alerta, "");
    EXPECT_FALSE(quadro.balao);
    EXPECT_EQ(quadro.situacoes.size(), 3u);

    Execucao(1, DesfechoExecucao::Falhou, 2, "disco cheio");
    // A cancelled run sets no good backup time, so job 2 is reported as lacking a recent backup
    // rather than as failed.
    Execucao(2, DesfechoExecucao::Cancelado, 3);
    quadro = Avaliar(kAgora);
    EXPECT_EQ(quadro.problemas, 2);
    EXPECT_EQ(quadro.alerta, "Atenção: 2 trabalhos com problema.");
    ASSERT_TRUE(quadro.balao);
    EXPECT_EQ(*quadro.balao, "Backup com problema:\rDocumentos: a última execução falhou.\r#2: sem backup recente.");

    // A success half an hour ago clears job 2, and the count of one takes the singular wording.
    Execucao(2, DesfechoExecucao::Sucesso, 0.5);
    EXPECT_EQ(Avaliar(kAgora).alerta, "Atenção: 1 trabalho com problema.");
}

TEST_F(AvisoProblemasTest, TheBalloonComesAtMostOnceADayAndWaitsForTheTrayIcon) {
    Trabalho(1, "Documentos");
    Execucao(1, DesfechoExecucao::Falhou, 1);

    // A look with balaoPossivel false does not use up the day, so the look an hour later still
    // gets the first balloon.
    EXPECT_FALSE(Avaliar(kAgora, /*balaoPossivel=*/false).balao); // the window hides the icon: it waits
    EXPECT_TRUE(Avaliar(kAgora + kHora).balao);
    // Only an hour after the balloon at kAgora + 1h. The next look, at 24.9h, is 23.9 hours after
    // it; the one at 25h is a full day later.
    EXPECT_FALSE(Avaliar(kAgora + 2 * kHora).balao);
    EXPECT_FALSE(Avaliar(kAgora + 24.9 * kHora).balao);
    const run::QuadroProblemas umDiaDepois = Avaliar(kAgora + 25 * kHora);
    EXPECT_TRUE(umDiaDepois.balao);
    EXPECT_EQ(umDiaDepois.alerta, "Atenção: 1 trabalho com problema."); // the warning itself never waits
}

// Job 2's run ended 2 hours ago, job 1's 5 hours ago, so job 2 is the newest. Its error text
// stands for the outcome, followed by the run's end time in TextoDataHora form.
TEST_F(AvisoProblemasTest, TheSummaryNamesTheNewestRunAndItsOutcome) {
    Trabalho(1, "Documentos");
    Trabalho(2, "Fotos");
    EXPECT_EQ(Avaliar(kAgora).ultimoResumo, ""); // nothing has run yet
    Execucao(1, DesfechoExecucao::Sucesso, 5);
    Execucao(2, DesfechoExecucao::Falhou, 2, "pasta não encontrada: /dados/fotos");
    EXPECT_EQ(Avaliar(kAgora).ultimoResumo, "Último backup: Fotos – pasta não encontrada: /dados/fotos (" +
                                                schedule::TextoDataHora(kAgora - 2 * kHora) + ")");
}

// No state gives empty text. Sucesso's wording depends on the Situacao, and SucessoComIgnorados
// ignores its error text "x". A Falhou error is appended after "falhou: ", except that the
// "arquivo não encontrado" text is expected on its own.
TEST(TextoUltimoDesfecho, EachOutcomeInWords) {
    const struct {
        std::optional<DesfechoExecucao> desfecho;
        run::Situacao situacao;
        const char *erro;
        const char *texto;
    } casos[] = {
        {{}, run::Situacao::Ok, "", ""},
        {DesfechoExecucao::Sucesso, run::Situacao::Ok, "", "ok"},
        {DesfechoExecucao::Sucesso, run::Situacao::SemBackupRecente, "", "ok, mas sem backup recente"},
        {DesfechoExecucao::SucessoComIgnorados, run::Situacao::Ok, "x", "ok, com arquivos ignorados"},
        {DesfechoExecucao::Cancelado, run::Situacao::Ok, "", "cancelado"},
        {DesfechoExecucao::Falhou, run::Situacao::UltimaFalhou, "", "falhou"},
        {DesfechoExecucao::Falhou, run::Situacao::UltimaFalhou, "disco cheio", "falhou: disco cheio"},
        {DesfechoExecucao::Falhou, run::Situacao::UltimaFalhou, "arquivo não encontrado: /a",
         "arquivo não encontrado: /a"},
    };
    for (const auto &c : casos) {
        run::SituacaoTrabalho s;
        s.situacao = c.situacao;
        // The state is created only when the case has an outcome, so the first case has none at
        // all.
        if (c.desfecho) {
            s.estado.emplace();
            s.estado->desfecho = *c.desfecho;
            s.estado->erro = c.erro;
        }
        EXPECT_EQ(run::TextoUltimoDesfecho(s), c.texto) << c.texto;
    }
}

// Each Tique call stands for one second. After a look records the write time, the first 59 ticks
// with that time are not due, and the 60th is.
TEST(AvisoProblemasTique, ALookIsDueWhenTheStateFileChangesOrAMinuteWentBy) {
    run::AvisoProblemas aviso;
    tarvo::testing::TempDir pasta;
    store::JobStore dados(pasta.path());
    dados.AbrirArquivosDados(true);
    const auto escrita = std::filesystem::file_time_type::clock::now();
    // The write time given here is what later ticks compare against.
    aviso.Avaliar(dados.Trabalhos(), {}, kAgora, true, escrita);
    for (int segundo = 1; segundo < 60; ++segundo)
        ASSERT_FALSE(aviso.Tique(escrita)) << segundo;
    EXPECT_TRUE(aviso.Tique(escrita));
    // A new look starts the minute over. From there, a different write time, or none because the
    // file is gone, makes a look due at once.
    aviso.Avaliar(dados.Trabalhos(), {}, kAgora, true, escrita);
    EXPECT_TRUE(aviso.Tique(escrita + std::chrono::seconds(1))); // rewritten by a run
    EXPECT_TRUE(aviso.Tique(std::nullopt));                      // gone
}

} // namespace
