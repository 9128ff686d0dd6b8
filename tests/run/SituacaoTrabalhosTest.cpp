// Which job is in trouble: a table of jobs (schedule, last run, last good backup) against the clock.
#include "run/SituacaoTrabalhos.h"
#include "store/JobStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace tarvo;
using run::Situacao;
using store::DesfechoExecucao;

namespace {

// A fixed instant stands in for the clock, so every age and due time in the cases is an exact
// number of hours before or after it.
const platform::TDateTime kAgora = platform::EncodeDateTime({2026, 12, 15, 8, 0, 0, 0});
// TDateTime counts days, so hours become fractions of a day: 73 * kHora is about 3.0417 days.
constexpr double kHora = 1.0 / 24;

// One row of the table: a job's schedule, its last run and last good backup, the clock offsets,
// and the situation AvaliarTrabalhos must report.
struct Caso {
    const char *nome;
    // schedule: interval (kind 0) in hours, or 0 for "every N units" with the unit below
    double intervaloHoras;
    const char *unidade;
    // When empty, no EstadoTrabalho is put in the map, so the job looks as if it never ran.
    std::optional<DesfechoExecucao> ultima; // none: never ran
    std::optional<double> bomHaHoras;       // the last good backup, hours ago
    // A positive value means the next run was already due that many hours ago. For example, 80
    // puts DataProxBak 80 hours before kAgora.
    double vencimentoHaHoras;               // DataProxBak, hours ago (negative: ahead)
    std::optional<double> limite;           // --limite
    Situacao esperada;
};

// The cases place the limits. A daily job turns SemBackupRecente between 71 and 73 hours. An
// hourly one turns at some point between 23 and 25 hours. A weekly one is still Ok at 240. A
// --limite of 4 or 1 hour overrides all of these. A failed last run outranks a recent backup.
TEST(SituacaoTrabalhos, TroubleByScheduleLastRunAndLimit) {
    const Caso casos[] = {
        {"diário, backup de 1 h", 0, "Dia(s)", DesfechoExecucao::Sucesso, 1, -23, {}, Situacao::Ok},
        {"diário, backup de 71 h", 0, "Dia(s)", DesfechoExecucao::Sucesso, 71, -1, {}, Situacao::Ok},
        {"diário, backup de 73 h", 0, "Dia(s)", DesfechoExecucao::Sucesso, 73, -1, {}, Situacao::SemBackupRecente},
        {"última falhou, backup recente", 0, "Dia(s)", DesfechoExecucao::Falhou, 2, -1, {}, Situacao::UltimaFalhou},
        {"arquivos ignorados, bom de 2 dias",
         0,
         "Dia(s)",
         DesfechoExecucao::SucessoComIgnorados,
         48,
         -1,
         {},
         Situacao::Ok},
        {"cancelado, nunca houve backup bom",
         0,
         "Dia(s)",
         DesfechoExecucao::Cancelado,
         {},
         -1,
         {},
         Situacao::SemBackupRecente},
        {"a cada hora: no mínimo um dia", 1, "", DesfechoExecucao::Sucesso, 23, -1, {}, Situacao::Ok},
        {"a cada hora, backup de 25 h", 1, "", DesfechoExecucao::Sucesso, 25, -1, {}, Situacao::SemBackupRecente},
        {"semanal, backup de 10 dias", 0, "Semana(s)", DesfechoExecucao::Sucesso, 240, -1, {}, Situacao::Ok},
        {"--limite 4, backup de 5 h", 0, "Semana(s)", DesfechoExecucao::Sucesso, 5, -1, 4.0,
         Situacao::SemBackupRecente},
        {"nunca executado, vence em 2 h", 0, "Dia(s)", {}, {}, -2, {}, Situacao::Ok},
        {"nunca executado, venceu há 2 h", 0, "Dia(s)", {}, {}, 2, {}, Situacao::Ok},
        {"nunca executado, venceu há 80 h", 0, "Dia(s)", {}, {}, 80, {}, Situacao::SemBackupRecente},
        {"nunca executado, --limite 1, venceu há 2 h", 0, "Dia(s)", {}, {}, 2, 1.0, Situacao::SemBackupRecente},
    };
    // Each case gets its own folder and store, so the job with id 5 is the only row the evaluation
    // sees.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        tarvo::testing::TempDir pasta;
        store::JobStore dados(pasta.path());
        dados.AbrirArquivosDados(true);
        auto &t = dados.Trabalhos();
        t.Insert();
        t.SetInteger("IDTrabalho", 5);
        t.SetString("Descricao", c.nome);
        // Subtracting the offset in day units: -23 puts the next run 23 hours ahead, and 2 puts it
        // 2 hours past due.
        t.SetDateTime("DataProxBak", kAgora - c.vencimentoHaHoras * kHora);
        // Kind 0 keeps the interval as a day fraction, and kind 1 keeps a count and a unit name.
        // The other kind's fields stay unset.
        if (c.intervaloHoras > 0) {
            t.SetInteger("Freq_TypeIndex", 0);
            t.SetDateTime("Freq_TimeStep", c.intervaloHoras * kHora);
        } else {
            t.SetInteger("Freq_TypeIndex", 1);
            t.SetInteger("Freq_Count", 1);
            t.SetString("Freq_Unidade", c.unidade);
        }
        t.Post();
        std::map<int32_t, store::EstadoTrabalho> estados;
        if (c.ultima) {
            store::EstadoTrabalho e;
            e.idTrabalho = 5;
            e.desfecho = *c.ultima;
            // The run itself ended an hour ago. Only ultimoBackupBom, set just below, decides how
            // old the backup is.
            e.inicio = e.fim = kAgora - kHora;
            // Without a good backup the field stays empty, as in the cancelled case that never had
            // one.
            if (c.bomHaHoras)
                e.ultimoBackupBom = kAgora - *c.bomHaHoras * kHora;
            // Keyed by the same IDTrabalho the row was given, which is how the evaluation pairs a
            // row with its state.
            estados[5] = e;
        }
        // An empty optional means no --limite was given.
        auto lista = run::AvaliarTrabalhos(t, estados, kAgora, c.limite);
        ASSERT_EQ(lista.size(), 1u);
        EXPECT_EQ(lista[0].situacao, c.esperada);
        EXPECT_EQ(lista[0].descricao, c.nome);
        // An age is reported exactly when a last good backup exists. The never-run cases carry
        // none, even when they are 80 hours overdue.
        EXPECT_EQ(lista[0].idadeHoras.has_value(), c.bomHaHoras.has_value());
        if (c.bomHaHoras) {
            // A small tolerance, because the hours pass through day fractions and back.
            EXPECT_NEAR(*lista[0].idadeHoras, *c.bomHaHoras, 1e-6);
        }
    }
}

// The window evaluates its jobs while the user is on one of them: the evaluation must not move the table.
TEST(SituacaoTrabalhos, EvaluatingEveryJobLeavesTheCurrentRowWhereItWas) {
    tarvo::testing::TempDir pasta;
    store::JobStore dados(pasta.path());
    dados.AbrirArquivosDados(true);
    auto &t = dados.Trabalhos();
    for (int id : {1, 2, 3}) {
        t.Insert();
        t.SetInteger("IDTrabalho", id);
        // Each job gets a distinct next run, one hour apart.
        t.SetDateTime("DataProxBak", kAgora + id * kHora);
        t.Post();
    }
    // Row index 1 is the second of the three jobs. It is the row the evaluation must leave
    // current.
    ASSERT_TRUE(t.GoToRow(t.RowAt(1)));
    const store::RowId atual = t.CurrentRow();
    std::map<int32_t, store::EstadoTrabalho> estados;
    // Only job 3 has a state. The third entry of the result is the one that reports its failed
    // run.
    estados[3].idTrabalho = 3;
    estados[3].desfecho = DesfechoExecucao::Falhou;
    const auto lista = run::AvaliarTrabalhos(t, estados, kAgora, std::nullopt);
    ASSERT_EQ(lista.size(), 3u);
    EXPECT_EQ(lista[2].situacao, Situacao::UltimaFalhou);
    // After going over all the rows, the cursor is back on the row it started on.
    EXPECT_EQ(t.CurrentRow(), atual);
}

} // namespace
